#include "rules/cats/timing.h"

#include <cmath>
#include <cstdlib>

#include "rules/board/mouse.h"
#include "rules/cats/cat_turn.h"
#include "state/game.h"

namespace qvz {

bool ReleaseCellAcceptable(const Game& g, int x, int y) {
  if (x < 3 || x > 27 || y < 3 || y > 27) return false;
  if (!IsEmpty(g, x, y)) return false;
  if (std::abs(g.gs.mouseX - x) + std::abs(g.gs.mouseY - y) <= 15) return false;
  if (!IsEmpty(g, x - 1, y) || !IsEmpty(g, x + 1, y)) return false;
  return IsEmpty(g, x, y - 1) && IsEmpty(g, x, y + 1);
}

void ReleaseCat(Game& g, float& clock) {
  GameState& gs = g.gs;
  clock = g.m.SecondsSinceMidnight();
  if (gs.catsTrapped + gs.catsOnBoard >= 10) return;
  int k = 1;
  while (k <= 10 && gs.catX[static_cast<size_t>(k)] != 0) ++k;
  if (k > 10) {
    ++gs.catsOnBoard;
    ReportProblem(g, 1);
  }
  // A crowded board may have no cell that qualifies: then no cat comes this time, and a later
  // release tries again.
  for (int draw = 0; draw < kMaxReleaseDraws; ++draw) {
    const int x = static_cast<int>(std::floor(31 * g.m.RandomUnit() + 1));
    const int y = static_cast<int>(std::floor(31 * g.m.RandomUnit() + 1));
    if (!ReleaseCellAcceptable(g, x, y)) continue;
    ++gs.catsOnBoard;
    PlaceCat(g, x, y);
    gs.catX[static_cast<size_t>(k)] = static_cast<std::int16_t>(x);
    gs.catY[static_cast<size_t>(k)] = static_cast<std::int16_t>(y);
    return;
  }
}

void SpeedDelay(Game& g, float delay, float& startTicks) {
  GameState& gs = g.gs;
  const int n = static_cast<int>(std::floor(delay)) + 1;
  float b = startTicks;
  if (gs.catStuck == 1) {
    b -= static_cast<float>(n / 2);
    gs.catStuck = 0;
  }
  MoveMouse(g);
  // The clock is read at every tick; the machine sleeps in between.
  bool first = true;
  while (std::fabs(startTicks - b) < static_cast<float>(n)) {
    if (!first) g.m.Idle();
    first = false;
    startTicks = g.m.ReadClockTicks();
  }
}

}  // namespace qvz
