// Terminate: the closing message for two seconds, DIR.LST removed from
// WorkPath only when it is there, the screen from before start-up put back,
// exit code 0; a listing that cannot be removed ends with its error number.
#include "app/terminate.h"

#include <gtest/gtest.h>

#include <string>

#include "app/settings.h"
#include "platform/screen/screen.h"
#include "tests/app/app_fixture.h"

namespace app_test {
namespace {

namespace screen = platform::screen;

class Terminate : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The screen before start: something the program must give back.
    screen::PutText(1, 1, "user@host:~$ quolan", screen::Attr(7, 0));
    ui::toolkit::SaveScreen(1);
    screen::SetTextColour(14, 1);
    screen::ClearTextWindow();
    fs::create_directory(dir / "work");
    app::settings.WorkPath = (dir / "work").string() + "/";
  }
};

TEST_F(Terminate, ShowsTheClosingMessageRemovesTheListingAndGivesTheScreenBack) {
  WriteFile(dir / "work" / "DIR.LST", "listing\n");
  WriteFile(dir / "DIR.LST", "not in the work path\n");
  std::string shown;
  clock.Schedule(1900, [&shown] { shown = screen::RowText(17); });
  const int64_t start = clock.Millis();
  const std::optional<int> code = ExitCodeOf([] { app::Terminate(); });
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_NE(shown.find("*** Terminating Quolan Program ***"), std::string::npos) << shown;
  EXPECT_GE(clock.Millis() - start, 2000);
  EXPECT_FALSE(fs::exists(dir / "work" / "DIR.LST"));
  EXPECT_TRUE(fs::exists(dir / "DIR.LST"));
  EXPECT_EQ(screen::RowText(1).substr(0, 19), "user@host:~$ quolan");
  EXPECT_EQ(screen::AttrAt(30, 10), screen::Attr(7, 0));
}

TEST_F(Terminate, WithoutAListingItEndsJustTheSame) {
  WriteFile(dir / "work" / "OTHER.TXT", "kept\n");
  const std::optional<int> code = ExitCodeOf([] { app::Terminate(); });
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_TRUE(fs::exists(dir / "work" / "OTHER.TXT"));
}

TEST_F(Terminate, AListingThatCannotBeRemovedEndsWithItsErrorNumber) {
  fs::create_directories(dir / "work" / "DIR.LST" / "inside");  // a directory cannot be erased as a file
  const std::optional<int> code = ExitCodeOf([] { app::Terminate(); });
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  EXPECT_NE(screen::RowText(1).substr(0, 19), "user@host:~$ quolan");  // the screen was not put back
}

}  // namespace
}  // namespace app_test
