#include "hosts/posix/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qvz {

std::vector<std::uint8_t> ScreenRgba(const Screen& screen) {
  std::vector<std::uint8_t> rgba(static_cast<size_t>(kScreenWidth * kScreenHeight * 4));
  const auto& palette = screen.Palette();
  const std::uint8_t* pixels = screen.Pixels();
  for (size_t i = 0; i < static_cast<size_t>(kScreenWidth * kScreenHeight); ++i) {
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
  // "x": never overwrite a file that is already there.
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  errno = 0;
  const bool ok = png_image_write_to_stdio(&image, file, 0, rgba.data(), 0, nullptr) != 0;
  // A write the system refused leaves libpng saying only "Write Error": the system's reason
  // (a full disk, a size limit) is the one worth telling.
  if (!ok) error = std::ferror(file) && errno != 0 ? std::strerror(errno) : image.message;
  if (std::fclose(file) != 0 && ok) {
    error = std::strerror(errno);
    std::remove(path.c_str());
    return false;
  }
  if (!ok) std::remove(path.c_str());
  return ok;
}

bool WriteScreenPng(const Screen& screen, const std::string& path, std::string& error) {
  return WritePng(path, kScreenWidth, kScreenHeight, ScreenRgba(screen), error);
}

}  // namespace qvz
