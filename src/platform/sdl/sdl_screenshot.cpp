#include <SDL.h>

#include <cstdio>

#include "platform/screenshot.h"
#include "platform/sdl/sdl_backend.h"

namespace qvz {

void SdlBackend::TakeScreenshot() {
  if (screen_ == nullptr) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string error;
  const std::filesystem::path& folder = options_.screenshotFolder;
  const std::filesystem::path path = SaveScreenshot(*screen_, folder, local, error);
  if (path.empty()) {
    std::fprintf(stderr, "qvz: the screenshot was not saved: %s\n", error.c_str());
  } else {
    // In the current folder the name says where it is; elsewhere the whole path does.
    const std::filesystem::path shown = folder == "." ? path.filename() : path;
    std::printf("qvz: screenshot %s\n", shown.c_str());
    std::fflush(stdout);
  }
}

}  // namespace qvz
