/*
 * Plays whole games through the headless back end's wait hook, which Attach points at OnWait.
 * OnWait acts at most once per 0.4 seconds of machine time. Its first action types "5", and while
 * the F12 trap is off it answers with "Bot\r". During play it waits out level changes and queued
 * work, and, when helpingHand is set, it walls cats in every 3 seconds. It then scores the four
 * arrow moves with Evaluate on a copy of the board and presses the one with the lowest score.
 */
#include "bot.h"

#include <array>
#include <cstdlib>

#include "test_support.h"

namespace qvz::testing {

namespace {

constexpr double kThinkInterval = 0.4;
constexpr double kHelpInterval = 3.0;

using Grid = std::array<std::array<CellContent, 31>, 31>;

// Only 1..29 count as cells in play; 0 and 30 on either axis are treated as outside.
bool On(int v) {
  return v >= 1 && v <= 29;
}

}  // namespace

// The seed is ORed with 1 so the xorshift state is never zero, since a zero state would stay zero.
Bot::Bot(Game& g, HeadlessBackend& backend, std::uint32_t seed)
    : g_(g), backend_(backend), random_(seed | 1) {}

void Bot::Attach() {
  backend_.onWait = [this](HeadlessBackend& b) { OnWait(b); };
}

std::uint32_t Bot::Next() {
  random_ ^= random_ << 13;
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  return random_;
}

// Lower is better. A move that leaves a cat two empty neighbours, with the nearest cat 3 steps
// away, scores 0 + 24 + 3 = 27. The same move blocked scores 35.
int Bot::Evaluate(int dx, int dy) const {
  Grid grid{};
  for (int i = 0; i <= 30; ++i) {
    for (int j = 0; j <= 30; ++j) grid[i][j] = g_.board(i, j).content;
  }
  int mx = g_.gs.mouseX, my = g_.gs.mouseY;
  const int tx = mx + dx, ty = my + dy;
  bool moved = false;
  if (On(tx) && On(ty)) {
    const CellContent t = grid[tx][ty];
    if (t == CellContent::Empty || t == CellContent::Cheese) {
      moved = true;
    } else if (t == CellContent::Block) {
      // Walks along the run of blocks. If the board ends first, the last cell is still a Block and
      // the move fails.
      int px = tx, py = ty;
      while (grid[px][py] == CellContent::Block && On(px + dx) && On(py + dy)) px += dx, py += dy;
      if (grid[px][py] == CellContent::Empty || grid[px][py] == CellContent::Cheese) {
        // Only the run's far end changes. The mouse's own step then overwrites the first block's
        // cell.
        grid[px][py] = CellContent::Block;
        moved = true;
      }
    }
  }
  if (moved) {
    grid[mx][my] = CellContent::Empty;
    mx = tx;
    my = ty;
    grid[mx][my] = CellContent::Mouse;
  }
  int score = moved ? 0 : 8;
  int nearest = 99;
  for (int k = 1; k <= 10; ++k) {
    const int cx = g_.gs.catX[static_cast<size_t>(k)], cy = g_.gs.catY[static_cast<size_t>(k)];
    // A catX of 0 marks a cat that is absent.
    if (cx == 0) continue;
    const int reach = std::max(std::abs(cx - mx), std::abs(cy - my));
    if (reach <= 1) score += 1000;
    if (reach == 2) score += 60;
    nearest = std::min(nearest, std::abs(cx - mx) + std::abs(cy - my));
    int room = 0;
    for (int ox = -1; ox <= 1; ++ox) {
      for (int oy = -1; oy <= 1; ++oy) {
        if ((ox || oy) && On(cx + ox) && On(cy + oy) &&
            grid[cx + ox][cy + oy] == CellContent::Empty) {
          ++room;
        }
      }
    }
    // A cat with no empty neighbour is rewarded, which draws the bot toward trapping cats.
    score += room == 0 ? -300 : room * 12;
  }
  // Added once, for the nearest cat only, so moves toward cats are preferred.
  if (nearest < 99) score += nearest;
  return score;
}

void Bot::CloseCatsIn() {
  for (int k = 1; k <= 10; ++k) {
    const int cx = g_.gs.catX[static_cast<size_t>(k)], cy = g_.gs.catY[static_cast<size_t>(k)];
    if (cx == 0) continue;
    for (int ox = -1; ox <= 1; ++ox) {
      for (int oy = -1; oy <= 1; ++oy) {
        // Every empty cell around each live cat becomes a block, the cat's own cell included if
        // IsEmpty says it is empty.
        if (On(cx + ox) && On(cy + oy) && IsEmpty(g_, cx + ox, cy + oy)) {
          PlaceBlock(g_, cx + ox, cy + oy);
        }
      }
    }
  }
}

void Bot::OnWait(HeadlessBackend& b) {
  if (b.Now() < nextAction_) return;
  nextAction_ = b.Now() + kThinkInterval;
  Machine& m = g_.m;
  if (!started_) {
    started_ = true;
    b.TypeAt(b.Now(), "5");
    return;
  }
  if (m.GetTrapState(TrapKey::F12) == TrapState::Off) {
    // Before play or at its end: answer any question with Enter.
    b.TypeAt(b.Now(), "Bot\r");
    return;
  }
  highestLevel = std::max<int>(highestLevel, g_.gs.level);
  // No move while a level is due or the queue is non-empty, so the board is read only when it has
  // settled.
  if (g_.gs.newLevelDue || g_.queue.count > 0) return;
  if (helpingHand && b.Now() >= nextHelp_ && !g_.gs.catMoveInProgress) {
    nextHelp_ = b.Now() + kHelpInterval;
    CloseCatsIn();
  }
  static constexpr int kMoves[4][3] = {
      {0, -1, scan::kUp}, {0, 1, scan::kDown}, {-1, 0, scan::kLeft}, {1, 0, scan::kRight}};
  int best = 0, bestScore = 1 << 30;
  // Ties keep the first move tried, so a random starting index decides which of the tied moves
  // wins.
  const int first = static_cast<int>(Next() % 4);
  for (int n = 0; n < 4; ++n) {
    const int i = (first + n) % 4;
    const int s = Evaluate(kMoves[i][0], kMoves[i][1]);
    if (s < bestScore) best = i, bestScore = s;
  }
  b.PressAt(b.Now(), KeyPress::Extended(static_cast<std::uint8_t>(kMoves[best][2])));
  ++moves;
  if (afterStep) afterStep();
}

}  // namespace qvz::testing
