/*
 * Turns SDL's events into the key presses the game reads. HandleEvent sends each event to the
 * keyboard, text, window or gamepad handler, and every key press found goes through Deliver into
 * pending_. WaitUntil waits on SDL's events until a press is pending or the deadline passes.
 * PollInput hands pending_ over after asking the desktop for events at most once per
 * kPumpInterval. Gamepad state lives in padKeys_, whose held-direction repeats are delivered by
 * DeliverPadRepeats from both the wait and the poll; pads_ holds the opened controllers until
 * CloseGamepads, which the destructor also calls.
 */
#include "hosts/sdl/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "hosts/sdl/keyboard.h"
#include "hosts/sdl/sdl_clock.h"
#include "hosts/sdl/sdl_trace.h"
#include "hosts/sdl/sdl_video.h"

namespace qvz {

namespace {

// Busy game code asks for input at every statement; the desktop is asked at most this often.
constexpr double kPumpInterval = 0.0005;

// Only A, B, X, Back, Start and the D-pad have their own value; every other button, Y and the
// shoulders among them, comes as Other.
PadButton PadButtonOf(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return PadButton::A;
    case SDL_CONTROLLER_BUTTON_B:
      return PadButton::B;
    case SDL_CONTROLLER_BUTTON_X:
      return PadButton::X;
    case SDL_CONTROLLER_BUTTON_BACK:
      return PadButton::Back;
    case SDL_CONTROLLER_BUTTON_START:
      return PadButton::Start;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return PadButton::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return PadButton::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return PadButton::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return PadButton::Right;
    default:
      return PadButton::Other;
  }
}

// Only the left stick's two axes are told apart; the right stick and the triggers come as Other.
PadAxis PadAxisOf(Uint8 axis) {
  switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      return PadAxis::LeftX;
    case SDL_CONTROLLER_AXIS_LEFTY:
      return PadAxis::LeftY;
    default:
      return PadAxis::Other;
  }
}

}  // namespace

SdlInput::SdlInput(const SdlClock& clock, SdlTrace& trace, SdlVideo& video,
                   std::function<void(bool)> suspend)
    : clock_(clock), trace_(trace), video_(video), suspend_(std::move(suspend)) {}

SdlInput::~SdlInput() {
  CloseGamepads();
}

// The clock is read around the sleep only when the trace is on, so an untraced wait costs no extra
// clock reads.
void SdlInput::WaitUntil(double until) {
  if (!trace_.On()) {
    SleepUntil(until);
    return;
  }
  const double from = clock_.Seconds();
  SleepUntil(until);
  trace_.Span("wait", from, clock_.Seconds());
}

void SdlInput::SleepUntil(double until) {
  // Each pass ends the wait on a pending press or a passed deadline, or else handles at most one
  // event before checking again.
  while (pending_.empty()) {
    // While suspended the clock stands still: the wait lasts until the window is back (or a
    // key or the end comes).
    if (clock_.Suspended() && video_.Ready()) {
      SDL_Event event;
      if (SDL_WaitEvent(&event) != 0) HandleEvent(event);
      continue;
    }
    // Due repeats are taken first, so a held direction ends the wait even when no event arrives.
    DeliverPadRepeats();
    if (!pending_.empty()) return;
    const double now = clock_.Seconds();
    if (until - now <= 0) return;
    // A held gamepad direction wakes the wait when it repeats.
    const double left = std::min(until, padKeys_.NextRepeat().value_or(until)) - now;
    // Rounded up, so that a wait never ends a little early and comes round again at once.
    const double ms = std::ceil(left * 1000.0);
    // The cap keeps the int cast in range for a far-off or infinite deadline; 1e9 seconds ahead
    // gives 1e12 ms, cut to INT_MAX/2, about 1.07e9 ms.
    const int timeout = ms > std::numeric_limits<int>::max() / 2
                            ? std::numeric_limits<int>::max() / 2
                            : static_cast<int>(ms);
    // Without a window there are no events to wait on, so the thread only sleeps and the loop
    // checks again.
    if (!video_.Ready()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
      continue;
    }
    SDL_Event event;
    // A timeout returns 0 and the loop reads the clock again; a handled event that gave a press
    // ends the loop.
    if (SDL_WaitEventTimeout(&event, timeout) != 0) HandleEvent(event);
  }
}

// Without a window nothing is pumped, but presses already pending are still handed over.
void SdlInput::PollInput(std::vector<KeyPress>& out) {
  if (video_.Ready()) {
    const double now = clock_.Seconds();
    // lastPump_ starts at -1, so the first call always pumps; calls at 1.0000 and 1.0003 s pump
    // once, and the next pump comes at 1.0005 s or later.
    if (now - lastPump_ >= kPumpInterval) {
      lastPump_ = now;
      SDL_Event event;
      while (SDL_PollEvent(&event) != 0) HandleEvent(event);
    }
    DeliverPadRepeats();
  }
  // Presses are appended after what out already holds, and pending_ is emptied so each press is
  // handed over once.
  out.insert(out.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

void SdlInput::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      Deliver(KeyPress::Quit());
      break;
    case SDL_KEYDOWN:
      HandleKeyDown(event.key);
      break;
    case SDL_TEXTINPUT:
      HandleText(event.text.text);
      break;
    case SDL_WINDOWEVENT:
      HandleWindowEvent(event.window);
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      HandlePadEvent(event);
      break;
    default:
      break;
  }
}

void SdlInput::HandleKeyDown(const SDL_KeyboardEvent& key) {
  const SDL_Keysym& sym = key.keysym;
  // Cleared first, so a key taken by the window leaves no stale character to drop.
  swallowText_ = 0;
  const bool enter = sym.scancode == SDL_SCANCODE_RETURN || sym.scancode == SDL_SCANCODE_KP_ENTER;
  // Window keys never reach the game; their auto-repeats are ignored, so holding one toggles or
  // saves once.
  if (enter && (sym.mod & KMOD_ALT) != 0) {
    if (key.repeat == 0) video_.ToggleFullscreen();
    return;
  }
  if (IsScreenshotKey(sym)) {
    if (key.repeat == 0) video_.TakeScreenshot();
    return;
  }
  const KeyTranslation t = TranslateKey(sym);
  swallowText_ = t.swallowText;
  if (t.press) Deliver(*t.press);
}

// Only the first character is compared and dropped, and only once: a keypad 5 already delivered
// makes the text "5" empty, so nothing more is delivered.
void SdlInput::HandleText(const char* utf8) {
  std::string_view text(utf8);
  // A keypad digit was already taken from its key event.
  if (swallowText_ != 0 && !text.empty() && text.front() == swallowText_) text.remove_prefix(1);
  swallowText_ = 0;
  std::vector<std::uint8_t> chars;
  TextToCp437(text, chars);
  for (const std::uint8_t c : chars) Deliver(KeyPress::Char(c));
}

// Several of these can come together, so suspend_(false) may be called more than once in a row.
void SdlInput::HandleWindowEvent(const SDL_WindowEvent& window) {
  switch (window.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
      suspend_(true);
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      suspend_(false);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      suspend_(false);
      video_.Repaint();
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      video_.Repaint();
      break;
    default:
      break;
  }
}

void SdlInput::OpenGamepads() {
  // Without a game-controller subsystem the game simply has no gamepads. Pads already plugged in
  // come as device events like the ones plugged in later.
  padsReady_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

// padsReady_ keeps a failed OpenGamepads from quitting a subsystem it never started; a second
// call, as from the destructor, does nothing more.
void SdlInput::CloseGamepads() {
  for (const auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
  pads_.clear();
  if (padsReady_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  padsReady_ = false;
}

void SdlInput::HandlePadEvent(const SDL_Event& event) {
  std::vector<KeyPress> presses;
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      // The added event carries a device index, later events the instance id; pads_ is keyed by
      // instance id, and a pad already open is not opened twice.
      const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(event.cdevice.which);
      if (id < 0 || pads_.contains(id)) break;
      if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which)) pads_[id] = pad;
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
      if (const auto it = pads_.find(event.cdevice.which); it != pads_.end()) {
        SDL_GameControllerClose(it->second);
        pads_.erase(it);
      }
      // padKeys_ hears of the removal whether or not the pad was in pads_.
      padKeys_.Removed(event.cdevice.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      padKeys_.Button(event.cbutton.which, PadButtonOf(event.cbutton.button),
                      event.type == SDL_CONTROLLERBUTTONDOWN, clock_.Seconds(), presses);
      break;
    case SDL_CONTROLLERAXISMOTION:
      padKeys_.Axis(event.caxis.which, PadAxisOf(event.caxis.axis), event.caxis.value,
                    clock_.Seconds(), presses);
      break;
    default:
      break;
  }
  // Presses are collected by padKeys_ first and delivered after the switch, each traced as a key.
  for (const KeyPress& press : presses) Deliver(press);
}

void SdlInput::DeliverPadRepeats() {
  // When nothing is due to repeat, the clock is not read.
  if (!padKeys_.NextRepeat()) return;
  std::vector<KeyPress> presses;
  padKeys_.Repeat(clock_.Seconds(), presses);
  for (const KeyPress& press : presses) Deliver(press);
}

// Each press is traced at delivery, not when the game takes it.
void SdlInput::Deliver(KeyPress press) {
  pending_.push_back(press);
  trace_.Moment("key");
}

}  // namespace qvz
