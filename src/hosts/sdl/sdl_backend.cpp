#include "hosts/sdl/sdl_backend.h"

#include <SDL.h>

#include <cstdio>
#include <string>

namespace qvz {

SdlBackend::SdlBackend(Printer& printer, Storage& files, const SdlOptions& options)
    : trace_(options.tracePath, clock_),
      video_(options, trace_),
      input_(clock_, trace_, video_, [this](bool suspended) { Suspend(suspended); }),
      audio_(options.volume, clock_, trace_),
      printer_(printer),
      files_(files) {}

// Each part lets go of what it holds of SDL, in this order, before SDL itself shuts down.
SdlBackend::~SdlBackend() {
  audio_.Close();
  input_.CloseGamepads();
  video_.Close();
  if (video_.Started() || audio_.Started()) SDL_Quit();
}

void SdlBackend::OpenDisplay() {
  if (!video_.Open()) return;
  audio_.Start();
  input_.OpenGamepads();
}

void SdlBackend::Suspend(bool suspended) {
  if (suspended == clock_.Suspended()) return;
  if (suspended) {
    trace_.Moment("suspend");
    clock_.Suspend();
    audio_.Suspend();
  } else {
    clock_.Resume();
    audio_.Resume();
    trace_.Moment("resume");
  }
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
