// Numbers and text as the machine prints them: FormatNumber and FormatSingle for any value, and
// PrintText of any bytes with any ending from any place, in graphics mode and on the terminal.
// A formatted number reads back as its value, and the cursor stays on the grid.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hosts/headless/headless_backend.h"
#include "machine/machine.h"
#include "support.h"

namespace qvz::fuzz {
namespace {

void CheckNumber(std::int32_t value) {
  const std::string s = FormatNumber(value);
  Expect(s.size() >= 3 && s.back() == ' ' && (s[0] == ' ' || s[0] == '-'), "number form " + s);
  Expect(std::strtoll(s.c_str() + 1, nullptr, 10) * (s[0] == '-' ? -1 : 1) == value,
         "number " + s + " for " + std::to_string(value));
}

void CheckSingle(float value) {
  const std::string s = FormatSingle(value);
  if (!std::isfinite(value)) {
    Expect(s == " NAN " || s == " INF " || s == "-INF ", "'" + s + "' for no number");
    return;
  }
  Expect(s.size() >= 3 && s.size() <= 16 && s.back() == ' ' && (s[0] == ' ' || s[0] == '-') &&
             s.find_first_not_of(" -+.0123456789E", 1) == std::string::npos,
         "single form '" + s + "'");
  const double back = std::strtod(s.c_str() + 1, nullptr) * (s[0] == '-' ? -1 : 1);
  const double v = value;
  Expect(std::fabs(back - v) <= std::fabs(v) * 1e-6 + 1e-45,
         "single '" + s + "' for " + std::to_string(v));
}

}  // namespace
}  // namespace qvz::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qvz;
  using namespace qvz::fuzz;
  if (size < 8) return 0;
  std::int32_t i = 0;
  float f = 0;
  std::memcpy(&i, data, 4);
  std::memcpy(&f, data + 4, 4);
  CheckNumber(i);
  CheckNumber(static_cast<std::int16_t>(i));
  CheckSingle(f);

  Bytes in(data + 8, size - 8);
  HeadlessBackend backend;
  Machine m(backend);
  const std::uint8_t how = in.Next();
  if (how & 1) m.SetGraphicsMode();
  m.LocateText(in.Next() % 32, in.Next() % 84);
  const Ending ending = how & 2 ? Ending::Newline : how & 4 ? Ending::NextZone : Ending::None;
  m.PrintText(in.Rest(), ending);
  m.PrintSingle(f, ending);
  m.PrintNumber(i, ending);
  Expect(m.CursorRow() >= 1 && m.CursorRow() <= kTextRows, "cursor row");
  Expect(m.CursorColumn() >= 1 && m.CursorColumn() <= kTextColumns + 1, "cursor column");
  return 0;
}
