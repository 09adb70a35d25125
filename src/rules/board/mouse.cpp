/*
 * Carries out the mouse's queued moves: a step into an empty cell, a step onto cheese that scores,
 * or a push of a row of blocks. After each move it checks for a cat next to the mouse. While
 * catMoveInProgress is set, MoveMouse only keeps the request in moveRequested, and callers run it
 * later.
 */
#include "rules/board/mouse.h"

#include "rules/board/captures.h"
#include "state/game.h"
#include "state/status.h"

namespace qvz {

namespace {

void Step(Game& g, int tx, int ty) {
  ClearCell(g, g.gs.mouseX, g.gs.mouseY);
  g.gs.mouseX = static_cast<std::int16_t>(tx);
  g.gs.mouseY = static_cast<std::int16_t>(ty);
  PlaceMouse(g, tx, ty);
}

bool Inner(int v) {
  return v >= 2 && v <= 28;
}

// Scans from the target past blocks along (dx, dy), stopping at the board's edge. Example: mouse
// at (10,10) moving right, blocks at 11 and 12, 13 empty: a block goes to 13 and the mouse steps
// to 11. If the scan ends on a block at the edge, nothing moves.
void Push(Game& g, int tx, int ty, int dx, int dy) {
  GameState& gs = g.gs;
  int px = tx, py = ty;
  while (g.board(px, py).content == CellContent::Block && InBoard(px + dx) && InBoard(py + dy)) {
    px += dx;
    py += dy;
  }
  const CellContent end = g.board(px, py).content;
  if (end == CellContent::Empty || end == CellContent::Cheese) {
    PlaceBlock(g, px, py);
    Step(g, tx, ty);
    return;
  }
  const int bx = px + dx, by = py + dy;
  // A cat inside 2..28 with an empty cell beyond is pushed one cell, and a block takes its old
  // place.
  if (Inner(px) && Inner(py) && end == CellContent::Cat && IsEmpty(g, bx, by)) {
    int slot = 0;
    for (int k = 1; k <= 10; ++k) {
      if (gs.catX[static_cast<size_t>(k)] == px && gs.catY[static_cast<size_t>(k)] == py) slot = k;
    }
    if (slot == 0) return;
    gs.catX[static_cast<size_t>(slot)] = static_cast<std::int16_t>(bx);
    gs.catY[static_cast<size_t>(slot)] = static_cast<std::int16_t>(by);
    PlaceCat(g, bx, by);
    PlaceBlock(g, px, py);
    Step(g, tx, ty);
  }
}

// Checks the 3 by 3 cells around the mouse, clipped to the board.
void CatchCheck(Game& g) {
  const int mx = g.gs.mouseX, my = g.gs.mouseY;
  for (int c = mx - 1; c <= mx + 1; ++c) {
    if (!InBoard(c)) continue;
    for (int e = my - 1; e <= my + 1; ++e) {
      if (!InBoard(e)) continue;
      if (g.board(c, e).content == CellContent::Cat) {
        // Set during the catch, so that MoveMouse calls made meanwhile are only held.
        g.gs.catMoveInProgress = 1;
        CatchMouse(g);
        g.gs.catMoveInProgress = 0;
        return;
      }
    }
  }
}

}  // namespace

void MoveMouse(Game& g) {
  GameState& gs = g.gs;
  if (gs.catMoveInProgress) {
    gs.moveRequested = 1;
    return;
  }
  while (gs.moveRequested) {
    // Each move that FrontMove yields is dequeued and its moveDx, moveDy are used as the step.
    if (FrontMove(g.queue, gs)) {
      DequeueMove(g.queue);
      const int dx = gs.moveDx, dy = gs.moveDy;
      const int tx = gs.mouseX + dx, ty = gs.mouseY + dy;
      if (InBoard(tx) && InBoard(ty)) {
        switch (g.board(tx, ty).content) {
          case CellContent::Empty:
            Step(g, tx, ty);
            break;
          case CellContent::Cheese:
            gs.score = static_cast<std::int16_t>(gs.score + 2 * gs.level + 10 - gs.speed);
            DrawStatusValues(g);
            Step(g, tx, ty);
            break;
          case CellContent::Block:
            Push(g, tx, ty, dx, dy);
            break;
          default:
            break;
        }
      }
      g.m.Mark("move");
      gs.mouseMoveClock = g.m.SecondsSinceMidnight();
      CatchCheck(g);
    }
    // -1 means moves remain, and being nonzero it keeps the loop going; moves queued during a move
    // are carried out too.
    gs.moveRequested = MoveQueueEmpty(g.queue) ? 0 : -1;
  }
}

}  // namespace qvz
