/*
 * Runs the cats' turn over slots 1 to 10. Each occupied slot's cat is trapped if boxed in, or else
 * tries chase or random steps; it may then sound the alarm or catch the mouse, and a pacing delay
 * follows. Mouse moves are run between these steps through MoveIfRequested, with catMoveInProgress
 * set around board changes so that moves arriving then are held. A slot whose cell holds no cat
 * stops play with code 2.
 */
#include "rules/cats/cat_turn.h"

#include <cstdlib>

#include "rules/board/captures.h"
#include "rules/board/mouse.h"
#include "rules/cats/move_choice.h"
#include "rules/cats/timing.h"
#include "rules/tunes.h"
#include "state/game.h"

namespace qvz {

namespace {

void MoveIfRequested(Game& g) {
  if (g.gs.moveRequested) MoveMouse(g);
}

// The attempts of cat k until it has moved, been trapped, or failed too often.
void MoveCat(Game& g, int k) {
  GameState& gs = g.gs;
  const auto s = static_cast<size_t>(k);
  int failures = 0;
  bool done = false;
  while (!done) {
    gs.catMoveInProgress = 1;
    const bool boxedIn = IsBoxedIn(g, gs.catX[s], gs.catY[s]);
    gs.catMoveInProgress = 0;
    MoveIfRequested(g);
    if (boxedIn) {
      TrapCat(g, k);
      done = true;
    } else {
      MoveIfRequested(g);
      bool chase = true;
      // Up to 15 blocked targets the cat chases; from 16 to 50 it steps at random and catStuck is
      // set; past 50 it gives up this turn. A target off the board counts no failure and is drawn
      // again.
      if (failures > 50) {
        failures = 0;
        done = true;
      } else if (failures > 15) {
        chase = false;
        gs.catStuck = 1;
      } else if (g.m.SecondsSinceMidnight() - gs.mouseMoveClock > 30.0f && k % 2 == 0) {
        chase = false;
      }
      if (chase && !ChooseChaseStep(g, k)) chase = false;
      if (!chase) {
        MoveIfRequested(g);
        ChooseRandomStep(g, k);
      }
      MoveIfRequested(g);
      const int tx = gs.catX[s] + gs.catDx, ty = gs.catY[s] + gs.catDy;
      if (InBoard(tx) && InBoard(ty)) {
        if (IsEmpty(g, tx, ty)) {
          gs.catMoveInProgress = 1;
          done = true;
          ClearCell(g, gs.catX[s], gs.catY[s]);
          gs.catX[s] = static_cast<std::int16_t>(gs.catX[s] + gs.catDx);
          gs.catY[s] = static_cast<std::int16_t>(gs.catY[s] + gs.catDy);
          PlaceCat(g, gs.catX[s], gs.catY[s]);
          gs.catMoveInProgress = 0;
          MoveIfRequested(g);
        } else {
          ++failures;
        }
      }
    }
    gs.catMoveInProgress = 0;
    MoveIfRequested(g);
  }
}

void ChirpAndCatch(Game& g, int k) {
  GameState& gs = g.gs;
  const auto s = static_cast<size_t>(k);
  // The alarm sounds within two cells on both axes; a catch needs one.
  if (std::abs(gs.catX[s] - gs.mouseX) <= 2 && std::abs(gs.catY[s] - gs.mouseY) <= 2) {
    PlayAlarm(g);
  }
  MoveIfRequested(g);
  if (std::abs(gs.catX[s] - gs.mouseX) <= 1 && std::abs(gs.catY[s] - gs.mouseY) <= 1) {
    gs.catMoveInProgress = 1;
    CatchMouse(g);
    gs.catMoveInProgress = 0;
    MoveIfRequested(g);
  }
}

}  // namespace

void CatTurn(Game& g) {
  GameState& gs = g.gs;
  g.m.Mark("turn");
  for (int k = 1; k <= 10; ++k) {
    const auto s = static_cast<size_t>(k);
    MoveMouse(g);
    // Taken before the cat moves and passed to SpeedDelay.
    float slotStart = g.m.ReadClockTicks();
    if (gs.catX[s] != 0) {
      if (g.board(gs.catX[s], gs.catY[s]).content != CellContent::Cat) ReportProblem(g, 2);
      MoveCat(g, k);
      if (gs.catX[s] != 0) ChirpAndCatch(g, k);
    }
    // Speed 10 gives a 1.0 delay. Below speed 5, only even slots wait: five delays a turn instead
    // of ten.
    const float d = static_cast<float>(gs.speed) / 10.0f;
    if (gs.speed >= 5 || k % 2 == 0) SpeedDelay(g, d, slotStart);
    MoveIfRequested(g);
  }
}

void ReportProblem(Game& g, int code) {
  for (;;) {
    // Redraws PROBLEM and the code at the top left on every pass.
    g.m.LocateText(1, 1);
    g.m.PrintText("PROBLEM", Ending::None);
    g.m.PrintNumber(code, Ending::None);
    g.m.PrintText("   ");
    g.m.Idle();
  }
}

}  // namespace qvz
