// The music-string player of the PC speaker. Its settings (octave, length, tempo, articulation,
// foreground or background) carry over from one string to the next for the whole run.
//
// The language, letters in either case, blanks and ";" between commands skipped:
//   A..G [+ # -] [n] [.]...  a note of the current octave; n (1..64) its own length
//   N n [.]...               note number n (1..84, C of octave 0 is 1); N0 is a rest
//   O n, <, >                octave 0..6, one down, one up
//   L n                      length of the following notes: 1/n of a whole note (1..64)
//   P n [.]...               rest of 1/n of a whole note (1..64)
//   T n                      tempo in quarter notes per minute (32..255)
//   ML MN MS                 legato (full length), normal (7/8), staccato (3/4)
//   MB MF                    background (the caller goes on) or foreground (the caller waits)
//   X name;                  plays the string defined under `name` at this point
// Each dot multiplies a duration by 1.5. A number may also be given as "=name;", the value
// defined under `name`. Numbers out of range are clamped into it; a command without its number,
// an unknown letter or an unknown name is skipped.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/backend.h"

namespace qvz {

enum class Articulation { Legato, Normal, Staccato };

struct MusicSettings {
  int octave = 4;
  int length = 4;
  int tempo = 120;
  Articulation articulation = Articulation::Normal;
  bool background = false;
  bool operator==(const MusicSettings&) const = default;
};

class MusicPlayer {
 public:
  // X may nest this deep; a reference below it is skipped, so self-references end.
  static constexpr int kMaxDepth = 16;
  // One call yields at most this many tones; further notes are dropped.
  static constexpr std::size_t kMaxTones = 10000;
  // One call reads at most this many characters, nested strings included, so that strings
  // referring to each other many times over still end quickly.
  static constexpr std::size_t kMaxSteps = std::size_t{1} << 22;

  // Turns a music string into tones. `foreground` is set to whether the caller must wait until
  // the notes have sounded.
  std::vector<Tone> Play(std::string_view text, bool& foreground);

  // Makes `text` playable as "X name;". Names ignore case and blanks; a new text replaces the old.
  void Define(std::string_view name, std::string_view text);
  // Makes `value` usable as the number "=name;".
  void DefineNumber(std::string_view name, int value);

  const MusicSettings& Settings() const { return settings_; }
  // Back to the settings of program start.
  void Reset() { settings_ = MusicSettings{}; }

  // Frequency in hertz of note number 1..84 (C of octave 0 is 1).
  static double NoteFrequency(int number);

 private:
  class Reader;

  void Run(std::string_view text, int depth);
  void Command(Reader& in, char c, int depth);
  void Note(Reader& in, int semitone, bool letter);
  void Rest(Reader& in, int length);
  void Mode(Reader& in);
  void Reference(Reader& in, int depth);
  std::optional<int> Number(Reader& in);
  int Dots(Reader& in);
  double WholeNoteSeconds() const { return 240.0 / settings_.tempo; }
  void Emit(const Tone& tone);

  MusicSettings settings_;
  std::map<std::string, std::string, std::less<>> strings_;
  std::map<std::string, int, std::less<>> numbers_;

  // State of the current Play call.
  std::vector<Tone>* out_ = nullptr;
  std::size_t steps_ = 0;
};

}  // namespace qvz
