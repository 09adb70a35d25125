// Start-up, the main loop and the play around it, run whole in the headless machine.
#include <gtest/gtest.h>

#include "program/end_game.h"
#include "program/level.h"
#include "program/program.h"
#include "screens/pause.h"
#include "state/status.h"
#include "state/traps.h"
#include "test_support.h"

namespace qvz {
namespace {

using testing::TextAt;

class SpineTest : public testing::GameTest {
 protected:
  // Runs the program until it ends; answers its exit status.
  int Run(const std::string& tail = "") {
    return RunToEnd([&] { StartProgram(g, tail); }).value_or(-1);
  }
};

TEST_F(SpineTest, ArgumentIsReportedThenTheGameStarts) {
  backend.TypeAt(10, "5");             // play
  backend.PressAt(20, testing::F1());  // and quit
  EXPECT_EQ(Run("  hello World"), 0);
  EXPECT_EQ(backend.TerminalText().rfind("incorrect command line argument: HELLO WORLD\n", 0), 0u);
  EXPECT_TRUE(backend.DisplayOpened());
}

TEST_F(SpineTest, NoDisplayEndsWithTheMessageAndWritesNothing) {
  backend.SetDisplayAvailable(false);
  EXPECT_NE(Run(), 0);
  EXPECT_EQ(backend.TerminalText(), "\nSorRy%, VGA required for this program.\n");
  EXPECT_FALSE(backend.DisplayOpened());
  EXPECT_GE(backend.Now(), 5.0);
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST_F(SpineTest, StartValuesAndTheFirstLevel) {
  backend.TypeAt(5, "5");
  backend.PressAt(8, testing::F1());
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(g.gs.level, 1);
  EXPECT_EQ(g.gs.speed, 10);
  EXPECT_EQ(g.gs.soundOn, 0);
  EXPECT_EQ(g.gs.newLevelDue, 0);
  EXPECT_EQ(g.gs.mouseX, 15);
  EXPECT_EQ(g.gs.catsOnBoard, 1);
  EXPECT_EQ(m.GetTrapState(TrapKey::F12), TrapState::Off);  // all off at the end
  EXPECT_TRUE(std::filesystem::exists(SetupPath()));
}

// Moves keyed in the menu are queued; the first pass of the main loop works them off before the
// first level is laid out, with the mouse still outside the field, so they move nothing.
TEST_F(SpineTest, ArrowsInTheMenuAreQueuedAndTakenBeforeTheFirstLevel) {
  backend.PressAt(2, testing::Right());
  backend.PressAt(2.1, testing::Right());
  backend.TypeAt(3, "5");
  bool queued = false;
  bool checked = false;
  backend.onWait = [&](HeadlessBackend& b) {
    queued = queued || g.queue.count == 2;
    if (!checked && b.Now() > 3.5) {
      checked = true;
      EXPECT_EQ(g.gs.level, 1);
      EXPECT_EQ(g.gs.mouseX, 15);
      EXPECT_TRUE(MoveQueueEmpty(g.queue));
      EXPECT_GT(g.gs.mouseMoveClock, 0);
      b.PressAt(b.Now(), testing::F1());
    }
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(queued);
  EXPECT_TRUE(checked);
}

TEST_F(SpineTest, TimedReleaseAfterTheIntervalAndAcrossMidnight) {
  StartGraphics();
  g.gs.level = 9;  // 20 seconds
  LevelSetUp(g, g.fieldOrigin, g.fieldCorner);
  EXPECT_EQ(g.gs.catsOnBoard, 1);
  g.gs.eventClock = m.SecondsSinceMidnight() - 20.0f;
  const float before = g.gs.eventClock;
  MainLoopPass(g);
  EXPECT_EQ(g.gs.catsOnBoard, 2);
  EXPECT_GT(g.gs.eventClock, before);
  // An event clock from before midnight: the difference is large, the release follows.
  g.gs.eventClock = 86390.0f;
  MainLoopPass(g);
  EXPECT_EQ(g.gs.catsOnBoard, 3);
}

TEST_F(SpineTest, StatusLineAtLevelOne) {
  StartGraphics();
  LevelSetUp(g, g.fieldOrigin, g.fieldCorner);
  EXPECT_EQ(TextAt(m, 30, 40, 20), "Level 1   score:  0 ");
  EXPECT_EQ(TextAt(m, 1, 3, 9), "F1 - quit");
  EXPECT_EQ(TextAt(m, 1, 40, 14), "F11 - Boss Key");
  EXPECT_EQ(TextAt(m, 1, 60, 11), "F12 - pause");
  EXPECT_EQ(TextAt(m, 15, 2, 4), " 10 ");
  EXPECT_EQ(TextAt(m, 16, 3, 4), "cats");
  EXPECT_EQ(TextAt(m, 17, 3, 5), "to go");
  EXPECT_EQ(TextAt(m, 15, 71, 3), " 5 ");
  EXPECT_EQ(TextAt(m, 16, 70, 5), "lives");
  EXPECT_EQ(TextAt(m, 17, 70, 4), "left");
  g.gs.catsTrapped = 9;
  g.gs.livesLost = 4;
  DrawStatusValues(g);
  EXPECT_EQ(TextAt(m, 15, 2, 4), " 1  ");
  EXPECT_EQ(TextAt(m, 16, 3, 4), "cat ");
  EXPECT_EQ(TextAt(m, 15, 71, 3), " 1 ");
  g.gs.catsTrapped = 10;
  g.gs.livesLost = 5;
  DrawStatusValues(g);
  EXPECT_EQ(TextAt(m, 15, 2, 3), " 0 ");
  EXPECT_EQ(TextAt(m, 15, 71, 3), " 0 ");
}

TEST_F(SpineTest, PausePenaltyAndClocks) {
  struct Case {
    int level, score, after;
  } cases[] = {{3, 2, 0}, {3, 10, 7}, {1, 1, 0}, {10, 0, 0}};
  StartGraphics();
  for (const auto& c : cases) {
    g.gs.level = static_cast<std::int16_t>(c.level);
    g.gs.score = static_cast<std::int16_t>(c.score);
    g.gs.eventClock = 1000;
    g.gs.mouseMoveClock = 2000;
    backend.TypeAt(backend.Now() + 40, "x");
    bool shownAtOnce = false;
    backend.onWait = [&](HeadlessBackend&) {
      shownAtOnce = shownAtOnce || TextAt(m, 30, 40, 5) == "Level";
    };
    PauseGame(g);
    backend.onWait = nullptr;
    EXPECT_EQ(g.gs.score, c.after);
    EXPECT_TRUE(shownAtOnce);
    EXPECT_NEAR(g.gs.eventClock, 1040, 0.2);
    EXPECT_NEAR(g.gs.mouseMoveClock, 2040, 0.2);
    EXPECT_EQ(TextAt(m, 1, 56, 20), "    F12 - pause     ");
  }
}

TEST_F(SpineTest, PauseBlinksAndTakesNoTrappedKey) {
  StartGraphics();
  m.TrapOn(TrapKey::Up);
  ArrowTrapsOn(g);
  m.TrapOn(TrapKey::F12);
  backend.PressAt(1, testing::Up());
  backend.TypeAt(3, "q");
  std::vector<std::string> seen;
  backend.onWait = [&](HeadlessBackend&) { seen.push_back(TextAt(m, 1, 56, 20)); };
  PauseGame(g);
  EXPECT_EQ(g.queue.count, 1);  // the arrow was queued, not taken as the key
  EXPECT_NE(std::find(seen.begin(), seen.end(), "paused - hit any key"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), std::string(20, ' ')), seen.end());
}

// The key that ends the pause is taken within a clock tick, whatever the blink is doing.
TEST_F(SpineTest, KeyEndsThePauseAtOnce) {
  StartGraphics();
  for (double at : {0.1, 0.25, 0.4, 0.7, 1.2}) {
    const double start = backend.Now();
    backend.TypeAt(start + at, "x");
    PauseGame(g);
    EXPECT_LE(backend.Now() - (start + at), 1 / 18.2) << at;
    EXPECT_EQ(TextAt(m, 1, 56, 20), "    F12 - pause     ");
  }
}

TEST_F(SpineTest, BossScreen) {
  StartGraphics();
  backend.TypeAt(0, "z");  // waiting before the screen: thrown away
  backend.TypeAt(1, "Hi");
  backend.SetTimeLimit(5);
  EXPECT_THROW(ShowBossScreen(g), VirtualTimeLimit);
  EXPECT_EQ(TextAt(m, 1, 1, 70),
            "evident from the previous calculations regarding projected profit that");
  EXPECT_EQ(TextAt(m, 8, 1, 69),
            "    Prior to the current fiscal year, the funds necessaRy% to perform");
  EXPECT_EQ(TextAt(m, 9, 1, 63), "this vital function were unavailable.  It is my opinion that Hi");
}

class QuitTest : public SpineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(QuitTest, F1FromThePauseOrTheBossScreenEndsTheGame) {
  backend.TypeAt(1, "5");
  backend.PressAt(5, GetParam() ? testing::F11() : testing::F12());
  backend.PressAt(8, testing::F1());
  EXPECT_EQ(Run(), 0);
  // GAME OVER: the G's first block at cell (4, 10), the O's at (4, 18).
  Image img;
  m.CaptureImage(140, 162, 154, 176, img);
  EXPECT_EQ(img, g.sprites.block);
  m.CaptureImage(140, 282, 154, 296, img);
  EXPECT_EQ(img, g.sprites.block);
}

INSTANTIATE_TEST_SUITE_P(PauseOrBoss, QuitTest, ::testing::Bool());

}  // namespace
}  // namespace qvz
