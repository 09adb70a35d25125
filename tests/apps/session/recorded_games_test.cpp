// Recorded games as a guard over the whole game. Each recipe plays a short game headless and
// records it; the recording must replay to the very same screen and score. The recordings kept in
// tests/replays must still replay as they were recorded: when one no longer does, the game's
// behaviour changed, or the order in which the machine layer asks the back end its questions.
// After a deliberate change they are made anew with
//
//   QVZ_REMAKE_REPLAYS=1 build/qvz_tests --gtest_filter='Recipes/*'
//
// and the game of ten levels, which no recipe makes, with the planning player of bench/scores
// (docs/replay-format.md):
//
//   make ten-levels
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "apps/session/session.h"
#include "bot.h"
#include "hosts/posix/posix_storage.h"
#include "screens/key_script.h"
#include "test_support.h"

namespace qvz {
namespace {

namespace fs = std::filesystem;

// The kept recordings, in the source tree (not found through __FILE__, which a compiler cache may
// make relative).
const fs::path kReplays = fs::path(QVZ_SOURCE_DIR) / "tests" / "replays";

// How a game ended, as far as a test can look.
struct Ending {
  std::vector<std::uint8_t> pixels;
  std::array<PaletteEntry, 16> palette{};
  int score = 0;
  int level = 0;
  int livesLost = 0;
  // Whether a level was ever set up: the run left the options menu and played.
  bool played = false;
  // The text of the screen's first row, without the blanks at its end.
  std::string topRow;
};

RunHooks Hooks(Ending& ending, std::function<void(Game&)> prepare) {
  RunHooks hooks;
  hooks.prepare = std::move(prepare);
  hooks.finished = [&ending](const Game& g) {
    const Screen& s = g.m.GetScreen();
    ending.pixels.assign(s.Pixels(), s.Pixels() + kScreenWidth * kScreenHeight);
    ending.palette = s.Palette();
    ending.score = g.gs.score;
    ending.level = g.gs.level;
    ending.livesLost = g.gs.livesLost;
    // A level is due only before the first one is set up and between a finished level and the
    // next, which comes after level 1.
    ending.played = !g.gs.newLevelDue || g.gs.level > 1;
    ending.topRow = testing::TextAt(g.m, 1, 1, kTextColumns);
    ending.topRow.erase(ending.topRow.find_last_not_of(' ') + 1);
  };
  return hooks;
}

// What a recipe sets up: keys or a player on the back end, a setup file in the game's folder.
// Whatever it answers lives as long as the game.
using Prepare = std::function<std::shared_ptr<void>(HeadlessBackend&, Game&)>;

struct Recipe {
  const char* name;
  const char* what;
  Prepare prepare;
  // The first row of the text on the screen where the game ends ("" for a picture alone).
  const char* endsOn;
};

// How the test's parameter shows in test lists.
void PrintTo(const Recipe& recipe, std::ostream* out) {
  *out << recipe.name;
}

std::shared_ptr<void> BotPlays(HeadlessBackend& b, Game& g, std::uint32_t seed) {
  auto bot = std::make_shared<testing::Bot>(g, b, seed);
  bot->Attach();
  return bot;
}

// The options menu and its screens, then a little play, a pause, the boss screen and Ctrl+Break.
std::shared_ptr<void> MenusAndPlay(HeadlessBackend& b, Game&) {
  using testing::KeyScript;
  auto keys = std::make_shared<KeyScript>(b);
  keys->Pause(1.5).Type("1").Pause(1).Type("p");                   // rules, printed
  keys->Pause(1.5).Type("2").Pause(0.5).Type("3\r");               // speed 3
  keys->Pause(1.5).Type("4");                                      // sound on
  keys->Pause(1.5).Type("3").Pause(1).Type("1").Type("6\r");       // colours: colour 6 ...
  keys->Pause(6).Press(testing::Right(), 3).Type("\r").Type("y");  // ... lighter, saved
  keys->Type("16\r").Pause(1);                                     // no other: the options again
  keys->Type("3").Pause(1.5).Type("3");  // the colours' first screen, "return to play game"
  keys->Pause(1.5).Type("5").Pause(3);   // play: every move pushes, the field is full of blocks
  keys->Press(testing::Right(), 2).Press(testing::Up()).Press(testing::Left()).Pause(5);
  keys->Press(testing::F12()).Pause(2).Type("x").Pause(3);  // pause
  keys->Press(testing::F11()).Pause(1).Type("ok").Pause(1).Press(KeyPress::Break());
  return keys;
}

// A high score earned with F1 and entered, but the setup file is read-only: the game says it
// could not save.
std::shared_ptr<void> HighScoreNotSaved(HeadlessBackend& b, Game& g) {
  std::vector<std::uint8_t> file = DeliveredSetupFile();
  file[kHighScoreOffset + 4 * kHighScoreEntrySize + 25] = 0xFB;  // entry 5: -5 points
  file[kHighScoreOffset + 4 * kHighScoreEntrySize + 26] = 0xFF;
  const fs::path path = dynamic_cast<PosixStorage&>(b.Files()).Folder() / "QVZSETUP.DAT";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  chmod(path.c_str(), 0444);
  b.PressAt(40, testing::F1());
  return BotPlays(b, g, 5);
}

const Recipe kRecipes[] = {
    {"bot-game.qvzrec", "the bot plays until the fifth life is lost",
     [](HeadlessBackend& b, Game& g) { return BotPlays(b, g, 1); }, ""},
    {"menus.qvzrec", "rules and printing, speed, sound, a colour saved, play, pause, boss screen",
     MenusAndPlay, "evident from the previous calculations regarding projected profit that"},
    {"high-score.qvzrec", "F1, a high score entered, the read-only setup file not saved",
     HighScoreNotSaved, ""},
};

class RecordedGames : public ::testing::TestWithParam<Recipe> {};

TEST_P(RecordedGames, RecipeRecordsAGameThatReplaysToTheSameEnd) {
  const Recipe& recipe = GetParam();
  testing::TempFolder folder;
  const fs::path recording = folder.Path() / recipe.name;
  Ending recorded, replayed;
  {
    fs::create_directory(folder.Path() / "game");
    PosixStorage files(folder.Path() / "game");
    HeadlessBackend backend(files);
    backend.SetStartTimeOfDay(9 * 3600.0 + 1234.5);
    backend.SetTimeLimit(3600);
    std::shared_ptr<void> player;
    RunOptions options;
    options.recordPath = recording.string();
    std::ostringstream messages;
    RunProgram(backend, "", options, testing::DesktopRecordings(), messages,
               Hooks(recorded, [&](Game& g) { player = recipe.prepare(backend, g); }));
    ASSERT_EQ(messages.str(), "");
  }
  EXPECT_TRUE(recorded.played) << "the run never left the menus to play";
  EXPECT_EQ(recorded.topRow, recipe.endsOn);
  // Replayed in an empty folder, which stays empty: a replay stores nothing.
  const fs::path empty = folder.Path() / "replay";
  fs::create_directory(empty);
  PosixStorage emptyFiles(empty);
  HeadlessBackend unused(emptyFiles);
  RunOptions options;
  options.replayPath = recording.string();
  options.fast = true;
  std::ostringstream messages;
  RunProgram(unused, "", options, testing::DesktopRecordings(), messages,
             Hooks(replayed, [](Game&) {}));
  EXPECT_NE(messages.str().find("ended as recorded"), std::string::npos) << messages.str();
  EXPECT_TRUE(replayed.pixels == recorded.pixels);
  EXPECT_EQ(replayed.palette, recorded.palette);
  EXPECT_EQ(replayed.score, recorded.score);
  EXPECT_EQ(replayed.livesLost, recorded.livesLost);
  EXPECT_TRUE(fs::is_empty(empty));
  std::printf("%s: %s; level %d, score %d, %ju bytes\n", recipe.name, recipe.what, recorded.level,
              recorded.score, static_cast<std::uintmax_t>(fs::file_size(recording)));
  if (const char* remake = std::getenv("QVZ_REMAKE_REPLAYS"); remake && *remake) {
    fs::copy_file(recording, kReplays / recipe.name, fs::copy_options::overwrite_existing);
  }
}

// A file's name as a test's name: menus.qvzrec -> menus.
std::string TestName(const fs::path& file) {
  std::string name = file.stem().string();
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Recipes, RecordedGames, ::testing::ValuesIn(kRecipes),
                         [](const ::testing::TestParamInfo<Recipe>& p) {
                           return TestName(p.param.name);
                         });

std::vector<std::string> RecordingsKept() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(kReplays, ec)) {
    if (entry.path().extension() == ".qvzrec") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class KeptRecordings : public ::testing::TestWithParam<std::string> {};

TEST_P(KeptRecordings, ReplaysAsRecorded) {
  testing::TempFolder folder;
  PosixStorage files(folder.Path());
  HeadlessBackend unused(files);
  RunOptions options;
  options.replayPath = (kReplays / GetParam()).string();
  options.fast = true;
  std::ostringstream messages;
  RunProgram(unused, "", options, testing::DesktopRecordings(), messages, RunHooks{});
  EXPECT_NE(messages.str().find("ended as recorded"), std::string::npos) << messages.str();
}

INSTANTIATE_TEST_SUITE_P(InTests, KeptRecordings, ::testing::ValuesIn(RecordingsKept()),
                         [](const ::testing::TestParamInfo<std::string>& p) {
                           return TestName(p.param);
                         });

// The kept game of ten levels, played by arrow keys alone (bench/scores/ten_levels.cpp), goes
// through the tenth cat of level 10, with a life to spare, to the end of the game.
TEST(KeptTenLevelGame, FinishesTheTenthLevel) {
  testing::TempFolder folder;
  PosixStorage files(folder.Path());
  HeadlessBackend unused(files);
  RunOptions options;
  options.replayPath = (kReplays / "ten-levels.qvzrec").string();
  options.fast = true;
  std::ostringstream messages;
  Ending ending;
  RunProgram(unused, "", options, testing::DesktopRecordings(), messages,
             Hooks(ending, [](Game&) {}));
  EXPECT_NE(messages.str().find("ended as recorded"), std::string::npos) << messages.str();
  EXPECT_EQ(ending.level, 11);  // the level after the tenth, which ends the game
  EXPECT_LE(ending.livesLost, 4);
}

}  // namespace
}  // namespace qvz
