// Screen pictures: what is written is the framebuffer through the palette, and nothing is ever
// overwritten.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "hosts/headless/headless_backend.h"
#include "hosts/posix/png_file.h"
#include "machine/machine.h"
#include "test_support.h"

namespace qvz {
namespace {

// Decodes a PNG to 8-bit RGBA rows with libpng's simplified API. If the file cannot be opened it
// returns an empty vector and leaves w and h as they were.
std::vector<std::uint8_t> ReadRgba(const std::string& path, int& w, int& h) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr);
  w = static_cast<int>(image.width);
  h = static_cast<int>(image.height);
  return rgba;
}

TEST(PngTest, ScreenThroughThePaletteAndNeverOverwritten) {
  HeadlessBackend backend;
  Machine m(backend);
  m.SetGraphicsMode();
  // The entry packs red, green and blue as 6-bit values, 65536*red + 256*green + blue, so 63 is
  // each component's maximum.
  m.SetPaletteEntry(6, 65536 * 63 + 256 * 32 + 1);
  m.PlotPixel(10, 20, 6);
  m.PlotPixel(639, 479, 15);
  testing::TempFolder folder;
  const std::string path = (folder.Path() / "shot.png").string();
  std::string error;
  ASSERT_TRUE(WriteScreenPng(m.GetScreen(), path, error)) << error;
  int w = 0, h = 0;
  const auto rgba = ReadRgba(path, w, h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  // Four bytes per pixel, rows of 640 pixels. Channel 0 is red.
  const auto at = [&](int x, int y, int c) {
    return rgba[static_cast<size_t>(4 * (y * 640 + x) + c)];
  };
  EXPECT_EQ(at(10, 20, 0), 4);    // red 1 -> 4
  EXPECT_EQ(at(10, 20, 1), 130);  // green 32 -> 130
  EXPECT_EQ(at(10, 20, 2), 255);  // blue 63 -> 255
  EXPECT_EQ(at(639, 479, 0), 255);
  EXPECT_EQ(at(0, 0, 0), 0);
  const auto written = std::filesystem::last_write_time(path);
  m.PlotPixel(0, 0, 15);
  // The file is now out of date with the screen, but the second write is refused with the system's
  // EEXIST text.
  EXPECT_FALSE(WriteScreenPng(m.GetScreen(), path, error));
  EXPECT_EQ(error, "File exists");
  // The unchanged first byte, its time stamp and a folder still holding one file show that nothing
  // was replaced and no temporary file was left.
  EXPECT_EQ(ReadRgba(path, w, h)[0], 0);
  EXPECT_EQ(std::filesystem::last_write_time(path), written);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

// A picture the system will not take whole says the system's reason and leaves nothing behind,
// not even a temporary file.
TEST(PngTest, AWriteThatFailsSaysWhyAndLeavesNothing) {
  HeadlessBackend backend;
  Machine m(backend);
  m.SetGraphicsMode();
  // Noise, which packs badly: far more than one buffer of stdio to write.
  std::uint32_t noise = 1;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      noise = noise * 1664525u + 1013904223u;
      // The top four bits of a linear congruential generator give colours 0 through 15.
      m.PlotPixel(x, y, static_cast<int>(noise >> 28));
    }
  }
  testing::TempFolder folder;
  const std::filesystem::path path = folder.Path() / "shot.png";
  const std::string said = testing::InChild([&] {
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG ("File too large") instead of
    // killing the child.
    std::signal(SIGXFSZ, SIG_IGN);
    // A 1000-byte size limit, far below the size of the noise picture.
    const rlimit limit{1000, 1000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
    std::string error;
    return WriteScreenPng(m.GetScreen(), path.string(), error) ? std::string("written") : error;
  });
  EXPECT_EQ(said, "File too large");
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

}  // namespace
}  // namespace qvz
