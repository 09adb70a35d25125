/*
 * Keeps SdlBackend's clock, waits and key input: Monotonic counts seconds from start_, SDL events
 * become KeyPress values held in pending_, and PollInput hands them over. Any wait ends as soon as
 * a press is pending. While the window exists, waits block on SDL events, so keys, exposure and
 * resizing are handled during them. Key-down and text events share swallowText_, so that one
 * keystroke is not delivered twice.
 */
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "platform/sdl/keyboard.h"
#include "platform/sdl/sdl_backend.h"

namespace qvz {

namespace {

// Busy game code asks for input at every statement; the desktop is asked at most this often.
constexpr double kPumpInterval = 0.0005;

}  // namespace

// Seconds since start_, as a double.
double SdlBackend::Monotonic() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// With trace_ set, each wait is logged as "wait <start> <end>" and flushed at once.
void SdlBackend::WaitUntil(double until) {
  if (trace_ == nullptr) {
    SleepUntil(until);
    return;
  }
  const double from = Monotonic();
  SleepUntil(until);
  std::fprintf(trace_, "wait %.6f %.6f\n", from, Monotonic());
  std::fflush(trace_);
}

// Returns when until has passed or a press is pending, even on entry. Events handled here can add
// presses through Deliver and so end the wait early.
void SdlBackend::SleepUntil(double until) {
  while (pending_.empty()) {
    const double left = until - Monotonic();
    if (left <= 0) return;
    // Rounded up, so that a wait never ends a little early and comes round again at once.
    const double ms = std::ceil(left * 1000.0);
    // Capped at half the int range, so the cast cannot overflow on a very long wait; the loop
    // waits again for the rest.
    const int timeout = ms > std::numeric_limits<int>::max() / 2
                            ? std::numeric_limits<int>::max() / 2
                            : static_cast<int>(ms);
    // With no window there are no events to wait on, so the thread just sleeps.
    if (!videoReady_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
      continue;
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout) != 0) HandleEvent(event);
  }
}

// Appends to out without clearing it, then empties pending_.
void SdlBackend::PollInput(std::vector<KeyPress>& out) {
  if (videoReady_) {
    const double now = Monotonic();
    // A call 0.0002 s after the last pump skips SDL and returns only what is already pending;
    // lastPump_ moves only when a pump happens.
    if (now - lastPump_ >= kPumpInterval) {
      lastPump_ = now;
      SDL_Event event;
      while (SDL_PollEvent(&event) != 0) HandleEvent(event);
    }
  }
  out.insert(out.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

void SdlBackend::HandleEvent(const SDL_Event& event) {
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
    default:
      break;
  }
}

void SdlBackend::HandleKeyDown(const SDL_KeyboardEvent& key) {
  const SDL_Keysym& sym = key.keysym;
  // Cleared before the early returns, so that Alt+Enter or the screenshot key cannot leave an old
  // value to eat later text.
  swallowText_ = 0;
  const bool enter = sym.scancode == SDL_SCANCODE_RETURN || sym.scancode == SDL_SCANCODE_KP_ENTER;
  // Alt+Enter is never passed to the game; repeats are ignored so that a held key does not flip
  // the mode again and again.
  if (enter && (sym.mod & KMOD_ALT) != 0) {
    if (key.repeat == 0) ToggleFullscreen();
    return;
  }
  if (IsScreenshotKey(sym)) {
    if (key.repeat == 0) TakeScreenshot();
    return;
  }
  const KeyTranslation t = TranslateKey(sym);
  swallowText_ = t.swallowText;
  if (t.press) Deliver(*t.press);
}

void SdlBackend::HandleText(const char* utf8) {
  std::string_view text(utf8);
  // A keypad digit was already taken from its key event.
  if (swallowText_ != 0 && !text.empty() && text.front() == swallowText_) text.remove_prefix(1);
  swallowText_ = 0;
  std::vector<std::uint8_t> chars;
  TextToCp437(text, chars);
  for (const std::uint8_t c : chars) Deliver(KeyPress::Char(c));
}

void SdlBackend::HandleWindowEvent(const SDL_WindowEvent& window) {
  switch (window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      Repaint();
      break;
    default:
      break;
  }
}

// Every delivered press is also traced.
void SdlBackend::Deliver(KeyPress press) {
  pending_.push_back(press);
  Trace("key");
}

}  // namespace qvz
