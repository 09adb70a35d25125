// The whole program from its start, fed a random key stream: the options menu and everything it
// reaches (rules and printing, speed, sound, colours, the pixel editor), play, pause, the boss
// screen, the end of the game and the high-score entry. It must never crash or report a problem,
// and the invariants hold at every wait at rest.
//
// Input: pairs of bytes, a gap and a key. A gap below 128 waits gap / 20 seconds before the key;
// 128 and above presses it at once, for bursts.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "hosts/headless/headless_backend.h"
#include "hosts/posix/posix_storage.h"
#include "program/program.h"
#include "state/game.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qvz;
  using namespace qvz::fuzz;
  Bytes in(data, size);
  std::error_code ec;
  std::filesystem::remove(ScratchFolder() / "QVZSETUP.DAT", ec);

  PosixStorage files(ScratchFolder());
  HeadlessBackend backend(files);
  double at = 0.05;
  while (!in.Empty()) {
    const std::uint8_t gap = in.Next();
    if (gap < 128) at += gap / 20.0;
    backend.PressAt(at, KeyForByte(in.Next()));
  }
  backend.SetTimeLimit(at + 10);
  Machine m(backend);
  Game g(m);
  CheckInvariantsAtEveryWait(g, backend);
  try {
    RunToEnd([&] { StartProgram(g, ""); });
  } catch (const VirtualTimeLimit&) {
    // still in a menu, in play or behind the boss screen when the keys ran out
  }
  return 0;
}
