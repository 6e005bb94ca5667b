/*
 * Checks the media-handling override against an in-memory desktop, plus the text form in which
 * string arrays travel to and from gsettings. The fixture installs a gsettings backend whose
 * commands land in the fake, so a test can look both at the resulting keys and at the recorded
 * calls. Overrides are followed through a disable, a restore or a repair at the next start. What
 * has to be put back is kept in the profile under Settings\AutoPlayOverride, so the profile and
 * the desktop keys must be judged together.
 */
#include "app/AutoPlay.h"

#include <gtest/gtest.h>

#include "platform/Profile.h"
#include "tests/app/FakeMediaHandling.h"
#include "tests/support/TestSupport.h"

namespace {

class AutoPlayTest : public ::testing::Test {
protected:
  void SetUp() override { SetMediaHandling(&media); }
  void TearDown() override { SetMediaHandling(nullptr); }
  testsupport::ScopedProfile profile;
  // Declared before media, which is built on it and so must also be destroyed first.
  FakeGSettings desktop;
  CGSettingsMediaHandling media{desktop};
};

TEST(GSettingsArrayTest, ParsesAndFormatsTheTextForm) {
  using V = std::vector<std::string>;
  EXPECT_EQ(CGSettingsMediaHandling::ParseStringArray("@as []"), V{});
  EXPECT_EQ(CGSettingsMediaHandling::ParseStringArray("[]"), V{});
  EXPECT_EQ(CGSettingsMediaHandling::ParseStringArray("['a', 'b c']\n"), (V{"a", "b c"}));
  EXPECT_EQ(CGSettingsMediaHandling::ParseStringArray("[\"it's\"]"), V{"it's"});
  EXPECT_EQ(CGSettingsMediaHandling::ParseStringArray("['it\\'s']"), V{"it's"});
  // Text that is no complete array yields no value, which is distinct from the empty list that
  // "[]" yields.
  EXPECT_FALSE(CGSettingsMediaHandling::ParseStringArray("No such schema"));
  EXPECT_FALSE(CGSettingsMediaHandling::ParseStringArray("['open"));
  EXPECT_EQ(CGSettingsMediaHandling::FormatStringArray({}), "@as []");
  EXPECT_EQ(CGSettingsMediaHandling::FormatStringArray({"a", "it's"}), "['a', 'it\\'s']");
  // The quote and the backslash are the characters that need escaping; a value must survive
  // formatting and parsing unchanged.
  for (const V& v : {V{}, V{"x-content/audio-cdda"}, V{"a'b", "c\\d"}})
    EXPECT_EQ(CGSettingsMediaHandling::ParseStringArray(CGSettingsMediaHandling::FormatStringArray(v)), v);
}

TEST_F(AutoPlayTest, OverridesWhileRunningAndRestoresExactlyWhatItChanged) {
  SuppressAutoPlay(false);
  DisableAutoRun();
  EXPECT_EQ(desktop.keys["autorun-never"], "true");
  EXPECT_EQ(desktop.keys["autorun-x-content-start-app"], "['x-content/unix-software']");
  EXPECT_EQ(desktop.keys["autorun-x-content-ignore"], "@as []");  // DisableAutoCD is 0

  SuppressAutoPlay(true);
  RestoreAutoRun();
  EXPECT_EQ(desktop.keys["autorun-never"], "false");
  EXPECT_EQ(desktop.keys["autorun-x-content-start-app"],
            "['x-content/unix-software', 'x-content/audio-cdda']");
  // A finished restore leaves no saved values, so a later repair has nothing to act on.
  EXPECT_TRUE(Profile::GetValueNames("Settings\\AutoPlayOverride").empty());
}

TEST_F(AutoPlayTest, DisableAutoCdAlsoIgnoresAudioCds) {
  Profile::WriteInt("Settings", "DisableAutoCD", 1);
  desktop.keys["autorun-x-content-ignore"] = "['x-content/video-dvd']";
  SuppressAutoPlay(false);
  EXPECT_EQ(desktop.keys["autorun-x-content-ignore"], "['x-content/video-dvd', 'x-content/audio-cdda']");
  SuppressAutoPlay(true);
  // Only the added audio-cdda entry goes; the video-dvd entry that was there before stays.
  EXPECT_EQ(desktop.keys["autorun-x-content-ignore"], "['x-content/video-dvd']");
}

TEST_F(AutoPlayTest, ValuesTheUserAlreadyHadAreNeverWritten) {
  Profile::WriteInt("Settings", "DisableAutoCD", 1);
  desktop.keys["autorun-never"] = "true";
  desktop.keys["autorun-x-content-start-app"] = "@as []";
  desktop.keys["autorun-x-content-ignore"] = "['x-content/audio-cdda']";
  SuppressAutoPlay(false);
  DisableAutoRun();
  SuppressAutoPlay(true);
  RestoreAutoRun();
  // A recorded call holds program, verb, schema, key: index 1 is get or set, index 3 names the key
  // on failure.
  for (const auto& call : desktop.calls) EXPECT_NE(call[1], "set") << call[3];
  EXPECT_EQ(desktop.keys["autorun-never"], "true");
  EXPECT_EQ(desktop.keys["autorun-x-content-ignore"], "['x-content/audio-cdda']");
}

TEST_F(AutoPlayTest, NoDesktopSettingChangesNothing) {
  desktop.keys.clear();  // every get fails, as on a desktop without the schema
  DisableAutoRun();
  RestoreAutoRun();
  for (const auto& call : desktop.calls) EXPECT_EQ(call[1], "get");
  EXPECT_TRUE(Profile::GetValueNames("Settings\\AutoPlayOverride").empty());
}

TEST_F(AutoPlayTest, AStartAfterACrashRepairsTheLeftoverOverride) {
  Profile::WriteInt("Settings", "DisableAutoCD", 1);
  SuppressAutoPlay(false);
  DisableAutoRun();
  ASSERT_TRUE(Profile::Flush());
  // The program died here; the next start reads the same profile file.
  const std::string file = Profile::GetFile();
  // The fake desktop keeps its overridden keys across this simulated restart, as a real desktop
  // would.
  Profile::SetFile(file);
  RepairLeftoverAutoPlayOverride();
  EXPECT_EQ(desktop.keys["autorun-never"], "false");
  EXPECT_EQ(desktop.keys["autorun-x-content-start-app"],
            "['x-content/unix-software', 'x-content/audio-cdda']");
  EXPECT_EQ(desktop.keys["autorun-x-content-ignore"], "@as []");
  // Nothing left to repair a second time.
  desktop.calls.clear();
  RepairLeftoverAutoPlayOverride();
  for (const auto& call : desktop.calls) EXPECT_NE(call[1], "set");
}

TEST_F(AutoPlayTest, ARestoreThatFailsIsTriedAgainAtTheNextStart) {
  DisableAutoRun();
  // From here get still works but set returns 1, so the key stays "true" and the saved value must
  // outlive the failed restore for the repair below to succeed.
  desktop.failSets = true;
  RestoreAutoRun();
  EXPECT_EQ(desktop.keys["autorun-never"], "true");
  desktop.failSets = false;
  RepairLeftoverAutoPlayOverride();
  EXPECT_EQ(desktop.keys["autorun-never"], "false");
}

}  // namespace
