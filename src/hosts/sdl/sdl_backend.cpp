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

double LocalTimeOfDay(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  const auto whole = std::chrono::system_clock::from_time_t(t);
  const double fraction = std::chrono::duration<double>(when - whole).count();
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

// The volume as a gain of the speaker's level: loudness follows the square of it, so that the
// steps of the setting sound about even.
double VolumeGain(int volume) {
  const double v = std::clamp(volume, 0, 100) / 100.0;
  return v * v;
}

}  // namespace

SdlBackend::SdlBackend(Printer& printer, Storage& files, SdlOptions options)
    : options_(std::move(options)),
      start_(std::chrono::steady_clock::now()),
      startTimeOfDay_(LocalTimeOfDay(std::chrono::system_clock::now())),
      attributes_(static_cast<size_t>(kScreenWidth * kScreenHeight), 0),
      palette_(DefaultPalette()),
      speaker_(Speaker::kSampleRate, VolumeGain(options_.volume)),
      printer_(printer),
      files_(files) {
  if (!options_.tracePath.empty()) trace_ = std::fopen(options_.tracePath.c_str(), "a");
  if (trace_ != nullptr) {
    // Wall-clock time of Monotonic() == 0, so that start-up can be timed from outside.
    const double epoch =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::fprintf(trace_, "start %.6f\n", epoch - Monotonic());
    std::fflush(trace_);
  }
}

SdlBackend::~SdlBackend() {
  // The callback renders from speaker_: the device goes before the speaker does.
  CloseAudio();
  CloseGamepads();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (videoTried_ || audioTried_) SDL_Quit();
  if (trace_ != nullptr) std::fclose(trace_);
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
