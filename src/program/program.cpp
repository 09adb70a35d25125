/*
 * Starts and drives the game: checks the command tail, sets up the game state, key traps, random
 * seed, graphics and options menu, then runs MainLoopPass forever. The arrow traps only queue
 * moves and set moveRequested. The main loop calls MoveMouse between the level set-up, the cats'
 * turn and the cat release, so queued moves are carried out soon. The game ends through EndGame,
 * from F1 or after too many lost lives.
 */
#include "program/program.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "program/end_game.h"
#include "program/level.h"
#include "rules/board/mouse.h"
#include "rules/cats/cat_turn.h"
#include "rules/cats/timing.h"
#include "screens/options.h"
#include "screens/pause.h"
#include "state/game.h"
#include "state/sprites.h"
#include "state/status.h"
#include "state/traps.h"

namespace qvz {

namespace {

// "  abc" gives "ABC". An all-space tail makes find_first_not_of return npos, and the min turns
// that into an empty string.
std::string NormaliseCommandTail(const std::string& tail) {
  std::string text = tail.substr(std::min(tail.find_first_not_of(' '), tail.size()));
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A trap only queues the move; MoveMouse carries it out later.
void ArrowHandler(Game& g, std::int16_t dx, std::int16_t dy) {
  EnqueueMove(g.queue, dx, dy);
  g.gs.moveRequested = 1;
}

}  // namespace

void StartProgram(Game& g, const std::string& commandTail) {
  const std::string text = NormaliseCommandTail(commandTail);
  if (!text.empty()) {
    g.m.PrintText("incorrect command line argument: " + text);
    g.m.WaitSeconds(3);
  }
  RunGame(g);
}

void SetUpKeyTraps(Game& g) {
  Machine& m = g.m;
  // The lambdas hold g by reference, so g must outlive the traps.
  m.SetUpTrap(TrapKey::Up, [&g] { ArrowHandler(g, 0, -1); });
  m.SetUpTrap(TrapKey::Left, [&g] { ArrowHandler(g, -1, 0); });
  m.SetUpTrap(TrapKey::Right, [&g] { ArrowHandler(g, 1, 0); });
  m.SetUpTrap(TrapKey::Down, [&g] { ArrowHandler(g, 0, 1); });
  m.SetUpTrap(TrapKey::F1, [&g] { EndGame(g); });
  m.SetUpTrap(TrapKey::F11, [&g] {
    g.m.ClearScreen();
    ShowBossScreen(g);
  });
  m.SetUpTrap(TrapKey::F12, [&g] { PauseGame(g); });
}

float CheckVga(Game& g) {
  if (g.m.DisplayAvailable()) return 1;
  g.m.ClearScreen();
  g.m.PrintText("");
  g.m.PrintText("SorRy%, VGA required for this program.");
  g.m.WaitSeconds(5);
  g.m.EndProgram(1);
}

void RunGame(Game& g) {
  GameState& gs = g.gs;
  gs.eventClock = g.m.SecondsSinceMidnight();
  gs.level = 1;
  gs.score = 0;
  gs.newLevelDue = 1;
  gs.soundOn = 0;
  SetUpKeyTraps(g);
  // The seed is the clock's single, taken bit for bit.
  const float now = g.m.SecondsSinceMidnight();
  std::uint32_t seed;
  static_assert(sizeof seed == sizeof now);
  std::memcpy(&seed, &now, sizeof seed);
  g.m.Randomize(seed ^ (seed >> 8));
  gs.speed = 10;
  g.fieldOrigin = {80, 12};
  g.fieldCorner = {static_cast<std::int16_t>(g.fieldOrigin.x + 450),
                   static_cast<std::int16_t>(g.fieldOrigin.y + 450)};
  gs.catsOnBoard = 0;
  CheckVga(g);
  g.m.SetGraphicsMode();
  ResetMoveQueue(g.queue);
  LoadGraphicsSet(g);
  // The arrow keys work from the options menu on; F1, F11 and F12 only after it.
  ArrowTrapsOn(g);
  OptionsMenu(g);
  g.m.TrapOn(TrapKey::F11);
  g.m.TrapOn(TrapKey::F1);
  g.m.TrapOn(TrapKey::F12);
  for (;;) MainLoopPass(g);
}

void MainLoopPass(Game& g) {
  GameState& gs = g.gs;
  if (gs.moveRequested) MoveMouse(g);
  if (gs.newLevelDue) LevelSetUp(g, g.fieldOrigin, g.fieldCorner);
  if (gs.moveRequested) MoveMouse(g);
  CatTurn(g);
  if (gs.moveRequested) MoveMouse(g);
  // Level 1 waits 100 s between releases, level 10 waits 10 s. Because of fabs, a clock that wraps
  // at midnight gives a large difference and releases a cat.
  const auto interval = static_cast<float>((11 - gs.level) * 10);
  if (std::fabs(g.m.SecondsSinceMidnight() - gs.eventClock) >= interval) {
    ReleaseCat(g, gs.eventClock);
  }
  if (gs.moveRequested) MoveMouse(g);
  // A fifth lost life ends the game.
  if (gs.livesLost > 4) EndGame(g);
}

}  // namespace qvz
