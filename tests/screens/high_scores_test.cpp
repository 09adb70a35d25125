// The high-score entry and the end of the game.
#include "screens/high_scores.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "machine/memory_storage.h"
#include "program/end_game.h"
#include "state/sprites.h"
#include "test_support.h"

namespace qvz {
namespace {

using testing::TextAt;

// The problem as the screen shows it: rows 22 to 26 from column 14, 48 columns each, joined by
// blanks; and whether anything stands to the right of those columns.
std::string ProblemShown(const Machine& m, bool& spilled) {
  // Each row is trimmed of trailing blanks. An all-blank row gives npos + 1 = 0 and so becomes
  // empty, adding nothing to the joined text.
  std::string shown;
  spilled = false;
  for (int row = 22; row <= 26; ++row) {
    std::string line = TextAt(m, row, 14, 48);
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) shown += (shown.empty() ? "" : " ") + line;
    // The panel's 48 columns end at column 61. Anything in columns 62 to 80 on these rows counts
    // as spilling.
    spilled = spilled || TextAt(m, row, 62, 19) != std::string(19, ' ');
  }
  return shown;
}

// Files in memory whose saves all fail with one problem.
class RefusingStorage : public MemoryStorage {
 public:
  // It keeps MemoryStorage's reading, but every Update reports the stored problem and returns
  // false.
  explicit RefusingStorage(std::string problem) : problem_(std::move(problem)) {}
  bool Update(std::string_view, std::size_t, const std::function<void(std::vector<std::uint8_t>&)>&,
              std::string& problem) override {
    problem = problem_;
    return false;
  }

 private:
  std::string problem_;
};

class HighScoreTest : public testing::GameTest {
 protected:
  // Entries are numbered from 1. Each name is 14 'a's plus the place digit, which makes 15
  // characters.
  void SetScores(std::initializer_list<int> scores) {
    int i = 1;
    for (int s : scores) {
      g.highScores[static_cast<size_t>(i)].name = std::string(14, 'a') + static_cast<char>('0' + i);
      g.highScores[static_cast<size_t>(i)].score = static_cast<std::int16_t>(s);
      ++i;
    }
  }
  std::vector<int> Scores() const {
    std::vector<int> v;
    for (int i = 1; i <= 5; ++i) v.push_back(g.highScores[static_cast<size_t>(i)].score);
    return v;
  }
  // Ends a game with the given score; answers whether the entry was offered.
  bool EndWith(int score) {
    StartGraphics();
    g.gs.score = static_cast<std::int16_t>(score);
    backend.TypeAt(backend.Now() + 1, "Ann\r\r", 0.1);
    RunToEnd([&] { EndGame(g); });
    for (const auto& e : g.highScores) {
      if (e.name == "Ann            ") return true;
    }
    return false;
  }
};

// The new score goes below every equal score, so 30 lands fourth after the existing 30. The places
// below shift down one, and the last score drops off.
TEST_F(HighScoreTest, PlaceAndShift) {
  struct Case {
    std::vector<int> before;
    int score;
    int place;
    std::vector<int> after;
  } cases[] = {
      {{50, 40, 30, 20, 10}, 99, 1, {99, 50, 40, 30, 20}},
      {{50, 40, 30, 20, 10}, 11, 5, {50, 40, 30, 20, 11}},
      {{50, 40, 30, 20, 10}, 30, 4, {50, 40, 30, 30, 20}},
      {{50, 40, 40, 20, 10}, 45, 2, {50, 45, 40, 40, 20}},
  };
  StartGraphics();
  for (const auto& c : cases) {
    SetScores({c.before[0], c.before[1], c.before[2], c.before[3], c.before[4]});
    EXPECT_EQ(HighScorePlace(g, c.score), c.place);
    g.gs.score = static_cast<std::int16_t>(c.score);
    // Two bare Returns leave the name as 15 blanks.
    backend.TypeAt(backend.Now() + 1, "\r\r");
    EnterHighScore(g);
    EXPECT_EQ(Scores(), c.after) << c.score;
    EXPECT_EQ(g.highScores[static_cast<size_t>(c.place)].name, std::string(15, ' '));
  }
}

// The delivered table's fifth entry has 10 points: an equal score earns no place, one more does.
TEST_F(HighScoreTest, EqualScoreEarnsNoPlace) {
  EXPECT_FALSE(EndWith(10));
}
TEST_F(HighScoreTest, OneMorePointEarnsThePlace) {
  EXPECT_TRUE(EndWith(11));
}

TEST_F(HighScoreTest, ScreenEntryAndFile) {
  std::string problem;
  ASSERT_TRUE(g.setup.EnsureExists(problem));
  const auto before = FileBytes();
  StartGraphics();
  g.setup.LoadHighScores(g.highScores);
  g.gs.score = 50;
  // The queued move is gone after the entry.
  EnqueueMove(g.queue, 1, 0);
  backend.TypeAt(0, "xx", 0);  // keys waiting before the screen never reach the name
  // The name is cut to its first 15 characters, "Zed the Magnifi".
  backend.TypeAt(1, "Zed the Magnificent\r", 0.05);
  // The control character does not reach the comment, which is saved as "hi" padded to 10
  // characters.
  backend.TypeAt(3, "hi\x01\r", 0.05);
  EnterHighScore(g);
  EXPECT_TRUE(MoveQueueEmpty(g.queue));
  EXPECT_EQ(TextAt(m, 8, 14, 42), std::string(42, '\xB0'));
  EXPECT_EQ(TextAt(m, 9, 14, 42), "  Top Scorer                      score   ");
  EXPECT_EQ(TextAt(m, 11, 14, 36), " Captain Cheddar   Ahoy!         60 ");
  EXPECT_EQ(TextAt(m, 12, 14, 36), " Zed the Magnifi   hi            50 ");
  EXPECT_EQ(TextAt(m, 13, 14, 36), " Gouda Greta       nibble on     45 ");
  EXPECT_EQ(TextAt(m, 16, 14, 42), std::string(42, '\xB0'));
  EXPECT_EQ(TextAt(m, 18, 16, 29), " Enter your winning name!  =>");
  EXPECT_EQ(TextAt(m, 19, 16, 35), "         Any comment?            =>");
  // Only the table's 135 bytes changed.
  const auto after = FileBytes();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    // Bytes 1802 to 1936 inclusive are the table's 135 bytes; every byte outside them must be
    // unchanged.
    if (i < 1802 || i > 1936) {
      ASSERT_EQ(after[i], before[i]) << i;
    }
  }
  HighScoreTable saved;
  g.setup.LoadHighScores(saved);
  EXPECT_EQ(saved[2].name, "Zed the Magnifi");
  EXPECT_EQ(saved[2].comment, "hi        ");
  EXPECT_EQ(saved[2].score, 50);
  // The earlier fifth entry has dropped off, and the entry below Zed has moved down to fifth.
  EXPECT_EQ(saved[5].name.substr(0, 10), "Edam Eddie");
}

TEST_F(HighScoreTest, UnwritableFileIsReportedAndTheGameEnds) {
  std::string problem;
  ASSERT_TRUE(g.setup.EnsureExists(problem));
  // With the file read-only the save fails, but the entry is still offered and the game still
  // ends.
  std::filesystem::permissions(SetupPath(), std::filesystem::perms::owner_read);
  const auto before = FileBytes();
  bool said = false;
  // This is checked at every wait, because the panel is cleared before EndGame returns.
  backend.onWait = [&](HeadlessBackend&) {
    bool spilled = false;
    said = said || ProblemShown(m, spilled).find("read-only") != std::string::npos;
  };
  EXPECT_TRUE(EndWith(500));
  EXPECT_EQ(FileBytes(), before);
  EXPECT_TRUE(said);
}

TEST(HighScoreProblem, IsShownWholeWrappedWithinThePanel) {
  // Both texts need more than one 48-column row. The joined rows must equal the text exactly, so
  // lines can break only at blanks, each blank being dropped at the break.
  const std::string problems[] = {
      "Could not save QVZSETUP.DAT: write failed (No space left on device)",
      "Could not save QVZSETUP.DAT: the folder /home/player/games/qvz/a-rather-long-folder-name "
      "cannot be written (Read-only file system); the high scores stay as they were",
  };
  for (const std::string& problem : problems) {
    // Each problem gets its own storage, backend, machine and game, so the fixture's file plays no
    // part.
    RefusingStorage files(problem);
    HeadlessBackend backend(files);
    Machine m(backend);
    Game g(m);
    m.SetGraphicsMode();
    LoadGraphicsSet(g);
    g.gs.score = 500;
    backend.TypeAt(1, "Ann\r\r", 0.1);
    std::string shown;
    bool spilled = false;
    backend.onWait = [&](HeadlessBackend&) {
      // The panel is captured at the first wait where it shows anything.
      if (shown.empty()) shown = ProblemShown(m, spilled);
    };
    RunToEnd([&] { EndGame(g); });
    EXPECT_EQ(shown, problem);
    EXPECT_FALSE(spilled) << "the problem runs out of the panel";
  }
}

TEST_F(HighScoreTest, GameOverPictureIsTheWordsInBlocks) {
  StartGraphics();
  m.ClearScreen();
  DrawGameOver(g);
  // Count the cells showing a block: every letter cell once, (4, 14) included.
  std::set<std::pair<int, int>> blocks;
  // Every one of the 29 by 29 board cells is captured as 15 by 15 pixels. Each cell is either the
  // block sprite or all zero (225 pixels).
  for (int c = 1; c <= 29; ++c) {
    for (int r = 1; r <= 29; ++r) {
      Image img;
      const Cell& cell = g.board(c, r);
      m.CaptureImage(cell.x, cell.y, cell.x + 14, cell.y + 14, img);
      if (img == g.sprites.block) {
        blocks.insert({c, r});
      } else {
        ASSERT_EQ(img.pixels, std::vector<std::uint8_t>(225, 0)) << c << "," << r;
      }
    }
  }
  EXPECT_TRUE(blocks.count({4, 14}));
  EXPECT_TRUE(blocks.count({7, 13}));
  EXPECT_FALSE(blocks.count({5, 12}));
  EXPECT_TRUE(blocks.count({12, 22}));  // the V's point
  EXPECT_FALSE(blocks.count({20, 20}));
  EXPECT_EQ(blocks.size(), 103u);  // 105 pastes, (4, 14) three times
}

// The game-over picture plays nothing while soundOn is 0.
TEST_F(HighScoreTest, GameOverTunesOnlyWithSound) {
  StartGraphics();
  g.gs.soundOn = 0;
  DrawGameOver(g);
  EXPECT_TRUE(backend.Played().empty());
  g.gs.soundOn = 1;
  DrawGameOver(g);
  EXPECT_FALSE(backend.Played().empty());
}

}  // namespace
}  // namespace qvz
