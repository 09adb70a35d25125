#include "hosts/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

namespace qvz {

namespace {

// The volume as a gain of the speaker's level: loudness follows the square of it, so that the
// steps of the setting sound about even.
double VolumeGain(int volume) {
  const double v = std::clamp(volume, 0, 100) / 100.0;
  return v * v;
}

}  // namespace

SdlBackend::SdlBackend(Printer& printer, Storage& files, SdlOptions options)
    : options_(std::move(options)),
      trace_(options_.tracePath, clock_),
      attributes_(static_cast<size_t>(kScreenWidth * kScreenHeight), 0),
      palette_(DefaultPalette()),
      speaker_(Speaker::kSampleRate, VolumeGain(options_.volume)),
      printer_(printer),
      files_(files) {}

SdlBackend::~SdlBackend() {
  // The callback renders from speaker_: the device goes before the speaker does.
  CloseAudio();
  CloseGamepads();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (videoTried_ || audioTried_) SDL_Quit();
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
