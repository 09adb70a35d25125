// The machine on a Linux desktop: an SDL2 window shows the screen, the keyboard comes from its
// key events and gamepads, the speaker plays through an SDL audio device. SdlBackend wires parts
// of its own to the machine's Backend:
//   SdlClock (sdl_clock.h)    the steady clock and the time of day at the start
//   SdlTrace (sdl_trace.h)    the timing trace (--trace FILE)
//   SdlVideo (sdl_video.h)    the window, its scale and fullscreen, presents, screenshots
//   SdlInput (sdl_input.h)    key events, gamepads and the waits they end
//   SdlAudio (sdl_audio.h)    the speaker's device and the thread that keeps it
// The rules page goes to a Printer, the setup file to a Storage. While the window is minimised
// the machine is suspended: its clock and its sound stand still.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/sdl/sdl_audio.h"
#include "hosts/sdl/sdl_clock.h"
#include "hosts/sdl/sdl_input.h"
#include "hosts/sdl/sdl_options.h"
#include "hosts/sdl/sdl_trace.h"
#include "hosts/sdl/sdl_video.h"
#include "machine/backend.h"
#include "machine/printer.h"

namespace qvz {

class SdlBackend : public Backend {
 public:
  // The rules page goes to `printer`; the setup file lives in `files`.
  SdlBackend(Printer& printer, Storage& files, const SdlOptions& options = {});
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  bool DisplayAvailable() override { return video_.Available(); }
  void OpenDisplay() override;
  // Why no display could be had, with what to do about it (one line); empty while there was
  // no need for one or it opened.
  const std::string& DisplayProblem() const { return video_.Problem(); }

  double Monotonic() override { return clock_.Seconds(); }
  double StartTimeOfDay() override { return clock_.StartTimeOfDay(); }
  void WaitUntil(double until) override { input_.WaitUntil(until); }
  void PollInput(std::vector<KeyPress>& out) override { input_.PollInput(out); }

  void Present(const Screen& screen, const Rect& dirty) override { video_.Present(screen, dirty); }

  void Terminal(std::string_view text) override;

  void QueueTones(const std::vector<Tone>& tones) override { audio_.QueueTones(tones); }
  double SoundPending() override { return audio_.SoundPending(); }

  std::uint8_t PrinterStatus() override { return printer_.Status(); }
  bool PrintJob(std::string_view cp437Text) override;

  Storage& Files() override { return files_; }
  void Mark(std::string_view what) override { trace_.Moment(what); }

 private:
  // The window minimised (true) or back (false): the machine's power suspended and resumed. Its
  // clock and its speaker stop where they are and go on from there; the game is not told.
  void Suspend(bool suspended);

  SdlClock clock_;
  SdlTrace trace_;
  SdlVideo video_;
  SdlInput input_;
  SdlAudio audio_;
  Printer& printer_;
  Storage& files_;
};

}  // namespace qvz
