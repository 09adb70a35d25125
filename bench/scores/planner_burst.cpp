// Boxing one cat in while the cats stand still: a search over walks and pushes on the player's
// copy of the field. While the game is paused the arrow keys are queued, up to 30 of them, and
// carried out together when it goes on, before any cat moves again: the copy then tells exactly
// what happens.
#include <algorithm>
#include <set>

#include "planner.h"

namespace qvz::planning {

namespace {

bool On(int v) {
  return v >= 1 && v <= 29;
}

// The cell where a row of blocks that runs back from (x, y) against direction d begins: the
// mouse stands just before it to push the row in direction d.
bool RowStart(const Field& f, int x, int y, int d, int& sx, int& sy) {
  while (On(x - kDx[d]) && On(y - kDy[d]) && f.At(x - kDx[d], y - kDy[d]) == CellContent::Block) {
    x -= kDx[d];
    y -= kDy[d];
  }
  sx = x - kDx[d];
  sy = y - kDy[d];
  return On(sx) && On(sy);
}

// The walk and `presses` pushes in direction d that move the row of blocks found first behind
// (x, y), looking against d, so far on that its front reaches (x, y) or beyond; false when there
// is no such row within reach.
bool Slide(const Field& f, const Walks& walks, int x, int y, int d, int extra,
           std::vector<std::int8_t>& keys) {
  int j = 0;
  int bx = x, by = y;
  if (f.At(bx, by) != CellContent::Block) {
    j = 1;
    bx -= kDx[d];
    by -= kDy[d];
  }
  while (j > 0 && On(bx) && On(by) && f.At(bx, by) == CellContent::Empty) {
    bx -= kDx[d];
    by -= kDy[d];
    ++j;
  }
  if (!On(bx) || !On(by) || f.At(bx, by) != CellContent::Block) return false;
  int sx = 0, sy = 0;
  if (!RowStart(f, bx, by, d, sx, sy) || !walks.To(sx, sy, keys)) return false;
  for (int i = 0; i < j + extra; ++i) keys.push_back(static_cast<std::int8_t>(d));
  return true;
}

struct Node {
  Field f;
  std::vector<std::int8_t> keys;
  double score = 0;
};

// The walks and pushes that may help box cat `ci` of `f` in, their walks costing at most
// `limit`.
std::vector<std::vector<std::int8_t>> Moves(const Field& f, std::size_t ci, int limit) {
  const Walks walks(f, limit);
  const Field::Cat c = f.cats[ci];
  std::vector<std::vector<std::int8_t>> moves;
  std::vector<std::int8_t> keys;
  // Fill a free cell next to the cat with the row lying in line with it.
  for (int ox = -1; ox <= 1; ++ox) {
    for (int oy = -1; oy <= 1; ++oy) {
      const int hx = c.x + ox, hy = c.y + oy;
      if ((!ox && !oy) || !On(hx) || !On(hy) || f.At(hx, hy) != CellContent::Empty) continue;
      for (int d = 0; d < 4; ++d) {
        if (Slide(f, walks, hx, hy, d, 0, keys)) moves.push_back(keys);
      }
    }
  }
  // Shove the cat along, one to three cells.
  for (int d = 0; d < 4; ++d) {
    for (int k = 1; k <= 3; ++k) {
      if (Slide(f, walks, c.x - kDx[d], c.y - kDy[d], d, k, keys)) moves.push_back(keys);
    }
  }
  // Bring a block near the cat a cell or two on, into line with a free cell.
  for (int bx = c.x - 5; bx <= c.x + 5; ++bx) {
    for (int by = c.y - 5; by <= c.y + 5; ++by) {
      if (!On(bx) || !On(by) || f.At(bx, by) != CellContent::Block) continue;
      for (int d = 0; d < 4; ++d) {
        int sx = 0, sy = 0;
        if (!RowStart(f, bx, by, d, sx, sy) || sx != bx - kDx[d] || sy != by - kDy[d]) continue;
        if (!walks.To(sx, sy, keys)) continue;
        for (int k = 1; k <= 2; ++k) {
          keys.push_back(static_cast<std::int8_t>(d));
          moves.push_back(keys);
        }
      }
    }
  }
  return moves;
}

}  // namespace

std::vector<Plan> BoxInPlans(const Field& f, std::size_t maxKeys, int cats, int width) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < f.cats.size(); ++i) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&f](std::size_t a, std::size_t b) {
    return f.Room(f.cats[a].x, f.cats[a].y) < f.Room(f.cats[b].x, f.cats[b].y);
  });
  if (order.size() > static_cast<std::size_t>(cats)) order.resize(static_cast<std::size_t>(cats));
  std::vector<Plan> found;
  for (std::size_t ci : order) {
    std::vector<Node> beam{{f, {}, 0}};
    for (int depth = 0; depth < 10 && !beam.empty(); ++depth) {
      std::vector<Node> next;
      for (const Node& node : beam) {
        const int left = static_cast<int>(maxKeys - node.keys.size());
        for (const std::vector<std::int8_t>& move : Moves(node.f, ci, left)) {
          if (node.keys.size() + move.size() > maxKeys) continue;
          Node child{node.f, node.keys, 0};
          bool safe = true;
          for (std::int8_t k : move) safe = safe && child.f.Apply(k);
          if (!safe) continue;
          child.keys.insert(child.keys.end(), move.begin(), move.end());
          const Field::Cat c = child.f.cats[ci];
          if (child.f.BoxedIn(c.x, c.y)) {
            found.push_back({child.keys, "box in"});
            continue;
          }
          child.score =
              10.0 * child.f.Room(c.x, c.y) + 0.3 * static_cast<double>(child.keys.size());
          next.push_back(std::move(child));
        }
      }
      std::vector<std::size_t> best(next.size());
      for (std::size_t i = 0; i < best.size(); ++i) best[i] = i;
      std::stable_sort(best.begin(), best.end(), [&next](std::size_t a, std::size_t b) {
        return next[a].score < next[b].score;
      });
      // One node per field: the same pushes in another order lead to the same place.
      std::set<std::uint64_t> seen;
      beam.clear();
      for (std::size_t i : best) {
        if (beam.size() >= static_cast<std::size_t>(width)) break;
        if (seen.insert(next[i].f.Hash()).second) beam.push_back(std::move(next[i]));
      }
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Plan& a, const Plan& b) { return a.keys.size() < b.keys.size(); });
  return found;
}

}  // namespace qvz::planning
