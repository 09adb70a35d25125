// Laying out each level: blocks, the mouse's start cell, the first cat.
#include "program/level.h"

#include <gtest/gtest.h>

#include "program/end_game.h"
#include "test_support.h"

namespace qvz {
namespace {

class LevelTest : public testing::GameTest {
 protected:
  // Marks a new level as due before calling LevelSetUp; FixedLayouts checks afterwards that the
  // set-up has cleared this flag back to 0.
  void SetUpLevel(int level) {
    g.gs.level = static_cast<std::int16_t>(level);
    g.gs.newLevelDue = 1;
    LevelSetUp(g, g.fieldOrigin, g.fieldCorner);
  }
  // Scans cells 0 to 30 on both axes, 31 by 31 = 961 cells, and counts those holding c.
  int Count(CellContent c) const {
    int n = 0;
    for (int i = 0; i <= 30; ++i) {
      for (int j = 0; j <= 30; ++j) n += g.board(i, j).content == c;
    }
    return n;
  }
};

TEST_F(LevelTest, FixedLayouts) {
  struct Case {
    int level;
    int blocks;  // the mouse takes one block's cell
    std::vector<std::pair<int, int>> blocksAt, emptyAt;
  } cases[] = {
      {1, 440, {{5, 5}, {25, 25}, {14, 15}}, {{4, 5}, {26, 25}}},
      {2, 224, {{8, 8}, {22, 22}}, {{7, 8}, {23, 22}}},
      {3, 80 + 18, {{11, 11}, {5, 11}, {25, 19}}, {{5, 10}, {25, 20}, {6, 11}}},
      {4, 80, {{11, 11}, {19, 19}}, {{10, 11}, {5, 11}}},
  };
  StartGraphics();
  for (const auto& c : cases) {
    SetUpLevel(c.level);
    EXPECT_EQ(Count(CellContent::Block), c.blocks) << "level " << c.level;
    for (auto [x, y] : c.blocksAt) {
      EXPECT_EQ(g.board(x, y).content, CellContent::Block) << c.level << ": " << x << "," << y;
    }
    for (auto [x, y] : c.emptyAt) {
      const auto content = g.board(x, y).content;
      // The first cat may land on one of these cells, so either Empty or Cat passes.
      EXPECT_TRUE(content == CellContent::Empty || content == CellContent::Cat)
          << c.level << ": " << x << "," << y;
    }
    EXPECT_EQ(g.gs.mouseX, 15);
    EXPECT_EQ(g.gs.mouseY, 15);
    EXPECT_EQ(g.board(15, 15).content, CellContent::Mouse);
    EXPECT_EQ(g.gs.catsOnBoard, 1);
    EXPECT_EQ(Count(CellContent::Cat), 1);
    EXPECT_EQ(g.gs.newLevelDue, 0);
    ExpectInvariants();
    // Clears the cat count so that the next case's check for exactly one cat on the board starts
    // from zero.
    g.gs.catsOnBoard = 0;
  }
}

TEST_F(LevelTest, RandomLayoutsStayOffTheOuterRing) {
  StartGraphics();
  for (int seed = 1; seed <= 20; ++seed) {
    for (int level = 5; level <= 10; ++level) {
      // Reseeds before every level, so each seed and level pair lays out the same board every run.
      m.Randomize(static_cast<std::uint32_t>(seed * 7919));
      SetUpLevel(level);
      // Level 5 allows 25 fixed blocks plus up to 100 tries, so 24 to 125 blocks. Level 8 has no
      // fixed blocks and (11 - 8) * 20 = 60 tries. The lower bound fixed - 1 allows one fixed
      // block to give up its cell.
      const int fixed = level == 5 ? 25 : level == 6 ? 25 : 0;
      const int tries = level == 5 ? 100 : level <= 7 ? 80 : (11 - level) * 20;
      const int blocks = Count(CellContent::Block);
      EXPECT_LE(blocks, fixed + tries);
      EXPECT_GE(blocks, fixed - 1);
      for (int i = 0; i <= 30; ++i) {
        for (int j = 0; j <= 30; ++j) {
          if (g.board(i, j).content != CellContent::Block) continue;
          // No block may lie on the two outermost rings, so every block keeps to cells 2 to 28.
          EXPECT_TRUE(i >= 2 && i <= 28 && j >= 2 && j <= 28) << level << ": " << i << "," << j;
        }
      }
      // From level 8 on, the mouse's start is also checked, on both axes, to lie within 1 to 20.
      if (level >= 8) {
        EXPECT_GE(g.gs.mouseX, 1);
        EXPECT_LE(g.gs.mouseX, 20);
        EXPECT_GE(g.gs.mouseY, 1);
        EXPECT_LE(g.gs.mouseY, 20);
      }
      ExpectInvariants();
      g.gs.catsOnBoard = 0;
    }
  }
}

TEST_F(LevelTest, CellsKnowTheirPixelsAndTheFieldIsDrawn) {
  StartGraphics();
  SetUpLevel(4);
  // Cell pixels follow x = 80 + 15 * i and y = 12 + 15 * j. So (30, 30) gives y = 12 + 450 = 462,
  // and (3, 7) gives 80 + 45 = 125 and 12 + 105 = 117.
  EXPECT_EQ(g.board(0, 0).x, 80);
  EXPECT_EQ(g.board(30, 30).y, 462);
  EXPECT_EQ(g.board(3, 7).x, 125);
  EXPECT_EQ(g.board(3, 7).y, 117);
  // The frame's extra line right and below, the black outside.
  for (int y = 27; y <= 462; ++y) ASSERT_EQ(m.ReadPixel(530, y), 6);
  for (int x = 95; x <= 530; ++x) ASSERT_EQ(m.ReadPixel(x, 462), 6);
  // One pixel past the frame on the left, on the right and above reads 0.
  EXPECT_EQ(m.ReadPixel(94, 100), 0);
  EXPECT_EQ(m.ReadPixel(531, 100), 0);
  EXPECT_EQ(m.ReadPixel(100, 26), 0);
  // A block's cell shows the block sprite.
  Image img;
  // Captures the 15 by 15 pixels of cell (11, 11), which FixedLayouts shows to be a block at level
  // 4.
  m.CaptureImage(g.board(11, 11).x, g.board(11, 11).y, g.board(11, 11).x + 14,
                 g.board(11, 11).y + 14, img);
  EXPECT_EQ(img, g.sprites.block);
}

TEST_F(LevelTest, TunesFollowTheSetUpWhenSoundIsOn) {
  StartGraphics();
  g.gs.soundOn = 0;
  SetUpLevel(1);
  EXPECT_TRUE(backend.Played().empty());
  g.gs.soundOn = 1;
  // Clears the cat left by the level 1 set-up.
  g.gs.catsOnBoard = 0;
  SetUpLevel(5);
  EXPECT_FALSE(backend.Played().empty());
}

// A set-up's tune that finds no room drops the earlier music that has not begun to sound, never
// the set-up's own: the rest sounding ends, then the level's four tunes follow whole. Nothing
// waits.
TEST_F(LevelTest, SetUpMusicDropsEarlierMusicThatHasNotBegun) {
  StartGraphics();
  g.gs.soundOn = 1;
  // Eleven rests of 0.1 s each make 1.1 s of queued music before the set-up.
  std::string rests = "MB";
  for (int i = 0; i < 11; ++i) rests += " P20";  // 0.1 s each
  ASSERT_TRUE(m.PlayMusic(rests));
  m.Sleep(0.05);
  SetUpLevel(2);  // tunes 4 and 5 fit behind the rests, tune 6 does not
  // The clock has not moved from the sleep, so the set-up queued its tunes without waiting.
  EXPECT_DOUBLE_EQ(backend.Now(), 0.05);
  const std::vector<PlayedTone>& played = backend.Played();
  // One entry is the rest already sounding. The other 63 are the set-up's tunes; the ten rests
  // that had not begun are gone.
  ASSERT_EQ(played.size(), 1u + 63);
  EXPECT_EQ(played[1].tone.frequency, 784);  // tune 4: o3 G
  // Each tone starts exactly when the one before it ends, within 1e-9, so there are no gaps.
  for (size_t i = 1; i < played.size(); ++i) {
    const PlayedTone& before = played[i - 1];
    EXPECT_NEAR(played[i].start, before.start + before.tone.Length(), 1e-9) << i;
  }
}

TEST_F(LevelTest, LevelElevenEndsTheGame) {
  StartGraphics();
  g.gs.score = 0;
  // Bounds virtual time at 60 s ahead, so the end-of-game path cannot wait forever; the test
  // expects ProgramEnd instead.
  backend.SetTimeLimit(backend.Now() + 60);
  EXPECT_THROW(SetUpLevel(11), ProgramEnd);
}

}  // namespace
}  // namespace qvz
