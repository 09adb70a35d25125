// Screenshot names: the local time to the second, then -2, -3, ... for further pictures of the
// same second; an existing file is never overwritten.
#include "hosts/posix/screenshot.h"

#include <gtest/gtest.h>

#include <fstream>

#include "test_support.h"

namespace qvz {
namespace {

std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(ScreenshotTest, NamesCarryTheTimeAndANumberFromTheSecondOn) {
  EXPECT_EQ(ScreenshotName(At(2024, 3, 7, 9, 5, 2), 1), "qvz-20240307-090502.png");
  EXPECT_EQ(ScreenshotName(At(2024, 12, 31, 23, 59, 59), 2), "qvz-20241231-235959-2.png");
  EXPECT_EQ(ScreenshotName(At(2024, 12, 31, 23, 59, 59), 10), "qvz-20241231-235959-10.png");
}

TEST(ScreenshotTest, TakenNamesAreSkippedAndNothingIsOverwritten) {
  testing::TempFolder folder;
  const std::tm when = At(2024, 3, 7, 9, 5, 2);
  // Someone else's file under the first name, and a folder under the third.
  { std::ofstream(folder.Path() / "qvz-20240307-090502.png") << "not ours"; }
  std::filesystem::create_directory(folder.Path() / "qvz-20240307-090502-3.png");
  Screen screen;
  std::string error;
  EXPECT_EQ(SaveScreenshot(screen, folder.Path(), when, error).filename(),
            "qvz-20240307-090502-2.png");
  EXPECT_EQ(SaveScreenshot(screen, folder.Path(), when, error).filename(),
            "qvz-20240307-090502-4.png");
  std::ifstream first(folder.Path() / "qvz-20240307-090502.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "not ours");
}

TEST(ScreenshotTest, AFolderThatCannotBeWrittenIsSaid) {
  testing::TempFolder folder;
  Screen screen;
  std::string error;
  EXPECT_TRUE(
      SaveScreenshot(screen, folder.Path() / "missing", At(2024, 1, 1, 0, 0, 0), error).empty());
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

}  // namespace
}  // namespace qvz
