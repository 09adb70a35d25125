// Release of cats, pacing, the cats' turn, traps and catches.
#include "rules/cats/cat_turn.h"

#include <gtest/gtest.h>

#include "program/program.h"
#include "rules/board/captures.h"
#include "rules/cats/move_choice.h"
#include "rules/cats/timing.h"
#include "state/traps.h"
#include "test_support.h"

namespace qvz {
namespace {

class CatTurnTest : public testing::GameTest {
 protected:
  void SetUp() override { EmptyBoard(15, 15); }
  int CatCells() const {
    int n = 0;
    for (const auto& c : g.board.cells) n += c.content == CellContent::Cat;
    return n;
  }
};

TEST_F(CatTurnTest, ReleaseAcceptance) {
  struct Case {
    int x, y;
    std::vector<std::pair<int, int>> blocks;
    bool ok;
  } cases[] = {
      {3, 3, {}, true},        {10, 10, {}, false},     {2, 3, {}, false},
      {3, 28, {}, false},      {3, 4, {{3, 3}}, false}, {3, 4, {{4, 3}, {2, 5}}, true},
      {3, 5, {{3, 4}}, false}, {27, 27, {}, true},      {4, 3, {{5, 3}}, false},
  };
  for (const auto& c : cases) {
    EmptyBoard(15, 15);
    for (auto [x, y] : c.blocks) PutBlock(x, y);
    EXPECT_EQ(ReleaseCellAcceptable(g, c.x, c.y), c.ok) << c.x << "," << c.y;
  }
  // The cells a release picks always qualify.
  EmptyBoard(15, 15);
  for (int i = 0; i < 200; ++i) {
    float clock = 0;
    ReleaseCat(g, clock);
    const int x = g.gs.catX[1], y = g.gs.catY[1];
    ClearCell(g, x, y);
    ASSERT_TRUE(ReleaseCellAcceptable(g, x, y)) << x << "," << y;
    g.gs.catX[1] = 0;
    g.gs.catsOnBoard = 0;
  }
}

TEST_F(CatTurnTest, ReleaseCountsSlotsAndClock) {
  float clock = 0;
  PutCat(1, 3, 3);
  PutCat(2, 27, 27);
  ReleaseCat(g, clock);
  EXPECT_NE(g.gs.catX[3], 0);
  EXPECT_EQ(g.gs.catsOnBoard, 3);
  EXPECT_FLOAT_EQ(clock, m.SecondsSinceMidnight());
  // Ten used (6 trapped, 4 on board): only the clock changes.
  g.gs.catsTrapped = 6;
  g.gs.catsOnBoard = 4;
  clock = 0;
  ReleaseCat(g, clock);
  EXPECT_EQ(g.gs.catX[4], 0);
  EXPECT_EQ(g.gs.catsOnBoard, 4);
  EXPECT_GT(clock, 0);
}

TEST_F(CatTurnTest, ReleaseOnAFullBoardGivesUpInsteadOfHanging) {
  for (int x = 1; x <= 29; ++x) {
    for (int y = 1; y <= 29; ++y) {
      if (g.board(x, y).content == CellContent::Empty) PutBlock(x, y);
    }
  }
  float clock = 0;
  ReleaseCat(g, clock);
  EXPECT_EQ(g.gs.catsOnBoard, 0);
  EXPECT_EQ(g.gs.catX[1], 0);
}

TEST_F(CatTurnTest, SpeedDelayTicks) {
  struct Case {
    float delay;
    int stuck;
    int ticks;
  } cases[] = {{0.4f, 0, 1}, {0.9f, 0, 1}, {1.0f, 0, 2}, {1.0f, 1, 1}, {0.5f, 1, 1}};
  for (const auto& c : cases) {
    m.Idle();  // start at a tick's beginning
    float start = m.ReadClockTicks();
    const float first = start;
    g.gs.catStuck = static_cast<std::int16_t>(c.stuck);
    SpeedDelay(g, c.delay, start);
    EXPECT_EQ(start - first, c.ticks) << c.delay << " stuck " << c.stuck;
    EXPECT_EQ(g.gs.catStuck, 0);
  }
}

TEST_F(CatTurnTest, SpeedDelayEndsAtOnceAcrossTheWrap) {
  HeadlessBackend b;
  b.SetStartTimeOfDay(32767 / 18.2 + 1e-6);
  Machine m2(b);
  Game g2(m2);
  float start = m2.ReadClockTicks();
  ASSERT_EQ(start, 32767);
  const double t0 = b.Now();
  SpeedDelay(g2, 1.0f, start);  // next reading is -32768: far away, the wait ends
  EXPECT_EQ(start, -32768);
  EXPECT_LT(b.Now() - t0, 0.06);
}

TEST_F(CatTurnTest, TurnLengthInTicksBySpeed) {
  struct Case {
    int speed, ticks;
  } cases[] = {{1, 5}, {4, 5}, {5, 10}, {9, 10}, {10, 20}};
  for (const auto& c : cases) {
    g.gs.speed = static_cast<std::int16_t>(c.speed);
    m.Idle();
    const int t0 = m.ReadClockTicks();
    CatTurn(g);
    EXPECT_EQ(m.ReadClockTicks() - t0, c.ticks) << "speed " << c.speed;
  }
}

TEST_F(CatTurnTest, StuckCatSpendsItsAttemptsAndSetsTheFlag) {
  // Cat 1 surrounded by blocks except a neighbouring cat 2 that still has room: not boxed in,
  // yet it cannot move.
  EmptyBoard(25, 25);
  for (int x = 4; x <= 6; ++x) {
    for (int y = 4; y <= 6; ++y) PutBlock(x, y);
  }
  ClearCell(g, 5, 5);
  ClearCell(g, 6, 5);
  PutCat(1, 5, 5);
  PutCat(2, 6, 5);
  ASSERT_FALSE(IsBoxedIn(g, 5, 5));
  g.gs.catX[2] = 0;  // only cat 1 takes a turn; slot 2's cat stays as an obstacle
  g.gs.speed = 5;
  const float before = m.RandomUnit();
  (void)before;
  CatTurn(g);
  EXPECT_EQ(g.gs.catX[1], 5);
  EXPECT_EQ(g.gs.catY[1], 5);
  EXPECT_EQ(g.gs.catStuck, 0);  // set by the cat, consumed by the slot's wait
}

TEST_F(CatTurnTest, IdleRuleSendsEvenCatsWandering) {
  // The mouse idle for more than 30 s: even cats wander, odd cats chase.
  EmptyBoard(15, 15);
  PutCat(1, 15, 5);
  PutCat(2, 5, 15);
  g.gs.mouseMoveClock = m.SecondsSinceMidnight() - 31;
  int oddChased = 0, evenStraight = 0;
  for (int i = 0; i < 20; ++i) {
    const int y1 = g.gs.catY[1];
    const int x2 = g.gs.catX[2], y2 = g.gs.catY[2];
    CatTurn(g);
    oddChased += g.gs.catY[1] == y1 + 1 && g.gs.catX[1] == 15;
    evenStraight += g.gs.catX[2] == x2 + 1 && g.gs.catY[2] == y2;
    if (g.gs.catY[1] >= 12 || g.gs.livesLost) break;
    g.gs.mouseMoveClock = m.SecondsSinceMidnight() - 31;
  }
  EXPECT_GE(oddChased, 5);
  EXPECT_LT(evenStraight, 5);
}

TEST_F(CatTurnTest, BoxedCatBecomesCheeseAndTheNextComes) {
  EmptyBoard(15, 15);
  for (int x = 19; x <= 21; ++x) {
    for (int y = 4; y <= 6; ++y) PutBlock(x, y);
  }
  ClearCell(g, 20, 5);
  PutCat(1, 20, 5);
  g.gs.level = 2;
  g.gs.speed = 7;
  CatTurn(g);
  EXPECT_EQ(g.board(20, 5).content, CellContent::Cheese);
  EXPECT_EQ(g.gs.catsTrapped, 1);
  EXPECT_EQ(g.gs.score, 2 + 10 - 7);
  EXPECT_EQ(g.gs.catsOnBoard, 1);  // the next cat came in
  EXPECT_NE(g.gs.catX[1], 0);
  ExpectInvariants();
}

TEST_F(CatTurnTest, TenthCatOfLevelTenMakesLevelEleven) {
  g.gs.level = 10;
  g.gs.catsTrapped = 9;
  g.gs.soundOn = 1;
  PutCat(4, 20, 20);
  const auto cycle = g.gs.trapTuneCycle;
  TrapCat(g, 4);
  EXPECT_EQ(g.gs.level, 11);
  EXPECT_EQ(g.gs.newLevelDue, 1);
  EXPECT_EQ(g.gs.catsTrapped, 0);
  EXPECT_EQ(g.gs.catsOnBoard, 0);
  EXPECT_EQ(g.gs.trapTuneCycle, cycle);  // the tenth cat plays no tune
  EXPECT_EQ(g.gs.score, 10 + 10 - 10);
}

TEST_F(CatTurnTest, TrapTunesRotateOnlyWithSound) {
  std::vector<int> cycles;
  for (int i = 0; i < 7; ++i) {
    EmptyBoard(15, 15);
    g.gs.catsTrapped = 0;
    g.gs.catsOnBoard = 0;
    g.gs.catX.fill(0);
    PutCat(1, 20, 20);
    g.gs.soundOn = i != 3;
    TrapCat(g, 1);
    cycles.push_back(g.gs.trapTuneCycle);
  }
  EXPECT_EQ(cycles, (std::vector<int>{1, 2, 3, 3, 4, 5, 1}));
}

// A trap tune that would begin more than two seconds after its trap is left out; the cycle moves
// on all the same, so that the next trap plays the tune after it.
TEST_F(CatTurnTest, ALateTrapTuneIsLeftOutAndTheCycleMovesOn) {
  g.gs.soundOn = 1;
  const auto trap = [&] {
    EmptyBoard(15, 15);
    g.gs.catsTrapped = 0;
    g.gs.catsOnBoard = 0;
    g.gs.catX.fill(0);
    PutCat(1, 20, 20);
    TrapCat(g, 1);
  };
  trap();  // tune 1: 3.27 s, to its closing two-second rest
  const size_t tune1 = backend.Played().size();
  trap();  // tune 2 would begin 3.27 s late
  EXPECT_EQ(backend.Played().size(), tune1);
  m.Sleep(1.5);
  trap();  // tune 3 begins 1.77 s late
  EXPECT_EQ(g.gs.trapTuneCycle, 3);
  const std::vector<PlayedTone>& played = backend.Played();
  ASSERT_EQ(played.size(), 2 * tune1);
  EXPECT_EQ(played[0].tone.frequency, 392);      // tune 1: o2 G
  EXPECT_EQ(played[tune1].tone.frequency, 440);  // tune 3: o2 A
  EXPECT_NEAR(played[tune1].start, 2.0 / 15 * 5 + 0.2 + 0.4 + 2, 1e-9);
}

TEST_F(CatTurnTest, CatchMouseCostsALifeAndMovesTheMouseAway) {
  EmptyBoard(15, 15);
  PutCat(1, 16, 16);
  PutCat(2, 3, 3);
  ArrowTrapsOn(g);
  CatchMouse(g);
  EXPECT_EQ(g.gs.livesLost, 1);
  EXPECT_EQ(m.GetTrapState(TrapKey::Up), TrapState::On);
  EXPECT_GE(g.gs.mouseX, 3);
  EXPECT_LE(g.gs.mouseX, 23);
  EXPECT_NE(g.board(g.gs.mouseX, g.gs.mouseY).content, CellContent::Cat);
  EXPECT_EQ(g.board(15, 15).content, CellContent::Empty);
  ExpectInvariants();
}

// F12 while the caught mouse is shown: the pause does not eat the rest of its second.
TEST_F(CatTurnTest, CaughtMouseKeepsItsSecondAcrossAPause) {
  PutCat(1, 16, 16);
  m.TrapOn(TrapKey::F12);
  const double start = backend.Now();
  backend.PressAt(start + 0.3, testing::F12());
  backend.TypeAt(start + 3.3, "x");  // a pause of 3 s
  double lastSeen = -1;
  backend.onWait = [&](HeadlessBackend& b) {
    Image img;
    m.CaptureImage(80 + 15 * 15, 12 + 15 * 15, 80 + 15 * 15 + 14, 12 + 15 * 15 + 14, img);
    if (img == g.sprites.caught) lastSeen = b.Now();
  };
  CatchMouse(g);
  EXPECT_NEAR(backend.Now() - start, 1.0 + 3.0, 1e-3);
  EXPECT_GE(lastSeen, start + 3.3);
  EXPECT_FALSE(g.caughtUntil.has_value());
}

TEST_F(CatTurnTest, FifthLifeLostInsideTheTurnLeavesTheTurnToFinish) {
  g.gs.livesLost = 4;
  g.gs.speed = 5;
  PutCat(1, 17, 15);  // steps next to the mouse: the chirp, then the catch
  PutCat(9, 3, 27);
  const int y9 = g.gs.catY[9], x9 = g.gs.catX[9];
  CatTurn(g);
  EXPECT_EQ(g.gs.livesLost, 5);
  EXPECT_TRUE(g.gs.catX[9] != x9 || g.gs.catY[9] != y9);  // slot 9 still moved
}

TEST_F(CatTurnTest, InconsistentSlotStopsPlayWithProblemTwo) {
  g.gs.catX[3] = 7;
  g.gs.catY[3] = 7;
  backend.SetTimeLimit(backend.Now() + 2);
  EXPECT_THROW(CatTurn(g), VirtualTimeLimit);
  EXPECT_EQ(testing::TextAt(m, 1, 1, 14), "PROBLEM 2     ");
}

}  // namespace
}  // namespace qvz
