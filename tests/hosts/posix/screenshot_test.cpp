// Screenshot names: the local time to the second, then -2, -3, ... for further pictures of the
// same second; an existing file is never overwritten.
#include "hosts/posix/screenshot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "hosts/headless/headless_backend.h"
#include "machine/machine.h"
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

// Whether `path` holds a whole picture of the screen.
bool WholePicture(const std::filesystem::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  const bool read = png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return read && image.width == 640 && image.height == 480;
}

// A burst of screenshots killed at random moments leaves whole pictures only, never an empty or
// a cut one; what a kill leaves beside them is removed by the next screenshot in the folder,
// unless a running program holds it.
TEST(ScreenshotTest, AKillDuringABurstLeavesWholePicturesOnly) {
  HeadlessBackend backend;
  Machine m(backend);
  m.SetGraphicsMode();
  // Noise, which packs slowly: each picture takes a while to write.
  std::uint32_t noise = 1;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      noise = noise * 1664525u + 1013904223u;
      m.PlotPixel(x, y, static_cast<int>(noise >> 28));
    }
  }
  const std::tm when = At(2024, 3, 7, 9, 5, 2);
  std::mt19937 random(7);
  testing::TempFolder folder;
  int pictures = 0;
  int broken = 0;
  int leftovers = 0;
  for (int round = 0; round < 10; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::tm second = when;
      for (;;) {
        std::string error;
        ++second.tm_sec;  // a new second for each: the names never run out
        ::timegm(&second);
        SaveScreenshot(m.GetScreen(), folder.Path(), second, error);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 200000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".tmp")) {
        ++leftovers;
        continue;
      }
      ++pictures;
      if (!WholePicture(entry.path())) {
        ++broken;
        ADD_FAILURE() << "round " << round << ": " << name << " of "
                      << std::filesystem::file_size(entry.path()) << " bytes";
        std::filesystem::remove(entry.path());
      }
    }
  }
  EXPECT_EQ(broken, 0) << "of " << pictures << " pictures";

  // One the test holds as a running program would, and another file's, stay.
  const std::filesystem::path held =
      folder.Path() / ".qvz-20240307-090502.png.0123456789abcdef.tmp";
  const std::filesystem::path other = folder.Path() / ".notes.txt.0123456789abcdef.tmp";
  std::ofstream(held) << "being written";
  std::ofstream(other) << "someone else's";
  const int lock = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  std::string error;
  ASSERT_FALSE(SaveScreenshot(m.GetScreen(), folder.Path(), when, error).empty()) << error;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".tmp")) left.push_back(name);
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".notes.txt.0123456789abcdef.tmp",
                                            ".qvz-20240307-090502.png.0123456789abcdef.tmp"}))
      << leftovers << " left by the kills";
  ::close(lock);
}

}  // namespace
}  // namespace qvz
