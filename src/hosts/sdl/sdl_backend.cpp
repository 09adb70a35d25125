#include "hosts/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

namespace qvz {

SdlBackend::SdlBackend(Printer& printer, Storage& files, SdlOptions options)
    : options_(std::move(options)),
      trace_(options_.tracePath, clock_),
      audio_(options_.volume, clock_, trace_),
      attributes_(static_cast<size_t>(kScreenWidth * kScreenHeight), 0),
      palette_(DefaultPalette()),
      printer_(printer),
      files_(files) {}

SdlBackend::~SdlBackend() {
  audio_.Close();
  CloseGamepads();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (videoTried_ || audio_.Started()) SDL_Quit();
}

void SdlBackend::Terminal(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// The game has no words for a page that went nowhere; the terminal gets them.
bool SdlBackend::PrintJob(std::string_view cp437Text) {
  std::string error;
  if (printer_.Print(cp437Text, error)) return true;
  std::fprintf(stderr, "qvz: the page was not printed: %s\n", error.c_str());
  return false;
}

}  // namespace qvz
