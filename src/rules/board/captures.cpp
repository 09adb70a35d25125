#include "rules/board/captures.h"

#include <cstdlib>

#include "rules/board/mouse.h"
#include "rules/cats/timing.h"
#include "rules/tunes.h"
#include "state/game.h"
#include "state/status.h"
#include "state/traps.h"

namespace qvz {

void TrapCat(Game& g, int k) {
  GameState& gs = g.gs;
  const auto slot = static_cast<size_t>(k);
  if (gs.catsTrapped < 9 && gs.soundOn) {
    gs.trapTuneCycle = static_cast<std::int16_t>(gs.trapTuneCycle + 1);
    if (gs.trapTuneCycle == 6) gs.trapTuneCycle = 1;
    // Left out when it would begin late; the cycle has moved on all the same.
    PlayTune(g.m, gs.trapTuneCycle <= 3 ? gs.trapTuneCycle : gs.trapTuneCycle + 4,
             SoundFit::StartingWithin(kLatestSoundStart));
  }
  ++gs.catsTrapped;
  gs.score = static_cast<std::int16_t>(gs.score + gs.level + 10 - gs.speed);
  gs.catMoveInProgress = 1;
  --gs.catsOnBoard;
  PasteAtCell(g, gs.catX[slot], gs.catY[slot], g.sprites.cheese, PasteMode::Overwrite);
  g.board(gs.catX[slot], gs.catY[slot]).content = CellContent::Cheese;
  gs.catX[slot] = gs.catY[slot] = 0;
  DrawStatusValues(g);
  gs.catMoveInProgress = 0;
  if (gs.moveRequested) MoveMouse(g);
  ReleaseCat(g, gs.eventClock);
  if (gs.catsTrapped >= 10) {
    ++gs.level;
    gs.newLevelDue = 1;
    gs.catsOnBoard = 0;
    gs.catsTrapped = 0;
  }
}

namespace {

// Draws new mouse cells until one lies at least 10 cells from every cat, or more than 15 near
// cats have been counted over all draws. Cells holding a cat are never taken.
void ChooseMouseCell(Game& g) {
  GameState& gs = g.gs;
  int nearCats = 0;
  for (int draws = 0;; ++draws) {
    const int x = RoundToInt(g.m.RandomUnit() * 20.0f + 3.0f);
    const int y = RoundToInt(g.m.RandomUnit() * 20.0f + 3.0f);
    if (g.board(x, y).content == CellContent::Cat && draws < kMaxMouseDraws) continue;
    gs.mouseX = static_cast<std::int16_t>(x);
    gs.mouseY = static_cast<std::int16_t>(y);
    bool tooNear = false;
    for (int f = 1; f <= 10; ++f) {
      const auto s = static_cast<size_t>(f);
      if (gs.catX[s] == 0) continue;
      if (std::abs(gs.catX[s] - x) + std::abs(gs.catY[s] - y) < 10) {
        ++nearCats;
        tooNear = true;
      }
    }
    if (nearCats > 15 || !tooNear) return;
  }
}

}  // namespace

void CatchMouse(Game& g) {
  GameState& gs = g.gs;
  ArrowTrapsOff(g);
  PlayAlarm(g);
  PasteAtCell(g, gs.mouseX, gs.mouseY, g.sprites.caught, PasteMode::Overwrite);
  ++gs.livesLost;
  DrawStatusValues(g);
  // The caught mouse stays in view for a full second of play: a pause in between moves the end on.
  g.caughtUntil = g.m.SteadySeconds() + kCaughtPause;
  for (double left = kCaughtPause; left > 0; left = *g.caughtUntil - g.m.SteadySeconds()) {
    g.m.Sleep(left);
  }
  g.caughtUntil.reset();
  ClearCell(g, gs.mouseX, gs.mouseY);
  ChooseMouseCell(g);
  PlaceMouse(g, gs.mouseX, gs.mouseY);
  ArrowTrapsOn(g);
}

}  // namespace qvz
