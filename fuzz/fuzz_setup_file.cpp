// A whole setup file from the fuzzer: the start-up loader builds the sprites and the palette from
// it, a level is laid out and played for a few passes, the colour editor opens one of its saved
// colours, and the high-score table read from it is shown and saved back. Nothing may crash, the
// game's invariants hold at every wait, and the saves change no byte but their own.
//
// Input: one byte of options (level, speed, sound, which colour, whether to save it), then the
// file's bytes.
#include <cstddef>
#include <cstdint>

#include "hosts/headless/headless_backend.h"
#include "hosts/posix/posix_storage.h"
#include "invariants.h"
#include "program/program.h"
#include "screens/colour_menu.h"
#include "screens/high_scores.h"
#include "state/game.h"
#include "state/sprites.h"
#include "state/traps.h"
#include "support.h"

namespace qvz::fuzz {
namespace {

struct Options {
  int level, speed, colour;
  bool sound, saveColour;
};

Options OptionsFrom(std::uint8_t a, std::uint8_t b) {
  return {1 + a % 10, 1 + (a >> 4) % 10, b % 16, (a & 0x80) != 0, (b & 0x10) != 0};
}

void StartUp(Game& g, const Options& o) {
  GameState& gs = g.gs;
  gs.level = static_cast<std::int16_t>(o.level);
  gs.speed = static_cast<std::int16_t>(o.speed);
  gs.soundOn = o.sound ? 1 : 0;
  g.fieldOrigin = {80, 12};
  g.fieldCorner = {530, 462};
  SetUpKeyTraps(g);
  g.m.SetGraphicsMode();
  ResetMoveQueue(g.queue);
  LoadGraphicsSet(g);
  for (const Image* s : {&g.sprites.mouse, &g.sprites.cat, &g.sprites.cheese, &g.sprites.block,
                         &g.sprites.caught, &g.sprites.empty}) {
    Expect(s->width == 15 && s->height == 15, "a sprite is not 15 x 15");
    for (std::uint8_t p : s->pixels) Expect(p < 16, "a sprite pixel is no attribute");
  }
  for (const PaletteEntry& e : g.m.GetScreen().Palette()) {
    Expect(e.red < 64 && e.green < 64 && e.blue < 64, "a palette component above 63");
  }
}

void PlayALittle(Game& g, HeadlessBackend& backend) {
  ArrowTrapsOn(g);
  for (TrapKey k : {TrapKey::F1, TrapKey::F11, TrapKey::F12}) g.m.TrapOn(k);
  g.gs.newLevelDue = 1;
  g.gs.eventClock = g.m.SecondsSinceMidnight();
  backend.SetTimeLimit(backend.Now() + 20);
  try {
    for (int pass = 0; pass < 3; ++pass) MainLoopPass(g);
  } catch (const VirtualTimeLimit&) {
  } catch (const ProgramEnd&) {
    // five catches in a row: the end of the game has run, its saves included
  }
  for (TrapKey k : {TrapKey::F1, TrapKey::F11, TrapKey::F12}) g.m.TrapOff(k);
  g.queue = MoveQueue{};
  ResetMoveQueue(g.queue);
}

// Colour mode on the chosen colour: its components come from the file; then back out.
void EditColour(Game& g, HeadlessBackend& backend, const Options& o) {
  g.m.ClearScreen();
  const double t = backend.Now();
  backend.TypeAt(t + 0.1, "1");
  backend.TypeAt(t + 0.5, std::to_string(o.colour) + "\r");
  backend.TypeAt(t + 6.5, "\r");
  backend.TypeAt(t + 7.5, o.saveColour ? "y" : "n");
  backend.TypeAt(t + 8.5, "16\r");
  backend.SetTimeLimit(t + 60);
  ColourAndDrawingMenu(g);
}

// As at the end of a game: every trap off, any score at all.
void ShowAndSaveHighScores(Game& g, HeadlessBackend& backend, std::int16_t score) {
  ArrowTrapsOff(g);
  g.setup.LoadHighScores(g.highScores);
  g.gs.score = score;
  const double t = backend.Now();
  backend.TypeAt(t + 0.1, "fuzz\r");
  backend.TypeAt(t + 0.5, "\r");
  backend.SetTimeLimit(t + 60);
  EnterHighScore(g);
}

// The file after the saves: what a short file lacked is the delivered bytes; the owned fields
// may differ; every other byte is the one the file had.
void ExpectOnlyOwnedBytesChanged(const std::vector<std::uint8_t>& before,
                                 const std::vector<std::uint8_t>& after, int colour) {
  const auto& delivered = DeliveredSetupFile();
  Expect(after.size() == std::max(before.size(), delivered.size()), "the file changed length");
  for (size_t i = 0; i < after.size(); ++i) {
    const int at = static_cast<int>(i);
    if (at >= kHighScoreOffset && at < kHighScoreOffset + 5 * kHighScoreEntrySize) continue;
    if (colour >= 0 && at >= kPaletteOffset + 4 * colour && at < kPaletteOffset + 4 * colour + 4)
      continue;
    const std::uint8_t want = i < before.size() ? before[i] : delivered[i];
    Expect(after[i] == want, "a save changed byte " + std::to_string(i));
  }
}

}  // namespace
}  // namespace qvz::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qvz;
  using namespace qvz::fuzz;
  if (size < 2) return 0;
  const Options o = OptionsFrom(data[0], data[1]);
  const auto path = ScratchFolder() / "QVZSETUP.DAT";
  WriteFile(path, data + 2, size - 2);
  const std::vector<std::uint8_t> before(data + 2, data + size);

  PosixStorage files(ScratchFolder());
  HeadlessBackend backend(files);
  Machine m(backend);
  Game g(m);
  CheckInvariantsAtEveryWait(g, backend);
  StartUp(g, o);
  PlayALittle(g, backend);
  EditColour(g, backend, o);
  ShowAndSaveHighScores(g, backend, static_cast<std::int16_t>(data[1] * 3 - 200));
  Expect(g.fileProblem.empty(), "a save failed: " + g.fileProblem);
  ExpectOnlyOwnedBytesChanged(before, ReadFile(path), o.saveColour ? o.colour : -1);
  return 0;
}
