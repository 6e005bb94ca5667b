/*
 * Tests opening help topics in the viewer and the help pages on disk. One test registers a local
 * viewer, opens a topic through the global function and reads the address and text back from the
 * browser. The other needs no viewer: it goes through a list of topic files and follows the links
 * in each. Both share the one-time setup of QApplication and version data.
 */
#include "app/help/HelpViewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <regex>

#include "app/help/WebBrowser2.h"
#include "core/FileVersionInfo.h"

namespace {

class HelpViewerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Static because QApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "helpviewer_test";
    static char* argv[] = {name, nullptr};
    if (!qApp) new QApplication(argc, argv);
    theVersionInfo.Load(std::string(TW_PROGRAM_DIR) + "/trackwright", true);
  }
};

TEST_F(HelpViewerTest, OpenHelpTopicShowsTheProgramsPage) {
  CHelpViewer viewer;
  SetHelpViewer(&viewer);
  ASSERT_TRUE(OpenHelpTopic("01_introduction.htm"));
  EXPECT_TRUE(viewer.isVisible());
  EXPECT_EQ(viewer.Browser()->GetLocationURL(), GetHelpTopicUrl("01_introduction.htm").ToStdString());
  EXPECT_FALSE(viewer.Browser()->toPlainText().isEmpty());
  EXPECT_FALSE(OpenHelpTopic("99_no_such_page.htm"));
  // The viewer is a local, so the global pointer is cleared before it goes out of scope.
  SetHelpViewer(nullptr);
}

}  // namespace

namespace {

// Every topic the windows open has its page, and its links lead to pages that exist.
TEST_F(HelpViewerTest, EveryTopicHasItsPageAndLinksResolve) {
  const char* const topics[] = {
      "00_tab_filename.htm", "00_tab_id3_tag.htm",      "00_tab_mp3.htm",
      "00_tab_ogg.htm",      "00_tab_wma.htm",          "01_introduction.htm",
      "03_extract_cd_segment.htm", "03_get_cd_info.htm", "04_tab_cd_wav_mp3.htm",
      "04_tab_filename.htm", "04_tab_id3_tag.htm",      "05_advanced.htm",
      "05_cd-rom_drive.htm", "05_connection.htm",       "05_freedb.htm",
      "05_misc.htm",         "05_retrieving_order.htm", "08_hot_keys.htm",
      "xx_no_wma_codecs_found.htm"};
  const std::string folder = GetHelpFolder().ToStdString();
  // Group 1 stops at a '#', so "05_misc.htm#top" is checked as 05_misc.htm, while a bare "#top"
  // doesn't match.
  const std::regex link(R"(href="([^"#:]+)[^"]*")");
  for (const char* topic : topics) {
    const std::string page = folder + topic;
    ASSERT_TRUE(std::filesystem::is_regular_file(page)) << page;
    std::ifstream in(page);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("<title>"), std::string::npos) << topic;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it)
      EXPECT_TRUE(std::filesystem::is_regular_file(folder + (*it)[1].str())) << topic << " -> " << (*it)[1];
  }
}

}  // namespace
