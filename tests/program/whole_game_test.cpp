// Whole games played by the bot in the headless machine, with the board's invariants checked at
// every step.
#include <gtest/gtest.h>

#include "bot.h"
#include "program/program.h"
#include "test_support.h"

namespace qvz {
namespace {

class WholeGameTest : public testing::GameTest, public ::testing::WithParamInterface<int> {};

TEST_P(WholeGameTest, BotPlaysToTheEndWithInvariantsKept) {
  m.Randomize(0);
  testing::Bot bot(g, backend, static_cast<std::uint32_t>(GetParam()));
  bot.afterStep = [&] { ExpectInvariants(); };
  bot.Attach();
  backend.SetStartTimeOfDay(3600.0 * GetParam());
  EXPECT_EQ(RunToEnd([&] { StartProgram(g, ""); }), std::optional<int>(0));
  EXPECT_TRUE(g.gs.livesLost > 4 || g.gs.level > 10);
  EXPECT_GT(bot.moves, 50);
  RecordProperty("level", bot.highestLevel);
  RecordProperty("score", g.gs.score);
  std::printf("seed %d: level %d, score %d, %d moves, %.0f virtual s\n", GetParam(),
              bot.highestLevel, g.gs.score, bot.moves, backend.Now());
}

INSTANTIATE_TEST_SUITE_P(Seeds, WholeGameTest, ::testing::Values(1, 2, 3, 4));

// With a helping hand that closes the cats in, a game runs through all ten levels and ends after
// the tenth, through the high-score entry.
TEST_F(WholeGameTest, TenLevelsToTheEnd) {
  m.Randomize(7);
  testing::Bot bot(g, backend, 11);
  bot.helpingHand = true;
  bot.afterStep = [&] { ExpectInvariants(); };
  bot.Attach();
  EXPECT_EQ(RunToEnd([&] { StartProgram(g, ""); }), std::optional<int>(0));
  EXPECT_EQ(g.gs.level, 11);
  HighScoreTable saved;
  g.setup.LoadHighScores(saved);
  EXPECT_EQ(saved[1].score, g.gs.score);
  EXPECT_EQ(saved[1].name, "Bot            ");
  std::printf("ten levels: score %d, lives lost %d, %.0f virtual s\n", g.gs.score, g.gs.livesLost,
              backend.Now());
}

}  // namespace
}  // namespace qvz
