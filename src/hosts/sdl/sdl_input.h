// The SDL back end's input: the window's key events and the gamepads become the key presses of a
// PC keyboard (keyboard.h, gamepad.h), and the waits end when one comes. The window's own keys
// (Alt+Enter, Print Screen) and its exposes go to the window; its minimising and restoring
// suspend the machine and resume it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "hosts/sdl/gamepad.h"
#include "machine/backend.h"

// SDL stays out of the files that include this one.
union SDL_Event;
struct SDL_KeyboardEvent;
struct _SDL_GameController;  // SDL_GameController
struct SDL_WindowEvent;

namespace qvz {

class SdlClock;
class SdlTrace;
class SdlVideo;

class SdlInput {
 public:
  // Events come from `video`'s window while it is up. `suspend(true)` when the window is
  // minimised, `suspend(false)` when it is back; waits last while `clock` stands still.
  SdlInput(const SdlClock& clock, SdlTrace& trace, SdlVideo& video,
           std::function<void(bool)> suspend);
  ~SdlInput();
  SdlInput(const SdlInput&) = delete;
  SdlInput& operator=(const SdlInput&) = delete;

  // Backend::WaitUntil and Backend::PollInput.
  void WaitUntil(double until);
  void PollInput(std::vector<KeyPress>& out);

  // Gamepads come and go at any time; each one plugged in after this is opened.
  void OpenGamepads();
  void CloseGamepads();

 private:
  // WaitUntil without its trace line.
  void SleepUntil(double until);
  // Key presses found in the events go to pending_, where they also end a wait.
  void HandleEvent(const SDL_Event& event);
  void HandleKeyDown(const SDL_KeyboardEvent& key);
  void HandleText(const char* utf8);
  void HandleWindowEvent(const SDL_WindowEvent& window);
  void HandlePadEvent(const SDL_Event& event);
  // Repeats of a held gamepad direction that are due.
  void DeliverPadRepeats();
  void Deliver(KeyPress press);

  const SdlClock& clock_;
  SdlTrace& trace_;
  SdlVideo& video_;
  std::function<void(bool)> suspend_;

  std::vector<KeyPress> pending_;
  // The character a keypad key already delivered, whose text event is to be dropped.
  char swallowText_ = 0;
  double lastPump_ = -1;

  bool padsReady_ = false;
  std::map<std::int32_t, _SDL_GameController*> pads_;  // by SDL_JoystickID
  PadKeys padKeys_;
};

}  // namespace qvz
