/*
 * Writes the timing trace's lines to the file opened in the constructor; without that file every
 * writer returns at once. Each writer prints one whole line and flushes it, times being readings
 * of the SdlClock given at construction.
 */
#include "hosts/sdl/sdl_trace.h"

#include <chrono>

namespace qvz {

SdlTrace::SdlTrace(const std::string& path, const SdlClock& clock) : clock_(clock) {
  // Opened to append, so one file gathers the lines of several runs, each begun by its own start
  // line.
  if (!path.empty()) file_ = std::fopen(path.c_str(), "a");
  if (file_ == nullptr) return;
  // Wall-clock time of the clock's 0, so that start-up can be timed from outside.
  const double epoch =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Wall-clock seconds less the clock's reading: 1000.5 with the clock at 0.2 writes start
  // 1000.300000.
  std::fprintf(file_, "start %.6f\n", epoch - clock_.Seconds());
  std::fflush(file_);
}

SdlTrace::~SdlTrace() {
  if (file_ != nullptr) std::fclose(file_);
}

void SdlTrace::Moment(std::string_view what) {
  if (file_ == nullptr) return;
  // %.* prints the view by its length, since a string_view need not end in a null.
  std::fprintf(file_, "%.*s %.6f\n", static_cast<int>(what.size()), what.data(), clock_.Seconds());
  std::fflush(file_);
}

void SdlTrace::Span(std::string_view what, double from, double to) {
  if (file_ == nullptr) return;
  std::fprintf(file_, "%.*s %.6f %.6f\n", static_cast<int>(what.size()), what.data(), from, to);
  std::fflush(file_);
}

void SdlTrace::Present(double cpuMs, int width, int height) {
  if (file_ == nullptr) return;
  std::fprintf(file_, "present %.6f %.3f %dx%d\n", clock_.Seconds(), cpuMs, width, height);
  std::fflush(file_);
}

}  // namespace qvz
