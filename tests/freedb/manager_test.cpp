// The lookup manager: "RetrievingOrder" across CDPLAYER.INI, the local database and the test
// server, the store switches, and exactly one answer per lookup.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "freedb/AlbumList.h"
#include "freedb/CdPlayerIni.h"
#include "freedb/FreedbManager.h"
#include "freedb/IniFile.h"
#include "freedb/LocalDatabase.h"
#include "platform/Profile.h"
#include "tests/support/FreedbFakes.h"
#include "tests/support/FreedbNetTest.h"
#include "tests/support/FreedbServer.h"

using namespace testsupport;

namespace {

// The disc as the CD refresh describes it: start frames and length, nothing else.
CAlbumInfo DiscRecord(const std::vector<int>& frames = kFrames, int length = kLength) {
  CAlbumInfo disc;
  // Only start frames and the length are filled in; titles stay unset, so whatever text an answer
  // carries was supplied by a source.
  for (size_t i = 0; i < frames.size(); ++i) disc.GetTrack(static_cast<int>(i)).SetStartFrame(frames[i]);
  disc.SetDiscLength(length);
  return disc;
}

// Collects the answers of lookups. They arrive while the test thread sits in WaitFor, so every
// access to the list takes the mutex.
class RecordingTarget : public IFreedbLookupTarget {
public:
  struct Answer {
    // The id the manager gave the lookup; comparing it with GetLookupId tells which of several
    // lookups answered.
    unsigned id;
    // Null when the walk ended without finding the disc. That still counts as an answer.
    std::unique_ptr<CAlbumInfo> album;
  };
  void PostLookupDone(unsigned lookupId, std::unique_ptr<CAlbumInfo> album) override {
    std::lock_guard lock(m_mutex);
    // The target takes ownership of the album, so it outlives the lookup that delivered it.
    m_answers.push_back({lookupId, std::move(album)});
    m_cv.notify_all();
  }
  // Waits until at least n answers came; their number.
  size_t WaitFor(size_t n, int ms = 10000) {
    std::unique_lock lock(m_mutex);
    // The predicate also covers answers that came before the call. On a time-out the count
    // returned is below n, and it can be above n when more arrived, so callers compare it for
    // equality.
    m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_answers.size() >= n; });
    return m_answers.size();
  }
  size_t Count() {
    std::lock_guard lock(m_mutex);
    return m_answers.size();
  }
  unsigned IdAt(size_t i) {
    std::lock_guard lock(m_mutex);
    // A missing index throws std::out_of_range, so tests wait for the answer first.
    return m_answers.at(i).id;
  }
  const CAlbumInfo* AlbumAt(size_t i) {
    std::lock_guard lock(m_mutex);
    // The pointer stays valid after the lock is released and when more answers arrive: growing the
    // vector moves the unique_ptr, not the album behind it.
    return m_answers.at(i).album.get();
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<Answer> m_answers;
};

// Stores the order as the settings hold it, four bytes per entry. Three entries give the 12 bytes
// of a full order; a value of 8 bytes is read as the default order.
void WriteOrder(std::initializer_list<uint32_t> entries) {
  std::vector<uint8_t> bytes;
  // The low byte goes first: 0xFFFF0002 becomes 02 00 FF FF.
  for (uint32_t e : entries)
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(e >> (8 * k)));
  Profile::WriteBinary("FreeDB", "RetrievingOrder", bytes.data(), bytes.size());
}

// The first two switches are the "retrieved" pair and the last two the "selected" pair, each in
// the order CDPLAYER.INI, local database. For a server album either pair can turn a store on.
void WriteStoreSwitches(int retrievedIni, int retrievedDb, int selectedIni, int selectedDb) {
  Profile::WriteInt("FreeDB", "StoreRetrievedAlbumsInCDPlayer", retrievedIni);
  Profile::WriteInt("FreeDB", "StoreRetrievedAlbumsInLocalDB", retrievedDb);
  Profile::WriteInt("FreeDB", "StoreSelectedAlbumsInCDPlayer", selectedIni);
  Profile::WriteInt("FreeDB", "StoreSelectedAlbumsInLocalDB", selectedDb);
}

// Gives each test its server, folders and receiver. m_target belongs to the derived class, so it
// is destroyed after this destructor's body but before the base, and the wait in the body protects
// it as well.
class ManagerTest : public FreedbServerTest {
protected:
  ~ManagerTest() override {
    // No lookup may outlive the folders and the server it uses.
    EXPECT_TRUE(WaitFor([] { return CFreedbManager::GetRunningLookupCount() == 0; }));
  }
  // The album CDPLAYER.INI holds for the disc; false when it has none.
  bool ReadIni(CAlbumInfo& album) {
    CCdPlayerIni ini;
    ini.Open(true);
    // The id the server's three-track album goes by. It follows the freedb scheme: the last byte,
    // 03, is the track count, and 0332 hex is 818 seconds of playing time.
    album.SetDiscId("19033203");
    const bool found = ini.ReadAlbum(album);
    ini.Close();
    return found;
  }
  bool InLocalDb() {
    CLocalDatabase database;
    CAlbumInfo album;
    album.SetDiscId("19033203");
    CAlbumList results;
    // A query that succeeds may still find nothing, so the result count is checked too.
    return database.Query(album, results) && results.GetCount() > 0;
  }
  // Sees cddbp sessions only; a lookup over HTTP would not show up here.
  bool ServerWasAsked() { return !m_server.Recorded("cddbp").empty(); }
  // One lookup of the disc by a manager of its own, run to its answer.
  void LookUp(RecordingTarget& target) {
    // The target must have no answer yet, or WaitFor(1) would return at once. A failed ASSERT
    // leaves only this helper, hence the ASSERT_NO_FATAL_FAILURE around the calls.
    CFreedbManager manager;
    CAlbumInfo disc = DiscRecord();
    ASSERT_EQ(manager.StartLookup(&disc, &target), 1);
    ASSERT_EQ(target.WaitFor(1), 1u);
  }

  RecordingTarget m_target;
};

}  // namespace

TEST_F(ManagerTest, DefaultOrderEndsAtTheServerAndStoresTheAlbum) {
  ASSERT_TRUE(Start());
  CFreedbManager manager;
  CAlbumInfo disc = DiscRecord();
  ASSERT_EQ(manager.StartLookup(&disc, &m_target), 1);
  const unsigned id = manager.GetLookupId();
  EXPECT_NE(id, 0u);
  ASSERT_EQ(m_target.WaitFor(1), 1u);
  EXPECT_EQ(m_target.IdAt(0), id);
  // Delivering the answer does not retire the id; a receiver can still check that the album
  // belongs to the latest lookup.
  EXPECT_TRUE(manager.IsCurrentLookup(id));
  const CAlbumInfo* found = m_target.AlbumAt(0);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetTitle(), "Test \xC3\x81lbum");
  EXPECT_EQ(found->GetTrackCount(), 3);
  EXPECT_EQ(found->GetOrigin(), kOriginServer);
  // The caller's record is untouched: the lookup works on its own copy.
  EXPECT_FALSE(disc.IsValid());

  // The defaults store a server album in both places.
  CAlbumInfo stored;
  // Read without any further wait: the album must be stored before its answer is posted.
  EXPECT_TRUE(ReadIni(stored));
  EXPECT_EQ(stored.TrackAt(1).GetTitle(), "Second");
  EXPECT_TRUE(InLocalDb());
  EXPECT_TRUE(WaitFor([&] { return !manager.IsLookupRunning(); }));
  // Counted once the lookup has ended, so a second answer would be seen.
  EXPECT_EQ(m_target.Count(), 1u);
}

TEST_F(ManagerTest, TheStoreSwitches) {
  // Each row turns on at most one switch, so an album found in a store can be traced to that
  // switch alone. The first row shows that nothing is stored with all four off.
  const struct {
    int retrievedIni, retrievedDb, selectedIni, selectedDb;
    bool inIni, inDb;
  } cases[] = {
      {0, 0, 0, 0, false, false},
      {1, 0, 0, 0, true, false},
      {0, 0, 1, 0, true, false},
      {0, 1, 0, 0, false, true},
      {0, 0, 0, 1, false, true},
  };
  ASSERT_TRUE(Start());
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.retrievedIni << c.retrievedDb << c.selectedIni << c.selectedDb);
    // An album left by the previous row would be found before the server is reached, and the row
    // would then test no storing at all.
    std::filesystem::remove_all(m_env.LocalDb());
    CAlbumInfo none;
    // ReadIni also puts the disc id into the record, which DeleteAlbum is then given.
    if (ReadIni(none)) {
      CCdPlayerIni ini;
      ini.Open(true);
      ini.DeleteAlbum(none);
      ini.Close();
    }
    WriteStoreSwitches(c.retrievedIni, c.retrievedDb, c.selectedIni, c.selectedDb);
    // LookUp waits for the first answer, so each row needs an empty target.
    RecordingTarget target;
    ASSERT_NO_FATAL_FAILURE(LookUp(target));
    ASSERT_NE(target.AlbumAt(0), nullptr);
    CAlbumInfo stored;
    EXPECT_EQ(ReadIni(stored), c.inIni);
    EXPECT_EQ(InLocalDb(), c.inDb);
  }
}

TEST_F(ManagerTest, AServerAlbumReplacesItsOldCdPlayerSection) {
  ASSERT_TRUE(Start());
  // The old section has two tracks more than the server's album and a key of its own. A write that
  // merged instead of replacing would leave 3, 4 and extra behind.
  testsupport::WriteFile(m_env.CdPlayerIni(),
                         testsupport::ReadFile(m_env.CdPlayerIni()) +
                             "[19033203]\r\nartist=Old\r\ntitle=Old\r\nnumTracks=5\r\n0=a\r\n1=b\r\n"
                             "2=c\r\n3=d\r\n4=e\r\nextra=stale\r\n");
  // With CDPLAYER.INI in the order, the old section would answer and the server's album would
  // never arrive.
  WriteOrder({0xFFFF0002u, 0, 0});  // the server only
  CFreedbManager manager;
  CAlbumInfo disc = DiscRecord();
  ASSERT_EQ(manager.StartLookup(&disc, &m_target), 1);
  ASSERT_EQ(m_target.WaitFor(1), 1u);
  ASSERT_NE(m_target.AlbumAt(0), nullptr);
  CIniFile ini;
  ASSERT_TRUE(ini.Load(m_env.CdPlayerIni()));
  EXPECT_EQ(ini.GetString("19033203", "numTracks", ""), "3");
  // Track keys count from 0, so key 2 is the third track.
  EXPECT_EQ(ini.GetString("19033203", "2", ""), "Third");
  // The default comes back only when the key is missing, which tells a removed key from an empty
  // one.
  EXPECT_EQ(ini.GetString("19033203", "3", "gone"), "gone");
  EXPECT_EQ(ini.GetString("19033203", "extra", "gone"), "gone");

  // Saving edited titles replaces the section the same way.
  CAlbumInfo edited = MakeAlbum("New", "Album", {150, 900}, 40);
  // The id is set by hand so that the two-track album lands in the section the server's
  // three-track album has just filled.
  edited.SetDiscId("19033203");
  EXPECT_EQ(manager.WriteToCDPlayerIni(&edited), 1);
  ASSERT_TRUE(ini.Load(m_env.CdPlayerIni()));
  EXPECT_EQ(ini.GetString("19033203", "numTracks", ""), "2");
  EXPECT_EQ(ini.GetString("19033203", "2", "gone"), "gone");
  EXPECT_EQ(manager.WriteToCDPlayerIni(nullptr), 0);
}

TEST_F(ManagerTest, AnAlbumFromCdPlayerIniEndsTheWalkAndIsNotStoredAgain) {
  ASSERT_TRUE(Start());
  // Appended to the existing text, because the same file holds the lookup settings.
  testsupport::WriteFile(m_env.CdPlayerIni(),
                         testsupport::ReadFile(m_env.CdPlayerIni()) +
                             "[19033203]\r\nartist=Ini Artist\r\ntitle=Ini Title\r\nnumTracks=3\r\n"
                             "0=x\r\n1=y\r\n2=z\r\n");
  // With every switch on, an empty local database can only mean that the album's origin kept it
  // from being stored.
  WriteStoreSwitches(1, 1, 1, 1);
  CFreedbManager manager;
  CAlbumInfo disc = DiscRecord();
  ASSERT_EQ(manager.StartLookup(&disc, &m_target), 1);
  ASSERT_EQ(m_target.WaitFor(1), 1u);
  ASSERT_NE(m_target.AlbumAt(0), nullptr);
  EXPECT_EQ(m_target.AlbumAt(0)->GetTitle(), "Ini Title");
  EXPECT_EQ(m_target.AlbumAt(0)->GetOrigin(), kOriginCdPlayerIni);
  EXPECT_FALSE(ServerWasAsked());
  EXPECT_FALSE(InLocalDb());
}

TEST_F(ManagerTest, TheOrderDecidesWhichSourcesAreAsked) {
  // The blocks build on each other: the first needs a server not yet asked, and the third finds
  // the album the second one stored.
  ASSERT_TRUE(Start());
  {
    SCOPED_TRACE("nothing used");
    // The low half of an entry names the source: 0 CDPLAYER.INI, 1 the local database, 2 the
    // server. A high half of zero switches it off, so here no source is left.
    WriteOrder({0x00000002u, 0x00000000u, 0x00000001u});
    ASSERT_NO_FATAL_FAILURE(LookUp(m_target));
    EXPECT_EQ(m_target.AlbumAt(0), nullptr);
    EXPECT_FALSE(ServerWasAsked());
  }
  {
    SCOPED_TRACE("a value of 8 bytes is no order");
    const uint8_t eight[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    Profile::WriteBinary("FreeDB", "RetrievingOrder", eight, sizeof eight);
    EXPECT_EQ(CFreedbManager::LoadRetrievingOrder(),
              (std::array<uint32_t, 3>{0xFFFF0000u, 0xFFFF0001u, 0xFFFF0002u}));
    // m_target already holds the empty answer of the first block.
    RecordingTarget target;
    ASSERT_NO_FATAL_FAILURE(LookUp(target));
    ASSERT_NE(target.AlbumAt(0), nullptr);
    EXPECT_TRUE(ServerWasAsked());
  }
  {
    SCOPED_TRACE("the local database first, damaged entries skipped");
    // 0xFFFF0007 names no source and is passed over. 0x00010001 counts as switched on, since its
    // high half is not zero, and selects the local database. The server behind it is not needed.
    WriteOrder({0xFFFF0007u, 0x00010001u, 0xFFFF0002u});
    RecordingTarget target;
    ASSERT_NO_FATAL_FAILURE(LookUp(target));
    ASSERT_NE(target.AlbumAt(0), nullptr);
    // Stored by the earlier lookup: found there now.
    EXPECT_EQ(target.AlbumAt(0)->GetOrigin(), kOriginLocalDatabase);
  }
}

TEST_F(ManagerTest, NoSourceKnowsTheDiscOneEmptyAnswer) {
  ASSERT_TRUE(Start({}, true));
  CFreedbManager manager;
  // Two tracks and other frames than the server's album, so no source can match it.
  CAlbumInfo disc = DiscRecord({150, 5000}, 300);
  ASSERT_EQ(manager.StartLookup(&disc, &m_target), 1);
  ASSERT_EQ(m_target.WaitFor(1), 1u);
  EXPECT_EQ(m_target.AlbumAt(0), nullptr);
  // Over HTTP, as the options say.
  EXPECT_EQ(m_server.Recorded("http").size(), 1u);
  EXPECT_TRUE(WaitFor([&] { return !manager.IsLookupRunning(); }));
  EXPECT_EQ(m_target.Count(), 1u);
}

TEST_F(ManagerTest, ACancelledLookupNeverAnswersAndStopsPromptly) {
  // The first query hangs; every later one is answered at once.
  ASSERT_TRUE(Start("rule cddbp cddb query\ntimes 1\ndelay 30000\nbody\n202 No match.\nend\n"));
  CFreedbManager manager;
  CAlbumInfo disc = DiscRecord();
  ASSERT_EQ(manager.StartLookup(&disc, &m_target), 1);
  const unsigned first = manager.GetLookupId();
  // Waits until the server has received the first query. Restarting earlier could cancel the
  // lookup before it used up the "times 1" rule, and the second lookup would meet the 30 s delay
  // instead.
  ASSERT_TRUE(WaitFor([&] {
    const auto sessions = m_server.Recorded("cddbp");
    return !sessions.empty() && sessions[0].find("cddb query") != std::string::npos;
  }));
  // Starting again cancels the lookup still running on the same manager.
  ASSERT_EQ(manager.StartLookup(&disc, &m_target), 1);
  const unsigned second = manager.GetLookupId();
  EXPECT_NE(first, second);
  EXPECT_FALSE(manager.IsCurrentLookup(first));
  ASSERT_EQ(m_target.WaitFor(1), 1u);
  EXPECT_EQ(m_target.IdAt(0), second);
  ASSERT_NE(m_target.AlbumAt(0), nullptr);
  // The first lookup ended on the cancel, not after the server's delay.
  EXPECT_TRUE(WaitFor([] { return CFreedbManager::GetRunningLookupCount() == 0; }, kPromptMs));
  EXPECT_EQ(m_target.Count(), 1u);
}

TEST_F(ManagerTest, LookupsRestartedAtOnceGiveOneAnswer) {
  ASSERT_TRUE(Start());
  CFreedbManager manager;
  CAlbumInfo disc = DiscRecord();
  // Each start cancels the one before it, at whatever stage it has reached; four of the five must
  // stay silent.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(manager.StartLookup(&disc, &m_target), 1);
  const unsigned last = manager.GetLookupId();
  ASSERT_EQ(m_target.WaitFor(1), 1u);
  // Waits for the cancelled lookups as well, so that a late answer from one of them would be
  // counted.
  EXPECT_TRUE(WaitFor([] { return CFreedbManager::GetRunningLookupCount() == 0; }));
  EXPECT_EQ(m_target.Count(), 1u);
  EXPECT_EQ(m_target.IdAt(0), last);
  EXPECT_NE(m_target.AlbumAt(0), nullptr);
}

TEST_F(ManagerTest, ClosingTheManagerStopsItsLookupWithoutAnswer) {
  UnansweredPort port;
  if (!port.Works()) GTEST_SKIP() << "this system completes or refuses every loopback connect";
  ASSERT_TRUE(Start());
  // The settings are loaded before one is changed, because Save writes them back to the file the
  // lookup reads.
  CCddbOptions options(CCddbOptions::NoLoad{});
  options.SetFile(m_env.CdPlayerIni());
  options.Load();
  options.remotePort = std::to_string(port.Port());
  ASSERT_TRUE(options.Save());
  {
    // The inner scope ends the manager while its lookup is still connecting; its destructor has to
    // cancel without a call to CancelLookup.
    CFreedbManager manager;
    CAlbumInfo disc = DiscRecord();
    ASSERT_EQ(manager.StartLookup(&disc, &m_target), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // into the connect
    // A null album starts nothing and leaves the running lookup alone.
    EXPECT_EQ(manager.StartLookup(nullptr, &m_target), 0);
    EXPECT_TRUE(manager.IsLookupRunning());
  }
  EXPECT_TRUE(WaitFor([] { return CFreedbManager::GetRunningLookupCount() == 0; }, kPromptMs));
  EXPECT_EQ(m_target.Count(), 0u);
}

TEST_F(ManagerTest, StopDuringNameLookupOfTheServer) {
  ASSERT_TRUE(Start());
  CCddbOptions options(CCddbOptions::NoLoad{});
  options.SetFile(m_env.CdPlayerIni());
  options.Load();
  options.remoteServer = "unreachable.test";
  ASSERT_TRUE(options.Save());
  // Declared outside the block so that it outlives the manager whose lookups are waiting in it.
  HangingResolver resolver;
  {
    CFreedbManager manager;
    CAlbumInfo disc = DiscRecord();
    ASSERT_EQ(manager.StartLookup(&disc, &m_target), 1);
    // The first lookup is now inside the name resolution, the stage where the restart must reach
    // it.
    ASSERT_TRUE(WaitFor([&] { return resolver.Calls() == 1; }));
    ASSERT_EQ(manager.StartLookup(&disc, &m_target), 1);  // cancels the first
    EXPECT_TRUE(WaitFor([&] { return resolver.Calls() == 2; }));
    EXPECT_TRUE(manager.CancelLookup());
    EXPECT_TRUE(WaitFor([] { return CFreedbManager::GetRunningLookupCount() == 0; }, kPromptMs));
  }
  EXPECT_EQ(m_target.Count(), 0u);
}

namespace {

// Stands in for the dialogs: it records the address of the album it is given, so a test can tell
// the caller's own record from a copy.
class FakeDialogs : public IFreedbDialogs {
public:
  int RunFreedbEditor(CAlbumInfo& album, int startAction) override {
    // Thrown before anything is recorded, to show how the manager handles a dialog that fails.
    if (fail) throw std::runtime_error("broken");
    editedAlbum = &album;
    action = startAction;
    album.SetTitle("Edited");
    return answer;
  }
  int RunSubmitAlbum(CAlbumInfo& album) override {
    if (fail) throw std::runtime_error("broken");
    submitted = &album;
    return answer;
  }
  CAlbumInfo* editedAlbum = nullptr;
  CAlbumInfo* submitted = nullptr;
  int action = 0;
  int answer = kDialogOk;
  bool fail = false;
};

// Installs dialogs for a scope and puts the previous ones back. Declare it after the dialogs it
// installs, so that they are still alive when it restores.
class ScopedDialogs {
public:
  explicit ScopedDialogs(IFreedbDialogs* dialogs) : m_previous(SetFreedbDialogs(dialogs)) {}
  ~ScopedDialogs() { SetFreedbDialogs(m_previous); }

private:
  IFreedbDialogs* m_previous;
};

}  // namespace

TEST_F(ManagerTest, WithoutReceiverTheEditorWorksOnTheAlbumItself) {
  FakeDialogs dialogs;
  ScopedDialogs installed(&dialogs);
  ScriptedMessageBox boxes;
  CFreedbManager manager;
  CAlbumInfo album = DiscRecord();
  // With no receiver the call runs the editor before it returns, and its result is the dialog's: 1
  // for OK, 0 for cancel.
  EXPECT_EQ(manager.StartLookup(&album, nullptr), 1);
  EXPECT_EQ(dialogs.editedAlbum, &album);
  EXPECT_EQ(dialogs.action, kEditorStartGetTrackList);
  EXPECT_EQ(album.GetTitle(), "Edited");
  dialogs.answer = kDialogCancel;
  EXPECT_EQ(manager.StartLookup(&album, nullptr), 0);

  // The cancel answer set above still applies.
  EXPECT_EQ(manager.SubmitAlbum(&album), 0);
  dialogs.answer = kDialogOk;
  EXPECT_EQ(manager.SubmitAlbum(&album), 1);
  EXPECT_EQ(dialogs.submitted, &album);
  EXPECT_EQ(manager.SubmitAlbum(nullptr), 0);

  dialogs.fail = true;
  // The exception does not leave the manager; it becomes a 0 and a message box.
  EXPECT_EQ(manager.StartLookup(&album, nullptr), 0);
  EXPECT_EQ(manager.SubmitAlbum(&album), 0);
  const auto shown = boxes.Boxes();
  // One box for each of the two failures; the cancelled dialogs and the null album above showed
  // none.
  ASSERT_EQ(shown.size(), 2u);
  // A failure box names what failed and why.
  EXPECT_EQ(shown[0].text,
            "Exception occurs during FreeDB operation!\n\nThe FreeDB Editor failed: broken");
  EXPECT_EQ(shown[1].text,
            "Exception occurs during FreeDB operation!\n\nSubmitting the album failed: broken");
  for (const auto& box : shown) EXPECT_EQ(box.style & MsgBox::IconMask, MsgBox::IconError);
}

TEST_F(ManagerTest, ServerSummaryOfTheStoredSettings) {
  ASSERT_TRUE(Start());
  CFreedbManager manager;
  // The two blanks before "seconds." belong to the expected text.
  EXPECT_EQ(manager.GetServerSummary(),
            "Server : 127.0.0.1\r\nUse port: " + std::to_string(m_server.CddbpPort()) +
                "\r\nUse email: " + kDefaultSubmitAddress + "\r\nTime out: 30  seconds.");
}
