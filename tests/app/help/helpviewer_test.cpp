#include "app/help/HelpViewer.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "app/help/WebBrowser2.h"
#include "core/FileVersionInfo.h"

namespace {

class HelpViewerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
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
  SetHelpViewer(nullptr);
}

}  // namespace
