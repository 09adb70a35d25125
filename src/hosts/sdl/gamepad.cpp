/*
 * PadKeys turns gamepad events into key presses that are appended to the caller's vector. Each
 * pad's d-pad, stick position and stick direction live in pads_, with an entry made on the pad's
 * first button or axis event and dropped by Removed. Presses of the d-pad and the stick go through
 * Press and Release. These keep one repeating direction in repeating_, the one pressed last.
 * Repeat emits the repeats that are due, and NextRepeat says when the next one falls, so the
 * caller can wait until then.
 */
#include "hosts/sdl/gamepad.h"

#include <cstdlib>

namespace qvz {

namespace {

// `direction` must be 0 to 3, in the order of Direction. Callers pass only held directions, never
// kNone.
KeyPress Arrow(int direction) {
  static constexpr std::uint8_t kScan[] = {scan::kUp, scan::kDown, scan::kLeft, scan::kRight};
  return KeyPress::Extended(kScan[direction]);
}

// D-pad buttons and Other give no key here; Button handles the d-pad before it gets this far.
std::optional<KeyPress> ButtonKey(PadButton button) {
  switch (button) {
    case PadButton::Start:
      return KeyPress::Extended(scan::kF12);
    case PadButton::Back:
      return KeyPress::Extended(scan::kF1);
    case PadButton::A:
      return KeyPress::Char(13);
    case PadButton::B:
      return KeyPress::Char(27);
    case PadButton::X:
      return KeyPress::Char('5');
    default:
      return std::nullopt;
  }
}

// The d-pad's buttons as directions (in the order of Direction); -1 for the others.
int DpadDirection(PadButton button) {
  switch (button) {
    case PadButton::Up:
      return 0;
    case PadButton::Down:
      return 1;
    case PadButton::Left:
      return 2;
    case PadButton::Right:
      return 3;
    default:
      return -1;
  }
}

}  // namespace

void PadKeys::Button(PadId pad, PadButton button, bool down, double now,
                     std::vector<KeyPress>& out) {
  if (const int d = DpadDirection(button); d >= 0) {
    Pad& p = pads_[pad];
    // A second event with the same state changes nothing, so it does not restart the repeat.
    if (p.dpad[d] == down) return;
    p.dpad[d] = down;
    if (down) {
      Press(pad, false, static_cast<Direction>(d), now, out);
    } else {
      Release(pad, false, static_cast<Direction>(d));
    }
    return;
  }
  // Other buttons give one key on going down, nothing on release, and never repeat.
  if (down) {
    if (const auto key = ButtonKey(button)) out.push_back(*key);
  }
}

PadKeys::Direction PadKeys::StickDirection(const Pad& pad) {
  // A tie goes to the horizontal axis.
  const bool across = std::abs(pad.x) >= std::abs(pad.y);
  const int value = across ? pad.x : pad.y;
  const Direction strongest = across ? (value < 0 ? kLeft : kRight) : (value < 0 ? kUp : kDown);
  // Example: with no direction held, x = -20000 and y = 12000 give kLeft, since 20000 >= 16000. If
  // x then becomes -9000, the strongest is kDown at 12000, which is below 16000. The held kLeft is
  // kept only while -x >= 10000, and 9000 is not, so the result is kNone.
  const int threshold = strongest == pad.stick ? kStickRelease : kStickPress;
  if (std::abs(value) >= threshold) return strongest;
  // Pushed along the held direction still, though no longer mostly: the direction stays.
  switch (pad.stick) {
    case kUp:
      return -pad.y >= kStickRelease ? kUp : kNone;
    case kDown:
      return pad.y >= kStickRelease ? kDown : kNone;
    case kLeft:
      return -pad.x >= kStickRelease ? kLeft : kNone;
    case kRight:
      return pad.x >= kStickRelease ? kRight : kNone;
    case kNone:
      break;
  }
  return kNone;
}

void PadKeys::Axis(PadId pad, PadAxis axis, int value, double now, std::vector<KeyPress>& out) {
  if (axis == PadAxis::Other) return;
  Pad& p = pads_[pad];
  (axis == PadAxis::LeftX ? p.x : p.y) = value;
  const Direction d = StickDirection(p);
  if (d == p.stick) return;
  // The old direction is let go before the new one is pressed, so the repeat passes to the new
  // one.
  if (p.stick != kNone) Release(pad, true, p.stick);
  p.stick = d;
  if (d != kNone) Press(pad, true, d, now, out);
}

void PadKeys::Removed(PadId pad) {
  pads_.erase(pad);
  if (repeating_ && repeating_->pad == pad) repeating_.reset();
}

void PadKeys::Press(PadId pad, bool stick, Direction d, double now, std::vector<KeyPress>& out) {
  out.push_back(Arrow(d));
  // The newest press takes over the repeat from any other pad or direction.
  repeating_ = Held{pad, stick, d, now + kPadRepeatDelay};
}

// Letting go of a direction that is not the repeating one leaves the repeat alone.
void PadKeys::Release(PadId pad, bool stick, Direction d) {
  if (repeating_ && repeating_->pad == pad && repeating_->stick == stick &&
      repeating_->direction == d) {
    repeating_.reset();
  }
}

void PadKeys::Repeat(double now, std::vector<KeyPress>& out) {
  if (!repeating_) return;
  // This catches up after a late call. With next = t and now = t + 0.1, repeats come at t, t +
  // 0.03, t + 0.06 and t + 0.09: four presses.
  while (repeating_->next <= now) {
    out.push_back(Arrow(repeating_->direction));
    repeating_->next += kPadRepeatInterval;
  }
}

std::optional<double> PadKeys::NextRepeat() const {
  if (!repeating_) return std::nullopt;
  return repeating_->next;
}

}  // namespace qvz
