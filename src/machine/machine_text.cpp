// The text side of the machine: the 80 x 30 grid over the screen, print zones, numbers as the
// game prints them, and typed input lines.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "machine/machine.h"

namespace qvz {

namespace {

constexpr size_t kMaxLineLength = 255;
constexpr int kZoneColumns[] = {1, 15, 29, 43, 57, 71};

// Tells the back end that a line is being read for as long as it lives, however the reading ends.
class LineHint {
 public:
  LineHint(Backend& backend, LineRead what) : backend_(backend) { backend_.ReadingLine(what); }
  ~LineHint() { backend_.ReadingLine(LineRead::None); }
  LineHint(const LineHint&) = delete;
  LineHint& operator=(const LineHint&) = delete;

 private:
  Backend& backend_;
};

}  // namespace

std::string FormatNumber(int value) {
  std::string s = value < 0 ? "-" : " ";
  s += std::to_string(value < 0 ? -static_cast<long>(value) : static_cast<long>(value));
  s += ' ';
  return s;
}

std::string FormatSingle(float value) {
  std::string s = value < 0 ? "-" : " ";
  const double v = std::fabs(static_cast<double>(value));
  if (v == 0) return " 0 ";
  // No reading of the game gives these; they are named rather than cut out of what the C
  // library writes for them (which left most of the digits unwritten).
  if (std::isinf(v)) return s + "INF ";
  if (std::isnan(v)) return " NAN ";
  // Seven significant digits: d.dddddde±XX.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6e", v);
  std::string mantissa(buf, 8);  // "d.dddddd"
  const int exponent = std::atoi(buf + 9);
  std::string digits;
  digits += mantissa[0];
  digits += mantissa.substr(2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int count = static_cast<int>(digits.size());
  if (exponent >= 0 && exponent < 7) {
    // Fixed: integer part has exponent + 1 digits.
    if (count <= exponent + 1) {
      s += digits + std::string(static_cast<size_t>(exponent + 1 - count), '0');
    } else {
      s += digits.substr(0, static_cast<size_t>(exponent + 1)) + "." +
           digits.substr(static_cast<size_t>(exponent + 1));
    }
  } else if (exponent < 0 && (-exponent - 1) + count <= 7) {
    s += "." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else {
    s += digits.substr(0, 1);
    if (count > 1) s += "." + digits.substr(1);
    char e[16];
    std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    s += e;
  }
  s += ' ';
  return s;
}

void Machine::SetGraphicsMode() {
  if (!terminalLine_.empty()) backend_.Terminal(std::exchange(terminalLine_, ""));
  backend_.OpenDisplay();
  graphics_ = true;
  screen_.ResetPalette();
  screen_.Clear();
  row_ = column_ = 1;
  Present();
}

void Machine::ClearScreen() {
  Check();
  screen_.Clear();
  row_ = column_ = 1;
}

void Machine::LocateText(int row, int column) {
  row_ = std::clamp(row, 1, kTextRows);
  column_ = std::clamp(column, 1, kTextColumns);
}

void Machine::SetTextColour(int attribute) {
  textColour_ = attribute & 15;
}

void Machine::NewLine() {
  column_ = 1;
  if (!graphics_) {
    backend_.Terminal(std::exchange(terminalLine_, "") + "\n");
    return;
  }
  if (row_ < kTextRows) {
    ++row_;
  } else {
    screen_.ScrollUp();
  }
}

void Machine::PutChar(std::uint8_t c) {
  if (column_ > kTextColumns) NewLine();
  if (!graphics_) {
    terminalLine_ += static_cast<char>(c);
    ++column_;
    return;
  }
  const std::uint8_t* glyph = Glyph(c);
  const int x0 = (column_ - 1) * kGlyphWidth;
  const int y0 = (row_ - 1) * kGlyphHeight;
  screen_.SetGlyph(x0, y0, glyph, kGlyphHeight, textColour_);
  screen_.SetTextChar(row_, column_, c);
  ++column_;
}

void Machine::ApplyEnding(Ending ending) {
  switch (ending) {
    case Ending::Newline:
      NewLine();
      break;
    case Ending::None:
      break;
    case Ending::NextZone: {
      for (int zone : kZoneColumns) {
        if (zone > column_) {
          column_ = zone;
          return;
        }
      }
      NewLine();
      break;
    }
  }
}

void Machine::PrintText(std::string_view text, Ending ending) {
  Check();
  for (char c : text) PutChar(static_cast<std::uint8_t>(c));
  ApplyEnding(ending);
}

void Machine::PrintAt(int row, int column, std::string_view text, Ending ending) {
  LocateText(row, column);
  PrintText(text, ending);
}

void Machine::PrintNumber(int value, Ending ending) {
  PrintText(FormatNumber(value), ending);
}

void Machine::PrintSingle(float value, Ending ending) {
  PrintText(FormatSingle(value), ending);
}

std::string Machine::ReadLine() {
  std::string line;
  for (;;) {
    std::string key = PollKey();
    if (key.empty()) {
      Idle();
      continue;
    }
    if (key.size() != 1) continue;  // extended keys do not edit the line
    const auto c = static_cast<std::uint8_t>(key[0]);
    if (c == 13) return line;
    if (c == 8) {
      if (line.empty()) continue;
      line.pop_back();
      // Step back over the character, wrapping to the row above when needed.
      if (column_ > 1) {
        --column_;
      } else if (row_ > 1) {
        --row_;
        column_ = kTextColumns;
      }
      const int row = row_, column = column_;
      PutChar(' ');
      row_ = row;
      column_ = column;
      continue;
    }
    if (c < 32 || line.size() >= kMaxLineLength) continue;
    line += static_cast<char>(c);
    PutChar(c);
  }
}

namespace {

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

// A line typed for a number: blanks around it, an optional sign, digits with an optional point
// and exponent. An empty line is 0.
bool ParseNumber(const std::string& line, std::int16_t& out) {
  const std::string t = Trim(line);
  if (t.empty()) {
    out = 0;
    return true;
  }
  size_t i = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != t.size()) return false;
  std::string normal = t;
  for (char& c : normal) {
    if (c == 'd' || c == 'D') c = 'e';
  }
  const double v = std::strtod(normal.c_str(), nullptr);
  if (!std::isfinite(v)) return false;
  const double r = std::nearbyint(v);
  if (r < -32768.0 || r > 32767.0) return false;
  out = static_cast<std::int16_t>(r);
  return true;
}

}  // namespace

void Machine::InputLine(std::string_view prompt, unsigned flags, std::int16_t& target) {
  const LineHint hint(backend_, LineRead::Number);
  for (;;) {
    PrintText(prompt, Ending::None);
    if (!(flags & kNoQuestionMark)) PrintText("? ", Ending::None);
    const std::string line = ReadLine();
    if (ParseNumber(line, target)) break;
    NewLine();
    PrintText("Redo from start");
  }
  if (!(flags & kSameLine)) NewLine();
}

void Machine::InputLine(std::string_view prompt, unsigned flags, std::string& target, int width) {
  const LineHint hint(backend_, LineRead::Text);
  PrintText(prompt, Ending::None);
  if (!(flags & kNoQuestionMark)) PrintText("? ", Ending::None);
  std::string line = ReadLine();
  line.resize(static_cast<size_t>(std::max(width, 0)), ' ');
  target = line;
  if (!(flags & kSameLine)) NewLine();
}

}  // namespace qvz
