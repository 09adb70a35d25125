/*
 * Chooses where a cat goes. LineClear tests a straight path. ChooseChaseStep looks for routes
 * along the rectangle spanned by the cat and the mouse, sidestepping one row or column when a side
 * is blocked. ChooseRandomStep draws a step leaning toward the mouse. Both write gs.catDx and
 * gs.catDy for MoveCat. IsBoxedIn decides whether a cat is trapped.
 */
#include "rules/cats/move_choice.h"

#include <algorithm>
#include <cmath>

#include "state/game.h"

namespace qvz {

// Only rows and columns pass. Both ends must be on the board and not blocks, but they may hold
// anything else. The cells strictly between must be empty. Equal or adjacent points have no cells
// between.
bool LineClear(const Game& g, int x1, int y1, int x2, int y2) {
  if (x1 != x2 && y1 != y2) return false;
  if (!InBoard(x1) || !InBoard(y1) || !InBoard(x2) || !InBoard(y2)) return false;
  if (g.board(x1, y1).content == CellContent::Block) return false;
  if (g.board(x2, y2).content == CellContent::Block) return false;
  if (x1 == x2) {
    for (int j = std::min(y1, y2) + 1; j <= std::max(y1, y2) - 1; ++j) {
      if (!IsEmpty(g, x1, j)) return false;
    }
  } else {
    for (int i = std::min(x1, x2) + 1; i <= std::max(x1, x2) - 1; ++i) {
      if (!IsEmpty(g, i, y1)) return false;
    }
  }
  return true;
}

int StepToward(int from, int to) {
  if (from > to) return -1;
  if (to > from) return 1;
  return 0;
}

namespace {

// Never 0: equal coordinates give +1.
int Toward(int c, int m) {
  return c > m ? -1 : 1;
}

// Always true, so a branch can return it directly.
bool Answer(Game& g, int dx, int dy) {
  g.gs.catDx = static_cast<std::int16_t>(dx);
  g.gs.catDy = static_cast<std::int16_t>(dy);
  return true;
}

}  // namespace

bool ChooseChaseStep(Game& g, int k) {
  const int cx = g.gs.catX[static_cast<size_t>(k)], cy = g.gs.catY[static_cast<size_t>(k)];
  const int mx = g.gs.mouseX, my = g.gs.mouseY;
  // The four straight lines of the rectangle whose opposite corners are the cat and the mouse:
  const bool a = LineClear(g, cx, my, mx, my);  // the mouse's row, from the cat's column to it
  const bool b = LineClear(g, cx, cy, mx, cy);  // the cat's row, from the cat to the mouse's column
  const bool c = LineClear(g, cx, cy, cx, my);  // the cat's column, from the cat to the mouse's row
  const bool d = LineClear(g, mx, cy, mx, my);  // the mouse's column, from the cat's row to it
  const auto vertical = [&] { return Answer(g, 0, Toward(cy, my)); };
  const auto horizontal = [&] { return Answer(g, Toward(cx, mx), 0); };

  if (!a && !b && !c && !d) return false;
  // Cat and mouse in one column: only that column counts.
  if (cx == mx) return c ? vertical() : false;
  if (cy == my) return b ? horizontal() : false;
  // Route down the cat's column, then along the mouse's row, so the first step is vertical. With b
  // and d, the route runs along the cat's row first.
  if (a && c) return vertical();
  if (b && d) return horizontal();
  // The mouse's row is blocked, so the row below it is tried. Once the cell below is open, only
  // that row is tried; the row above is tried only if that cell is closed.
  if (c && !a) {
    if (LineClear(g, cx, my, cx, my + 1)) {
      return LineClear(g, cx, my + 1, mx, my + 1) ? vertical() : false;
    }
    if (LineClear(g, cx, my, cx, my - 1) && LineClear(g, cx, my - 1, mx, my - 1)) {
      return vertical();
    }
    return false;
  }
  // The mouse's column is blocked, so column mx+1 is tried, then mx-1 only if its first cell is
  // closed.
  if (b && !c && !d) {
    if (LineClear(g, mx, cy, mx + 1, cy)) {
      return LineClear(g, mx + 1, cy, mx + 1, my) ? horizontal() : false;
    }
    if (LineClear(g, mx, cy, mx - 1, cy) && LineClear(g, mx - 1, cy, mx - 1, my)) {
      return horizontal();
    }
    return false;
  }
  // Only the mouse's row is clear: the cat sidesteps left, or else right, to a column that is
  // clear down to that row.
  if (a && !b && !c) {
    if (LineClear(g, cx, cy, cx - 1, cy)) {
      return LineClear(g, cx - 1, cy, cx - 1, my) ? Answer(g, -1, 0) : false;
    }
    if (LineClear(g, cx, cy, cx + 1, cy) && LineClear(g, cx + 1, cy, cx + 1, my)) {
      return Answer(g, 1, 0);
    }
    return false;
  }
  // Only the mouse's column is clear: the cat steps up, or else down, to a row that is clear
  // across to it.
  if (d && !a && !b && !c) {
    if (LineClear(g, cx, cy, cx, cy - 1)) {
      return LineClear(g, cx, cy - 1, mx, cy - 1) ? Answer(g, 0, -1) : false;
    }
    if (LineClear(g, cx, cy, cx, cy + 1) && LineClear(g, cx, cy + 1, mx, cy + 1)) {
      return Answer(g, 0, 1);
    }
    return false;
  }
  // Any other mix, such as a and b without c, finds no chase step.
  return false;
}

void ChooseRandomStep(Game& g, int k) {
  GameState& gs = g.gs;
  const int cx = gs.catX[static_cast<size_t>(k)], cy = gs.catY[static_cast<size_t>(k)];
  // For a draw u, floor(8u - 1): u = 0.3 gives 1, u = 0.4 gives 2.
  const auto draw8 = [&] { return static_cast<int>(std::floor(8 * g.m.RandomUnit() - 1)); };
  const auto pull = [&](int v, int from, int to) {
    // Values 2 and 3 step toward the mouse. Values above 3 are redrawn as floor(3u - 1), so u =
    // 0.5 gives 0. Smaller values are used as they are.
    if (v == 2 || v == 3) return StepToward(from, to);
    if (v > 3) return static_cast<int>(std::floor(3 * g.m.RandomUnit() - 1));
    return v;
  };
  const int rx = draw8();
  const int ry = draw8();
  gs.catDx = static_cast<std::int16_t>(pull(rx, cx, gs.mouseX));
  gs.catDy = static_cast<std::int16_t>(pull(ry, cy, gs.mouseY));
}

namespace {

// Off-board cells count as occupied.
bool Occupied(const Game& g, int x, int y) {
  return !InBoard(x) || !InBoard(y) || !IsEmpty(g, x, y);
}

}  // namespace

// A cat is boxed in when all eight neighbours are occupied or off the board. If any of them is a
// cat, that cat's outer cells must be occupied too. Example: cat at (10,10) with a cat at (11,10)
// adds (12,9), (12,10) and (12,11). A diagonal cat at (11,11) adds five cells: (10,12), (11,12),
// (12,12), (12,10) and (12,11).
bool IsBoxedIn(const Game& g, int x, int y) {
  if (g.board(x, y).content != CellContent::Cat) return false;
  bool anyCat = false;
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      if (dx == 0 && dy == 0) continue;
      if (!Occupied(g, x + dx, y + dy)) return false;
      if (InBoard(x + dx) && InBoard(y + dy) &&
          g.board(x + dx, y + dy).content == CellContent::Cat) {
        anyCat = true;
      }
    }
  }
  if (!anyCat) return true;
  // Each neighbouring cat must be closed in on its outer side too: its neighbours that lie on
  // the ring of 16 cells two steps from (x, y).
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      if (dx == 0 && dy == 0) continue;
      const int nx = x + dx, ny = y + dy;
      if (!InBoard(nx) || !InBoard(ny) || g.board(nx, ny).content != CellContent::Cat) continue;
      for (int ox = nx - 1; ox <= nx + 1; ++ox) {
        for (int oy = ny - 1; oy <= ny + 1; ++oy) {
          const bool outer = std::abs(ox - x) == 2 || std::abs(oy - y) == 2;
          if (outer && !Occupied(g, ox, oy)) return false;
        }
      }
    }
  }
  return true;
}

}  // namespace qvz
