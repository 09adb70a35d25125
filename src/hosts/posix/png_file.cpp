/*
 * Turns the screen into RGBA pixels and writes RGBA pictures as PNG files. ScreenRgba looks each
 * pixel up in the screen's palette. WritePng checks the buffer's size, encodes the whole picture
 * in memory with libpng's simplified API and hands the bytes to ReplaceFile, which refuses a path
 * that already holds a file. WriteScreenPng chains the two.
 */
#include "hosts/posix/png_file.h"

#include <png.h>

#include <cstring>

#include "hosts/posix/file_io.h"

namespace qvz {

std::vector<std::uint8_t> ScreenRgba(const Screen& screen) {
  std::vector<std::uint8_t> rgba(static_cast<size_t>(kScreenWidth * kScreenHeight * 4));
  const auto& palette = screen.Palette();
  const std::uint8_t* pixels = screen.Pixels();
  for (size_t i = 0; i < static_cast<size_t>(kScreenWidth * kScreenHeight); ++i) {
    // Only the low four bits of a pixel choose its palette entry.
    const PaletteEntry& e = palette[pixels[i] & 15];
    rgba[4 * i] = Component8(e.red);
    rgba[4 * i + 1] = Component8(e.green);
    rgba[4 * i + 2] = Component8(e.blue);
    rgba[4 * i + 3] = 255;
  }
  return rgba;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error) {
  // A 3 x 2 picture needs 3 * 2 * 4 = 24 bytes; any other length is refused before libpng reads
  // the buffer.
  if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width * height * 4)) {
    error = "bad picture size";
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  // Packed in memory first, so that the file is written in one go.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::vector<std::uint8_t> png(size);
  // On success `size` is lowered to the encoded length, which is all that gets written.
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr)) {
    error = image.message;
    return false;
  }
  // Never over a file that is already there; a kill leaves the whole picture or none.
  const ReplaceResult written = ReplaceFile(
      path, 0666, [&](int fd) { return WriteAllAt(fd, png.data(), size, 0); }, IfPresent::Fail);
  if (written.error != 0) error = std::strerror(written.error);
  return written.error == 0;
}

bool WriteScreenPng(const Screen& screen, const std::string& path, std::string& error) {
  return WritePng(path, kScreenWidth, kScreenHeight, ScreenRgba(screen), error);
}

}  // namespace qvz
