// What a back end supplies to the machine: where pixels, samples, key presses, time and printed
// pages go to or come from. Everything else of the machine is shared logic (machine.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/screen.h"
#include "machine/storage.h"

namespace qvz {

// One key press as the PC keyboard would deliver it.
struct KeyPress {
  enum class Kind : std::uint8_t {
    Char,      // an ordinary character, `code` in code page 437
    Extended,  // an extended key, `code` is its PC scan code
    Break,     // Ctrl+Break
    Quit,      // the window was closed: ends the program as Ctrl+Break does
  };
  Kind kind = Kind::Char;
  std::uint8_t code = 0;

  static KeyPress Char(std::uint8_t c) { return {Kind::Char, c}; }
  static KeyPress Extended(std::uint8_t scan) { return {Kind::Extended, scan}; }
  static KeyPress Break() { return {Kind::Break, 0}; }
  static KeyPress Quit() { return {Kind::Quit, 0}; }
  bool operator==(const KeyPress&) const = default;
};

// PC scan codes of the extended keys the hosts hand over. The game traps the arrows, F1, F11 and
// F12; the editing keys reach its keyboard buffer. F2 to F10 follow F1 (kF1 + 1 to kF1 + 9). The
// browser page's script gets this table from here (tools/webkeys).
namespace scan {
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kPageUp = 73;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kPageDown = 81;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;
inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
}  // namespace scan

// A tone of the speaker: frequency 0 is a rest. `seconds` is how long the tone sounds, `gap` the
// silence that follows it before the next tone of the queue starts.
//
// A cut (Tone::Cut()) is no tone but an order handed among them: the tones queued before it
// that have not begun to sound are dropped; the one sounding plays to its end and the tones
// after the cut follow it. It takes no time.
struct Tone {
  double frequency = 0;
  double seconds = 0;
  double gap = 0;

  static constexpr double kCutFrequency = -1;
  static Tone Cut() { return {kCutFrequency, 0, 0}; }
  bool IsCut() const { return frequency == kCutFrequency; }

  // How long the tone holds the speaker's queue: its sound and its gap, where a length that is
  // negative, infinite or not a number counts as none. The machine counts the queue by it, and
  // a back end with no sound to play times the tones by it.
  double Length() const {
    const auto clean = [](double s) { return std::isfinite(s) && s > 0 ? s : 0.0; };
    return clean(seconds) + clean(gap);
  }
  bool operator==(const Tone&) const = default;
};

// What the game reads as a typed line (InputLine): a number, text, or nothing any more.
enum class LineRead : std::uint8_t { None, Number, Text };

class Backend {
 public:
  virtual ~Backend() = default;

  // Whether the 640 x 480, 16-colour display can be had.
  virtual bool DisplayAvailable() = 0;
  // Opens the display (window); called once, after DisplayAvailable answered true.
  virtual void OpenDisplay() = 0;

  // Seconds on a steady clock since an arbitrary start.
  virtual double Monotonic() = 0;
  // Local time of day in seconds at Monotonic() == 0.
  virtual double StartTimeOfDay() = 0;
  // Sleeps until Monotonic() reaches `until` or an input event arrives, whichever comes first.
  virtual void WaitUntil(double until) = 0;
  // Appends the key presses that arrived since the last call, without waiting.
  virtual void PollInput(std::vector<KeyPress>& out) = 0;

  // Shows the screen. `dirty` bounds what changed since the last call.
  virtual void Present(const Screen& screen, const Rect& dirty) = 0;

  // Text for the terminal the program was started from (messages before the display opens).
  virtual void Terminal(std::string_view text) = 0;

  // The speaker: tones are appended to what is still playing; a cut among them (Tone::Cut)
  // drops what has not begun to sound.
  virtual void QueueTones(const std::vector<Tone>& tones) = 0;
  // Seconds of queued sound that have not yet finished playing.
  virtual double SoundPending() = 0;

  // LPT1: status byte as the BIOS printer service reports it (bit 4: selected), and a whole
  // page of text (code page 437) sent as one job.
  virtual std::uint8_t PrinterStatus() = 0;
  virtual bool PrintJob(std::string_view cp437Text) = 0;

  // Where the setup file lives.
  virtual Storage& Files() = 0;

  // A moment worth timing ("trap": a key's handler starts; "turn": a cats' turn starts; "move": a
  // queued mouse move has been carried out and drawn, or refused; "menu": the options menu has
  // been drawn; "tune", "alarm": the game asks for a tune or the alarm, with sound on). A back end
  // that keeps a timing trace notes it; the others need not.
  virtual void Mark(std::string_view /*what*/) {}

  // A hint: the game starts to read a typed line (Number or Text), or has stopped reading it
  // (None, also when the program ends during the line). A host whose keyboard has to be brought
  // up (a touch screen's) shows it; the others need not. It asks and answers nothing, so a
  // recording neither notes nor needs it.
  virtual void ReadingLine(LineRead /*what*/) {}
};

}  // namespace qvz
