/*
 * Checks a running game's state against rules that must hold whenever it waits at rest, and
 * describes the first broken one in a line of text. BrokenInvariant runs the counter checks, then
 * the board checks, and compares screen pixels with sprites only when both passed and the play
 * field is shown. One Report is passed through every check and keeps only the first complaint, so
 * later checks cannot overwrite it. AtRest and FieldShown read the trap states and the cat-move
 * flag to tell callers when these checks apply.
 */
#include "invariants.h"

#include <sstream>

namespace qvz::testing {

namespace {

// The seven trapped keys whose states AtRest and FieldShown inspect; a Held state on any of them
// makes AtRest false.
constexpr TrapKey kAllTraps[] = {TrapKey::Up, TrapKey::Down, TrapKey::Left, TrapKey::Right,
                                 TrapKey::F1, TrapKey::F11,  TrapKey::F12};

// Inclusive at both ends: InRange(0, 0, 11) is true.
bool InRange(int v, int low, int high) {
  return v >= low && v <= high;
}

const Image* SpriteFor(const Game& g, CellContent content) {
  switch (content) {
    case CellContent::Empty:
      return &g.sprites.empty;
    case CellContent::Block:
      return &g.sprites.block;
    case CellContent::Mouse:
      return &g.sprites.mouse;
    case CellContent::Cat:
      return &g.sprites.cat;
    case CellContent::Cheese:
      return &g.sprites.cheese;
  }
  // Reached only for a value outside the five enumerators; CheckCellPixels then skips the cell.
  return nullptr;
}

// Collects the first complaint; later ones are dropped.
class Report {
 public:
  template <typename... Parts>
  void Fail(const Parts&... parts) {
    if (!text_.empty()) return;
    std::ostringstream out;
    (out << ... << parts);
    text_ = out.str();
  }
  bool Failed() const { return !text_.empty(); }
  std::string Text() const { return text_; }

 private:
  std::string text_;
};

void CheckCounters(const Game& g, Report& r) {
  const GameState& gs = g.gs;
  // While F1's trap is not Off, level 0 is refused and speed is checked as well.
  const bool playing = g.m.GetTrapState(TrapKey::F1) != TrapState::Off;
  if (!InRange(gs.level, playing ? 1 : 0, 11)) r.Fail("level ", gs.level);
  if (playing && !InRange(gs.speed, 1, 10)) r.Fail("speed ", gs.speed);
  if (!InRange(gs.soundOn, 0, 1)) r.Fail("sound flag ", gs.soundOn);
  // More than one catch in the main loop's last pass takes it past 5 before the game ends.
  if (gs.livesLost < 0) r.Fail("lives lost ", gs.livesLost);
  if (!InRange(gs.catsTrapped, 0, 9)) r.Fail("cats trapped ", gs.catsTrapped);
  if (gs.score < 0) r.Fail("score ", gs.score);
  if (!InRange(gs.trapTuneCycle, 0, 5)) r.Fail("trap tune cycle ", gs.trapTuneCycle);
  if (!InRange(gs.moveRequested, -1, 1)) r.Fail("move flag ", gs.moveRequested);
  const MoveQueue& q = g.queue;
  // Head and tail run 1 to 30 circularly, and count must match the inclusive span taken mod 30:
  // head 29 and tail 2 give (2 - 29 + 1 + 30) % 30 = 4. A full queue (count 30) and an empty one
  // both come to 0 here.
  if (!InRange(q.count, 0, 30) || !InRange(q.head, 1, 30) || !InRange(q.tail, 1, 30) ||
      (q.tail - q.head + 1 + 30) % 30 != q.count % 30) {
    r.Fail("move queue head ", q.head, " tail ", q.tail, " count ", q.count);
  }
  const Machine& m = g.m;
  // Column kTextColumns + 1 is allowed: the cursor just past the last column.
  if (!InRange(m.CursorRow(), 1, kTextRows) || !InRange(m.CursorColumn(), 1, kTextColumns + 1)) {
    r.Fail("text cursor at ", m.CursorRow(), ",", m.CursorColumn());
  }
}

// The cells are read directly rather than through the board's routines: this runs at every wait
// and, in the fuzz targets, free of their coverage bookkeeping.
const Cell& CellAt(const Game& g, int i, int j) {
  // Cells are stored with i major, at index i * kBoardSize + j.
  return g.board.cells[static_cast<size_t>(i * kBoardSize + j)];
}

bool OnField(int v) {
  return v >= 1 && v <= 29;
}

void CheckBoard(const Game& g, Report& r) {
  const GameState& gs = g.gs;
  int mice = 0, cats = 0;
  for (int i = 0; i < kBoardSize; ++i) {
    for (int j = 0; j < kBoardSize; ++j) {
      const Cell& cell = CellAt(g, i, j);
      // Every cell's screen origin is fixed at a 15-pixel pitch from (80, 12): cell (1, 1) lies at
      // (95, 27).
      if (cell.x != 80 + 15 * i || cell.y != 12 + 15 * j) {
        r.Fail("cell ", i, ",", j, " lies at ", cell.x, ",", cell.y);
      }
      if ((!OnField(i) || !OnField(j)) && cell.content != CellContent::Empty) {
        r.Fail("cell ", i, ",", j, " outside the field holds ", static_cast<int>(cell.content));
      }
      if (!InRange(static_cast<int>(cell.content), 0, 4)) {
        r.Fail("cell ", i, ",", j, " holds ", static_cast<int>(cell.content));
      }
      mice += cell.content == CellContent::Mouse;
      cats += cell.content == CellContent::Cat;
    }
  }
  // In a level exactly one mouse must be on the board; at level 0 or with a new level due, at most
  // one.
  const bool inLevel = gs.level >= 1 && gs.newLevelDue == 0;
  if (inLevel && mice != 1) r.Fail(mice, " mice on the board");
  if (!inLevel && mice > 1) r.Fail(mice, " mice on the board");
  if (inLevel && (!OnField(gs.mouseX) || !OnField(gs.mouseY) ||
                  CellAt(g, gs.mouseX, gs.mouseY).content != CellContent::Mouse)) {
    r.Fail("the mouse is not at ", gs.mouseX, ",", gs.mouseY);
  }
  int slots = 0;
  // Slots 1 to 10; an x of 0 marks a free slot. The count of used slots must match both the cats
  // found on the board and catsOnBoard.
  for (int k = 1; k <= 10; ++k) {
    const int x = gs.catX[static_cast<size_t>(k)], y = gs.catY[static_cast<size_t>(k)];
    if (x == 0) continue;
    ++slots;
    if (!OnField(x) || !OnField(y) || CellAt(g, x, y).content != CellContent::Cat) {
      r.Fail("cat slot ", k, " at ", x, ",", y, " holds no cat");
    }
  }
  if (slots != cats) r.Fail(slots, " cat slots in use for ", cats, " cats on the board");
  if (slots != gs.catsOnBoard) r.Fail(slots, " cat slots in use, cats on board ", gs.catsOnBoard);
  if (gs.catsTrapped + gs.catsOnBoard > 10) {
    r.Fail(gs.catsTrapped, " cats trapped and ", gs.catsOnBoard, " on the board");
  }
}

void CheckCellPixels(const Game& g, int i, int j, Report& r) {
  if (!OnField(i) || !OnField(j)) return;
  const Cell& cell = CellAt(g, i, j);
  const Image* sprite = SpriteFor(g, cell.content);
  // Only 15-by-15 sprites are compared.
  if (sprite == nullptr || sprite->width != 15 || sprite->height != 15) return;
  const std::uint8_t* screen = g.m.GetScreen().Pixels();
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 15; ++x) {
      // The screen is row-major, kScreenWidth bytes per row.
      const int at = (cell.y + y) * kScreenWidth + cell.x + x;
      if (screen[at] != sprite->pixels[static_cast<size_t>(15 * y + x)]) {
        r.Fail("cell ", i, ",", j, " (content ", static_cast<int>(cell.content),
               ") shows another picture at pixel ", x, ",", y);
        // Stops at the first differing pixel, so a cell yields one complaint.
        return;
      }
    }
  }
}

void CheckScreen(const Game& g, std::uint32_t probe, Report& r) {
  const GameState& gs = g.gs;
  CheckCellPixels(g, gs.mouseX, gs.mouseY, r);
  for (int k = 1; k <= 10; ++k) {
    const int x = gs.catX[static_cast<size_t>(k)];
    if (x != 0) CheckCellPixels(g, x, gs.catY[static_cast<size_t>(k)], r);
  }
  for (int n = 0; n < 4; ++n) {
    const std::uint32_t p = probe >> (8 * n);
    // Each shift of probe picks one more cell, from the low bits up: p = 29 gives x = 1 + 0 and y
    // = 1 + (1 % 29), the cell (1, 2). A probe of 0 checks cell (1, 1) four times.
    CheckCellPixels(g, 1 + static_cast<int>(p % 29), 1 + static_cast<int>((p >> 4) % 29), r);
  }
}

}  // namespace

bool AtRest(const Game& g) {
  for (TrapKey k : kAllTraps) {
    if (g.m.GetTrapState(k) == TrapState::Held) return false;
  }
  if (g.gs.catMoveInProgress) return false;
  // At the end of the game every trap is off and the board is no longer kept up.
  return g.m.GetTrapState(TrapKey::F1) == TrapState::On ||
         g.m.GetTrapState(TrapKey::Up) == TrapState::On;
}

bool FieldShown(const Game& g) {
  for (TrapKey k : kAllTraps) {
    if (g.m.GetTrapState(k) != TrapState::On) return false;
  }
  // Every trap On, no cat move, no new level due, level 1 to 10 and graphics mode.
  return g.gs.catMoveInProgress == 0 && g.gs.newLevelDue == 0 && InRange(g.gs.level, 1, 10) &&
         g.m.InGraphicsMode();
}

std::string BrokenInvariant(const Game& g, std::uint32_t probe) {
  Report r;
  CheckCounters(g, r);
  CheckBoard(g, r);
  // The probe matters only here: pixels are compared only after the counters and board passed and
  // while the field is shown.
  if (!r.Failed() && FieldShown(g)) CheckScreen(g, probe, r);
  return r.Text();
}

}  // namespace qvz::testing
