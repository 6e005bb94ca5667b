#include "core/Str.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Utf8.h"

#if defined(__SANITIZE_ADDRESS__)
#define TW_STR_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_STR_POISON 1
#endif
#endif
#ifdef TW_STR_POISON
#include <sanitizer/asan_interface.h>
#endif

static_assert(sizeof(CStrData) % 4 == 0, "headers are pooled by size / 4");

namespace {

constexpr size_t kPoolLimit = 320;
constexpr size_t kPoolClasses = kPoolLimit / 4;

// Zero before any code runs, so strings of static objects in other files can use the pool.
void* g_freeLists[kPoolClasses];

// The shared empty header starts at 2 so that releases never bring it to zero.
char g_emptyText[1] = {0};
CStrData g_empty = {2, g_emptyText, 0, 0};

// Created on first use and never destroyed: strings of static objects are still released while
// the program's static objects are destroyed.
std::mutex& StringMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

struct StringLock {
  StringLock() { StringMutex().lock(); }
  ~StringLock() { StringMutex().unlock(); }
  StringLock(const StringLock&) = delete;
  StringLock& operator=(const StringLock&) = delete;
};

size_t RoundSize(size_t bytes) { return (bytes + 3) & ~static_cast<size_t>(3); }

// A free block holds the link to the next one in its first word, so even the 4-byte class
// needs room for a pointer.
size_t BlockSize(size_t size) { return std::max(size, sizeof(void*)); }

[[noreturn]] void OutOfMemory() {
  std::fputs("CStr: out of memory\n", stderr);
  std::abort();
}

// A length or capacity computed in 64 bits, as the class holds it. The buffer of capacity + 1
// bytes must stay within 32-bit sizes; a text that cannot be held fails as exhausted memory
// does, rather than wrap to a small buffer that the text is then written past.
int CheckedSize(uint64_t n) {
  if (n > static_cast<uint64_t>(INT32_MAX)) OutOfMemory();
  return static_cast<int>(n);
}

void* HeapAlloc(size_t bytes) {
  void* block = std::malloc(bytes);
  if (!block) OutOfMemory();
  return block;
}

void* AllocLocked(size_t bytes) {
  const size_t size = RoundSize(bytes);
  if (size >= kPoolLimit) return HeapAlloc(size);
  void*& head = g_freeLists[size / 4];
  if (void* block = head) {
#ifdef TW_STR_POISON
    ASAN_UNPOISON_MEMORY_REGION(block, BlockSize(size));
#endif
    head = *static_cast<void**>(block);
    return block;
  }
  return HeapAlloc(BlockSize(size));
}

void FreeLocked(void* block, size_t bytes) {
  const size_t size = RoundSize(bytes);
  if (size >= kPoolLimit) {
    std::free(block);
    return;
  }
  void*& head = g_freeLists[size / 4];
  *static_cast<void**>(block) = head;
  head = block;
#ifdef TW_STR_POISON
  // A string used after its release is then reported instead of reading a recycled block. The
  // link stays readable, so the leak checker still sees the list.
  ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + sizeof(void*), BlockSize(size) - sizeof(void*));
#endif
}

// Capacity with its two low bits set: 4k + 3, so that the buffer of capacity + 1 bytes is a
// multiple of four. Negative requests count as 0.
uint32_t RoundCapacity(int64_t capacity) {
  if (capacity < 0) capacity = 0;
  return static_cast<uint32_t>(CheckedSize(static_cast<uint64_t>(capacity))) | 3u;
}

CStrData* NewDataLocked(uint32_t length, uint32_t capacity) {
  auto* data = static_cast<CStrData*>(AllocLocked(sizeof(CStrData)));
  data->refs = 1;
  data->text = static_cast<char*>(AllocLocked(static_cast<size_t>(capacity) + 1));
  data->length = length;
  data->capacity = capacity;
  return data;
}

CStrData* NewData(uint32_t length, uint32_t capacity) {
  StringLock lock;
  return NewDataLocked(length, capacity);
}

void ReleaseLocked(CStrData* data) {
  if (--data->refs == 0 && data != &g_empty) {
    FreeLocked(data->text, static_cast<size_t>(data->capacity) + 1);
    FreeLocked(data, sizeof(CStrData));
  }
}

bool IsUnshared(const CStrData* data) {
  StringLock lock;
  return data->refs == 1;
}

// True when p points into the buffer of the header (its text or the rest of its capacity).
bool PointsInto(const void* p, const CStrData* data) {
  const auto address = reinterpret_cast<uintptr_t>(p);
  const auto begin = reinterpret_cast<uintptr_t>(data->text);
  return address >= begin && address <= begin + data->capacity;
}

// ---- Formatter ----

struct CharSet {
  bool member[256] = {};
  constexpr explicit CharSet(const char* chars) {
    for (; *chars; ++chars) member[static_cast<unsigned char>(*chars)] = true;
  }
  constexpr bool operator()(char c) const { return member[static_cast<unsigned char>(c)]; }
};

// Flags, width, precision and size letters collected after a "%".
constexpr CharSet kSpecChars("-+0 #*.123456789hlLqjz");
// What the C library must not see: our size letters and the unsupported "*".
constexpr CharSet kDroppedChars("hlLqjz*");
// "%", flags, width, precision and size letters; the letter and the terminator follow (64 bytes).
constexpr size_t kMaxSpec = 62;

enum class ArgKind { None, Int, Int64, Pointer, Double, Text, String, Fatal };

bool HasWideSize(const char* begin, const char* end) {
  int l = 0;
  for (const char* p = begin; p != end; ++p) {
    if (*p == 'L' || *p == 'q' || *p == 'j' || *p == 'z') return true;
    if (*p == 'l') ++l;
  }
  return l >= 2;
}

// The argument a conversion takes. Integers are 32 bits ("%lx" included, as on the platform
// the stored texts were written for); "ll", "L", "q", "j" and "z" take 64 bits.
ArgKind KindOf(const char* specBegin, const char* specEnd, char conversion) {
  switch (conversion) {
    case 's': return ArgKind::Text;
    case '!': return ArgKind::String;
    case 'c': case 'C': case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
      return HasWideSize(specBegin, specEnd) ? ArgKind::Int64 : ArgKind::Int;
    case 'p': return ArgKind::Pointer;
    case 'e': case 'E': case 'f': case 'g': case 'G': return ArgKind::Double;
    case 'n': case 'S': return ArgKind::Fatal;
    default: return ArgKind::None;
  }
}

// Walks the format as the formatter does and reports whether a text argument points into the
// target's own buffer, which formatting in place would overwrite or free.
bool ArgumentsPointInto(const char* format, va_list args, const CStrData* data) {
  for (const char* p = format; (p = std::strchr(p, '%')) != nullptr;) {
    const char* spec = ++p;
    while (kSpecChars(*p)) ++p;
    if (!*p) return false;
    switch (KindOf(spec, p, *p)) {
      case ArgKind::Int: (void)va_arg(args, int); break;
      case ArgKind::Int64: (void)va_arg(args, long long); break;
      case ArgKind::Pointer: (void)va_arg(args, const void*); break;
      case ArgKind::Double: (void)va_arg(args, double); break;
      case ArgKind::Text:
        if (PointsInto(va_arg(args, const char*), data)) return true;
        break;
      case ArgKind::String: {
        const CStr* s = va_arg(args, const CStr*);
        if (s && PointsInto(s->GetText(), data)) return true;
        break;
      }
      case ArgKind::Fatal: return false;
      case ArgKind::None: break;
    }
    ++p;
  }
  return false;
}

void SkipArgument(ArgKind kind, va_list* args) {
  switch (kind) {
    case ArgKind::Int: (void)va_arg(*args, int); break;
    case ArgKind::Int64: (void)va_arg(*args, long long); break;
    case ArgKind::Pointer:
    case ArgKind::Text:
    case ArgKind::String: (void)va_arg(*args, const void*); break;
    case ArgKind::Double: (void)va_arg(*args, double); break;
    case ArgKind::Fatal:
    case ArgKind::None: break;
  }
}

// The collected conversion made safe for the C library: size letters and "*" removed
// (the caller adds "ll" for 64-bit values), then the conversion letter.
void BuildPrintfSpec(const char* spec, const char* size, char conversion, char* out) {
  size_t n = 0;
  for (const char* p = spec; *p; ++p)
    if (!kDroppedChars(*p)) out[n++] = *p;
  for (const char* p = size; *p; ++p) out[n++] = *p;
  out[n++] = conversion;
  out[n] = 0;
}

// Collects the formatter's pieces on the stack and appends them to the target in few steps.
class FormatOutput {
public:
  explicit FormatOutput(CStr& target) : m_target(target) {}
  ~FormatOutput() { Flush(); }
  FormatOutput(const FormatOutput&) = delete;
  FormatOutput& operator=(const FormatOutput&) = delete;

  void Put(const char* text, size_t n) {
    if (n > sizeof m_buffer - m_used) {
      Flush();
      if (n >= sizeof m_buffer) {
        m_target.Append(text, CheckedSize(n));
        return;
      }
    }
    std::memcpy(m_buffer + m_used, text, n);
    m_used += n;
  }

  void Put(char c) {
    if (m_used == sizeof m_buffer) Flush();
    m_buffer[m_used++] = c;
  }

  // One value through the C library's printf with a conversion built by BuildPrintfSpec.
  template <typename T>
  void Print(const char* format, T value) {
    size_t space = sizeof m_buffer - m_used;
    int n = std::snprintf(m_buffer + m_used, space, format, value);
    if (n <= 0) return;
    if (static_cast<size_t>(n) >= space) {
      Flush();
      space = sizeof m_buffer;
      if (static_cast<size_t>(n) < space) {
        n = std::snprintf(m_buffer, space, format, value);
      } else {
        // Longer than the stack buffer (a large width or precision): straight into the text.
        const int length = m_target.GetLength();
        char* text = m_target.GetBuffer(CheckedSize(uint64_t(length) + static_cast<uint64_t>(n)));
        std::snprintf(text + length, static_cast<size_t>(n) + 1, format, value);
        m_target.SetLength(length + static_cast<int>(strnlen(text + length, static_cast<size_t>(n))));
        return;
      }
    }
    // strnlen: "%c" of 0 must not put a NUL into the text.
    m_used += strnlen(m_buffer + m_used, static_cast<size_t>(n));
  }

  void Flush() {
    if (m_used) m_target.Append(m_buffer, static_cast<int>(m_used));
    m_used = 0;
  }

private:
  CStr& m_target;
  size_t m_used = 0;
  char m_buffer[256];
};

// One conversion with its collected flags, width and precision ("%" and flags, without the letter).
void FormatOne(FormatOutput& out, const char* spec, char conversion, va_list* args) {
  const char* specEnd = spec + std::strlen(spec);
  char format[kMaxSpec + 8];
  switch (KindOf(spec, specEnd, conversion)) {
    case ArgKind::Text: {
      const char* text = va_arg(*args, const char*);
      if (!text || !*text) return;
      size_t length;
      if (const char* dot = std::strchr(spec, '.')) {
        size_t precision = 0;
        for (const char* d = dot + 1; *d >= '0' && *d <= '9'; ++d)
          precision = std::min<size_t>(precision * 10 + static_cast<size_t>(*d - '0'), INT32_MAX);
        // Cut on a character boundary, never inside a UTF-8 sequence (at most 4 bytes).
        const size_t available = strnlen(text, precision + 4);
        length = Utf8::CutLength(std::string_view(text, available), precision);
      } else {
        length = std::strlen(text);
      }
      out.Put(text, length);
      return;
    }
    case ArgKind::String: {
      const CStr* s = va_arg(*args, const CStr*);
      if (s) out.Put(s->GetText(), static_cast<size_t>(s->GetLength()));
      return;
    }
    case ArgKind::Int:
      BuildPrintfSpec(spec, "", conversion == 'C' ? 'c' : conversion, format);
      out.Print(format, va_arg(*args, int));
      return;
    case ArgKind::Int64:
      if (conversion == 'c' || conversion == 'C') {
        BuildPrintfSpec(spec, "", 'c', format);
        out.Print(format, static_cast<int>(va_arg(*args, long long)));
      } else {
        BuildPrintfSpec(spec, "ll", conversion, format);
        out.Print(format, va_arg(*args, long long));
      }
      return;
    case ArgKind::Pointer:
      BuildPrintfSpec(spec, "", 'p', format);
      out.Print(format, va_arg(*args, const void*));
      return;
    case ArgKind::Double:
      BuildPrintfSpec(spec, "", conversion, format);
      out.Print(format, va_arg(*args, double));
      return;
    case ArgKind::Fatal:
      out.Flush();
      CStrFatal(conversion == 'n' ? 3 : 4);
    case ArgKind::None:
      // Any other character stands for itself ("%%" gives "%"); the collected flags are dropped.
      out.Put(conversion);
      return;
  }
}

}  // namespace

// ---- Pool and lock ----

void* CStrPoolAlloc(size_t bytes) {
  if (RoundSize(bytes) >= kPoolLimit) return HeapAlloc(RoundSize(bytes));
  StringLock lock;
  return AllocLocked(bytes);
}

void CStrPoolFree(void* block, size_t bytes) {
  if (!block) return;
  if (RoundSize(bytes) >= kPoolLimit) {
    std::free(block);
    return;
  }
  StringLock lock;
  FreeLocked(block, bytes);
}

void CStrLock() { StringMutex().lock(); }
void CStrUnlock() { StringMutex().unlock(); }

void CStrFatal(int code) {
  char text[64];
  std::snprintf(text, sizeof text, "CStr fatal %d", code);
  MsgBox::Show(text, "", MsgBox::SystemModal | MsgBox::IconError);
  std::_Exit(3);
}

void CStrData::AddRef() {
  StringLock lock;
  ++refs;
}

void CStrData::Release() {
  StringLock lock;
  ReleaseLocked(this);
}

// ---- Construction, assignment, destruction ----

CStr::CStr() : m_data(&g_empty) { g_empty.AddRef(); }

CStr::CStr(int capacity) : m_data(NewData(0, RoundCapacity(capacity))) { m_data->text[0] = 0; }

CStr::CStr(const char* text, int minCapacity) {
  Init(text, text ? CheckedSize(std::strlen(text)) : 0, minCapacity);
}

CStr::CStr(const char* text, int length, int capacity) { Init(text, length, capacity); }

CStr::CStr(const CStr& other) : m_data(other.m_data) { m_data->AddRef(); }

CStr::CStr(CStr&& other) noexcept : m_data(other.m_data) {
  other.m_data = &g_empty;
  g_empty.AddRef();
}

CStr::CStr(const std::string& other) {
  const int length = CheckedSize(other.size());
  Init(other.data(), length, length);
}

CStr::CStr(const CStr& a, const CStr& b) {
  const uint32_t la = a.m_data->length;
  const uint32_t lb = b.m_data->length;
  if (la + lb == 0) {
    m_data = a.m_data;
    m_data->AddRef();
    return;
  }
  const int length = CheckedSize(uint64_t{la} + lb);
  m_data = NewData(static_cast<uint32_t>(length), RoundCapacity(length));
  std::memcpy(m_data->text, a.m_data->text, la);
  std::memcpy(m_data->text + la, b.m_data->text, lb);
  m_data->text[la + lb] = 0;
}

CStr::~CStr() { m_data->Release(); }

// Copies exactly length bytes and terminates them, so the source need not be terminated there.
void CStr::Init(const char* text, int length, int capacity) {
  if (!text || length < 0) length = 0;
  capacity = std::max(capacity, length);
  if (capacity <= 0) {
    m_data = &g_empty;
    g_empty.AddRef();
    return;
  }
  m_data = NewData(static_cast<uint32_t>(length), RoundCapacity(capacity));
  if (length) std::memcpy(m_data->text, text, static_cast<size_t>(length));
  m_data->text[length] = 0;
}

CStr& CStr::operator=(const CStr& other) {
  if (m_data != other.m_data) {
    CStrData* old = m_data;
    StringLock lock;
    ++other.m_data->refs;
    m_data = other.m_data;
    ReleaseLocked(old);
  }
  return *this;
}

CStr& CStr::operator=(CStr&& other) noexcept {
  if (this != &other) {
    CStrData* old = m_data;
    m_data = other.m_data;
    other.m_data = &g_empty;
    StringLock lock;
    ++g_empty.refs;
    ReleaseLocked(old);
  }
  return *this;
}

CStr& CStr::operator=(const std::string& other) {
  CStrData* old = m_data;
  const int length = CheckedSize(other.size());
  Init(other.data(), length, length);
  old->Release();
  return *this;
}

CStr& CStr::operator=(const char* text) {
  const size_t length = text ? std::strlen(text) : 0;
  if (length == 0) {
    Empty();
    return *this;
  }
  if (m_data != &g_empty && m_data->capacity >= length && IsUnshared(m_data)) {
    std::memmove(m_data->text, text, length);  // the text may be a part of this one
    m_data->text[length] = 0;
    m_data->length = static_cast<uint32_t>(length);
    return *this;
  }
  // Built before the old header goes, as the text may point into it.
  CStrData* old = m_data;
  Init(text, CheckedSize(length), 0);
  old->Release();
  return *this;
}

void CStr::Clear() {
  if (m_data == &g_empty) return;
  StringLock lock;
  if (m_data->refs == 1) {
    m_data->text[0] = 0;
    m_data->length = 0;
    return;
  }
  CStrData* old = m_data;
  m_data = NewDataLocked(0, old->capacity);
  m_data->text[0] = 0;
  ReleaseLocked(old);
}

void CStr::Empty() {
  if (m_data == &g_empty) return;
  CStrData* old = m_data;
  m_data = &g_empty;
  StringLock lock;
  ++g_empty.refs;
  ReleaseLocked(old);
}

void CStr::CopyBeforeWrite(int minimum) {
  const uint32_t wanted = RoundCapacity(minimum);
  CStrData* old = m_data;
  CStrData* data;
  {
    StringLock lock;
    if (old->refs == 1 && old->capacity >= wanted) return;
    data = NewDataLocked(old->length, std::max(wanted, old->length) | 3u);
  }
  // A shared text is never written, and an unshared one only by this object: it can be read
  // without the lock.
  std::memcpy(data->text, old->text, static_cast<size_t>(old->length) + 1);
  m_data = data;
  old->Release();
}

bool CStr::IsSharedEmpty() const { return m_data == &g_empty; }

// ---- Reading ----

char CStr::GetLastChar() const {
  if (m_data->length == 0) CStrFatal(2);
  return m_data->text[m_data->length - 1];
}

int CStr::Find(char c) const {
  const void* p = std::memchr(m_data->text, c, m_data->length);
  return p ? static_cast<int>(static_cast<const char*>(p) - m_data->text) : -1;
}

int CStr::Find(const char* text, int start) const {
  if (!text || !*text) return -1;
  if (start < 0) start = 0;
  const size_t pos = std::string_view(m_data->text, m_data->length).find(text, static_cast<size_t>(start));
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

int CStr::ReverseFind(char c, int start) const {
  const char* text = m_data->text;
  if (start == -1) {
    for (int i = GetLength() - 1; i >= 0; --i)
      if (text[i] == c) return i;
    return -1;
  }
  if (static_cast<int64_t>(start) >= static_cast<int64_t>(m_data->length)) CStrFatal(2);
  for (int i = start - 1; i >= 0; --i)
    if (text[i] == c) return i;
  return -1;
}

bool operator==(const CStr& a, const CStr& b) {
  return a.GetLength() == b.GetLength() &&
         std::memcmp(a.GetText(), b.GetText(), static_cast<size_t>(a.GetLength())) == 0;
}

bool operator==(const CStr& a, const char* b) {
  const size_t lb = b ? std::strlen(b) : 0;
  return static_cast<size_t>(a.GetLength()) == lb && std::memcmp(a.GetText(), b ? b : "", lb) == 0;
}

CStr CStr::Mid(int first, int count) const {
  const int length = GetLength();
  if (first < 0) first = 0;
  if (length == 0 || count == 0 || first >= length) return CStr();
  const int n = (count < 0 || count >= length - first) ? length - first : count;
  return CStr(m_data->text + first, n, 0);
}

CStr CStr::Left(int count) const {
  if (count >= GetLength()) return *this;
  if (count <= 0) return CStr();
  return CStr(m_data->text, count, 0);
}

CStr CStr::Right(int count) const {
  const int length = GetLength();
  if (count >= length) return *this;
  if (count <= 0) return CStr();
  return CStr(m_data->text + length - count, count, 0);
}

void CStr::CopyRangeTo(int first, int count, CStr& destination) const {
  if (&destination == this) {
    // Clearing the destination would clear the source.
    const CStr source(*this);
    source.CopyRangeTo(first, count, destination);
    return;
  }
  destination.Clear();
  const int length = GetLength();
  if (length == 0 || first < 0 || count <= 0 || first >= length) return;
  destination.Append(m_data->text + first, std::min(count, length - first));
}

// ---- Changing ----

CStr& CStr::operator+=(char c) {
  const uint32_t length = m_data->length;
  CopyBeforeWrite(CheckedSize(uint64_t{length} + 1));
  m_data->text[length] = c;
  m_data->text[length + 1] = 0;
  m_data->length = length + 1;
  return *this;
}

CStr& CStr::operator+=(const CStr& other) {
  if (other.m_data->length) Append(other.m_data->text, other.GetLength());
  return *this;
}

CStr& CStr::operator+=(const char* text) {
  if (text && *text) Append(text, CheckedSize(std::strlen(text)));
  return *this;
}

void CStr::AppendInt(int value) {
  const uint32_t length = m_data->length;
  CopyBeforeWrite(CheckedSize(uint64_t{length} + 32));
  const int n = std::snprintf(m_data->text + length, 32, "%d", value);
  m_data->length = length + static_cast<uint32_t>(n);
}

void CStr::Append(const char* text, int n) {
  if (!text || n <= 0) return;
  const uint32_t length = m_data->length;
  // The text may be a part of this string, whose buffer the growth below replaces.
  const bool inside = PointsInto(text, m_data) && text <= m_data->text + length;
  const size_t offset = inside ? static_cast<size_t>(text - m_data->text) : 0;
  CopyBeforeWrite(CheckedSize(uint64_t{length} + static_cast<uint64_t>(n)));
  if (inside) text = m_data->text + offset;
  std::memmove(m_data->text + length, text, static_cast<size_t>(n));
  m_data->length = length + static_cast<uint32_t>(n);
  m_data->text[m_data->length] = 0;
}

void CStr::Prepend(const char* text) {
  if (!text || !*text) return;
  if (m_data != &g_empty && PointsInto(text, m_data)) {
    const std::string copy(text);
    Prepend(copy.c_str());
    return;
  }
  const uint32_t n = static_cast<uint32_t>(CheckedSize(std::strlen(text)));
  const uint32_t length = m_data->length;
  CopyBeforeWrite(CheckedSize(uint64_t{length} + n));
  std::memmove(m_data->text + n, m_data->text, static_cast<size_t>(length) + 1);
  std::memcpy(m_data->text, text, n);
  m_data->length = length + n;
}

int CStr::Insert(int position, const CStr& other) {
  const int length = GetLength();
  if (position < 0 || position >= length || other.IsEmpty()) return length;
  if (&other == this) {
    const CStr copy(other);
    return Insert(position, copy);
  }
  const uint32_t n = other.m_data->length;
  CopyBeforeWrite(CheckedSize(static_cast<uint64_t>(length) + n));
  char* text = m_data->text;
  std::memmove(text + position + n, text + position, static_cast<size_t>(length - position) + 1);
  std::memcpy(text + position, other.m_data->text, n);
  m_data->length = static_cast<uint32_t>(length) + n;
  return GetLength();
}

void CStr::Truncate(int n) {
  if (n < 0 || n >= GetLength()) return;
  CopyBeforeWrite(0);
  m_data->text[n] = 0;
  m_data->length = static_cast<uint32_t>(n);
}

void CStr::DeleteLeft(int n) {
  const int length = GetLength();
  if (n <= 0) return;
  if (n >= length) {
    Clear();
    return;
  }
  CopyBeforeWrite(0);
  std::memmove(m_data->text, m_data->text + n, static_cast<size_t>(length - n) + 1);
  m_data->length = static_cast<uint32_t>(length - n);
}

void CStr::DeleteRight(int n) {
  const int length = GetLength();
  if (n <= 0) return;
  if (n >= length) {
    Clear();
    return;
  }
  Truncate(length - n);
}

void CStr::TrimLeft(const char* set) {
  if (!set) set = " ";
  const char* text = m_data->text;
  const int length = GetLength();
  int n = 0;
  while (n < length && text[n] && std::strchr(set, text[n])) ++n;
  DeleteLeft(n);
}

void CStr::TrimLeft(char c) {
  const char* text = m_data->text;
  const int length = GetLength();
  int n = 0;
  while (n < length && text[n] == c) ++n;
  DeleteLeft(n);
}

void CStr::TrimRight(const char* set) {
  if (!set) set = " ";
  const char* text = m_data->text;
  const int length = GetLength();
  int n = 0;
  while (n < length && text[length - 1 - n] && std::strchr(set, text[length - 1 - n])) ++n;
  DeleteRight(n);
}

void CStr::TrimRight(char c) {
  const char* text = m_data->text;
  const int length = GetLength();
  int n = 0;
  while (n < length && text[length - 1 - n] == c) ++n;
  DeleteRight(n);
}

int CStr::Replace(char search, char replacement) {
  const void* first = std::memchr(m_data->text, search, m_data->length);
  if (!first) return 0;
  const size_t start = static_cast<size_t>(static_cast<const char*>(first) - m_data->text);
  CopyBeforeWrite(0);
  char* text = m_data->text;
  int count = 0;
  for (size_t i = start; i < m_data->length; ++i) {
    if (text[i] == search) {
      text[i] = replacement;
      ++count;
    }
  }
  return count;
}

int CStr::Replace(const char* search, const char* replacement) {
  if (!search || !*search) return 0;
  std::string_view find(search);
  std::string_view with(replacement ? replacement : "");
  // Either may be a part of this text, which is rewritten below.
  std::string findCopy, withCopy;
  if (m_data != &g_empty && PointsInto(search, m_data)) {
    findCopy.assign(find);
    find = findCopy;
  }
  if (m_data != &g_empty && PointsInto(with.data(), m_data)) {
    withCopy.assign(with);
    with = withCopy;
  }
  const size_t s = find.size();
  const size_t r = with.size();
  const size_t length = m_data->length;
  size_t match = std::string_view(m_data->text, length).find(find);
  if (match == std::string_view::npos) return 0;

  // Matches never overlap and a replacement never takes part in a later match: after each
  // replacement (or removal) the search goes on in the original text behind the match.
  int count = 0;
  if (r <= s) {
    // Removal and shrinking in one pass from the left: what is written stays behind what is
    // still to be searched.
    CopyBeforeWrite(0);
    char* text = m_data->text;
    const std::string_view original(text, length);
    size_t read = 0, write = 0;
    do {
      std::memmove(text + write, text + read, match - read);
      write += match - read;
      std::memcpy(text + write, with.data(), r);
      write += r;
      read = match + s;
      ++count;
    } while ((match = original.find(find, read)) != std::string_view::npos);
    std::memmove(text + write, text + read, length - read);
    write += length - read;
    text[write] = 0;
    m_data->length = static_cast<uint32_t>(write);
    return count;
  }

  std::vector<size_t> matches;
  {
    const std::string_view original(m_data->text, length);
    do {
      matches.push_back(match);
      match = original.find(find, match + s);
    } while (match != std::string_view::npos);
  }
  count = static_cast<int>(matches.size());
  const size_t newLength = static_cast<size_t>(CheckedSize(length + matches.size() * (r - s)));
  const uint64_t reserve = static_cast<uint64_t>(r) * (length / s + 1);
  CopyBeforeWrite(static_cast<int>(reserve <= INT32_MAX ? std::max<uint64_t>(reserve, newLength) : newLength));
  // Growing: filled from the right, so nothing is overwritten before it has been moved.
  char* text = m_data->text;
  size_t read = length, write = newLength;
  text[newLength] = 0;
  for (size_t k = matches.size(); k-- > 0;) {
    const size_t tail = read - (matches[k] + s);
    write -= tail;
    std::memmove(text + write, text + matches[k] + s, tail);
    write -= r;
    std::memcpy(text + write, with.data(), r);
    read = matches[k];
  }
  m_data->length = static_cast<uint32_t>(newLength);
  return count;
}

int CStr::Replace(char search, const char* replacement) {
  const size_t r = replacement ? std::strlen(replacement) : 0;
  if (r == 1) return Replace(search, replacement[0]);
  const size_t length = m_data->length;
  const char* text = m_data->text;
  size_t count = 0;
  for (size_t i = 0; i < length; ++i) count += text[i] == search;
  if (count == 0) return 0;
  if (r == 0) {
    CopyBeforeWrite(0);
    char* t = m_data->text;
    size_t write = 0;
    for (size_t i = 0; i < length; ++i)
      if (t[i] != search) t[write++] = t[i];
    t[write] = 0;
    m_data->length = static_cast<uint32_t>(write);
    return static_cast<int>(count);
  }
  std::string withCopy;
  if (m_data != &g_empty && PointsInto(replacement, m_data)) {
    withCopy = replacement;
    replacement = withCopy.c_str();
  }
  const size_t newLength = static_cast<size_t>(CheckedSize(length + count * (r - 1)));
  const uint64_t reserve = static_cast<uint64_t>(r) * length;
  CopyBeforeWrite(static_cast<int>(reserve <= INT32_MAX ? reserve : newLength));
  char* t = m_data->text;
  size_t write = newLength;
  t[write] = 0;
  for (size_t i = length; i-- > 0;) {
    if (t[i] == search) {
      write -= r;
      std::memcpy(t + write, replacement, r);
    } else {
      t[--write] = t[i];
    }
  }
  m_data->length = static_cast<uint32_t>(newLength);
  return static_cast<int>(count);
}

namespace {
void SetCased(CStr& target, const std::string& cased) {
  if (cased.size() == static_cast<size_t>(target.GetLength()) &&
      std::memcmp(cased.data(), target.GetText(), cased.size()) == 0)
    return;
  const int length = CheckedSize(cased.size());
  char* text = target.GetBuffer(length);
  std::memcpy(text, cased.data(), cased.size());
  target.SetLength(length);
}
}  // namespace

void CStr::MakeUpper() { SetCased(*this, Utf8::ToUpper(std::string_view(m_data->text, m_data->length))); }

void CStr::MakeLower() { SetCased(*this, Utf8::ToLower(std::string_view(m_data->text, m_data->length))); }

char* CStr::GetBuffer(int minimum) {
  CopyBeforeWrite(minimum);
  return m_data->text;
}

void CStr::ReleaseBuffer() {
  if (m_data == &g_empty) return;
  // Measured within the buffer, so a missing terminator cannot run past it.
  const size_t length = strnlen(m_data->text, m_data->capacity);
  m_data->text[length] = 0;
  m_data->length = static_cast<uint32_t>(length);
}

void CStr::SetLength(int n) {
  if (n < 0 || static_cast<uint32_t>(n) > m_data->capacity) CStrFatal(2);
  if (m_data == &g_empty) return;
  m_data->text[n] = 0;
  m_data->length = static_cast<uint32_t>(n);
}

// ---- Formatter ----

namespace {
// Whether a text argument of the format points into the string's own buffer.
bool FormatArgumentsAlias(const char* format, va_list args, const CStrData* data) {
  if (!format || data == &g_empty) return false;
  va_list probe;
  va_copy(probe, args);
  const bool aliased = ArgumentsPointInto(format, probe, data);
  va_end(probe);
  return aliased;
}
}  // namespace

void CStr::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (FormatArgumentsAlias(format, args, m_data)) {
    // An argument is this string's own text: format aside, then copy in.
    CStr out;
    out.AppendFormatUnchecked(format, args);
    va_end(args);
    Clear();
    *this += out;
    return;
  }
  Clear();
  AppendFormatUnchecked(format, args);
  va_end(args);
}

void CStr::AppendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}

void CStr::AppendFormatV(const char* format, va_list args) {
  if (FormatArgumentsAlias(format, args, m_data)) {
    // Growing the buffer would free the text an argument points to.
    CStr out;
    out.AppendFormatUnchecked(format, args);
    *this += out;
    return;
  }
  AppendFormatUnchecked(format, args);
}

void CStr::AppendFormatUnchecked(const char* format, va_list args) {
  if (!format) return;
  va_list ap;
  va_copy(ap, args);
  {
    FormatOutput out(*this);
    const char* p = format;
    for (;;) {
      const char* percent = p;
      while (*percent && *percent != '%') ++percent;
      out.Put(p, static_cast<size_t>(percent - p));
      if (!*percent) break;
      char spec[kMaxSpec + 1];
      size_t n = 0;
      spec[n++] = '%';
      const char* q = percent + 1;
      for (; kSpecChars(*q); ++q, ++n)
        if (n < kMaxSpec) spec[n] = *q;
      if (!*q) break;  // a "%" at the end: formatting ends without output
      if (n > kMaxSpec) {
        // Too long to be a real conversion: its argument is passed over, nothing printed.
        SkipArgument(KindOf(percent + 1, q, *q), &ap);
      } else {
        spec[n] = 0;
        FormatOne(out, spec, *q, &ap);
      }
      p = q + 1;
    }
  }
  va_end(ap);
}

// ---- Free operators ----

CStr operator+(const CStr& a, const CStr& b) { return CStr(a, b); }

CStr operator+(const CStr& a, const char* b) {
  const int lb = b ? CheckedSize(std::strlen(b)) : 0;
  CStr result(a.GetText(), a.GetLength(), CheckedSize(uint64_t(a.GetLength()) + uint64_t(lb)));
  result.Append(b, lb);
  return result;
}

CStr operator+(const char* a, const CStr& b) {
  const int la = a ? CheckedSize(std::strlen(a)) : 0;
  CStr result(a, la, CheckedSize(uint64_t(la) + uint64_t(b.GetLength())));
  result += b;
  return result;
}
