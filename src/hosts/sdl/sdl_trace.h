// The timing trace (--trace FILE): timing lines go to FILE, for measuring start-up, latency, pace
// and drawing cost (bench/trace_summary.py reads them); times are seconds of the back end's clock
// (SdlClock, Backend::Monotonic):
//   start EPOCH                 the moment the clock reads 0, in seconds since 1970
//   key TIME                    a key press taken from the desktop
//   present TIME CPU-MS WxH     a present, its CPU cost and the size of the area shown
//   wait FROM TO                a sleep of WaitUntil
//   window TIME                 the window is open (mapped, on X)
//   settle FROM TO              the gamepads and the audio set up, after the first pictures
//   trap|turn|move|menu TIME    the game's moments (Backend::Mark)
//   onset QUEUED RENDERED       sound queued while the speaker was silent, and the moment its
//                               first samples were handed to the device
//   restart TIME                a new audio device that did not start the sound replaced
//   suspend|resume TIME         the window minimised and back: the clock stands still between
// Each line is written and flushed whole, from whichever thread has it: the game's, the audio
// device's or the audio keeper's.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "hosts/sdl/sdl_clock.h"

namespace qvz {

class SdlTrace {
 public:
  // No trace when `path` is empty or cannot be opened.
  SdlTrace(const std::string& path, const SdlClock& clock);
  ~SdlTrace();
  SdlTrace(const SdlTrace&) = delete;
  SdlTrace& operator=(const SdlTrace&) = delete;

  // Whether lines are written at all: worth asking before measuring for one.
  bool On() const { return file_ != nullptr; }

  // "WHAT TIME", at the clock's present reading.
  void Moment(std::string_view what);
  // "WHAT FROM TO".
  void Span(std::string_view what, double from, double to);
  // "present TIME CPU-MS WxH".
  void Present(double cpuMs, int width, int height);

 private:
  const SdlClock& clock_;
  std::FILE* file_ = nullptr;
};

}  // namespace qvz
