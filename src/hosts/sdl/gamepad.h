// Gamepads as a second keyboard: each button the game has a use for gives a key of the PC
// keyboard, and a held direction repeats as a held key does.
//
//   d-pad, left stick   the arrow keys (Up, Down, Left, Right)
//   Start               F12 (pause)        Back   F1 (quit)
//   A                   Enter              B      Escape
//   X                   the digit 5 ("Play!" in the options menu)
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "machine/backend.h"

namespace qvz {

// A held direction repeats after this delay at this interval: the usual keyboard repeat of the
// desktops.
inline constexpr double kPadRepeatDelay = 0.5;
inline constexpr double kPadRepeatInterval = 0.03;

// The left stick gives a direction once it is pushed this far along its stronger axis (of 32767),
// and lets go of it only once it has come back below the second figure, so that a stick held near
// the threshold does not stutter.
inline constexpr int kStickPress = 16000;
inline constexpr int kStickRelease = 10000;

// The buttons and axes the game has a use for, in the layout of the usual gamepads (SDL's game
// controller names them so whatever the make).
enum class PadButton { A, B, X, Back, Start, Up, Down, Left, Right, Other };
enum class PadAxis { LeftX, LeftY, Other };

// Which pad: SDL's joystick instance number, unique while the program runs.
using PadId = std::int32_t;

class PadKeys {
 public:
  // A button of pad `pad` went down or up at `now` (seconds); key presses go to `out`.
  void Button(PadId pad, PadButton button, bool down, double now, std::vector<KeyPress>& out);
  // An axis of pad `pad` moved (-32768..32767; up and left are negative).
  void Axis(PadId pad, PadAxis axis, int value, double now, std::vector<KeyPress>& out);
  // The pad was unplugged: what it held is let go.
  void Removed(PadId pad);
  // The repeats of the held direction that are due by `now`.
  void Repeat(double now, std::vector<KeyPress>& out);
  // When the next repeat is due; nothing when no direction is held.
  std::optional<double> NextRepeat() const;

 private:
  enum Direction { kUp, kDown, kLeft, kRight, kNone };
  struct Pad {
    bool dpad[4] = {false, false, false, false};
    int x = 0;
    int y = 0;
    Direction stick = kNone;
  };
  // The direction that repeats: as on a keyboard, the one pressed last, while it is held.
  struct Held {
    PadId pad;
    bool stick;
    Direction direction;
    double next;
  };

  void Press(PadId pad, bool stick, Direction d, double now, std::vector<KeyPress>& out);
  void Release(PadId pad, bool stick, Direction d);
  static Direction StickDirection(const Pad& pad);

  std::map<PadId, Pad> pads_;
  std::optional<Held> repeating_;
};

}  // namespace qvz
