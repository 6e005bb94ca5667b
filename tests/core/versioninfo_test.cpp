// Version information read back from built files and from small ELF files made here, including
// damaged ones (run under AddressSanitizer, so reading out of bounds fails the test).
#include <elf.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "core/FileVersionInfo.h"
#include "platform/VersionBlock.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// Checks the version reader at three levels: parsing the block text, finding that text in a
// section of an ELF file, and serving it through CFileVersionInfo. TestElf wraps kBlock in a small
// ELF image, the fixture's Write puts the image on disk, and the reader then runs on that path.
// Damages supplies named edits for a fresh TestElf before it is written, while the truncation and
// random tests alter finished bytes. Loading with the flag set also changes the working directory
// of the process, so the fixture records it before a test and restores it afterwards.
const char kBlock[] =
    "TWVERSION 1\n"
    "FileVersion=5,6,7,8\n"
    "ProductVersion=1,2,3,4\n"
    "Translation=0409 04b0 0407 04e4\n"
    "\\StringFileInfo\\040904B0\\ProductName=Sample\n"
    "\\StringFileInfo\\040904b0\\FileVersion=5.6.7.8\n"
    "\\StringFileInfo\\040704e4\\FileVersion=5.6.7.8 (de)\n"
    "\\StringFileInfo\\040904b0\\Comments=a=b\n";

// A small ELF file: header, section-name table, content sections, section header table last.
class TestElf {
public:
  // Class and Data are single bytes of the identification array at the same place in both ELF
  // classes; the other fields move with the class.
  enum HeaderField { ShOff, ShEntSize, ShNum, ShStrNdx, Class, Data };
  enum SectionField { Name, Type, Offset, Size, Link };
  static constexpr int kNames = 1;    // section index of .shstrtab
  static constexpr int kVersion = 2;  // section index of the version section

  // Builds the image front to back, noting where each part starts, and fills in the headers last,
  // when the offsets are known. Passing another sectionName gives an intact file whose block sits
  // under a name the reader must not accept.
  TestElf(bool is64, const std::string& content, const char* sectionName = ".tw_version")
      : m_is64(is64) {
    const size_t ehdrSize = is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    const size_t shdrSize = is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
    // The explicit length keeps the embedded NULs. Offsets in this table serve as section names:
    // .shstrtab starts at 1, .text at 1 + 9 + 1 = 11, and the version name, appended next, at 17.
    std::string names("\0.shstrtab\0.text\0", 17);
    const size_t versionName = names.size();
    names += sectionName;
    names += '\0';
    const std::string text = "\x55\x48\x89\xe5\xc3";

    m_bytes.assign(ehdrSize, '\0');
    const size_t namesAt = m_bytes.size();
    m_bytes += names;
    const size_t contentAt = m_bytes.size();
    m_bytes += content;
    const size_t textAt = m_bytes.size();
    m_bytes += text;
    while (m_bytes.size() % 8) m_bytes += '\0';
    // Must be set before the first SetSection call, which computes its write position from it.
    m_shoff = m_bytes.size();
    // Four zeroed entries. Entry 0 is left that way, as the null section that ELF reserves; two of
    // the damages write to it.
    m_bytes.append(4 * shdrSize, '\0');

    std::memcpy(m_bytes.data(), ELFMAG, SELFMAG);
    m_bytes[EI_CLASS] = static_cast<char>(is64 ? ELFCLASS64 : ELFCLASS32);
    m_bytes[EI_DATA] = ELFDATA2LSB;
    m_bytes[EI_VERSION] = EV_CURRENT;
    SetHeader(ShOff, m_shoff);
    SetHeader(ShEntSize, shdrSize);
    SetHeader(ShNum, 4);
    SetHeader(ShStrNdx, kNames);
    SetSection(kNames, Name, 1);
    SetSection(kNames, Type, SHT_STRTAB);
    SetSection(kNames, Offset, namesAt);
    SetSection(kNames, Size, names.size());
    SetSection(kVersion, Name, versionName);
    SetSection(kVersion, Type, SHT_PROGBITS);
    SetSection(kVersion, Offset, contentAt);
    SetSection(kVersion, Size, content.size());
    // 11 is the offset of ".text" in the name table above; it has to change if the names before it
    // do.
    SetSection(3, Name, 11);
    SetSection(3, Type, SHT_PROGBITS);
    SetSection(3, Offset, textAt);
    SetSection(3, Size, text.size());
  }

  // Writes one header field at the width and offset of the class chosen at construction. Setting
  // Class changes only the identification byte, not m_is64, so the rest of the file keeps its old
  // layout and contradicts the header.
  void SetHeader(HeaderField f, uint64_t v) {
    switch (f) {
      case Class: m_bytes[EI_CLASS] = static_cast<char>(v); return;
      case Data: m_bytes[EI_DATA] = static_cast<char>(v); return;
      default: break;
    }
    if (m_is64) {
      switch (f) {
        case ShOff: Put(offsetof(Elf64_Ehdr, e_shoff), 8, v); break;
        case ShEntSize: Put(offsetof(Elf64_Ehdr, e_shentsize), 2, v); break;
        case ShNum: Put(offsetof(Elf64_Ehdr, e_shnum), 2, v); break;
        case ShStrNdx: Put(offsetof(Elf64_Ehdr, e_shstrndx), 2, v); break;
        default: break;
      }
    } else {
      switch (f) {
        case ShOff: Put(offsetof(Elf32_Ehdr, e_shoff), 4, v); break;
        case ShEntSize: Put(offsetof(Elf32_Ehdr, e_shentsize), 2, v); break;
        case ShNum: Put(offsetof(Elf32_Ehdr, e_shnum), 2, v); break;
        case ShStrNdx: Put(offsetof(Elf32_Ehdr, e_shstrndx), 2, v); break;
        default: break;
      }
    }
  }

  // Finds the entry through m_shoff, not through the offset stored in the header, so section edits
  // still land in the real table after ShOff has been damaged. The index is not checked; 0 to 3
  // exist.
  void SetSection(int index, SectionField f, uint64_t v) {
    if (m_is64) {
      const size_t at = m_shoff + index * sizeof(Elf64_Shdr);
      switch (f) {
        case Name: Put(at + offsetof(Elf64_Shdr, sh_name), 4, v); break;
        case Type: Put(at + offsetof(Elf64_Shdr, sh_type), 4, v); break;
        case Offset: Put(at + offsetof(Elf64_Shdr, sh_offset), 8, v); break;
        case Size: Put(at + offsetof(Elf64_Shdr, sh_size), 8, v); break;
        case Link: Put(at + offsetof(Elf64_Shdr, sh_link), 4, v); break;
      }
    } else {
      const size_t at = m_shoff + index * sizeof(Elf32_Shdr);
      switch (f) {
        case Name: Put(at + offsetof(Elf32_Shdr, sh_name), 4, v); break;
        case Type: Put(at + offsetof(Elf32_Shdr, sh_type), 4, v); break;
        case Offset: Put(at + offsetof(Elf32_Shdr, sh_offset), 4, v); break;
        case Size: Put(at + offsetof(Elf32_Shdr, sh_size), 4, v); break;
        case Link: Put(at + offsetof(Elf32_Shdr, sh_link), 4, v); break;
      }
    }
  }

  // A mutable reference into this object, for edits the setters can't express. From a temporary
  // TestElf it lasts only to the end of the full expression.
  std::string& Bytes() { return m_bytes; }
  // The name table directly follows the ELF header, as the constructor lays it out.
  size_t NamesOffset() const { return m_is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr); }

private:
  // Stores the low size bytes of v, least significant first, to match ELFDATA2LSB whatever the
  // host's byte order. Higher bytes are dropped: ~0 - 8 becomes 0xFFFFFFF7 in a 4-byte field, so
  // one damage value serves both classes.
  void Put(size_t at, size_t size, uint64_t v) {
    for (size_t i = 0; i < size; ++i) m_bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }

  bool m_is64;
  std::string m_bytes;
  size_t m_shoff = 0;
};

// Gives each test a folder of its own and undoes changes of the working directory, which is shared
// by the whole process and would otherwise leak into later tests.
class VersionInfoTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_NE(getcwd(m_cwd, sizeof m_cwd), nullptr); }
  void TearDown() override { ASSERT_EQ(chdir(m_cwd), 0); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = m_dir.File(name);
    WriteFile(path, bytes);
    return path;
  }
  // The result has no trailing slash, so callers append one before comparing it with a folder; it
  // is empty if getcwd fails.
  static std::string Cwd() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
  }

  TempDir m_dir;
  char m_cwd[PATH_MAX] = {};
};

// This test program carries the build's version block, as every program and library does.
TEST_F(VersionInfoTest, ReadsTheBlockOfABuiltProgram) {
  CFileVersionInfo info;
  ASSERT_EQ(info.Load(GetProgramFilePath(), false), 1);
  EXPECT_EQ(info.GetTranslation(), 0x040904b0u);
  EXPECT_STREQ(info.GetProductName(), "Trackwright");
  EXPECT_STREQ(info.GetStringValue("CompanyName"), "Quillware");
  EXPECT_STREQ(info.GetStringValue("InternalName"), "test_core_versioninfo_test");

  // The number itself is not pinned, so a new build version does not break the test; the accessors
  // are compared with each other instead.
  const CStr fileVersion = info.GetFileVersion();
  ASSERT_FALSE(fileVersion.IsEmpty());
  EXPECT_EQ(info.GetStringValue("FileVersion", 0x040904b0), fileVersion);
  // The fixed product version is the same version, written with commas.
  std::string expected = fileVersion.ToStdString();
  for (char& c : expected)
    if (c == '.') c = ',';
  EXPECT_STREQ(info.GetFixedProductVersion(), expected.c_str());

  FixedFileInfo fixed{};
  ASSERT_EQ(info.GetFixedInfo(fixed), 1);
  EXPECT_EQ(fixed.signature, 0xFEEF04BDu);
  EXPECT_EQ(fixed.structVersion, 0x00010000u);

  EXPECT_TRUE(info.GetStringValue("NoSuchValue").IsEmpty());
  // A translation without strings gives an empty value; there is no fallback to the first
  // translation.
  EXPECT_TRUE(info.GetStringValue("FileVersion", 0x04070000).IsEmpty());
  info.Free();
  EXPECT_TRUE(info.GetProductName().IsEmpty());
  EXPECT_EQ(info.GetTranslation(), 0u);
}

TEST_F(VersionInfoTest, LooksUpValuesByTranslationInBothElfClasses) {
  for (bool is64 : {true, false}) {
    SCOPED_TRACE(is64 ? "ELF64" : "ELF32");
    CFileVersionInfo info;
    ASSERT_EQ(info.Load(Write("lib.so", TestElf(is64, kBlock).Bytes()), false), 1);
    // The first translation entry, language id high, code page low.
    EXPECT_EQ(info.GetTranslation(), 0x040904b0u);
    // Stored as "040904B0": hex digits compare without regard to case.
    EXPECT_STREQ(info.GetProductName(), "Sample");
    EXPECT_STREQ(info.GetFileVersion(), "5.6.7.8");
    EXPECT_STREQ(info.GetStringValue("FileVersion", 0x040704e4), "5.6.7.8 (de)");
    // ProductName exists only under 040904B0, so asking for the German entry must not borrow it.
    EXPECT_TRUE(info.GetStringValue("ProductName", 0x040704e4).IsEmpty());
    // Only the first '=' separates name from value.
    EXPECT_STREQ(info.GetStringValue("Comments"), "a=b");
    // Product version 1.2.3.4, not the file version 5.6.7.8.
    EXPECT_STREQ(info.GetFixedProductVersion(), "1,2,3,4");
  }
}

TEST(VersionBlockTest, PacksTheFixedVersions) {
  const auto block = ParseVersionBlock(kBlock);
  ASSERT_TRUE(block);
  // Each half packs two 16-bit parts, the earlier one high: 1,2,3,4 gives MS 0x00010002 and LS
  // 0x00030004.
  EXPECT_EQ(block->fixed.productVersionMS, 0x00010002u);
  EXPECT_EQ(block->fixed.productVersionLS, 0x00030004u);
  EXPECT_EQ(block->fixed.fileVersionMS, 0x00050006u);
  EXPECT_EQ(block->fixed.fileVersionLS, 0x00070008u);
  ASSERT_EQ(block->translations.size(), 2u);
  EXPECT_EQ(block->translations[1], (std::pair<uint16_t, uint16_t>{0x0407, 0x04e4}));
  // Only the hex digits of the translation ignore case: the stored 040904B0 is found here, while a
  // changed prefix or value name below is not.
  EXPECT_EQ(block->QueryString("\\StringFileInfo\\040904b0\\ProductName"), "Sample");
  EXPECT_FALSE(block->QueryString("\\stringfileinfo\\040904b0\\ProductName"));
  EXPECT_FALSE(block->QueryString("\\StringFileInfo\\040904b0\\productname"));

  // CR LF lines, padding after the text, blank and unknown lines.
  const char paddedText[] =
      "TWVERSION 1\r\nFileVersion=65535,0,0,1\r\n\r\nFuture=x\r\nTranslation=0409 04b0\r\n\0\0\0";
  // Dropping one byte removes just the literal's own terminator; the three NULs written out stay
  // as padding.
  const auto padded = ParseVersionBlock(std::string(paddedText, sizeof paddedText - 1));
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->fixed.fileVersionMS, 0xFFFF0000u);
  EXPECT_EQ(padded->translations.size(), 1u);

  // Without a version line there is no fixed information.
  const auto noFixed = ParseVersionBlock("TWVERSION 1\nTranslation=0409 04b0\n");
  ASSERT_TRUE(noFixed);
  // A zero signature is how a block without fixed versions is recognised.
  EXPECT_EQ(noFixed->fixed.signature, 0u);
}

TEST(VersionBlockTest, RejectsMalformedText) {
  // Near misses matter here: 65536 is one more than a 16-bit part can hold, and "04090 4b0" has
  // the right eight digits but splits them five and three.
  const char* cases[] = {
      "",
      "TWVERSION 2\nTranslation=0409 04b0\n",
      "Translation=0409 04b0\n",
      "TWVERSION 1\nFileVersion=1,2,3\n",
      "TWVERSION 1\nFileVersion=1,2,3,65536\n",
      "TWVERSION 1\nFileVersion=1,2,3,4,5\n",
      "TWVERSION 1\nProductVersion=1,-2,3,4\n",
      "TWVERSION 1\nProductVersion=99999999999999999999,0,0,0\n",
      "TWVERSION 1\nTranslation=0409\n",
      "TWVERSION 1\nTranslation=04090 4b0\n",
      "TWVERSION 1\nTranslation=zz09 04b0\n",
  };
  for (const char* text : cases) EXPECT_FALSE(ParseVersionBlock(text)) << text;
}

TEST_F(VersionInfoTest, FilesWithoutABlockKeepTheDirectory) {
  const std::string dir = m_dir.Str();
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"missing file", dir + "/trackwright"},
      {"empty file", Write("empty", "")},
      {"text file", Write("notes.txt", "TWVERSION 1\nTranslation=0409 04b0\n")},
      {"ELF64 without the section", Write("a64", TestElf(true, kBlock, ".rodata").Bytes())},
      {"ELF32 without the section", Write("a32", TestElf(false, kBlock, ".rodata").Bytes())},
      {"block without translation", Write("nt", TestElf(true, "TWVERSION 1\n").Bytes())},
      {"a folder", dir},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous round's Load moved into the file's folder. Without going back first, the
    // directory check below could pass on that leftover.
    ASSERT_EQ(chdir(m_cwd), 0);
    CFileVersionInfo info;
    EXPECT_EQ(info.Load(c.path, true), 0);
    EXPECT_TRUE(info.GetProductName().IsEmpty());
    EXPECT_TRUE(info.GetFileVersion().IsEmpty());
    EXPECT_TRUE(info.GetFixedProductVersion().IsEmpty());
    FixedFileInfo fixed{};
    EXPECT_EQ(info.GetFixedInfo(fixed), 0);
    EXPECT_EQ(info.GetTranslation(), 0u);
    // Keeps everything up to the last slash. For the folder case this is the parent: "/tmp/x"
    // gives "/tmp/".
    const std::string folder = c.path.substr(0, c.path.rfind('/') + 1);
    EXPECT_STREQ(info.GetDirectory(), folder.c_str());
    EXPECT_EQ(Cwd() + "/", folder);
  }
}

TEST_F(VersionInfoTest, ProgramVersionInfoSetsTheProgramDir) {
  const std::string path = Write("trackwright", TestElf(true, kBlock).Bytes());
  EXPECT_EQ(theVersionInfo.Load(path, true), 1);
  EXPECT_EQ(std::string(theProgramDir), m_dir.Folder());
  EXPECT_EQ(Cwd() + "/", m_dir.Folder());
  EXPECT_STREQ(theVersionInfo.GetProductName(), "Sample");

  // Without the flag the directory stays; a failed load still empties the data.
  EXPECT_EQ(theVersionInfo.Load("/nonexistent/x", false), 0);
  EXPECT_EQ(std::string(theProgramDir), m_dir.Folder());
  EXPECT_TRUE(theVersionInfo.GetProductName().IsEmpty());
  theVersionInfo.Free();
}

// One named way to spoil a file. The name labels failures, and std::function lets lambdas with
// different captures share a list.
struct Damage {
  const char* name;
  std::function<void(TestElf&)> apply;
};

std::vector<Damage> Damages() {
  using E = TestElf;
  // Both helpers return closures that outlive the call, so f, v and i are captured by value.
  auto header = [](E::HeaderField f, uint64_t v) { return [=](E& e) { e.SetHeader(f, v); }; };
  auto section = [](int i, E::SectionField f, uint64_t v) {
    return [=](E& e) { e.SetSection(i, f, v); };
  };
  // The large values aim at bounds checks that add before comparing. In ELF64, a table offset of
  // 2^64 - 9 plus 4 * 64 bytes wraps to 247, which looks like a position inside the file. Offsets
  // of 1 << 30 fit both classes and lie far past the end without wrapping.
  return {
      {"bad magic", [](E& e) { e.Bytes()[1] = 'X'; }},
      {"unknown class", header(E::Class, 7)},
      {"big-endian", header(E::Data, ELFDATA2MSB)},
      {"no section table", header(E::ShOff, 0)},
      {"table past the end", header(E::ShOff, 1u << 30)},
      {"table offset wraps", header(E::ShOff, ~uint64_t{0} - 8)},
      {"entry size 0", header(E::ShEntSize, 0)},
      {"entry size too small", header(E::ShEntSize, 12)},
      {"entry size huge", header(E::ShEntSize, 0xFFFF)},
      {"too many sections", header(E::ShNum, 0xFEFF)},
      {"extended count huge", [](E& e) {
         // With a section count of 0, ELF takes the real count from the size field of section 0.
         e.SetHeader(E::ShNum, 0);
         e.SetSection(0, E::Size, ~uint64_t{0});
       }},
      {"extended count zero", header(E::ShNum, 0)},
      {"extended name index out of range", [](E& e) {
         // SHN_XINDEX likewise sends the reader to the link field of section 0, here 99 in a table
         // of four.
         e.SetHeader(E::ShStrNdx, SHN_XINDEX);
         e.SetSection(0, E::Link, 99);
       }},
      {"name table index out of range", header(E::ShStrNdx, 4)},
      {"name table is the null section", header(E::ShStrNdx, 0)},
      {"name table past the end", section(E::kNames, E::Offset, 1u << 30)},
      {"name table size wraps", section(E::kNames, E::Size, ~uint64_t{0} - 2)},
      {"name table is NOBITS", section(E::kNames, E::Type, SHT_NOBITS)},
      {"section name outside the table", section(E::kVersion, E::Name, 5000)},
      {"section name not terminated", [](E& e) {
         // The version section's name is the last one in the table.
         std::string& b = e.Bytes();
         // 17 skips the earlier names and 11 the version name itself, landing on its NUL. Once
         // overwritten, the name runs to the end of the table with no terminator.
         const size_t end = e.NamesOffset() + 17 + sizeof(".tw_version") - 1;
         b[end] = 'x';
       }},
      {"section past the end", section(E::kVersion, E::Offset, 1u << 30)},
      {"section offset wraps", section(E::kVersion, E::Offset, ~uint64_t{0})},
      {"section size past the end", section(E::kVersion, E::Size, 1u << 20)},
      {"section size huge", section(E::kVersion, E::Size, ~uint64_t{0})},
      {"section is NOBITS", section(E::kVersion, E::Type, SHT_NOBITS)},
      {"section empty", section(E::kVersion, E::Size, 0)},
      {"text damaged", [](E& e) {
         std::string& b = e.Bytes();
         b[b.find("TWVERSION")] = 'X';
       }},
  };
}

TEST_F(VersionInfoTest, DamagedFilesGiveNoBlock) {
  for (bool is64 : {true, false}) {
    // The undamaged file reads.
    ASSERT_TRUE(ReadVersionBlock(Write("ok", TestElf(is64, kBlock).Bytes())));
    for (const Damage& d : Damages()) {
      SCOPED_TRACE(std::string(is64 ? "ELF64: " : "ELF32: ") + d.name);
      // Built anew for each entry so that damages don't add up.
      TestElf elf(is64, kBlock);
      d.apply(elf);
      const std::string path = Write("damaged", elf.Bytes());
      EXPECT_FALSE(ReadVersionBlock(path));
      CFileVersionInfo info;
      EXPECT_EQ(info.Load(path, false), 0);
    }
  }
}

TEST_F(VersionInfoTest, EveryTruncationGivesNoBlock) {
  for (bool is64 : {true, false}) {
    // Copied into a string because the TestElf is gone after this statement; a reference would
    // dangle.
    const std::string whole = TestElf(is64, kBlock).Bytes();
    // Stops one byte short of the whole file. The section header table comes last, so even the
    // longest cut loses part of it, although the version text is still complete.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      const std::string path = Write("cut", whole.substr(0, cut));
      EXPECT_FALSE(ReadVersionBlock(path)) << (is64 ? "ELF64" : "ELF32") << " cut at " << cut;
    }
  }
  // A real program cut short.
  const std::string program = testsupport::ReadFile(GetProgramFilePath());
  ASSERT_GT(program.size(), sizeof(Elf64_Ehdr));
  // The cuts leave the identification bytes alone, the bare ELF header, half the file, and all but
  // the last byte.
  for (size_t cut : {size_t{16}, sizeof(Elf64_Ehdr), program.size() / 2, program.size() - 1}) {
    CFileVersionInfo info;
    EXPECT_EQ(info.Load(Write("program", program.substr(0, cut)), false), 0) << "cut at " << cut;
  }
}

// Random damage must never make the reader crash or read outside the file.
TEST_F(VersionInfoTest, RandomDamageIsSurvived) {
  // The fixed seed makes every run produce the same damage, so a failure can be repeated.
  std::mt19937 random(20260101);
  for (bool is64 : {true, false}) {
    const std::string whole = TestElf(is64, kBlock).Bytes();
    for (int round = 0; round < 1500; ++round) {
      std::string bytes = whole;
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < changes; ++i) {
        const size_t at = random() % bytes.size();
        // About a third of the changes write 0xFF, which favours huge sizes and offsets over
        // evenly spread values.
        bytes[at] = static_cast<char>(random() % 3 == 0 ? 0xFF : random());
      }
      const std::string path = Write("fuzz", bytes);
      // Either result is accepted, since a change may hit .text or padding and leave the block
      // readable. Whatever is returned must still have no empty names.
      if (const auto block = ReadVersionBlock(path)) {
        for (const auto& [name, value] : block->strings) EXPECT_FALSE(name.empty());
      }
    }
  }
}

}  // namespace
