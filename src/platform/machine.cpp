#include "platform/machine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace qvz {

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr long kTicksPerDay = 1572480;  // 86400 s at 18.2 ticks a second
constexpr size_t kKeyboardBufferSize = 15;
constexpr size_t kMaxLineLength = 255;
constexpr int kZoneColumns[] = {1, 15, 29, 43, 57, 71};
// While the game computes without waiting, the screen is still shown this often.
constexpr double kPresentInterval = 0.03;

bool TrapKeyForScan(std::uint8_t scanCode, TrapKey& key) {
  switch (scanCode) {
    case scan::kUp:
      key = TrapKey::Up;
      return true;
    case scan::kDown:
      key = TrapKey::Down;
      return true;
    case scan::kLeft:
      key = TrapKey::Left;
      return true;
    case scan::kRight:
      key = TrapKey::Right;
      return true;
    case scan::kF1:
      key = TrapKey::F1;
      return true;
    case scan::kF11:
      key = TrapKey::F11;
      return true;
    case scan::kF12:
      key = TrapKey::F12;
      return true;
    default:
      return false;
  }
}

}  // namespace

int RoundToInt(double value) {
  return static_cast<int>(std::nearbyint(value));
}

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

Machine::Machine(Backend& backend) : backend_(backend) {}

// --- Display -----------------------------------------------------------------------------------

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
  for (int y = 0; y < kGlyphHeight; ++y) {
    const std::uint8_t bits = glyph[y];
    for (int x = 0; x < kGlyphWidth; ++x) {
      screen_.SetPixel(x0 + x, y0 + y, (bits & (0x80 >> x)) ? textColour_ : 0);
    }
  }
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
  PrintText(prompt, Ending::None);
  if (!(flags & kNoQuestionMark)) PrintText("? ", Ending::None);
  std::string line = ReadLine();
  line.resize(static_cast<size_t>(std::max(width, 0)), ' ');
  target = line;
  if (!(flags & kSameLine)) NewLine();
}

void Machine::PlotPixel(int x, int y, int attribute) {
  screen_.SetPixel(x, y, attribute);
}

int Machine::ReadPixel(int x, int y) {
  return screen_.Pixel(x, y);
}

void Machine::DrawLine(int x1, int y1, int x2, int y2, int attribute) {
  Check();
  // Bresenham: every pixel of the line, both ends included.
  const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (int steps = 0; steps <= 4 * (kScreenWidth + kScreenHeight); ++steps) {
    screen_.SetPixel(x1, y1, attribute);
    if (x1 == x2 && y1 == y2) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
    if (x1 < -kScreenWidth || x1 > 2 * kScreenWidth || y1 < -kScreenHeight ||
        y1 > 2 * kScreenHeight) {
      break;  // nothing more of it can be on the screen
    }
  }
}

void Machine::FloodFill(int x, int y, int paint, int border) {
  Check();
  paint &= 15;
  border &= 15;
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
  // Fills the area around (x, y) bounded by the border attribute, row span by row span.
  std::vector<std::uint8_t> seen(static_cast<size_t>(kScreenWidth * kScreenHeight), 0);
  std::vector<std::pair<int, int>> stack{{x, y}};
  auto fillable = [&](int px, int py) {
    return !seen[static_cast<size_t>(py * kScreenWidth + px)] && screen_.Pixel(px, py) != border;
  };
  while (!stack.empty()) {
    auto [sx, sy] = stack.back();
    stack.pop_back();
    if (!fillable(sx, sy)) continue;
    int left = sx, right = sx;
    while (left > 0 && fillable(left - 1, sy)) --left;
    while (right < kScreenWidth - 1 && fillable(right + 1, sy)) ++right;
    for (int px = left; px <= right; ++px) {
      seen[static_cast<size_t>(sy * kScreenWidth + px)] = 1;
      screen_.SetPixel(px, sy, paint);
    }
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny >= kScreenHeight) continue;
      for (int px = left; px <= right; ++px) {
        if (fillable(px, ny) && (px == left || !fillable(px - 1, ny))) stack.emplace_back(px, ny);
      }
    }
  }
}

void Machine::CaptureImage(int x1, int y1, int x2, int y2, Image& buffer) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  buffer.width = x2 - x1 + 1;
  buffer.height = y2 - y1 + 1;
  buffer.pixels.assign(static_cast<size_t>(buffer.width * buffer.height), 0);
  for (int y = 0; y < buffer.height; ++y) {
    for (int x = 0; x < buffer.width; ++x) {
      buffer.pixels[static_cast<size_t>(y * buffer.width + x)] = screen_.Pixel(x1 + x, y1 + y);
    }
  }
}

void Machine::PasteImage(int x, int y, const Image& buffer, PasteMode mode) {
  Check();
  for (int py = 0; py < buffer.height; ++py) {
    for (int px = 0; px < buffer.width; ++px) {
      const int a = buffer.At(px, py);
      const int sx = x + px, sy = y + py;
      screen_.SetPixel(sx, sy, mode == PasteMode::Xor ? (screen_.Pixel(sx, sy) ^ a) : a);
    }
  }
}

void Machine::SetPaletteEntry(int attribute, std::int32_t colour) {
  const auto component = [colour](int shift) {
    return static_cast<std::uint8_t>((static_cast<std::uint32_t>(colour) >> shift) & 63);
  };
  screen_.SetPalette(attribute, {component(0), component(8), component(16)});
}

void Machine::ResetPalette() {
  screen_.ResetPalette();
}

// --- Keyboard ----------------------------------------------------------------------------------

std::string Machine::PollKey() {
  Check();
  if (keyboard_.empty()) return "";
  std::string key = std::move(keyboard_.front());
  keyboard_.pop_front();
  return key;
}

void Machine::FlushKeyboard() {
  TakeInput();
  keyboard_.clear();
}

void Machine::SetUpTrap(TrapKey key, std::function<void()> handler) {
  traps_[static_cast<size_t>(key)] = Trap{std::move(handler), TrapState::Off};
}

void Machine::TrapOn(TrapKey key) {
  auto& trap = traps_[static_cast<size_t>(key)];
  if (trap.state == TrapState::Off) trap.state = TrapState::On;
}

void Machine::TrapOff(TrapKey key) {
  traps_[static_cast<size_t>(key)].state = TrapState::Off;
  std::erase(trapEvents_, key);
}

void Machine::TakeInput() {
  incoming_.clear();
  backend_.PollInput(incoming_);
  for (const KeyPress& press : incoming_) {
    switch (press.kind) {
      case KeyPress::Kind::Break:
      case KeyPress::Kind::Quit:
        Break();
      case KeyPress::Kind::Char:
        if (keyboard_.size() < kKeyboardBufferSize) {
          keyboard_.emplace_back(1, static_cast<char>(press.code));
        }
        break;
      case KeyPress::Kind::Extended: {
        TrapKey key;
        if (TrapKeyForScan(press.code, key)) {
          const TrapState state = traps_[static_cast<size_t>(key)].state;
          if (state == TrapState::On) {
            trapEvents_.push_back(key);
            break;
          }
          if (state == TrapState::Held) {
            // While its handler runs, one further press is remembered.
            if (std::find(trapEvents_.begin(), trapEvents_.end(), key) == trapEvents_.end()) {
              trapEvents_.push_back(key);
            }
            break;
          }
        }
        if (keyboard_.size() < kKeyboardBufferSize) {
          keyboard_.push_back(std::string{'\0', static_cast<char>(press.code)});
        }
        break;
      }
    }
  }
}

void Machine::RunDueTraps() {
  for (auto it = trapEvents_.begin(); it != trapEvents_.end();) {
    const TrapKey key = *it;
    Trap& trap = traps_[static_cast<size_t>(key)];
    if (trap.state != TrapState::On) {
      ++it;  // held: waits until its handler has returned
      continue;
    }
    trapEvents_.erase(it);
    trap.state = TrapState::Held;
    backend_.Mark("trap");
    trap.handler();
    if (trap.state == TrapState::Held) trap.state = TrapState::On;
    it = trapEvents_.begin();  // the handler may have changed the list
  }
}

void Machine::Check() {
  TakeInput();
  if (graphics_ && screen_.IsDirty() && backend_.Monotonic() - lastPresent_ >= kPresentInterval) {
    Present();
  }
  RunDueTraps();
}

void Machine::Break() {
  keyboard_.clear();
  trapEvents_.clear();
  for (char c : std::string_view("*Break*")) PutChar(static_cast<std::uint8_t>(c));
  if (!graphics_ && !terminalLine_.empty()) backend_.Terminal(std::exchange(terminalLine_, ""));
  EndProgram(0);
}

// --- Clocks ------------------------------------------------------------------------------------

double Machine::TimeOfDay() {
  return std::fmod(backend_.StartTimeOfDay() + backend_.Monotonic(), kSecondsPerDay);
}

long Machine::TickCount() {
  // The small allowance keeps a reading taken exactly at a tick's start from falling into the
  // tick before it through rounding.
  const long ticks = static_cast<long>(std::floor(TimeOfDay() * kTicksPerSecond + 1e-6));
  return std::clamp(ticks, 0L, kTicksPerDay - 1);
}

float Machine::SecondsSinceMidnight() {
  Check();
  return static_cast<float>(static_cast<double>(TickCount()) / kTicksPerSecond);
}

std::int16_t Machine::ReadClockTicks() {
  Check();
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(TickCount() & 0xFFFF));
}

void Machine::Present() {
  if (!graphics_) return;
  const Rect dirty = screen_.TakeDirty();
  if (!dirty.Empty()) backend_.Present(screen_, dirty);
  lastPresent_ = backend_.Monotonic();
}

void Machine::Idle() {
  Present();
  // Wake at the next tick of the BIOS clock, or earlier for input.
  const double tod = TimeOfDay();
  const double nextTick = static_cast<double>(TickCount() + 1) / kTicksPerSecond;
  backend_.WaitUntil(backend_.Monotonic() + std::max(nextTick - tod, 0.0) + 1e-7);
  Check();
}

void Machine::Sleep(double seconds) {
  const double end = backend_.Monotonic() + seconds;
  Check();
  while (backend_.Monotonic() < end) {
    Present();
    backend_.WaitUntil(end);
    Check();
  }
}

void Machine::WaitSeconds(double seconds) {
  const double end = backend_.Monotonic() + seconds;
  Check();
  while (keyboard_.empty() && backend_.Monotonic() < end) {
    Present();
    backend_.WaitUntil(end);
    Check();
  }
}

float Machine::RandomUnit() {
  // A 24-bit linear congruential generator: each draw is a multiple of 2^-24 in [0, 1), which a
  // single holds exactly.
  random_ = (random_ * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
  return static_cast<float>(random_) / 16777216.0f;
}

void Machine::Randomize(std::uint32_t seed) {
  random_ = seed & 0xFFFFFFu;
}

// --- Speaker and printer -----------------------------------------------------------------------

void Machine::PlayMusic(std::string_view text) {
  Check();
  bool foreground = false;
  const std::vector<Tone> tones = music_.Play(text, foreground);
  if (!tones.empty()) backend_.QueueTones(tones);
  if (!foreground) return;
  while (backend_.SoundPending() > 0) {
    Present();
    backend_.WaitUntil(backend_.Monotonic() + std::min(backend_.SoundPending(), 0.05));
    Check();
  }
}

void Machine::SoundTone(double frequency, double ticks) {
  Check();
  backend_.QueueTones({Tone{frequency, ticks / kTicksPerSecond, 0}});
}

void Machine::PrintToPrinter(std::string_view text, Ending ending) {
  printJob_ += text;
  if (ending == Ending::Newline) printJob_ += "\r\n";
}

bool Machine::EndPrintJob() {
  const bool ok = backend_.PrintJob(printJob_);
  printJob_.clear();
  return ok;
}

void Machine::EndProgram(int status) {
  Present();
  throw ProgramEnd{status};
}

}  // namespace qvz
