/*
 * Holds the freedb connection options as plain fields and carries them to and from section [CDDB]
 * of an ini file. Load fills the fields from one snapshot of the section and corrects values out
 * of range; Save turns them back into text and writes them in one rewrite. The two must agree on
 * key names, flag bits and the layout of the password block. Server sites are stored as single
 * lines that Parse splits and Join rebuilds. The store settings come from another settings section
 * and are read here but not written.
 */
#include "freedb/CddbOptions.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>
#include <tuple>

#include "freedb/CdPlayerIni.h"
#include "freedb/IniFile.h"
#include "platform/PrivateProfile.h"
#include "platform/Profile.h"
#include "platform/Utf8.h"

namespace {

constexpr const char kSection[] = "CDDB";
// Texts of [CDDB] are read into a buffer of this many characters.
constexpr size_t kValueBuffer = 255;
// More entries than any server list holds; a damaged count must not make millions.
constexpr int kMaxServers = 1000;

// These are bits of the one number "OPTIONS_CDDB": Load tests them with & and Save adds them up,
// so each must stay a different power of two. HTTP through a proxy is stored as 2 + 4 = 6.
constexpr int kFlagHttp = 2;
constexpr int kFlagProxy = 4;
constexpr int kFlagProxyAuthentication = 8;
constexpr int kFlagAskProxyPassword = 16;

// The texts are pasted into a server line. Latitude and longitude must hold no space, or Parse
// would shift the fields after them; the description comes last and may hold spaces.
struct BuiltInPlace {
  const char* latitude;
  const char* longitude;
  const char* description;
};

constexpr BuiltInPlace kBuiltInPlaces[] = {
    {"N000.00", "W000.00", "Random freedb server"},
    {"N048.13", "E016.22", "Vienna, Austria"},
    {"S033.52", "E151.13", "Sydney, Australia"},
    {"N049.48", "W097.08", "Winnipeg, MB Canada"},
    {"N040.30", "W003.48", "Madrid, Spain"},
    {"N061.30", "E023.42", "Tampere, Finland"},
    {"N048.53", "E002.15", "Courbevoie, France"},
    {"N034.58", "E138.22", "Shizuoka, Shizuoka, Japan"},
    {"N035.41", "E139.45", "Tokyo, Tokyo, Japan"},
    {"N059.55", "E030.15", "Saint-Petersburg, Russia"},
    {"N051.49", "W000.01", "London, UK"},
    {"N051.30", "W000.00", "London, UK"},
    {"N037.21", "W121.55", "San Jose, CA USA"},
};

// The byte that hides password character i under the key.
uint8_t Mask(uint8_t key, size_t i) { return static_cast<uint8_t>(key * 37u + i * 101u + 0x5Au); }

}  // namespace

// The tag picks the constructor that reads no file. SetDefaults uses constants alone, so building
// this global does not depend on the order in which other globals are built.
CCddbOptions theCddbOptions{CCddbOptions::NoLoad{}};

// ---- CServerSite --------------------------------------------------------------------------------

void CServerSite::Parse(const char* text) {
  if (text == nullptr) return;
  // The fields are listed in the order of the line. Each ends at the next single space, so two
  // spaces in a row give an empty field instead of being skipped.
  std::string* const fields[] = {&host, &protocol, &port, &path, &latitude};
  const char* p = text;
  for (std::string* field : fields) {
    const char* space = std::strchr(p, ' ');
    if (space == nullptr) return;
    field->assign(p, static_cast<size_t>(space - p));
    p = space + 1;
  }
  const char* space = std::strchr(p, ' ');
  if (space == nullptr) return;
  longitude.assign(p, static_cast<size_t>(space - p));
  // The rest of the line, further spaces included, is the description: "London, UK" stays in one
  // piece.
  description = space + 1;
}

// The inverse of Parse as long as no field before the description holds a space. Parse does not
// set the line member, so a copy that needs it must be made after this call.
const std::string& CServerSite::Join() {
  line = host + " " + protocol + " " + port + " " + path + " " + latitude + " " + longitude + " " +
         description;
  return line;
}

// ---- CCddbOptions -------------------------------------------------------------------------------

CCddbOptions::CCddbOptions() {
  SetDefaults();
  Load();
}

CCddbOptions::CCddbOptions(NoLoad) { SetDefaults(); }

CCddbOptions::~CCddbOptions() = default;

void CCddbOptions::SetDefaults() {
  remoteServer = kDefaultFreedbHost;
  remotePort = kDefaultCddbpPort;
  httpPath = kDefaultHttpPath;
  timeout = kDefaultTimeout;
  emailAddress = kDefaultSubmitAddress;
  submitEmailAddress = kDefaultSubmitAddress;
}

// Worked out at each call, so without a file of its own the object follows the configuration
// folder as it is at that moment.
std::string CCddbOptions::GetFile() const { return m_file.empty() ? GetCdPlayerIniPath() : m_file; }

void CCddbOptions::Load() {
  // One read of the file for all keys: a long server list must not re-read it per key.
  const PrivateProfile::SectionSnapshot section(GetFile(), kSection);
  const auto text = [&](const std::string& key, const char* defaultValue) {
    return section.GetString(key, defaultValue, kValueBuffer);
  };
  remoteServer = text("RemoteServer", kDefaultFreedbHost);
  remotePort = text("RemotePort", kDefaultCddbpPort);
  httpPath = text("RemoteHTTPPath", kDefaultHttpPath);
  proxyServer = text("RemoteProxyServer", "");
  proxyUser = text("ProxyUser", "");
  uint8_t block[kPasswordBlockSize];
  // The block starts uninitialised and is unscrambled only when GetStruct succeeded; otherwise the
  // password becomes empty.
  proxyPassword = section.GetStruct("ProxyPassword", block, sizeof block)
                      ? UnscramblePassword(block)
                      : std::string();
  proxyPort = text("RemoteProxyPort", "");
  emailServer = text("EmailServer", "");
  emailAddress = text("EmailAddress", kDefaultSubmitAddress);
  submitEmailAddress = text("SubmitEmailAddress", kDefaultSubmitAddress);
  timeout = section.GetInt("RemoteTimeout", kDefaultTimeout);
  // Values outside 1 to 999 fall back to the default, and what is left is raised to at least 5: 0
  // and 1000 give 30, while 3 gives 5.
  if (timeout <= 0 || timeout > 999) timeout = kDefaultTimeout;
  timeout = std::max(timeout, 5);  // the time-out spin's lowest value
  const int flags = section.GetInt("OPTIONS_CDDB", 0);
  useHttp = (flags & kFlagHttp) != 0;
  useProxy = (flags & kFlagProxy) != 0;
  proxyAuthentication = (flags & kFlagProxyAuthentication) != 0;
  askProxyPassword = (flags & kFlagAskProxyPassword) != 0;
  int count = section.GetInt("NumServers", 0);
  if (count > kMaxServers) count = kMaxServers;
  // The old list goes first, so a second Load does not add the servers twice. A zero or negative
  // count leaves the list empty.
  ClearServers();
  for (int i = 0; i < count; ++i) {
    const std::string line = text("Server" + std::to_string(i), "");
    CServerSite site(line.c_str());
    AddServer(&site);
  }
  storeRetrievedInCdPlayer = Profile::GetInt("FreeDB", "StoreRetrievedAlbumsInCDPlayer", 0);
  storeRetrievedInLocalDb = Profile::GetInt("FreeDB", "StoreRetrievedAlbumsInLocalDB", 1);
  storeSelectedInCdPlayer = Profile::GetInt("FreeDB", "StoreSelectedAlbumsInCDPlayer", 1);
  storeSelectedInLocalDb = Profile::GetInt("FreeDB", "StoreSelectedAlbumsInLocalDB", 1);
}

bool CCddbOptions::Save() {
  // A password that is to be asked for is not kept: it is cleared in memory too, and the block
  // written below then has length 0.
  if (askProxyPassword) proxyPassword.clear();
  const std::string file = GetFile();
  // CDPLAYER.INI is also saved whole by the CDPLAYER.INI source; both hold this lock.
  std::lock_guard writers(IniFileWriteMutex());
  // Every key in one rewrite of the file.
  std::vector<std::pair<std::string, std::string>> values;
  const auto write = [&](const std::string& key, const std::string& value) {
    values.emplace_back(key, value);
  };
  write("RemoteServer", remoteServer);
  write("RemotePort", remotePort);
  write("RemoteHTTPPath", httpPath);
  write("RemoteProxyServer", proxyServer);
  write("ProxyUser", proxyUser);
  write("RemoteProxyPort", proxyPort);
  write("EmailServer", emailServer);
  write("EmailAddress", emailAddress);
  write("SubmitEmailAddress", submitEmailAddress);
  std::random_device random;
  uint8_t block[kPasswordBlockSize];
  // A new random key for each save makes the same password give different bytes; the key travels
  // in the block itself.
  ScramblePassword(proxyPassword, static_cast<uint8_t>(random()), block);
  write("ProxyPassword", PrivateProfile::StructText(block, sizeof block));
  write("RemoteTimeout", std::to_string(timeout));
  // The sum equals a bitwise "or" because the flags share no bits. The number is built from these
  // four alone, so another bit found in the file does not survive a save.
  const int flags = (useHttp ? kFlagHttp : 0) + (useProxy ? kFlagProxy : 0) +
                    (proxyAuthentication ? kFlagProxyAuthentication : 0) +
                    (askProxyPassword ? kFlagAskProxyPassword : 0);
  write("OPTIONS_CDDB", std::to_string(flags));
  // Load reads only as many "ServerN" keys as this count says, so keys with higher numbers have no
  // effect.
  write("NumServers", std::to_string(m_servers.size()));
  for (size_t i = 0; i < m_servers.size(); ++i)
    write("Server" + std::to_string(i), m_servers[i]->Join());
  return PrivateProfile::WriteStrings(file, kSection, values);
}

// Leaves the other keys to Save, so changes to other options that are still pending in memory do
// not reach the file. It rewrites the same file as Save and therefore takes the same lock.
bool CCddbOptions::SaveSubmitAddress() {
  std::lock_guard writers(IniFileWriteMutex());
  return PrivateProfile::WriteString(GetFile(), kSection, "SubmitEmailAddress", submitEmailAddress);
}

// An empty address fails at the search for "@". "a@" fails because nothing follows the sign, "@b"
// because nothing precedes it, and "a@b@c" because of the second one.
bool CCddbOptions::IsUsableAddress(const std::string& address) {
  if (address == kDefaultSubmitAddress) return false;
  const size_t at = address.find('@');
  if (at == std::string::npos || at == 0 || at + 1 == address.size()) return false;
  if (address.find('@', at + 1) != std::string::npos) return false;
  // A name completed with the built-in host reaches nobody either.
  if (address.compare(at + 1, std::string::npos, kDefaultEmailHost) == 0) return false;
  // The cast matters: where char is signed, UTF-8 bytes from 0x80 up would be negative and count
  // as blanks.
  for (char c : address)
    if (static_cast<unsigned char>(c) <= ' ') return false;
  return true;
}

bool CCddbOptions::HasOwnSubmitAddress() const { return IsUsableAddress(submitEmailAddress); }

// Fills the whole block: byte 0 the length, bytes 1 to 256 the masked characters followed by
// masked random filler, byte 257 the key. The layout and the formula of Mask are a file format;
// changing either makes stored passwords unreadable.
void CCddbOptions::ScramblePassword(const std::string& password, uint8_t key, uint8_t* block) {
  // Longer passwords are cut to what the signed length byte carries, on a character boundary.
  const size_t length = Utf8::CutLength(password, kMaxPasswordLength);
  std::mt19937 filler(std::random_device{}());
  block[0] = static_cast<uint8_t>(length);
  for (size_t i = 0; i < 256; ++i) {
    const uint8_t plain =
        i < length ? static_cast<uint8_t>(password[i]) : static_cast<uint8_t>(filler());
    // XOR with the same mask undoes itself. With key 1, character 2 has the mask 37 + 202 + 90 =
    // 329, cut to 73; "A" (65) becomes 8, and 8 XOR 73 is 65 again.
    block[1 + i] = static_cast<uint8_t>(plain ^ Mask(key, i));
  }
  block[kPasswordBlockSize - 1] = key;
}

std::string CCddbOptions::UnscramblePassword(const uint8_t* block) {
  // Read as signed, a length byte of 128 or more turns negative and gives an empty password, so
  // the loop below stays within the 256 characters of the block.
  const int length = static_cast<int8_t>(block[0]);
  if (length <= 0) return {};
  const uint8_t key = block[kPasswordBlockSize - 1];
  std::string password;
  for (int i = 0; i < length; ++i)
    password += static_cast<char>(block[1 + i] ^ Mask(key, static_cast<size_t>(i)));
  return password;
}

// The entries are held by pointer, so a returned reference survives AddServer; RemoveServer of
// that entry, ClearServers and Load end it.
const CServerSite& CCddbOptions::GetServer(int i) const {
  static const CServerSite kNoServer;
  if (i < 0 || i >= GetServerCount()) return kNoServer;
  return *m_servers[static_cast<size_t>(i)];
}

// Tries the round trip without touching the file: joins a copy, checks the line against the buffer
// size that Load uses, then parses it again and compares the fields. A host with a space in it
// fails here, since its second half would come back as the protocol.
bool CCddbOptions::CanStoreServer(const CServerSite& site) {
  CServerSite saved(site);
  const std::string& line = saved.Join();
  if (!PrivateProfile::ReadsBackAsWritten(line, kValueBuffer)) return false;
  const CServerSite back(line.c_str());
  return std::tie(back.host, back.protocol, back.port, back.path, back.latitude, back.longitude, back.description) ==
         std::tie(site.host, site.protocol, site.port, site.path, site.latitude, site.longitude, site.description);
}

int CCddbOptions::AddServer(const CServerSite* site) {
  if (site == nullptr) return -1;
  m_servers.push_back(std::make_unique<CServerSite>(*site));
  return GetServerCount() - 1;
}

// Later entries move down by one, so indexes kept from before the call are no longer valid behind
// i.
bool CCddbOptions::RemoveServer(int i) {
  if (i < 0 || i >= GetServerCount()) return false;
  m_servers.erase(m_servers.begin() + i);
  return true;
}

void CCddbOptions::ClearServers() { m_servers.clear(); }

// Appends without clearing, so a caller that wants just these entries calls ClearServers first.
void CCddbOptions::AddBuiltInServers() {
  for (const BuiltInPlace& place : kBuiltInPlaces) {
    const std::string tail =
        std::string(place.latitude) + " " + place.longitude + " " + place.description;
    const std::string cddbp = std::string(kDefaultFreedbHost) + " cddbp " + kDefaultCddbpPort + " - " + tail;
    const std::string http = std::string(kDefaultFreedbHost) + " http " + kDefaultHttpPort + " " +
                             kDefaultHttpPath + " " + tail;
    CServerSite first(cddbp.c_str());
    // Fills the line member before AddServer takes its copy.
    first.Join();
    AddServer(&first);
    CServerSite second(http.c_str());
    second.Join();
    AddServer(&second);
  }
}
