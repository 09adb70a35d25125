// The player's own copy of the field: what it looks like, and what the mouse's keys do to it
// while the cats stand still.
#include <algorithm>
#include <cstdlib>

#include "planner.h"

namespace qvz::planning {

namespace {

// The playing cells run from 1 to 29 on each axis; anything outside that counts as the field's
// edge.
bool On(int v) {
  return v >= 1 && v <= 29;
}

// Cells at least one away from the edge, so a cat shoved on from such a cell still lands on the
// field.
bool Inner(int v) {
  return v >= 2 && v <= 28;
}

}  // namespace

// The mouse steps onto empty cells and cheese; anything else is either pushed or stops it.
bool Walkable(CellContent c) {
  return c == CellContent::Empty || c == CellContent::Cheese;
}

// Three shift-and-xor steps scramble the 64-bit state, and bits from its top end are returned as
// 32 bits; the state carries over to the next call.
std::uint32_t Dice::Next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 7;
  state_ ^= state_ << 17;
  return static_cast<std::uint32_t>(state_ >> 11);
}

// Cat slots 1 to 10 whose x is 0 are left out, so cats holds only the cats on the board.
Field Field::Of(const Game& g) {
  Field f;
  for (int i = 0; i < kBoardSize; ++i) {
    for (int j = 0; j < kBoardSize; ++j) f.cell[i][j] = g.board(i, j).content;
  }
  f.mouseX = g.gs.mouseX;
  f.mouseY = g.gs.mouseY;
  for (int k = 1; k <= 10; ++k) {
    const auto s = static_cast<std::size_t>(k);
    if (g.gs.catX[s] != 0) f.cats.push_back({g.gs.catX[s], g.gs.catY[s]});
  }
  return f;
}

CellContent Field::At(int x, int y) const {
  // Outside the array reads as empty; Occupied checks the 1..29 range first, so the edges still
  // count as occupied there.
  if (x < 0 || y < 0 || x >= kBoardSize || y >= kBoardSize) return CellContent::Empty;
  return cell[x][y];
}

bool Field::Occupied(int x, int y) const {
  return !On(x) || !On(y) || At(x, y) != CellContent::Empty;
}

int Field::Room(int x, int y) const {
  int room = 0;
  for (int ox = -1; ox <= 1; ++ox) {
    for (int oy = -1; oy <= 1; ++oy) {
      // Counts the eight neighbours that are on the field and empty; e.g. a cat at (1,1) with
      // nothing about it has room 3.
      if ((ox || oy) && !Occupied(x + ox, y + oy)) ++room;
    }
  }
  return room;
}

bool Field::BoxedIn(int x, int y) const {
  // Only a cell holding a cat can be boxed in.
  if (At(x, y) != CellContent::Cat) return false;
  bool anyCat = false;
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      if (!dx && !dy) continue;
      if (!Occupied(x + dx, y + dy)) return false;
      if (On(x + dx) && On(y + dy) && At(x + dx, y + dy) == CellContent::Cat) anyCat = true;
    }
  }
  // With no cat beside it, eight occupied neighbours are enough.
  if (!anyCat) return true;
  // With a cat beside it, each such neighbour's cells two away from (x, y) must be occupied too,
  // so the pair has no way out together.
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      const int nx = x + dx, ny = y + dy;
      if ((!dx && !dy) || !On(nx) || !On(ny) || At(nx, ny) != CellContent::Cat) continue;
      for (int ox = nx - 1; ox <= nx + 1; ++ox) {
        for (int oy = ny - 1; oy <= ny + 1; ++oy) {
          const bool outer = std::abs(ox - x) == 2 || std::abs(oy - y) == 2;
          if (outer && !Occupied(ox, oy)) return false;
        }
      }
    }
  }
  return true;
}

int Field::BoxedCats() const {
  int boxed = 0;
  for (const Cat& c : cats) boxed += BoxedIn(c.x, c.y) ? 1 : 0;
  return boxed;
}

int Field::CatReach(int x, int y, int steps) const {
  // King's steps through empty cells; the mouse's cell counts as empty, since the mouse moves on.
  // Within `steps` of (x, y), kept in a window of the cells that far around it.
  constexpr int kMost = 6;
  // Capped at 6 so that the 13 by 13 seen window around (x, y) holds every cell reached.
  steps = std::min(steps, kMost);
  constexpr int kSide = 2 * kMost + 1;
  std::array<std::array<bool, kSide>, kSide> seen{};
  std::array<std::pair<std::int8_t, std::int8_t>, kSide * kSide> queue;
  std::size_t head = 0, tail = 0;
  queue[tail++] = {static_cast<std::int8_t>(x), static_cast<std::int8_t>(y)};
  seen[kMost][kMost] = true;
  // Breadth-first by rings: each pass expands only the cells queued in the pass before, so after s
  // passes the queue holds the cells within s king's steps.
  for (int s = 0; s < steps; ++s) {
    const std::size_t end = tail;
    while (head < end) {
      const auto [cx, cy] = queue[head++];
      for (int ox = -1; ox <= 1; ++ox) {
        for (int oy = -1; oy <= 1; ++oy) {
          const int nx = cx + ox, ny = cy + oy;
          bool& was = seen[nx - x + kMost][ny - y + kMost];
          if (!On(nx) || !On(ny) || was) continue;
          const CellContent c = cell[nx][ny];
          if (c != CellContent::Empty && c != CellContent::Mouse) continue;
          was = true;
          queue[tail++] = {static_cast<std::int8_t>(nx), static_cast<std::int8_t>(ny)};
        }
      }
    }
  }
  // The start cell is queued but not counted; e.g. a cat with only its eight neighbours empty and
  // all beyond them blocked reaches 8 for any steps of 1 or more.
  return static_cast<int>(tail) - 1;
}

int Field::CatDistance(int x, int y) const {
  int best = 99;
  // King's distance is the larger of the two axis gaps, so a diagonal neighbour is at 1.
  for (const Cat& c : cats) best = std::min(best, std::max(std::abs(c.x - x), std::abs(c.y - y)));
  return best;
}

void Field::Step(int x, int y) {
  // In a push the row's far end is set first, and the near block is then overwritten by the mouse.
  cell[mouseX][mouseY] = CellContent::Empty;
  mouseX = x;
  mouseY = y;
  cell[x][y] = CellContent::Mouse;
}

bool Field::Apply(int d) {
  // Waiting only checks that the mouse is not next to a cat.
  if (d < 0) return CatDistance(mouseX, mouseY) > 1;
  const int dx = kDx[d], dy = kDy[d];
  const int tx = mouseX + dx, ty = mouseY + dy;
  if (On(tx) && On(ty)) {
    const CellContent target = At(tx, ty);
    if (Walkable(target)) {
      Step(tx, ty);
    } else if (target == CellContent::Block) {
      // Runs to the first non-block cell past the row, or stops on the last cell of the field.
      int px = tx, py = ty;
      while (At(px, py) == CellContent::Block && On(px + dx) && On(py + dy)) px += dx, py += dy;
      const CellContent end = At(px, py);
      // Empty or cheese beyond the row: turning that cell into a block is the same as moving the
      // whole row on by one.
      if (Walkable(end)) {
        cell[px][py] = CellContent::Block;
        Step(tx, ty);
      } else if (Inner(px) && Inner(py) && end == CellContent::Cat &&
                 At(px + dx, py + dy) == CellContent::Empty) {
        // The cat beyond the row moves one cell on, in cells and in cats, and the row fills its
        // old cell; in any other case nothing moves.
        for (Cat& c : cats) {
          if (c.x == px && c.y == py) c = {px + dx, py + dy};
        }
        cell[px + dx][py + dy] = CellContent::Cat;
        cell[px][py] = CellContent::Block;
        Step(tx, ty);
      }
    }
  }
  return CatDistance(mouseX, mouseY) > 1;
}

std::uint64_t Field::Hash() const {
  // The mouse and the cats are in the cells, so their places change the hash too.
  std::uint64_t h = 1469598103934665603u;
  for (int x = 1; x <= 29; ++x) {
    for (int y = 1; y <= 29; ++y) {
      h = (h ^ static_cast<std::uint64_t>(cell[x][y])) * 1099511628211u;
    }
  }
  return h;
}

std::string Field::Picture() const {
  std::string text;
  for (int y = 1; y <= 29; ++y) {
    for (int x = 1; x <= 29; ++x) text += " #MCo"[static_cast<int>(At(x, y))];
    text += '\n';
  }
  return text;
}

Walks::Walks(const Field& f, int limit) {
  // Cheese is walked over only where it saves a detour: eaten, it no longer closes a cat in.
  constexpr int kCheeseCost = 4;
  // Cells next to a cat: the mouse is caught there.
  std::array<std::array<bool, kBoardSize + 2>, kBoardSize + 2> nearCat{};
  // Marks the 3 by 3 square about each cat, shifted by one so that a cat at the edge never indexes
  // below zero.
  for (const Field::Cat& c : f.cats) {
    for (int x = c.x - 1; x <= c.x + 1; ++x) {
      for (int y = c.y - 1; y <= c.y + 1; ++y) nearCat[x + 1][y + 1] = true;
    }
  }
  for (auto& row : dist) row.fill(-1);
  mouseX_ = f.mouseX;
  mouseY_ = f.mouseY;
  // Dial's buckets: the walk's costs are small whole numbers, so a ring of queues by cost.
  constexpr int kRing = kCheeseCost + 1;
  std::array<std::vector<std::pair<std::int8_t, std::int8_t>>, kRing> ring;
  std::array<std::size_t, kRing> head{};
  ring[0].emplace_back(static_cast<std::int8_t>(f.mouseX), static_cast<std::int8_t>(f.mouseY));
  dist[f.mouseX][f.mouseY] = 0;
  std::size_t waiting = 1;
  // Steps cost 1 or 4, so queued cells lie at most 4 above the cost being drained, and five
  // buckets indexed by cost modulo 5 never mix costs.
  for (int cost = 0; waiting > 0 && cost <= limit; ++cost) {
    auto& queue = ring[static_cast<std::size_t>(cost % kRing)];
    std::size_t& at = head[static_cast<std::size_t>(cost % kRing)];
    while (at < queue.size()) {
      const auto [x, y] = queue[at++];
      --waiting;
      // A cell queued again at a lower cost leaves a stale entry behind; it is skipped here.
      if (dist[x][y] != cost) continue;
      for (int d = 0; d < 4; ++d) {
        const int nx = x + kDx[d], ny = y + kDy[d];
        if (!On(nx) || !On(ny) || nearCat[nx + 1][ny + 1]) continue;
        const CellContent c = f.cell[nx][ny];
        if (!Walkable(c)) continue;
        const int next = cost + (c == CellContent::Cheese ? kCheeseCost : 1);
        // With limit 5, a cheese cell one step out costs 1 + 4 = 5 and is kept; a step beyond it
        // costs 6 and is not.
        if (next > limit || (dist[nx][ny] >= 0 && dist[nx][ny] <= next)) continue;
        dist[nx][ny] = next;
        via[nx][ny] = static_cast<std::int8_t>(d);
        ring[static_cast<std::size_t>(next % kRing)].emplace_back(static_cast<std::int8_t>(nx),
                                                                  static_cast<std::int8_t>(ny));
        ++waiting;
      }
    }
    // Every entry of this cost has been drained, so the bucket can take cost + 5.
    queue.clear();
    at = 0;
  }
}

bool Walks::To(int x, int y, std::vector<std::int8_t>& keys) const {
  if (!On(x) || !On(y) || dist[x][y] < 0) return false;
  std::vector<std::int8_t> back;
  // Follows via back from the target to the mouse, then reverses; the mouse's own cell gives an
  // empty walk.
  while (x != mouseX_ || y != mouseY_) {
    const int d = via[x][y];
    back.push_back(static_cast<std::int8_t>(d));
    x -= kDx[d];
    y -= kDy[d];
  }
  keys.assign(back.rbegin(), back.rend());
  return true;
}

int Walks::Reach(int within) const {
  int reached = 0;
  for (const auto& row : dist) {
    // The mouse's own cell, at cost 0, is counted too.
    for (int d : row) reached += d >= 0 && d <= within ? 1 : 0;
  }
  return reached;
}

}  // namespace qvz::planning
