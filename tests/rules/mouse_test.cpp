// The mouse's moves: steps, cheese, pushing rows of blocks and a cat beyond them.
#include "rules/board/mouse.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace qvz {
namespace {

// A small board drawn as text: '.' empty, '#' block, 'M' mouse, 'C' cat, 'o' cheese. The rows
// are placed with their top-left character at cell (x0, y0).
struct Sketch {
  int x0, y0;
  std::vector<std::string> rows;
};

class MouseTest : public testing::GameTest {
 protected:
  void Lay(const Sketch& s) {
    int cats = 0;
    EmptyBoard(1, 1);
    ClearCell(g, 1, 1);
    for (size_t r = 0; r < s.rows.size(); ++r) {
      for (size_t c = 0; c < s.rows[r].size(); ++c) {
        const int x = s.x0 + static_cast<int>(c), y = s.y0 + static_cast<int>(r);
        switch (s.rows[r][c]) {
          case '#':
            PutBlock(x, y);
            break;
          case 'M':
            g.gs.mouseX = static_cast<std::int16_t>(x);
            g.gs.mouseY = static_cast<std::int16_t>(y);
            PlaceMouse(g, x, y);
            break;
          case 'C':
            PutCat(++cats, x, y);
            break;
          case 'o':
            PasteAtCell(g, x, y, g.sprites.cheese, PasteMode::Overwrite);
            g.board(x, y).content = CellContent::Cheese;
            break;
          default:
            break;
        }
      }
    }
  }
  std::string Row(int x0, int y, int n) const {
    std::string s;
    for (int x = x0; x < x0 + n; ++x) s += ".#MCo"[static_cast<int>(g.board(x, y).content)];
    return s;
  }
  void Move(int dx, int dy) {
    EnqueueMove(g.queue, static_cast<std::int16_t>(dx), static_cast<std::int16_t>(dy));
    g.gs.moveRequested = 1;
    MoveMouse(g);
  }
};

TEST_F(MouseTest, PushingAlongARow) {
  struct Case {
    const char* what;
    Sketch board;
    int dx, dy;
    int rowY, rowX0;  // the row compared after the move
    std::string after;
    int score;
  } cases[] = {
      {"step", {10, 10, {"M.."}}, 1, 0, 10, 10, ".M.", 0},
      {"row of blocks", {10, 10, {"M###.."}}, 1, 0, 10, 10, ".M###.", 0},
      {"row to the edge", {24, 10, {"M#####"}}, 1, 0, 10, 24, "M#####", 0},
      {"row crushes cheese", {10, 10, {"M##o."}}, 1, 0, 10, 10, ".M##.", 0},
      {"row pushes a cat", {10, 10, {"M##C.."}}, 1, 0, 10, 10, ".M##C.", 0},
      {"cat with no room", {10, 10, {"M##C#"}}, 1, 0, 10, 10, "M##C#", 0},
      {"cat on the outer ring", {24, 10, {"M####C"}}, 1, 0, 10, 24, "M####C", 0},
      // The mouse stays, and the cat next to it catches it: it reappears elsewhere.
      {"walking into a cat", {10, 10, {"MC."}}, 1, 0, 10, 10, ".C.", 0},
      {"leftwards", {10, 10, {"..##M"}}, -1, 0, 10, 10, ".##M.", 0},
      {"off the field", {1, 10, {"M.."}}, -1, 0, 10, 1, "M..", 0},
      {"eats cheese", {10, 10, {"Mo."}}, 1, 0, 10, 10, ".M.", 2},
  };
  for (const auto& c : cases) {
    g.gs.score = 0;
    g.gs.livesLost = 0;
    g.gs.catsOnBoard = 0;
    g.gs.catX.fill(0);
    g.gs.catY.fill(0);
    Lay(c.board);
    backend.SetTimeLimit(backend.Now() + 100);
    Move(c.dx, c.dy);
    EXPECT_EQ(Row(c.rowX0, c.rowY, static_cast<int>(c.after.size())), c.after) << c.what;
    EXPECT_EQ(g.gs.score, c.score) << c.what;
    ExpectInvariants();
  }
}

TEST_F(MouseTest, PushedCatKeepsItsSlotHighestMatchingSlotMoves) {
  Lay({10, 10, {"M#C.."}});
  PutCat(3, 29, 29);
  // Slot 5 claims the same cell as slot 1: the highest matching slot is moved.
  g.gs.catX[5] = 12;
  g.gs.catY[5] = 10;
  Move(1, 0);
  EXPECT_EQ(g.gs.catX[5], 13);
  EXPECT_EQ(g.gs.catX[1], 12);
  EXPECT_EQ(g.board(13, 10).content, CellContent::Cat);
  EXPECT_EQ(g.gs.livesLost, 0);  // the cat is two cells off: no catch
}

TEST_F(MouseTest, CatchCheckAfterAnyMoveEvenRefused) {
  Lay({1, 10, {".C", "M."}});
  // Refused (off the field) but the cat on the diagonal catches the mouse.
  Move(-1, 0);
  EXPECT_EQ(g.gs.livesLost, 1);
  EXPECT_EQ(g.gs.catMoveInProgress, 0);
  EXPECT_GT(g.gs.mouseMoveClock, 0);
  ExpectInvariants();
}

TEST_F(MouseTest, DrainsTheQueueAndWaitsWhileACatMoves) {
  Lay({10, 10, {"M...."}});
  EnqueueMove(g.queue, 1, 0);
  EnqueueMove(g.queue, 1, 0);
  g.gs.moveRequested = 1;
  g.gs.catMoveInProgress = 1;
  MoveMouse(g);
  EXPECT_EQ(g.gs.mouseX, 10);
  EXPECT_EQ(g.queue.count, 2);
  EXPECT_EQ(g.gs.moveRequested, 1);
  g.gs.catMoveInProgress = 0;
  MoveMouse(g);
  EXPECT_EQ(g.gs.mouseX, 12);
  EXPECT_EQ(g.gs.moveRequested, 0);
}

TEST_F(MouseTest, CheeseScoresByLevelAndSpeed) {
  struct Case {
    int level, speed, points;
  } cases[] = {{1, 10, 2}, {10, 1, 29}, {3, 5, 11}};
  for (const auto& c : cases) {
    Lay({10, 10, {"Mo"}});
    g.gs.score = 0;
    g.gs.level = static_cast<std::int16_t>(c.level);
    g.gs.speed = static_cast<std::int16_t>(c.speed);
    Move(1, 0);
    EXPECT_EQ(g.gs.score, c.points);
  }
}

TEST_F(MouseTest, KeysPressedDuringTheMovesAreTakenInTheSameCall) {
  Lay({10, 10, {"M......"}});
  m.TrapOn(TrapKey::Right);
  backend.PressAt(0, testing::Right());
  backend.PressAt(0, testing::Right());
  backend.PressAt(0, testing::Right());
  m.Check();
  MoveMouse(g);
  EXPECT_EQ(g.gs.mouseX, 13);
}

}  // namespace
}  // namespace qvz
