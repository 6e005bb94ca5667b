// CStr: the program's own reference-counted, copy-on-write 8-bit string with a pooled allocator
// and its own printf-style formatter ("%!" inserts another CStr).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

// Pool of small blocks shared by every thread; blocks of 320 bytes or more go to the C heap.
void* CStrPoolAlloc(size_t bytes);
void CStrPoolFree(void* block, size_t bytes);

// The one process-wide string lock: guards the free lists and every reference-count change.
void CStrLock();
void CStrUnlock();

// Shows "CStr fatal <code>" and ends the process with exit code 3.
[[noreturn]] void CStrFatal(int code);

struct CStrData {
  int32_t refs;
  char* text;
  uint32_t length;
  uint32_t capacity;  // always 4k + 3: the buffer holds capacity + 1 bytes

  void AddRef();
  void Release();
};

class CStr {
public:
  CStr();
  explicit CStr(int capacity);
  CStr(const char* text, int minCapacity = 0);
  CStr(const char* text, int length, int capacity);
  CStr(const CStr& other);
  CStr(CStr&& other) noexcept;
  CStr(const std::string& other);
  CStr(const CStr& a, const CStr& b);
  ~CStr();

  CStr& operator=(const CStr& other);
  CStr& operator=(CStr&& other) noexcept;
  CStr& operator=(const std::string& other);
  CStr& operator=(const char* text);

  void Clear();
  void Empty();

  // Reading
  const char* GetText() const { return m_data->text; }
  operator const char*() const { return m_data->text; }
  int GetLength() const { return static_cast<int>(m_data->length); }
  bool IsEmpty() const { return m_data->length == 0; }
  int GetCapacity() const { return static_cast<int>(m_data->capacity); }
  char operator[](int index) const { return m_data->text[index]; }
  char GetLastChar() const;
  int Find(char c) const;
  int Find(const char* text, int start = 0) const;  // a null or empty text is not found: -1
  int ReverseFind(char c, int start = -1) const;
  CStr Mid(int first, int count = -1) const;
  CStr Left(int count) const;
  CStr Right(int count) const;
  void CopyRangeTo(int first, int count, CStr& destination) const;
  std::string ToStdString() const { return std::string(m_data->text, m_data->length); }
  // Two strings share one header (for tests and for callers that check sharing).
  bool SharesWith(const CStr& other) const { return m_data == other.m_data; }
  bool IsSharedEmpty() const;

  // Changing
  CStr& operator+=(char c);
  CStr& operator+=(const CStr& other);
  CStr& operator+=(const char* text);
  void AppendInt(int value);
  void Append(const char* text, int n);
  void Prepend(const char* text);
  int Insert(int position, const CStr& other);
  void Truncate(int n);
  void DeleteLeft(int n);
  void DeleteRight(int n);
  void TrimLeft(const char* set = nullptr);
  void TrimLeft(char c);
  void TrimRight(const char* set = nullptr);
  void TrimRight(char c);
  void Trim() { TrimRight(); TrimLeft(); }
  int Replace(char search, char replacement);
  int Replace(const char* search, const char* replacement);
  int Replace(char search, const char* replacement);
  void MakeUpper();   // UTF-8 aware
  void MakeLower();   // UTF-8 aware
  // Not checked as printf formats: "%!" takes a CStr*, and "%lx" takes a 32-bit value as on the
  // 32-bit platform the stored texts were written for; "%llx" takes 64 bits, "%p" a pointer.
  void Format(const char* format, ...);
  void AppendFormat(const char* format, ...);
  void AppendFormatV(const char* format, va_list args);
  char* GetBuffer(int minimum);
  void ReleaseBuffer();
  void SetLength(int n);

private:
  void Init(const char* text, int length, int capacity);
  void CopyBeforeWrite(int minimum);
  // The formatter itself, for arguments known not to point into this string's buffer.
  void AppendFormatUnchecked(const char* format, va_list args);

  CStrData* m_data;
};

bool operator==(const CStr& a, const CStr& b);
bool operator==(const CStr& a, const char* b);
inline bool operator!=(const CStr& a, const CStr& b) { return !(a == b); }
inline bool operator!=(const CStr& a, const char* b) { return !(a == b); }

CStr operator+(const CStr& a, const CStr& b);
CStr operator+(const CStr& a, const char* b);
CStr operator+(const char* a, const CStr& b);
