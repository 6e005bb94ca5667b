// The freedb connection options (server, port, HTTP path, proxy, e-mail addresses, time-out,
// connection flags, the known server sites) from section "CDDB" of CDPLAYER.INI, and the four
// store settings of a lookup from the settings section "FreeDB".
//
// theCddbOptions has no lock: the main thread changes it while no freedb worker reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Defaults of the build for what the stored settings leave open; once set, each is an
// ordinary setting.
constexpr const char kDefaultFreedbHost[] = "gnudb.gnudb.org";
constexpr const char kDefaultCddbpPort[] = "8880";
constexpr const char kDefaultHttpPort[] = "80";
constexpr const char kDefaultHttpPath[] = "/~cddb/cddb.cgi";
constexpr const char kDefaultSubmitAddress[] = "trackwright@quillware.invalid";
// The host part that completes an e-mail address typed without one.
constexpr const char kDefaultEmailHost[] = "quillware.invalid";
constexpr int kDefaultTimeout = 30;

// One freedb server entry, as a line of the "sites" answer: host, protocol ("cddbp" or
// "http"), port, path ("-" for cddbp), latitude, longitude and description, separated by
// single spaces.
class CServerSite {
public:
  CServerSite() = default;
  explicit CServerSite(const char* line) { Parse(line); }

  // A null line changes nothing; parsing stops at the first missing space, leaving the later
  // fields as they were.
  void Parse(const char* line);
  // The seven fields joined by single spaces, also kept as the line.
  const std::string& Join();

  std::string host, protocol, port, path, latitude, longitude, description, line;
};

class CCddbOptions {
public:
  // Empty server list and built-in defaults, then Load.
  CCddbOptions();
  // Without reading any file: the defaults that a missing CDPLAYER.INI gives.
  struct NoLoad {};
  explicit CCddbOptions(NoLoad);
  virtual ~CCddbOptions();

  // Reads [CDDB] of CDPLAYER.INI, then the store settings of section "FreeDB".
  void Load();
  // Writes [CDDB] of CDPLAYER.INI (the store settings are written by the settings pages).
  // False when the file could not be written.
  bool Save();
  // Writes only the submission address; false when the file could not be written.
  bool SaveSubmitAddress();
  // Whether the submission address is one of the user's own: not empty, not the built-in
  // one, one "@" with text on both sides, no blanks.
  bool HasOwnSubmitAddress() const;
  static bool IsUsableAddress(const std::string& address);
  // The CDPLAYER.INI these options use; the configuration folder's when empty.
  void SetFile(const std::string& path) { m_file = path; }
  std::string GetFile() const;

  int GetServerCount() const { return static_cast<int>(m_servers.size()); }
  // The entry, or a shared empty entry for an index out of range.
  const CServerSite& GetServer(int i) const;
  // Appends a copy; its index, -1 for a null entry.
  int AddServer(const CServerSite* site);
  // Whether the entry, once saved, reads back from CDPLAYER.INI as it is.
  static bool CanStoreServer(const CServerSite& site);
  bool RemoveServer(int i);
  void ClearServers();
  // Appends the 26 built-in entries (13 places, each as cddbp then http).
  void AddBuiltInServers();

  std::string remoteServer;
  std::string remotePort;
  int timeout = kDefaultTimeout;
  std::string httpPath;
  std::string proxyServer;
  std::string proxyPort;
  std::string proxyUser;
  std::string proxyPassword;
  std::string emailServer;
  std::string emailAddress;
  std::string submitEmailAddress;
  bool useHttp = false;
  bool useProxy = false;
  bool proxyAuthentication = false;
  bool askProxyPassword = false;
  // 0 until Load reads them (defaults there: 0, 1, 1, 1).
  int32_t storeRetrievedInCdPlayer = 0;
  int32_t storeRetrievedInLocalDb = 0;
  int32_t storeSelectedInCdPlayer = 0;
  int32_t storeSelectedInLocalDb = 0;

  // The proxy password block of "ProxyPassword": length byte, 256 scrambled bytes, key byte.
  static constexpr size_t kPasswordBlockSize = 258;
  static constexpr size_t kMaxPasswordLength = 127;
  static void ScramblePassword(const std::string& password, uint8_t key, uint8_t* block);
  // Empty for a damaged block.
  static std::string UnscramblePassword(const uint8_t* block);

private:
  void SetDefaults();

  std::vector<std::unique_ptr<CServerSite>> m_servers;
  std::string m_file;
};

// Built with the defaults and without reading any file (so that nothing reads a configuration
// file before the program has chosen its settings); the program calls Load at start-up.
extern CCddbOptions theCddbOptions;
