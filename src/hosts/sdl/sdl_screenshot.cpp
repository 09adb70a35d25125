#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "hosts/posix/screenshot.h"
#include "hosts/sdl/sdl_video.h"

namespace qvz {

void SdlVideo::TakeScreenshot() {
  if (screen_ == nullptr) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string error;
  // A folder of the desktop's pictures folder is made with the first screenshot it gets.
  std::error_code ec;
  std::filesystem::create_directories(options_.screenshotFolder, ec);
  const std::filesystem::path path =
      SaveScreenshot(*screen_, options_.screenshotFolder, local, error);
  if (path.empty()) {
    std::fprintf(stderr, "qvz: the screenshot was not saved: %s\n", error.c_str());
    return;
  }
  // The whole path, so that a player who started the game from a menu can find the picture.
  std::filesystem::path shown = std::filesystem::absolute(path, ec).lexically_normal();
  if (ec) shown = path;
  std::printf("qvz: screenshot %s\n", shown.c_str());
  std::fflush(stdout);
}

}  // namespace qvz
