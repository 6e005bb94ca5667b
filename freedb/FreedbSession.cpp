/*
 * Runs freedb operations through one replaceable album source and gathers the matches in a list
 * that outlives single queries. The constructor points the private options at the same file as the
 * global ones, builds a cddbp source and lets ApplySettings switch it to HTTP when the options say
 * so. A change of source asked for while connected waits for the next Connect. Submissions and web
 * searches need HTTP, so they borrow a temporary HTTP source, with the same options, log sink and
 * stop flag, when the session holds another kind.
 */
#include "freedb/FreedbSession.h"

#include <new>

#include "core/Lng.h"
#include "freedb/CdPlayerIni.h"
#include "freedb/CddbpSource.h"
#include "freedb/HttpSource.h"
#include "freedb/LocalDatabase.h"
#include "resources/StringIds.h"

CFreedbSession::CFreedbSession()
    : m_options(std::make_unique<CCddbOptions>(CCddbOptions::NoLoad{})) {
  m_options->SetFile(theCddbOptions.GetFile());
  // ApplySettings calls into m_source, so a source must exist before it runs.
  CreateSource(kSourceCddbp);
  ApplySettings();
}

// Members are destroyed in reverse order of declaration, so the source goes before the options it
// was given a bare pointer to.
CFreedbSession::~CFreedbSession() = default;

std::unique_ptr<CAlbumSource> CFreedbSession::MakeSource(int type) {
  switch (type) {
    case kSourceCddbp: {
      auto source = std::make_unique<CCddbpSource>();
      source->SetOptions(m_options.get());
      return source;
    }
    case kSourceHttp: {
      auto source = std::make_unique<CHttpSource>();
      source->SetOptions(m_options.get());
      return source;
    }
    case kSourceCdPlayerIni:
      return std::make_unique<CCdPlayerIni>();
    case kSourceLocalDatabase:
      return std::make_unique<CLocalDatabase>();
    default:
      throw std::bad_alloc();
  }
}

void CFreedbSession::ApplySettings() {
  m_options->Load();
  // Only the two server types follow the switch; types 2 and 3 keep their source. While connected,
  // CreateSource merely notes the new type and LoadSettings below still reaches the old source.
  if (m_type == kSourceCddbp && m_options->useHttp)
    CreateSource(kSourceHttp);
  else if (m_type == kSourceHttp && !m_options->useHttp)
    CreateSource(kSourceCddbp);
  m_source->LoadSettings();
}

void CFreedbSession::CreateSource(int type) {
  if (m_connected) {
    m_pendingType = type;
    return;
  }
  // Built before anything is replaced: if MakeSource throws, the old source and both type fields
  // stay as they were.
  std::unique_ptr<CAlbumSource> source = MakeSource(type);
  m_source = std::move(source);
  m_type = m_pendingType = type;
  m_source->SetLogSink(m_logSink);
  m_source->SetStopFlag(m_stopFlag);
}

int CFreedbSession::Connect() {
  if (m_pendingType != m_type) CreateSource(m_pendingType);
  if (m_connected) return 1;
  // Set before Open, so that a CreateSource call made meanwhile is deferred instead of replacing
  // the source being opened.
  m_connected = true;
  if (!m_source->Open(false)) {
    m_connected = false;
    return 0;
  }
  return 1;
}

void CFreedbSession::Close() {
  if (!m_connected) return;
  m_source->Log("%s", CFreedbLngString(kStrLogClosingConnection).GetText().c_str());
  m_source->Close();
  m_source->Log("%s", CFreedbLngString(kStrLogDone).GetText().c_str());
  m_connected = false;
}

int CFreedbSession::Query(CAlbumInfo& album) {
  if (!m_connected) return -1;
  // The source empties the list it is given; earlier matches of the session stay.
  CAlbumList found;
  if (!m_source->Query(album, found)) return -1;
  // Appending makes the answer a running total: with 2 earlier matches and 3 new ones it is 5.
  for (int i = 0; i < found.GetCount(); ++i) m_results.AddAlbum(found.GetAt(i));
  return m_results.GetCount();
}

int CFreedbSession::TakeFirstMatch(CAlbumInfo& album) {
  std::unique_ptr<CAlbumInfo> first(m_results.GetQueue().PopFront());
  if (!first) return 0;
  album.Assign(*first);
  album.SetCompilationDelimiter(first->GetCompilationDelimiter());
  return 1;
}

int CFreedbSession::ReadAlbum(CAlbumInfo& album) { return m_source->ReadAlbum(album) ? 1 : 0; }

int CFreedbSession::GetServerList() {
  if (!m_connected || (m_type != kSourceCddbp && m_type != kSourceHttp)) return 0;
  // The cast relies on the type check above and on CreateSource changing m_type together with
  // m_source.
  auto& server = static_cast<CNetAlbumSource&>(*m_source);
  // The list is saved with the stored settings, not with what this session changed in its
  // copy (a server chosen for one operation, a password typed at the prompt).
  CCddbOptions stored(CCddbOptions::NoLoad{});
  stored.SetFile(m_options->GetFile());
  stored.Load();
  if (!server.GetSites(stored) || !stored.Save()) return 0;
  // Reached only after a successful save, so a failure leaves the session's own list untouched.
  // Only the servers are copied back; its other options stay.
  m_options->ClearServers();
  for (int i = 0; i < stored.GetServerCount(); ++i) m_options->AddServer(&stored.GetServer(i));
  return m_options->GetServerCount();
}

int CFreedbSession::SubmitAlbum(CAlbumInfo& album) {
  if (m_type == kSourceHttp) return static_cast<CHttpSource&>(*m_source).Submit(album) ? 1 : 0;
  CHttpSource http;
  http.SetOptions(m_options.get());
  http.SetLogSink(m_source->GetLogSink());
  // A stop must end a submission as it ends every other freedb wait.
  http.SetStopFlag(m_stopFlag);
  return http.Submit(album) ? 1 : 0;
}

int CFreedbSession::WebSearch(std::string& words, bool byArtist, bool byTitle, bool byTrack,
                              bool byRest) {
  bool ok;
  if (m_type == kSourceHttp) {
    ok = static_cast<CHttpSource&>(*m_source).WebSearch(words, byArtist, byTitle, byTrack, byRest,
                                                         m_results);
  } else {
    CHttpSource http;
    http.SetOptions(m_options.get());
    http.SetLogSink(m_source->GetLogSink());
    http.SetStopFlag(m_stopFlag);
    ok = http.WebSearch(words, byArtist, byTitle, byTrack, byRest, m_results);
  }
  return ok ? m_results.GetCount() : -1;
}

void CFreedbSession::SetLogSink(IFreedbLogWindow* sink) {
  // Null keeps the remembered sink, unlike SetStopFlag, where null replaces the flag.
  if (sink != nullptr) m_logSink = sink;
  m_source->SetLogSink(m_logSink);
}

void CFreedbSession::SetStopFlag(const std::atomic<int>* stopFlag) {
  m_stopFlag = stopFlag;
  m_source->SetStopFlag(stopFlag);
}

void CFreedbSession::SetServer(const char* host, const char* port) {
  if (host == nullptr || port == nullptr) return;
  m_options->remoteServer = host;
  m_options->remotePort = port;
}

bool CFreedbSession::IsStopRequested() const { return m_source->IsStopped(); }
