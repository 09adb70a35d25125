#include "machine/music.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace qvz {

namespace {

// Octave 6 in whole hertz, C to B; lower octaves are halved from these.
constexpr std::array<int, 12> kOctave6 = {4186, 4435, 4699, 4978, 5274, 5588,
                                          5920, 6272, 6645, 7040, 7459, 7902};

// Semitones of the letters A..G above C.
constexpr std::array<int, 7> kLetterSemitone = {9, 11, 0, 2, 4, 5, 7};

constexpr int kMaxOctave = 6;
constexpr int kMaxNoteNumber = 84;
constexpr int kMaxLength = 64;
constexpr int kMinTempo = 32;
constexpr int kMaxTempo = 255;
// Dots beyond this many are read but add nothing: a duration stays finite.
constexpr int kMaxDots = 8;
// Digits beyond this value are read but no longer change the number.
constexpr int kNumberCeiling = 1'000'000;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';';
}

char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string NormalName(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c != ' ' && c != '\t') out += Upper(c);
  }
  return out;
}

}  // namespace

// Walks one string, skipping blanks, and counts every character against the call's budget.
class MusicPlayer::Reader {
 public:
  Reader(std::string_view text, std::size_t& steps) : text_(text), steps_(steps) {}

  // The next character that is not a blank, upper-cased, or 0 at the end.
  char Peek() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) Advance();
    return pos_ < text_.size() ? Upper(text_[pos_]) : '\0';
  }
  char Take() {
    char c = Peek();
    if (c != '\0') Advance();
    return c;
  }
  // The raw characters up to the next ";" (which is taken too); nullopt if there is none.
  std::optional<std::string_view> TakeName() {
    std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != ';') Advance();
    if (pos_ >= text_.size()) return std::nullopt;
    std::string_view name = text_.substr(start, pos_ - start);
    Advance();
    return name;
  }

 private:
  void Advance() {
    ++pos_;
    // Past the budget the string looks finished, which ends every nested reader as well.
    if (++steps_ > kMaxSteps) pos_ = text_.size();
  }

  std::string_view text_;
  std::size_t& steps_;
  std::size_t pos_ = 0;
};

double MusicPlayer::NoteFrequency(int number) {
  int index = std::clamp(number, 1, kMaxNoteNumber) - 1;
  int below = kMaxOctave - index / 12;
  return std::round(kOctave6[index % 12] / std::ldexp(1.0, below));
}

std::vector<Tone> MusicPlayer::Play(std::string_view text, bool& foreground) {
  std::vector<Tone> tones;
  out_ = &tones;
  steps_ = 0;
  Run(text, 0);
  out_ = nullptr;
  foreground = !settings_.background;
  return tones;
}

void MusicPlayer::Define(std::string_view name, std::string_view text) {
  strings_.insert_or_assign(NormalName(name), std::string(text));
}

void MusicPlayer::DefineNumber(std::string_view name, int value) {
  numbers_.insert_or_assign(NormalName(name), value);
}

void MusicPlayer::Run(std::string_view text, int depth) {
  Reader in(text, steps_);
  while (char c = in.Take()) Command(in, c, depth);
}

void MusicPlayer::Command(Reader& in, char c, int depth) {
  MusicSettings& s = settings_;
  if (c >= 'A' && c <= 'G') {
    Note(in, s.octave * 12 + kLetterSemitone[c - 'A'], true);
    return;
  }
  switch (c) {
    case 'N':
      if (auto n = Number(in)) {
        int number = std::clamp(*n, 0, kMaxNoteNumber);
        if (number == 0) {
          Rest(in, s.length);
        } else {
          Note(in, number - 1, false);
        }
      }
      break;
    case 'O':
      if (auto n = Number(in)) s.octave = std::clamp(*n, 0, kMaxOctave);
      break;
    case '<':
      s.octave = std::max(s.octave - 1, 0);
      break;
    case '>':
      s.octave = std::min(s.octave + 1, kMaxOctave);
      break;
    case 'L':
      if (auto n = Number(in)) s.length = std::clamp(*n, 1, kMaxLength);
      break;
    case 'P':
      if (auto n = Number(in)) Rest(in, std::clamp(*n, 1, kMaxLength));
      break;
    case 'T':
      if (auto n = Number(in)) s.tempo = std::clamp(*n, kMinTempo, kMaxTempo);
      break;
    case 'M':
      Mode(in);
      break;
    case 'X':
      Reference(in, depth);
      break;
    default:
      break;  // anything else is skipped
  }
}

// `semitone` counts from C of octave 0. A letter may be followed by an accidental and its own
// length; a note number only by dots.
void MusicPlayer::Note(Reader& in, int semitone, bool letter) {
  int length = settings_.length;
  if (letter) {
    char c = in.Peek();
    if (c == '+' || c == '#') {
      ++semitone;
      in.Take();
    } else if (c == '-') {
      --semitone;
      in.Take();
    }
    if (IsDigit(in.Peek()) || in.Peek() == '=') {
      if (auto n = Number(in)) length = std::clamp(*n, 1, kMaxLength);
    }
  }
  double seconds = WholeNoteSeconds() / length * std::pow(1.5, Dots(in));
  double frequency = NoteFrequency(std::clamp(semitone + 1, 1, kMaxNoteNumber));
  switch (settings_.articulation) {
    case Articulation::Legato:
      Emit({frequency, seconds, 0});
      break;
    case Articulation::Normal:
      Emit({frequency, seconds * 7 / 8, seconds / 8});
      break;
    case Articulation::Staccato:
      Emit({frequency, seconds * 3 / 4, seconds / 4});
      break;
  }
}

void MusicPlayer::Rest(Reader& in, int length) {
  Emit({0, WholeNoteSeconds() / length * std::pow(1.5, Dots(in)), 0});
}

void MusicPlayer::Mode(Reader& in) {
  MusicSettings& s = settings_;
  switch (in.Peek()) {
    case 'L':
      s.articulation = Articulation::Legato;
      break;
    case 'N':
      s.articulation = Articulation::Normal;
      break;
    case 'S':
      s.articulation = Articulation::Staccato;
      break;
    case 'B':
      s.background = true;
      break;
    case 'F':
      s.background = false;
      break;
    default:
      return;  // a lone M: what follows is a command of its own
  }
  in.Take();
}

void MusicPlayer::Reference(Reader& in, int depth) {
  std::optional<std::string_view> name = in.TakeName();
  if (!name || depth + 1 > kMaxDepth) return;
  auto it = strings_.find(NormalName(*name));
  if (it != strings_.end()) Run(it->second, depth + 1);
}

// A number in digits, or "=name;" for a defined one; nullopt if neither is there.
std::optional<int> MusicPlayer::Number(Reader& in) {
  if (in.Peek() == '=') {
    in.Take();
    std::optional<std::string_view> name = in.TakeName();
    if (!name) return std::nullopt;
    auto it = numbers_.find(NormalName(*name));
    if (it == numbers_.end()) return std::nullopt;
    return it->second;
  }
  if (!IsDigit(in.Peek())) return std::nullopt;
  int value = 0;
  while (IsDigit(in.Peek())) {
    value = std::min(value * 10 + (in.Take() - '0'), kNumberCeiling);
  }
  return value;
}

int MusicPlayer::Dots(Reader& in) {
  int dots = 0;
  while (in.Peek() == '.') {
    in.Take();
    ++dots;
  }
  return std::min(dots, kMaxDots);
}

void MusicPlayer::Emit(const Tone& tone) {
  if (out_->size() < kMaxTones) out_->push_back(tone);
}

}  // namespace qvz
