// The machine on a Linux desktop: an SDL2 window shows the screen, the keyboard comes from its
// key events and gamepads, the speaker plays through an SDL audio callback. One file per concern:
// sdl_video.cpp (window and presents), sdl_input.cpp (time, waits, key events and gamepads),
// gamepad.cpp (which key a gamepad's button gives), sdl_audio.cpp,
// sdl_screenshot.cpp (Print Screen, Ctrl+F5), sdl_trace.cpp (the timing trace), sdl_backend.cpp
// (the rest).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hosts/sdl/gamepad.h"
#include "hosts/sdl/sdl_audio.h"
#include "hosts/sdl/sdl_clock.h"
#include "hosts/sdl/sdl_options.h"
#include "hosts/sdl/sdl_trace.h"
#include "hosts/sdl/sdl_video.h"
#include "machine/backend.h"
#include "machine/printer.h"
#include "machine/screen.h"
#include "machine/speaker.h"

// SDL stays out of the files that include this one.
union SDL_Event;
struct SDL_KeyboardEvent;
struct _SDL_GameController;  // SDL_GameController
struct SDL_WindowEvent;

namespace qvz {

class SdlBackend : public Backend {
 public:
  // The rules page goes to `printer`; the setup file lives in `files`.
  SdlBackend(Printer& printer, Storage& files, SdlOptions options = {});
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
  void WaitUntil(double until) override;
  void PollInput(std::vector<KeyPress>& out) override;

  void Present(const Screen& screen, const Rect& dirty) override { video_.Present(screen, dirty); }

  void Terminal(std::string_view text) override;

  void QueueTones(const std::vector<Tone>& tones) override { audio_.QueueTones(tones); }
  double SoundPending() override { return audio_.SoundPending(); }

  std::uint8_t PrinterStatus() override { return printer_.Status(); }
  bool PrintJob(std::string_view cp437Text) override;

  Storage& Files() override { return files_; }
  void Mark(std::string_view what) override { trace_.Moment(what); }

 private:
  // Key presses found in the events go to pending_, where they also end a wait.
  void HandleEvent(const SDL_Event& event);
  void HandleKeyDown(const SDL_KeyboardEvent& key);
  void HandleText(const char* utf8);
  void HandleWindowEvent(const SDL_WindowEvent& window);
  // Gamepads come and go at any time; each one plugged in is opened.
  void HandlePadEvent(const SDL_Event& event);
  void OpenGamepads();
  void CloseGamepads();
  // Repeats of a held gamepad direction that are due.
  void DeliverPadRepeats();
  void Deliver(KeyPress press);

  // WaitUntil without its trace line.
  void SleepUntil(double until);

  SdlClock clock_;
  SdlTrace trace_;
  SdlVideo video_;
  SdlAudio audio_;

  std::vector<KeyPress> pending_;
  // The character a keypad key already delivered, whose text event is to be dropped.
  char swallowText_ = 0;
  double lastPump_ = -1;

  bool padsReady_ = false;
  std::map<std::int32_t, _SDL_GameController*> pads_;  // by SDL_JoystickID
  PadKeys padKeys_;

  Printer& printer_;
  Storage& files_;
};

}  // namespace qvz
