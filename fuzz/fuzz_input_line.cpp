// InputLine fed random key streams: any character, Backspace and Enter, extended keys, trapped
// arrows and Ctrl+Break, in graphics mode or on the terminal, from any place on the grid, into
// a number or a text field of any width. It must end once a good line has come, keep the cursor
// on the grid, and fill a text field to exactly its width.
//
// Input: four bytes of options (flags, width, row, column), then one key a byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "hosts/headless/headless_backend.h"
#include "machine/machine.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qvz;
  using namespace qvz::fuzz;
  Bytes in(data, size);
  const std::uint8_t flags = in.Next();
  const int width = static_cast<int>(in.Next()) - 8;
  const int row = in.Next() % 32, column = in.Next() % 84;

  HeadlessBackend backend;
  Machine m(backend);
  if (flags & 8) m.SetGraphicsMode();
  int trapped = 0;
  if (flags & 16) {
    for (TrapKey k : {TrapKey::Up, TrapKey::Down, TrapKey::Left, TrapKey::Right}) {
      m.SetUpTrap(k, [&trapped] { ++trapped; });
      m.TrapOn(k);
    }
  }
  m.LocateText(row, column);

  // The keys, then a line that ends any input: Enter, a good number, Enter.
  double at = 0.01;
  int keys = 0;
  for (; !in.Empty(); ++keys, at += 0.01) {
    const std::uint8_t b = in.Next();
    backend.PressAt(at, b == 255   ? KeyPress::Break()
                        : b >= 240 ? KeyPress::Extended(in.Next())
                                   : KeyPress::Char(b));
  }
  backend.TypeAt(at, "\r7\r");
  backend.SetTimeLimit(at + 5);

  const unsigned inputFlags = flags & 3;
  const std::string prompt = (flags & 32) ? std::string(90, 'p') : "Value";
  try {
    // Ended by Ctrl+Break among the keys, or the line was read.
    RunToEnd([&] {
      if (flags & 4) {
        std::string text = "old";
        m.InputLine(prompt, inputFlags, text, width);
        Expect(text.size() == static_cast<size_t>(std::max(width, 0)),
               "text of " + std::to_string(text.size()) + " characters for width " +
                   std::to_string(width));
      } else {
        std::int16_t value = -1;
        m.InputLine(prompt, inputFlags, value);
      }
    });
  } catch (const VirtualTimeLimit&) {
    Fault("InputLine still waiting after its keys and a good line");
  }
  Expect(m.CursorRow() >= 1 && m.CursorRow() <= kTextRows, "cursor row");
  Expect(m.CursorColumn() >= 1 && m.CursorColumn() <= kTextColumns + 1, "cursor column");
  return 0;
}
