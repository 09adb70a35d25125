// The plans the player tries: what the field offers to a mouse that pushes rows of blocks.
#include <algorithm>
#include <cstdlib>
#include <set>

#include "planner.h"

namespace qvz::planning {

namespace {

bool On(int v) {
  return v >= 1 && v <= 29;
}

bool Inner(int v) {
  return v >= 2 && v <= 28;
}

// The cell from which a push in direction d moves the row of blocks that ends at (x, y): the
// first cell before the row that holds no block.
bool PushFrom(const Field& f, int x, int y, int d, int& sx, int& sy) {
  if (f.At(x, y) != CellContent::Block) return false;
  while (On(x - kDx[d]) && On(y - kDy[d]) && f.At(x - kDx[d], y - kDy[d]) == CellContent::Block) {
    x -= kDx[d];
    y -= kDy[d];
  }
  sx = x - kDx[d];
  sy = y - kDy[d];
  return On(sx) && On(sy);
}

// The longest plan worth a try, in keys.
constexpr std::size_t kLongest = 24;

// Plays `keys` on a copy of `f`; false when the mouse would be caught on the way.
bool Played(Field& f, const std::vector<std::int8_t>& keys) {
  for (std::int8_t k : keys) {
    if (!f.Apply(k)) return false;
  }
  return true;
}

struct Ranked {
  double value;
  Plan plan;
};

// The plans of `plans` that the player's copy of the field rates best after them, at most
// `limit`, best first; those that get the mouse caught are left out.
std::vector<Ranked> Rank(const Field& f, const std::vector<Plan>& plans, std::size_t limit) {
  std::vector<Ranked> ranked;
  for (const Plan& p : plans) {
    Field after = f;
    if (!Played(after, p.keys)) continue;
    ranked.push_back(
        {Promise(after) + Danger(after, false) - static_cast<double>(p.keys.size()), p});
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) { return a.value > b.value; });
  if (ranked.size() > limit) ranked.resize(limit);
  return ranked;
}

}  // namespace

std::vector<Plan> Closes(const Field& f, std::size_t limit) {
  const Walks walks(f, static_cast<int>(kLongest));
  std::vector<Plan> found;
  std::vector<std::int8_t> path;
  for (const Field::Cat& c : f.cats) {
    for (int ox = -1; ox <= 1; ++ox) {
      for (int oy = -1; oy <= 1; ++oy) {
        const int hx = c.x + ox, hy = c.y + oy;
        if ((!ox && !oy) || !On(hx) || !On(hy) || f.At(hx, hy) != CellContent::Empty) continue;
        for (int d = 0; d < 4; ++d) {
          int sx = 0, sy = 0;
          if (!PushFrom(f, hx - kDx[d], hy - kDy[d], d, sx, sy)) continue;
          if (!walks.To(sx, sy, path)) continue;
          path.push_back(static_cast<std::int8_t>(d));
          found.push_back({path, "close"});
        }
      }
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Plan& a, const Plan& b) { return a.keys.size() < b.keys.size(); });
  std::vector<Plan> plans;
  std::set<std::vector<std::int8_t>> seen;
  for (const Plan& p : found) {
    if (plans.size() >= limit) break;
    if (p.keys.size() > kLongest || !seen.insert(p.keys).second) continue;
    plans.push_back(p);
  }
  return plans;
}

std::vector<Plan> AllPushes(const Field& f) {
  const Walks walks(f, static_cast<int>(kLongest));
  std::vector<Plan> plans;
  std::vector<std::int8_t> path;
  for (int x = 1; x <= 29; ++x) {
    for (int y = 1; y <= 29; ++y) {
      if (f.At(x, y) != CellContent::Block) continue;
      for (int d = 0; d < 4; ++d) {
        const int sx = x - kDx[d], sy = y - kDy[d];
        if (!On(sx) || !On(sy) || f.At(sx, sy) == CellContent::Block) continue;
        if (!walks.To(sx, sy, path) || path.size() + 1 > kLongest) continue;
        int px = x, py = y;
        while (f.At(px, py) == CellContent::Block && On(px + kDx[d]) && On(py + kDy[d])) {
          px += kDx[d];
          py += kDy[d];
        }
        const CellContent end = f.At(px, py);
        const bool shove = end == CellContent::Cat && Inner(px) && Inner(py) &&
                           f.At(px + kDx[d], py + kDy[d]) == CellContent::Empty;
        if (!Walkable(end) && !shove) continue;
        const int times = shove ? 6 : 4;
        for (int k = 1; k <= times && path.size() < kLongest; ++k) {
          path.push_back(static_cast<std::int8_t>(d));
          plans.push_back({path, shove ? "shove" : "push"});
        }
      }
    }
  }
  return plans;
}

double Promise(const Field& f) {
  double value = 0;
  for (const Field::Cat& c : f.cats) {
    if (f.BoxedIn(c.x, c.y)) {
      value += 2000;
      continue;
    }
    value += 1500.0 / (f.CatReach(c.x, c.y, 4) + 2);
    const int closed = 8 - f.Room(c.x, c.y);
    value += 3.0 * closed * closed;
  }
  if (f.baseX != 0) {
    // Blocks gathered in the corner, and the mouse about it for the cats to follow.
    for (int x = 1; x <= 29; ++x) {
      for (int y = 1; y <= 29; ++y) {
        if (f.cell[x][y] != CellContent::Block) continue;
        value -= 4.0 * std::max(0, std::max(std::abs(x - f.baseX), std::abs(y - f.baseY)) - 2);
      }
    }
    const int away = std::max(std::abs(f.mouseX - f.baseX), std::abs(f.mouseY - f.baseY));
    value -= 1.0 * std::max(0, away - 10);
  }
  return value;
}

double Danger(const Field& f, bool thorough) {
  double value = 0;
  int near = 99;
  for (const Field::Cat& c : f.cats) {
    const int d = std::max(std::abs(c.x - f.mouseX), std::abs(c.y - f.mouseY));
    near = std::min(near, d);
    // Each cat about the mouse: several of them close in from all sides.
    if (d <= 2)
      value -= 300;
    else if (d == 3)
      value -= 60;
    else if (d == 4)
      value -= 25;
  }
  if (thorough && near <= 8) {
    // The cells the mouse gets to well before any cat can: it walks some nine cells while a cat
    // makes one step. Few of them, and the cats are closing in.
    constexpr int kWithin = 20;
    const Walks walks(f, kWithin);
    int safe = 0;
    for (int x = 1; x <= 29; ++x) {
      for (int y = 1; y <= 29; ++y) {
        const int d = walks.dist[x][y];
        if (d >= 0 && d < 9 * (f.CatDistance(x, y) - 1)) ++safe;
      }
    }
    if (safe < 40) value -= 15.0 * (40 - safe);
  }
  return value;
}

int KeysToTrap(const Field& f) {
  const int boxed = f.BoxedCats();
  for (const Plan& p : Closes(f, 40)) {
    Field after = f;
    if (Played(after, p.keys) && after.BoxedCats() > boxed) return static_cast<int>(p.keys.size());
  }
  return -1;
}

std::int8_t FleeKey(const Field& f) {
  const int now = f.CatDistance(f.mouseX, f.mouseY);
  if (now > 3) return kNoKey;
  std::int8_t best = kNoKey;
  int bestDistance = now;
  for (int d = 0; d < 4; ++d) {
    const int x = f.mouseX + kDx[d], y = f.mouseY + kDy[d];
    if (!On(x) || !On(y) || !Walkable(f.At(x, y))) continue;
    const int distance = f.CatDistance(x, y);
    if (distance > bestDistance) {
      bestDistance = distance;
      best = static_cast<std::int8_t>(d);
    }
  }
  return best;
}

std::vector<Plan> CandidatePlans(const Field& f, Dice& dice) {
  std::vector<Plan> plans;
  std::set<std::vector<std::int8_t>> seen;
  const auto add = [&](const Plan& p) {
    if (seen.insert(p.keys).second) plans.push_back(p);
  };
  add({{kNoKey, kNoKey, kNoKey}, "wait"});
  for (std::int8_t a = 0; a < 4; ++a) {
    add({{a}, "step"});
    for (std::int8_t b = 0; b < 4; ++b) add({{a, b}, "steps"});
  }
  for (int n = 0; n < 8; ++n) {
    Plan p{{}, "walk"};
    const int length = 3 + dice.Below(8);
    std::int8_t d = static_cast<std::int8_t>(dice.Below(4));
    for (int i = 0; i < length; ++i) {
      if (dice.Below(3) == 0) d = static_cast<std::int8_t>(dice.Below(4));
      p.keys.push_back(d);
    }
    add(p);
  }
  // Walk to a cell some way off and wait there a moment, for the cats to come.
  const Walks walks(f, 16);
  for (int n = 0, tries = 0; n < 12 && tries < 200; ++tries) {
    Plan p{{}, "lure"};
    const int x = 1 + dice.Below(29), y = 1 + dice.Below(29);
    if (walks.dist[x][y] < 2 || walks.dist[x][y] > 16 || !walks.To(x, y, p.keys)) continue;
    for (int i = dice.Below(6); i > 0; --i) p.keys.push_back(kNoKey);
    add(p);
    ++n;
  }
  // Pushes into the cells next to cats, and the pushes that look best on the player's copy of
  // the field; then, after the best of those, a second push.
  std::vector<Plan> firsts = Closes(f, 30);
  for (const Ranked& r : Rank(f, AllPushes(f), 30)) firsts.push_back(r.plan);
  for (const Plan& p : firsts) add(p);
  std::vector<Plan> seconds;
  for (const Ranked& first : Rank(f, firsts, 12)) {
    Field after = f;
    Played(after, first.plan.keys);
    std::vector<Plan> next = Closes(after, 12);
    for (const Ranked& r : Rank(after, AllPushes(after), 12)) next.push_back(r.plan);
    for (Plan p : next) {
      p.keys.insert(p.keys.begin(), first.plan.keys.begin(), first.plan.keys.end());
      if (p.keys.size() > kLongest) continue;
      p.kind = "push twice";
      seconds.push_back(p);
    }
  }
  for (const Ranked& r : Rank(f, seconds, 24)) add(r.plan);
  // A cat boxed in by pushes while the cats stand still: as it is, and typed during a pause.
  const std::vector<Plan> boxes = BoxInPlans(f, kQueueSize, 3, 12);
  for (std::size_t i = 0; i < boxes.size() && i < 6; ++i) {
    add(boxes[i]);
    Plan paused = boxes[i];
    paused.paused = true;
    paused.kind = "paused box in";
    plans.push_back(paused);
  }
  return plans;
}

}  // namespace qvz::planning
