// The machine the game runs on: a PC with a 640 x 480, 16-colour VGA display, an 80 x 30 text
// grid, a keyboard with key traps, the BIOS clock, a speaker, LPT1 and byte-addressed files.
// The game reaches the machine only through this class; a Backend supplies the host's side.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/backend.h"
#include "machine/music.h"
#include "machine/screen.h"

namespace qvz {

// Thrown by EndProgram to unwind the game; only RunToEnd catches it.
struct ProgramEnd {
  int status = 0;
};

// Runs `part` of the program (the whole of it, or a routine in a test) until it ends the program
// or returns: answers the exit status the program ended with, or nothing when `part` returned
// without ending it. Every other exception goes on to the caller.
std::optional<int> RunToEnd(const std::function<void()>& part);

enum class Ending { Newline, None, NextZone };

enum class PasteMode { Xor, Overwrite };

enum class TrapKey { Up, Down, Left, Right, F1, F11, F12 };
inline constexpr int kTrapKeyCount = 7;

enum class TrapState { Off, On, Held };

// Flags of InputLine.
enum InputFlags : unsigned {
  kInputDefault = 0,
  kNoQuestionMark = 1,  // no "? " after the prompt
  kSameLine = 2,        // the cursor stays on the line after Enter
};

// Ticks of the BIOS time-of-day clock per second.
inline constexpr double kTicksPerSecond = 18.2;

// No limit on when sound may begin.
inline constexpr double kAnyTime = std::numeric_limits<double>::infinity();

// How music in the background may be queued (Machine::PlayMusic): whole or not at all, and
// only if it begins to sound within `startWithin` seconds. Where it does not fit and `cutBefore`
// is given, the entries queued before that entry number that have not begun to sound are
// dropped (the one sounding plays to its end; those queued from `cutBefore` on play after it),
// and it is tried once more.
struct SoundFit {
  double startWithin = kAnyTime;
  std::optional<std::uint64_t> cutBefore;

  static SoundFit StartingWithin(double seconds) {
    SoundFit fit;
    fit.startWithin = seconds;
    return fit;
  }
  static SoundFit CuttingBefore(std::uint64_t entry) {
    SoundFit fit;
    fit.cutBefore = entry;
    return fit;
  }
};

class Machine {
 public:
  explicit Machine(Backend& backend);
  // The files of the machine the game runs on.
  Storage& Files() { return backend_.Files(); }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Backend& GetBackend() { return backend_; }
  const Screen& GetScreen() const { return screen_; }

  // --- Display -------------------------------------------------------------------------------
  bool DisplayAvailable() { return backend_.DisplayAvailable(); }
  void SetGraphicsMode();
  bool InGraphicsMode() const { return graphics_; }
  void ClearScreen();
  void LocateText(int row, int column);
  void SetTextColour(int attribute);
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  int TextColour() const { return textColour_; }

  void PrintText(std::string_view text, Ending ending = Ending::Newline);
  // LocateText, then PrintText.
  void PrintAt(int row, int column, std::string_view text, Ending ending = Ending::Newline);
  void PrintNumber(int value, Ending ending = Ending::Newline);
  void PrintSingle(float value, Ending ending = Ending::Newline);

  // Reads a line into a 16-bit integer; text that is no number is answered "Redo from start".
  void InputLine(std::string_view prompt, unsigned flags, std::int16_t& target);
  // Reads a line into a fixed-width text field: cut or padded with blanks to `width`.
  void InputLine(std::string_view prompt, unsigned flags, std::string& target, int width);

  void PlotPixel(int x, int y, int attribute);
  int ReadPixel(int x, int y);
  void DrawLine(int x1, int y1, int x2, int y2, int attribute);
  void FloodFill(int x, int y, int paint, int border);
  void CaptureImage(int x1, int y1, int x2, int y2, Image& buffer);
  void PasteImage(int x, int y, const Image& buffer, PasteMode mode);
  void SetPaletteEntry(int attribute, std::int32_t colour);
  void ResetPalette();

  // --- Keyboard ------------------------------------------------------------------------------
  // The waiting key: "" when none, one character, or two (0, scan code) for an extended key.
  std::string PollKey();
  void FlushKeyboard();
  void SetUpTrap(TrapKey key, std::function<void()> handler);
  void TrapOn(TrapKey key);
  void TrapOff(TrapKey key);
  TrapState GetTrapState(TrapKey key) const { return traps_[static_cast<size_t>(key)].state; }

  // The event check at a statement boundary: takes in new key presses, answers Ctrl+Break and
  // runs the handlers of trapped keys that are due.
  void Check();

  // --- Clocks and random numbers -------------------------------------------------------------
  float SecondsSinceMidnight();
  std::int16_t ReadClockTicks();
  // Waits n seconds; a key that reaches the keyboard buffer ends the wait early and stays there.
  void WaitSeconds(double seconds);
  // Sleeps until the next clock tick or input, then makes the event check. Every busy loop of
  // the game calls this on each pass.
  void Idle();
  // Passes `seconds` doing nothing but event checks (the game's counted busy loops).
  void Sleep(double seconds);
  float RandomUnit();
  void Randomize(std::uint32_t seed);
  // Seconds on the machine's steady clock, for timing to the fraction of a tick.
  double SteadySeconds() { return backend_.Monotonic(); }

  // --- Speaker and printer -------------------------------------------------------------------
  // How many entries (tones and rests) the speaker's queue holds besides the one sounding.
  // Sound in the background never waits for room: music or a tone that does not fit whole is
  // left out (the music's settings still apply). Foreground music waits until it has played.
  static constexpr int kSoundQueueEntries = 64;

  // Plays a music string: in the background only as `fit` allows, answering whether it was
  // queued; in the foreground it is queued whole and waited for, the waits making the event check
  // as every wait does.
  bool PlayMusic(std::string_view text, const SoundFit& fit = {});
  // A tone in the background; left out (false) when the queue has no room for it.
  bool SoundTone(double frequency, double ticks);
  MusicPlayer& Music() { return music_; }
  // Whether `entries` more entries would find room in the queue now and begin to sound within
  // `startWithin` seconds. The back end is asked only when the queue as last seen says no.
  bool SoundFits(int entries, double startWithin = kAnyTime);
  // Entries queued since the start: the number the next entry queued gets (the first is 0).
  std::uint64_t SoundEntriesQueued() const { return soundQueued_; }
  // Whether entry `number` has begun to sound, has ended or was dropped (SoundFit::cutBefore);
  // false while it waits in the queue, and for a number not queued yet.
  bool SoundEntryStarted(std::uint64_t number);
  std::uint8_t PrinterStatus() { return backend_.PrinterStatus(); }
  void PrintToPrinter(std::string_view text, Ending ending = Ending::Newline);
  // Sends what was printed since the last call as one job.
  bool EndPrintJob();

  // --- Program end ---------------------------------------------------------------------------
  [[noreturn]] void EndProgram(int status = 0);

  // Presents the screen if it changed.
  void Present();

  // Notes a moment worth timing in the back end's trace, if it keeps one (Backend::Mark).
  void Mark(std::string_view what) { backend_.Mark(what); }

 private:
  struct Trap {
    std::function<void()> handler;
    TrapState state = TrapState::Off;
  };

  void PutChar(std::uint8_t c);
  void NewLine();
  void ApplyEnding(Ending ending);
  void TakeInput();
  void RunDueTraps();
  [[noreturn]] void Break();
  double TimeOfDay();
  long TickCount();
  std::string ReadLine();
  // One entry of the speaker's queue: a tone that takes time, numbered in the order queued.
  struct SoundEntry {
    std::uint64_t number = 0;
    Tone tone;
  };
  // Queues background sound as `fit` allows; answers whether it was queued.
  bool QueueBackground(const std::vector<Tone>& tones, const SoundFit& fit);
  // Hands tones to the back end and counts those that take time into the queue.
  void HandOver(const std::vector<Tone>& tones);
  // Drops the entries numbered below `before` that have not begun to sound, as the last look at
  // the back end tells; the back end is told with a cut, and the later entries follow again.
  void CutSound(std::uint64_t before);
  // Whether `entries` more fit, and begin within `startWithin`, as far as the last look tells.
  bool FitsAsSeen(int entries, double startWithin) const;
  // Entries queued and not yet sounding, as far as the last look at the back end tells.
  int SoundWaiting() const;
  // Asks the back end how much is still to play and drops the entries that have ended.
  void UpdateSound();

  Backend& backend_;
  Screen screen_;
  MusicPlayer music_;
  bool graphics_ = false;
  int row_ = 1;
  int column_ = 1;
  int textColour_ = 7;
  std::string terminalLine_;

  std::array<Trap, kTrapKeyCount> traps_{};
  std::deque<TrapKey> trapEvents_;
  std::deque<std::string> keyboard_;
  std::vector<KeyPress> incoming_;
  double lastPresent_ = -1;

  // The speaker's queue as the machine knows it: the entries handed to the back end that have
  // not been seen to end, oldest first, their length in all, and how much of the oldest has
  // played (as the last look at the back end told: played time can only have grown since).
  std::deque<SoundEntry> sounding_;
  double soundingSeconds_ = 0;
  double frontPlayed_ = 0;
  std::uint64_t soundQueued_ = 0;

  std::uint32_t random_ = 0x50000;
  std::string printJob_;
};

// Rounds to the nearest integer, halves to the even neighbour, as a float stored into an integer.
int RoundToInt(double value);

// The text PrintText writes for a number: sign place, digits, one blank.
std::string FormatNumber(int value);
std::string FormatSingle(float value);

}  // namespace qvz
