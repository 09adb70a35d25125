// How cats choose their steps, and when one is boxed in.
#include "rules/cats/move_choice.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace qvz {
namespace {

class MoveChoiceTest : public testing::GameTest {
 protected:
  void SetUp() override { EmptyBoard(10, 10); }
  // Clears the old mouse cell first, so the board never holds two mice, then records and draws the
  // new cell.
  void Mouse(int x, int y) {
    ClearCell(g, g.gs.mouseX, g.gs.mouseY);
    g.gs.mouseX = static_cast<std::int16_t>(x);
    g.gs.mouseY = static_cast<std::int16_t>(y);
    PlaceMouse(g, x, y);
  }
};

// A block sits at (5, 5) and cheese at (12, 3). The cases show that a blocked endpoint fails, as
// do cheese on the line, a diagonal line and column 0. The mouse's cell at (10, 10) does not
// block.
TEST_F(MoveChoiceTest, LineClear) {
  PutBlock(5, 5);
  PasteAtCell(g, 12, 3, g.sprites.cheese, PasteMode::Overwrite);
  g.board(12, 3).content = CellContent::Cheese;
  struct Case {
    int x1, y1, x2, y2;
    bool clear;
  } cases[] = {
      {3, 3, 3, 3, true},    {5, 5, 5, 5, false},  {3, 3, 4, 3, true},    {5, 4, 5, 5, false},
      {11, 3, 13, 3, false}, {11, 4, 13, 4, true}, {3, 3, 4, 4, false},   {0, 3, 4, 3, false},
      {5, 1, 5, 9, false},   {6, 1, 6, 29, true},  {10, 8, 10, 10, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LineClear(g, c.x1, c.y1, c.x2, c.y2), c.clear)
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

TEST_F(MoveChoiceTest, ChaseExamples) {
  struct Case {
    const char* what;
    int cx, cy, mx, my;
    std::vector<std::pair<int, int>> blocks;
    bool answer;
    int dx, dy;
  } cases[] = {
      {"L-shape down then along", 5, 5, 10, 10, {}, true, 0, 1},
      {"column blocked: along the row", 5, 5, 10, 10, {{5, 7}}, true, 1, 0},
      {"same column, blocked", 12, 4, 12, 20, {{12, 9}}, false, 0, 0},
      {"same row, clear", 4, 7, 12, 7, {}, true, 1, 0},
      {"detour by the row below", 3, 3, 20, 10, {{10, 3}, {10, 10}}, true, 0, 1},
      {"detour by the row above", 3, 3, 20, 10, {{10, 3}, {10, 10}, {3, 11}}, true, 0, 1},
      {"row below blocked: no try above", 3, 3, 20, 10, {{10, 3}, {10, 10}, {12, 11}}, false, 0, 0},
  };
  for (const auto& c : cases) {
    EmptyBoard(c.mx, c.my);
    for (auto [x, y] : c.blocks) PutBlock(x, y);
    PutCat(1, c.cx, c.cy);
    // 7 is no step's value, so an unchanged 7 shows that a false answer left the direction alone.
    g.gs.catDx = 7;
    g.gs.catDy = 7;
    EXPECT_EQ(ChooseChaseStep(g, 1), c.answer) << c.what;
    if (c.answer) {
      EXPECT_EQ(g.gs.catDx, c.dx) << c.what;
      EXPECT_EQ(g.gs.catDy, c.dy) << c.what;
    } else {
      EXPECT_EQ(g.gs.catDx, 7) << c.what;
    }
  }
}

// Mouse at (20, 10), cat at (5, 5). With the cat's column and row both blocked toward the mouse,
// the step chosen is (-1, 0), away from the mouse.
TEST_F(MoveChoiceTest, SidestepsWhenTheCatsOwnLinesAreBlocked) {
  // Case 8: the mouse's row is open from the cat's column, the cat's column and row are not.
  EmptyBoard(20, 10);
  PutCat(1, 5, 5);
  PutBlock(5, 6);  // cat's column toward the mouse
  PutBlock(6, 5);  // cat's row toward the mouse
  EXPECT_TRUE(ChooseChaseStep(g, 1));
  EXPECT_EQ(g.gs.catDx, -1);
  EXPECT_EQ(g.gs.catDy, 0);
}

TEST_F(MoveChoiceTest, RandomStepMapping) {
  PutCat(1, 5, 5);
  // With the mouse on the cat's own row, the y pull is 0. That isolates the x mapping: toward the
  // mouse (+1) comes out about half the time.
  Mouse(20, 5);  // same row: the pull in y is 0
  std::map<std::pair<int, int>, int> seen;
  for (int i = 0; i < 8000; ++i) {
    ChooseRandomStep(g, 1);
    ASSERT_GE(g.gs.catDx, -1);
    ASSERT_LE(g.gs.catDx, 1);
    ASSERT_GE(g.gs.catDy, -1);
    ASSERT_LE(g.gs.catDy, 1);
    ++seen[{g.gs.catDx, g.gs.catDy}];
  }
  // x: toward (+1) with 1/4 plus 1/4 of the thirds; y: 0 with 1/2.
  int xPlus = 0, yZero = 0;
  for (auto& [step, n] : seen) {
    if (step.first == 1) xPlus += n;
    if (step.second == 0) yZero += n;
  }
  // Over 8000 draws both shares must land within 0.04 of one half.
  EXPECT_NEAR(xPlus / 8000.0, 0.5, 0.04);
  EXPECT_NEAR(yZero / 8000.0, 0.5, 0.04);
}

TEST_F(MoveChoiceTest, BoxedIn) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> blocks;
    int x, y;
    bool boxed;
  } cases[] = {
      {"corner closed", {{2, 1}, {1, 2}, {2, 2}}, 1, 1, true},
      {"corner open on the diagonal", {{2, 1}, {1, 2}}, 1, 1, false},
      {"eight blocks",
       {{4, 4}, {5, 4}, {6, 4}, {4, 5}, {6, 5}, {4, 6}, {5, 6}, {6, 6}},
       5,
       5,
       true},
      {"one gap", {{4, 4}, {5, 4}, {6, 4}, {4, 5}, {6, 5}, {4, 6}, {5, 6}}, 5, 5, false},
      {"not a cat", {}, 8, 8, false},
  };
  for (const auto& c : cases) {
    EmptyBoard(20, 20);
    for (auto [x, y] : c.blocks) PutBlock(x, y);
    // The "not a cat" case places no cat, so (8, 8) is empty and the answer is false.
    if (std::string(c.what) != "not a cat") PutCat(1, c.x, c.y);
    EXPECT_EQ(IsBoxedIn(g, c.x, c.y), c.boxed) << c.what;
  }
}

// Blocks fill 3..9 by 3..7, leaving the gap at y = 5, x = 5..8, with cats at 5, 6 and 7 and (8, 5)
// empty. Cat 6's neighbour at 7 is a cat, but (8, 5) beyond it is free, so cat 6 is not boxed in.
// Cat 5 meets cats at 6 and 7 and is boxed in.
TEST_F(MoveChoiceTest, GroupOfCatsLooksTwoCellsFar) {
  EmptyBoard(20, 20);
  for (int x = 3; x <= 9; ++x) {
    for (int y = 3; y <= 7; ++y) {
      if (y == 5 && x >= 5 && x <= 8) continue;
      PutBlock(x, y);
    }
  }
  PutCat(1, 5, 5);
  PutCat(2, 6, 5);
  PutCat(3, 7, 5);
  EXPECT_TRUE(IsBoxedIn(g, 5, 5));
  EXPECT_FALSE(IsBoxedIn(g, 6, 5));
  EXPECT_FALSE(IsBoxedIn(g, 7, 5));
  // The mouse, cheese and other cats count as occupied like blocks.
  EmptyBoard(6, 5);
  for (auto [x, y] :
       std::vector<std::pair<int, int>>{{4, 4}, {5, 4}, {6, 4}, {4, 5}, {4, 6}, {5, 6}}) {
    PutBlock(x, y);
  }
  PasteAtCell(g, 6, 6, g.sprites.cheese, PasteMode::Overwrite);
  g.board(6, 6).content = CellContent::Cheese;
  PutCat(1, 5, 5);
  EXPECT_TRUE(IsBoxedIn(g, 5, 5));
}

}  // namespace
}  // namespace qvz
