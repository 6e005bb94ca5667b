/*
 * Checks how the CDDB options are read from and written to an ini file, including defaults,
 * damaged values, the server list and the scrambled proxy password. Tests build the options with
 * NoLoad, point them at a file in a temporary folder and only then load, which keeps them off the
 * user's own file. The store settings take another path, through the shared Profile, and must be
 * removed after use. One test watches the folder through inotify to limit how often the file is
 * opened and replaced.
 */
#include "freedb/CddbOptions.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "freedb/CdPlayerIni.h"
#include "platform/PrivateProfile.h"
#include "platform/Profile.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Counts the file events of a folder (opens, and files renamed into it).
class FolderEvents {
public:
  explicit FolderEvents(const std::string& folder) {
    // Non-blocking, so that Take can read until nothing is left; a blocking read would hang once
    // the events ran out.
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_MOVED_TO);
  }
  ~FolderEvents() { ::close(m_fd); }
  // Events since the last call.
  void Take(int& opens, int& renames) {
    opens = renames = 0;
    // The bytes are read in place as inotify_event records, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[65536];
    for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (event->mask & IN_OPEN) ++opens;
        if (event->mask & IN_MOVED_TO) ++renames;
        // Records vary in size: a fixed header followed by `len` bytes of name, padding included.
        // Stepping by the header size alone would land inside the name.
        p += sizeof(inotify_event) + event->len;
      }
    }
  }

private:
  int m_fd = -1;
};

// Gives each test a fresh folder. m_dir has to stay declared before m_file, whose initial value is
// built from it.
class CddbOptionsTest : public ::testing::Test {
protected:
  // Replaces the whole file with `ini` before loading, so a second call in the same test sees
  // nothing of what was saved before.
  std::unique_ptr<CCddbOptions> Loaded(const std::string& ini) {
    WriteFile(m_file, ini);
    auto options = std::make_unique<CCddbOptions>(CCddbOptions::NoLoad{});
    options->SetFile(m_file);
    options->Load();
    return options;
  }

  TempDir m_dir;
  std::string m_file = m_dir.File("CDPLAYER.INI");
};

TEST_F(CddbOptionsTest, MissingFileGivesTheDefaults) {
  CCddbOptions options{CCddbOptions::NoLoad{}};
  options.SetFile(m_file);
  options.Load();
  EXPECT_EQ(options.remoteServer, "gnudb.gnudb.org");
  EXPECT_EQ(options.remotePort, "8880");
  EXPECT_EQ(options.httpPath, "/~cddb/cddb.cgi");
  EXPECT_EQ(options.timeout, 30);
  EXPECT_EQ(options.proxyPassword, "");
  EXPECT_EQ(options.emailAddress, kDefaultSubmitAddress);
  EXPECT_EQ(options.submitEmailAddress, kDefaultSubmitAddress);
  EXPECT_FALSE(options.useHttp || options.useProxy || options.proxyAuthentication ||
               options.askProxyPassword);
  EXPECT_EQ(options.GetServerCount(), 0);
  EXPECT_EQ(options.storeRetrievedInCdPlayer, 0);
  EXPECT_EQ(options.storeRetrievedInLocalDb, 1);
  EXPECT_EQ(options.storeSelectedInCdPlayer, 1);
  EXPECT_EQ(options.storeSelectedInLocalDb, 1);
  EXPECT_FALSE(PrivateProfile::FileExists(m_file));  // loading writes nothing
}

TEST_F(CddbOptionsTest, TimeoutIsClamped) {
  // Values out of range are not all treated alike: 1 is raised to 5, but zero, negative numbers,
  // text and 1000 fall back to the default of 30. 999 is still accepted.
  const std::pair<const char*, int> cases[] = {{"0", 30}, {"1000", 30}, {"999", 999},
                                               {"1", 5},  {"-5", 30},   {"abc", 30}};
  for (const auto& [stored, loaded] : cases)
    EXPECT_EQ(Loaded(std::string("[CDDB]\r\nRemoteTimeout=") + stored + "\r\n")->timeout, loaded)
        << stored;
}

TEST_F(CddbOptionsTest, FlagsRoundTrip) {
  // 6 is 2 + 4, which between them switch on HTTP and the proxy and leave the other two flags off.
  // The 24 used at the end shares no bit with it and turns on askProxyPassword.
  const auto holder = Loaded("[CDDB]\r\nOPTIONS_CDDB=6\r\n");
  CCddbOptions& options = *holder;
  EXPECT_TRUE(options.useHttp);
  EXPECT_TRUE(options.useProxy);
  EXPECT_FALSE(options.proxyAuthentication);
  EXPECT_FALSE(options.askProxyPassword);
  ASSERT_TRUE(options.Save());
  EXPECT_EQ(PrivateProfile::GetString(m_file, "CDDB", "OPTIONS_CDDB", ""), "6");
  CCddbOptions again{CCddbOptions::NoLoad{}};
  again.SetFile(m_file);
  again.Load();
  EXPECT_TRUE(again.useHttp && again.useProxy && !again.proxyAuthentication);
  EXPECT_EQ(Loaded("[CDDB]\r\nOPTIONS_CDDB=24\r\n")->askProxyPassword, true);
}

TEST_F(CddbOptionsTest, ServerLines) {
  const auto loaded = Loaded(
      "[CDDB]\r\nNumServers=2\r\n"
      "Server0=gnudb.gnudb.org cddbp 8880 - N000.00 W000.00 Random freedb server\r\n");
  const CCddbOptions& options = *loaded;
  // The count comes from NumServers alone. Server1 has no line, so it becomes an empty entry and
  // does not shorten the list.
  ASSERT_EQ(options.GetServerCount(), 2);
  CServerSite first = options.GetServer(0);
  EXPECT_EQ(first.host, "gnudb.gnudb.org");
  EXPECT_EQ(first.protocol, "cddbp");
  EXPECT_EQ(first.port, "8880");
  EXPECT_EQ(first.path, "-");
  EXPECT_EQ(first.latitude, "N000.00");
  EXPECT_EQ(first.longitude, "W000.00");
  EXPECT_EQ(first.description, "Random freedb server");
  EXPECT_EQ(first.Join(), "gnudb.gnudb.org cddbp 8880 - N000.00 W000.00 Random freedb server");
  EXPECT_EQ(first.line, first.Join());
  const CServerSite& second = options.GetServer(1);
  EXPECT_EQ(second.host + second.protocol + second.description, "");
  // An index past the end answers an empty site.
  EXPECT_EQ(options.GetServer(7).host, "");

  // Parsing stops at the first missing space.
  CServerSite five("h p 1 /x N1 W2");
  EXPECT_EQ(five.latitude, "N1");
  EXPECT_EQ(five.longitude, "");
  EXPECT_EQ(five.description, "");
  CServerSite none("hostonly");
  EXPECT_EQ(none.host, "");
  // Two spaces in a row enclose an empty protocol, and the "1" after them has no space to end it.
  CServerSite gaps("h  1");
  EXPECT_EQ(gaps.host, "h");
  EXPECT_EQ(gaps.protocol, "");
  CServerSite kept("a b c d e f g");
  // Parse overwrites only the fields it completes, so a shorter line leaves the rest of the
  // earlier one standing. Use a new CServerSite where old values must not show through.
  kept.Parse("x y");
  EXPECT_EQ(kept.host, "x");
  EXPECT_EQ(kept.protocol, "b");  // "y" has no space after it
  // Null leaves every field as it was.
  kept.Parse(nullptr);
  EXPECT_EQ(kept.host, "x");

  // A damaged count does not make millions of entries.
  EXPECT_LE(Loaded("[CDDB]\r\nNumServers=2000000000\r\n")->GetServerCount(), 1000);
}

TEST_F(CddbOptionsTest, ServerListEditing) {
  CCddbOptions options{CCddbOptions::NoLoad{}};
  options.AddBuiltInServers();
  ASSERT_EQ(options.GetServerCount(), 26);
  CServerSite cddbp = options.GetServer(0);
  EXPECT_EQ(cddbp.Join(), "gnudb.gnudb.org cddbp 8880 - N000.00 W000.00 Random freedb server");
  CServerSite http = options.GetServer(1);
  EXPECT_EQ(http.Join(), "gnudb.gnudb.org http 80 /~cddb/cddb.cgi N000.00 W000.00 Random freedb server");
  EXPECT_EQ(options.GetServer(25).description, "San Jose, CA USA");
  EXPECT_EQ(options.GetServer(25).protocol, "http");
  EXPECT_EQ(options.GetServer(14).description, "Shizuoka, Shizuoka, Japan");

  EXPECT_EQ(options.AddServer(nullptr), -1);
  CServerSite mine("my.host cddbp 8880 - N1 E2 Home");
  // The result is the index of the new entry, which after 26 built-in servers is 26; a null server
  // gave -1.
  EXPECT_EQ(options.AddServer(&mine), 26);
  EXPECT_TRUE(options.RemoveServer(0));
  // Removing the first entry left 26 of the 27 servers, so 25 is now the last valid index and the
  // added server has moved there.
  EXPECT_FALSE(options.RemoveServer(26));
  EXPECT_EQ(options.GetServer(25).host, "my.host");
  options.ClearServers();
  EXPECT_EQ(options.GetServerCount(), 0);
}

TEST_F(CddbOptionsTest, SaveAndLoadAgain) {
  CCddbOptions options{CCddbOptions::NoLoad{}};
  options.SetFile(m_file);
  options.remoteServer = "freedb.example";
  options.remotePort = "8881";
  options.timeout = 45;
  options.proxyServer = "proxy";
  options.proxyPort = "3128";
  options.proxyUser = "me";
  // The literal is split because a hexadecimal escape takes in every hex digit after it: without
  // the break, the "c" of "cret" would become part of \xA9. The two bytes are one UTF-8 character,
  // so the round trip covers non-ASCII passwords too.
  options.proxyPassword = "s\xC3\xA9" "cret pass";
  options.emailAddress = "me@example.org";
  options.proxyAuthentication = true;
  options.AddBuiltInServers();
  ASSERT_TRUE(options.Save());
  const std::string saved = ReadFile(m_file);
  EXPECT_EQ(saved.find("cret"), std::string::npos);  // the password is not in plain sight
  EXPECT_NE(saved.find("NumServers=26\r\n"), std::string::npos);

  CCddbOptions loaded{CCddbOptions::NoLoad{}};
  loaded.SetFile(m_file);
  loaded.Load();
  EXPECT_EQ(loaded.remoteServer, "freedb.example");
  EXPECT_EQ(loaded.remotePort, "8881");
  EXPECT_EQ(loaded.timeout, 45);
  EXPECT_EQ(loaded.proxyServer, "proxy");
  EXPECT_EQ(loaded.proxyPort, "3128");
  EXPECT_EQ(loaded.proxyUser, "me");
  EXPECT_EQ(loaded.proxyPassword, "s\xC3\xA9" "cret pass");
  EXPECT_EQ(loaded.emailAddress, "me@example.org");
  EXPECT_TRUE(loaded.proxyAuthentication);
  ASSERT_EQ(loaded.GetServerCount(), 26);
  CServerSite last = loaded.GetServer(25);
  EXPECT_EQ(last.Join(), "gnudb.gnudb.org http 80 /~cddb/cddb.cgi N037.21 W121.55 San Jose, CA USA");

  // Fewer servers leave the later keys in the file, unread.
  loaded.RemoveServer(0);
  ASSERT_TRUE(loaded.Save());
  EXPECT_FALSE(PrivateProfile::GetString(m_file, "CDDB", "Server25", "").empty());
  loaded.Load();
  EXPECT_EQ(loaded.GetServerCount(), 25);
}

TEST_F(CddbOptionsTest, AskFlagKeepsNoPassword) {
  CCddbOptions options{CCddbOptions::NoLoad{}};
  options.SetFile(m_file);
  options.proxyPassword = "secret";
  options.askProxyPassword = true;
  ASSERT_TRUE(options.Save());
  // Save empties the password in memory as well as in the file, so code that still needs it has to
  // take it before saving.
  EXPECT_EQ(options.proxyPassword, "");
  uint8_t block[CCddbOptions::kPasswordBlockSize];
  ASSERT_TRUE(PrivateProfile::GetStruct(m_file, "CDDB", "ProxyPassword", block, sizeof block));
  // Byte 0 is the length, so the stored block says that there is no password.
  EXPECT_EQ(block[0], 0);
  options.Load();
  EXPECT_EQ(options.proxyPassword, "");
  EXPECT_TRUE(options.askProxyPassword);
}

TEST(ProxyPasswordBlock, LayoutAndLimits) {
  uint8_t block[CCddbOptions::kPasswordBlockSize];
  CCddbOptions::ScramblePassword("pw", 0x5C, block);
  EXPECT_EQ(block[0], 2);
  // The key is kept in the block itself, at byte 257, which is why UnscramblePassword needs no
  // second argument.
  EXPECT_EQ(block[257], 0x5C);
  EXPECT_EQ(CCddbOptions::UnscramblePassword(block), "pw");

  // Longer than the signed length byte holds: cut to 127 characters.
  const std::string longer(200, 'x');
  CCddbOptions::ScramblePassword(longer, 1, block);
  EXPECT_EQ(block[0], 127);
  EXPECT_EQ(CCddbOptions::UnscramblePassword(block), longer.substr(0, 127));

  // As a signed byte, 0x80 is -128. Read as unsigned it would pass for a length of 128.
  block[0] = 0x80;  // negative length: a damaged block
  EXPECT_EQ(CCddbOptions::UnscramblePassword(block), "");
}

TEST(ProxyPasswordBlock, DamagedBlockReadsAsEmpty) {
  TempDir dir;
  const std::string file = dir.File("CDPLAYER.INI");
  // Two bytes where a full password block is expected; loading must carry on and leave the
  // password empty.
  WriteFile(file, "[CDDB]\r\nProxyPassword=0102\r\n");
  CCddbOptions options{CCddbOptions::NoLoad{}};
  options.SetFile(file);
  options.Load();
  EXPECT_EQ(options.proxyPassword, "");
}

TEST(CddbOptionsStore, StoreSettingsComeFromTheSettings) {
  // These two values differ from the defaults of 0 and 1, and the ini file does not exist, so they
  // can only have come from the Profile.
  Profile::WriteInt("FreeDB", "StoreRetrievedAlbumsInCDPlayer", 1);
  Profile::WriteInt("FreeDB", "StoreSelectedAlbumsInLocalDB", 0);
  TempDir dir;
  CCddbOptions options{CCddbOptions::NoLoad{}};
  options.SetFile(dir.File("CDPLAYER.INI"));
  options.Load();
  EXPECT_EQ(options.storeRetrievedInCdPlayer, 1);
  EXPECT_EQ(options.storeSelectedInLocalDb, 0);
  EXPECT_EQ(options.storeRetrievedInLocalDb, 1);
  // The Profile outlives this test, and MissingFileGivesTheDefaults relies on these keys being
  // absent.
  Profile::DeleteSection("FreeDB");
}

TEST(CddbOptionsStore, GlobalInstanceUsesTheConfigurationFolder) {
  TempDir dir;
  const char* previous = std::getenv("TRACKWRIGHT_CONFIG_DIR");
  // Copied because setenv may invalidate the pointer that getenv returned. The old value is put
  // back at the end, or the variable removed if there was none, so later tests do not look in a
  // deleted folder.
  const std::string kept = previous ? previous : "";
  setenv("TRACKWRIGHT_CONFIG_DIR", dir.Str().c_str(), 1);
  EXPECT_EQ(GetCdPlayerIniPath(), dir.Folder() + "CDPLAYER.INI");
  EXPECT_EQ(theCddbOptions.GetFile(), dir.Folder() + "CDPLAYER.INI");
  // Section and key are written in lower case on purpose: both must be found whatever their case.
  WriteFile(dir.File("CDPLAYER.INI"), "[cddb]\r\nremoteserver=elsewhere\r\n");
  theCddbOptions.Load();
  EXPECT_EQ(theCddbOptions.remoteServer, "elsewhere");
  if (previous)
    setenv("TRACKWRIGHT_CONFIG_DIR", kept.c_str(), 1);
  else
    unsetenv("TRACKWRIGHT_CONFIG_DIR");
}

}  // namespace

TEST_F(CddbOptionsTest, ALongServerListIsReadOnceAndSavedInOneWrite) {
  std::string ini = "[CDDB]\r\nNumServers=1000\r\n";
  for (int i = 0; i < 1000; ++i)
    ini += "Server" + std::to_string(i) + "=host" + std::to_string(i) +
           " cddbp 8880 - N000.00 W000.00 Place\r\n";
  // Just written, so the profile layer cannot trust its cached copy by the file's times.
  WriteFile(m_file, ini);
  // Watching starts after the file is written, so the test's own write is not counted.
  FolderEvents events(m_dir.Folder());
  CCddbOptions options(CCddbOptions::NoLoad{});
  options.SetFile(m_file);
  options.Load();
  ASSERT_EQ(options.GetServerCount(), 1000);
  EXPECT_EQ(options.GetServer(999).host, "host999");
  int opens = 0, renames = 0;
  events.Take(opens, renames);
  // One open at most for a thousand servers; reading the file anew for each key would show up here
  // as a thousand or more.
  EXPECT_LE(opens, 1);

  options.remoteServer = "changed.example.org";
  ASSERT_TRUE(options.Save());
  events.Take(opens, renames);
  // A save puts the finished file in place by renaming it, so one rename means that all the keys
  // went out in a single write.
  EXPECT_EQ(renames, 1);
  CCddbOptions again(CCddbOptions::NoLoad{});
  again.SetFile(m_file);
  again.Load();
  EXPECT_EQ(again.remoteServer, "changed.example.org");
  EXPECT_EQ(again.GetServerCount(), 1000);
}

TEST(CddbOptionsAddress, OnlyAnAddressOfTheUsersOwnCounts) {
  const std::string completed = std::string("freedb@") + kDefaultEmailHost;
  const struct {
    std::string address;
    bool own;
  } cases[] = {
      {"me@example.org", true},
      {kDefaultSubmitAddress, false},
      {completed, false},  // a bare name completed with the built-in host
      {"me@", false},
      {"@example.org", false},
      {"me@a@b", false},
      {"me @example.org", false},
      {"", false},
  };
  // A usable address has one "@" with text on both sides and no spaces. It must also be neither
  // the default address nor one at the built-in host, since those do not identify the user.
  for (const auto& c : cases) EXPECT_EQ(CCddbOptions::IsUsableAddress(c.address), c.own) << c.address;
}
