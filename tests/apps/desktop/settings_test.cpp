// The settings table read from command lines and environments.
#include "apps/desktop/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace qvz {
namespace {

namespace fs = std::filesystem;
using Action = CommandLine::Action;
using Variables = std::map<std::string, std::string, std::less<>>;

CommandLine Read(const std::vector<std::string>& arguments, const Variables& variables = {}) {
  return ReadCommandLine(arguments, [&variables](std::string_view name) {
    const auto it = variables.find(name);
    return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
  });
}

TEST(Settings, DefaultsWithNothingGiven) {
  const CommandLine c = Read({});
  ASSERT_EQ(c.action, Action::Run);
  const Settings& s = c.settings;
  EXPECT_EQ(s.scale, 0);
  EXPECT_FALSE(s.wholeScaling);
  EXPECT_FALSE(s.fullscreen);
  EXPECT_EQ(s.volume, kDefaultVolume);
  EXPECT_EQ(s.printer, "");
  EXPECT_EQ(s.record, "");
  EXPECT_EQ(s.replay, "");
  EXPECT_FALSE(s.replayFast);
  EXPECT_EQ(s.dataDir, "");
  EXPECT_EQ(s.screenshotDir, "");
  EXPECT_FALSE(s.desktop);
  EXPECT_EQ(c.commandTail, "");
}

TEST(Settings, EveryRowFromItsOptionAndFromItsVariable) {
  const std::vector<std::string> options = {"--scale",
                                            "3",
                                            "--scaling",
                                            "integer",
                                            "--fullscreen",
                                            "--volume",
                                            "7",
                                            "--printer",
                                            "file:p.txt",
                                            "--data-dir",
                                            "/",
                                            "--screenshot-dir",
                                            ".",
                                            "--desktop",
                                            "--replay",
                                            "r.rec",
                                            "--replay-fast",
                                            "--trace",
                                            "t"};
  const Variables variables = {{"QVZ_SCALE", "3"},
                               {"QVZ_SCALING", "integer"},
                               {"QVZ_FULLSCREEN", "1"},
                               {"QVZ_VOLUME", "7"},
                               {"QVZ_PRINTER", "file:p.txt"},
                               {"QVZ_DATA_DIR", "/"},
                               {"QVZ_SCREENSHOT_DIR", "."},
                               {"QVZ_DESKTOP", "1"},
                               {"QVZ_REPLAY", "r.rec"},
                               {"QVZ_REPLAY_FAST", "1"},
                               {"QVZ_TRACE", "t"}};
  for (const CommandLine& c : {Read(options), Read({}, variables)}) {
    ASSERT_EQ(c.action, Action::Run) << c.problem;
    const Settings& s = c.settings;
    EXPECT_EQ(s.scale, 3);
    EXPECT_TRUE(s.wholeScaling);
    EXPECT_TRUE(s.fullscreen);
    EXPECT_EQ(s.volume, 7);
    EXPECT_EQ(s.printer, "file:p.txt");
    EXPECT_EQ(s.dataDir, "/");
    EXPECT_EQ(s.screenshotDir, ".");
    EXPECT_TRUE(s.desktop);
    EXPECT_EQ(s.replay, "r.rec");
    EXPECT_TRUE(s.replayFast);
    EXPECT_EQ(s.trace, "t");
  }
  EXPECT_EQ(Read({"--record=r.rec"}).settings.record, "r.rec");
  EXPECT_EQ(Read({}, {{"QVZ_RECORD", "r.rec"}}).settings.record, "r.rec");
}

// An option wins over its variable, even over one whose value would be refused; an empty
// variable counts as unset.
TEST(Settings, OptionsWinOverVariables) {
  const Variables variables = {
      {"QVZ_SCALE", "abc"}, {"QVZ_VOLUME", "90"}, {"QVZ_FULLSCREEN", "1"}, {"QVZ_PRINTER", ""}};
  const CommandLine c = Read({"--scale", "2", "--volume=0", "--fullscreen=0"}, variables);
  ASSERT_EQ(c.action, Action::Run) << c.problem;
  EXPECT_EQ(c.settings.scale, 2);
  EXPECT_EQ(c.settings.volume, 0);
  EXPECT_FALSE(c.settings.fullscreen);
  EXPECT_EQ(c.settings.printer, "");
  // The later of two options wins.
  EXPECT_EQ(Read({"--scale", "2", "--scale", "auto"}).settings.scale, 0);
}

// A printer is named by the option, its variable, or the printing system's own LPDEST and
// PRINTER; an empty one names nothing.
TEST(Settings, PrinterNamed) {
  EXPECT_FALSE(Read({}).settings.printerNamed);
  EXPECT_FALSE(Read({}, {{"LPDEST", ""}, {"PRINTER", ""}}).settings.printerNamed);
  EXPECT_TRUE(Read({"--printer", "office"}).settings.printerNamed);
  EXPECT_TRUE(Read({}, {{"QVZ_PRINTER", "file:p.txt"}}).settings.printerNamed);
  EXPECT_TRUE(Read({}, {{"LPDEST", "office"}}).settings.printerNamed);
  EXPECT_TRUE(Read({}, {{"PRINTER", "office"}}).settings.printerNamed);
}

TEST(Settings, HelpAndVersionAnswerWhateverElseIsGiven) {
  EXPECT_EQ(Read({"--help"}).action, Action::Help);
  EXPECT_EQ(Read({"--version"}).action, Action::Version);
  EXPECT_EQ(Read({"--scale", "0", "--nonsense", "--help"}, {{"QVZ_VOLUME", "x"}}).action,
            Action::Help);
  EXPECT_EQ(Read({"--version", "--help"}).action, Action::Version);
  // After "--" it is an argument of the game.
  EXPECT_EQ(Read({"--", "--help"}).commandTail, "--help");
}

// What is no option goes to the game, which reports it itself.
TEST(Settings, OtherArgumentsGoToTheGame) {
  const CommandLine c = Read({"hello", "--scale", "2", "-h", "World", "--", "--x"});
  ASSERT_EQ(c.action, Action::Run) << c.problem;
  EXPECT_EQ(c.commandTail, "hello -h World --x");
  EXPECT_EQ(c.settings.scale, 2);
}

TEST(Settings, RefusedCommandLinesAndEnvironments) {
  struct Case {
    std::vector<std::string> arguments;
    Variables variables;
    std::string problem;
  };
  const std::string see = "; see qvz --help";
  const std::vector<Case> cases = {
      {{"--nonsense"}, {}, "qvz: unknown option --nonsense" + see},
      {{"--scale=2", "--Scale", "2"}, {}, "qvz: unknown option --Scale" + see},
      {{"--scale"}, {}, "qvz: --scale needs a value: scale must be 1 to 16, or auto" + see},
      {{"--record", "--scale", "2"},
       {},
       "qvz: --record needs a value: record must be a file name" + see},
      {{"--scale", "0"}, {}, "qvz: --scale 0: scale must be 1 to 16, or auto" + see},
      {{"--scale", "17"}, {}, "qvz: --scale 17: scale must be 1 to 16, or auto" + see},
      {{"--scale", "2x"}, {}, "qvz: --scale 2x: scale must be 1 to 16, or auto" + see},
      {{"--scale="}, {}, "qvz: --scale=\"\": scale must be 1 to 16, or auto" + see},
      {{"--volume", "-1"}, {}, "qvz: --volume -1: volume must be 0 (silent) to 100" + see},
      {{"--volume", "101"}, {}, "qvz: --volume 101: volume must be 0 (silent) to 100" + see},
      {{"--fullscreen=yes"}, {}, "qvz: --fullscreen=yes: fullscreen must be 0 or 1" + see},
      {{"--scaling", "whole"}, {}, "qvz: --scaling whole: scaling must be fit or integer" + see},
      {{"--printer", "file:"},
       {},
       "qvz: --printer file:: printer must be a printer NAME or NAME/INSTANCE, or file:PATH" + see},
      {{"--data-dir", ""}, {}, "qvz: --data-dir \"\": data-dir must be an existing folder" + see},
      {{"--screenshot-dir", "/nonexistent/qvz"},
       {},
       "qvz: --screenshot-dir /nonexistent/qvz: screenshot-dir must be an existing folder" + see},
      {{},
       {{"QVZ_DATA_DIR", "/dev/null"}},
       "qvz: QVZ_DATA_DIR=/dev/null: data-dir must be an existing folder" + see},
      {{"--help=1"}, {}, "qvz: --help takes no value" + see},
      {{}, {{"QVZ_SCALE", "0"}}, "qvz: QVZ_SCALE=0: scale must be 1 to 16, or auto" + see},
      {{}, {{"QVZ_SCALE", "abc"}}, "qvz: QVZ_SCALE=abc: scale must be 1 to 16, or auto" + see},
      {{},
       {{"QVZ_VOLUME", "loud"}},
       "qvz: QVZ_VOLUME=loud: volume must be 0 (silent) to 100" + see},
      {{},
       {{"QVZ_REPLAY_FAST", "yes"}},
       "qvz: QVZ_REPLAY_FAST=yes: replay-fast must be 0 or 1" + see},
      {{"--record", "a"},
       {{"QVZ_REPLAY", "b"}},
       "qvz: record and replay exclude each other: give one of --record (QVZ_RECORD) and "
       "--replay (QVZ_REPLAY)" +
           see},
  };
  for (const Case& c : cases) {
    const CommandLine read = Read(c.arguments, c.variables);
    EXPECT_EQ(read.action, Action::Refuse) << c.problem;
    EXPECT_EQ(read.problem, c.problem);
  }
}

std::string SourceFile(const char* name) {
  const fs::path root = fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
  std::ifstream in(root / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The table is what every text is made from: each row shows up in the help, and in the README
// and the man page that tools/settingsdoc writes from it (the test settings_docs holds those two
// to the table).
TEST(Settings, EveryRowInHelpReadmeAndManPage) {
  const std::string help = HelpText();
  const std::string readme = SourceFile("README.md");
  const std::string man = SourceFile("data/qvz.6");
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(man.empty());
  for (const Setting& row : SettingsTable()) {
    EXPECT_EQ(row.option, "--" + std::string(row.name));
    EXPECT_NE(help.find(std::string(row.option)), std::string::npos) << row.name;
    EXPECT_NE(help.find(std::string(row.variable)), std::string::npos) << row.name;
    EXPECT_NE(readme.find("`" + std::string(row.variable)), std::string::npos) << row.name;
    EXPECT_NE(man.find(".B " + std::string(row.variable) + "\n"), std::string::npos) << row.name;
    // A switch's default is one of its values.
    Settings s;
    if (row.IsSwitch()) {
      EXPECT_TRUE(row.store(s, row.fallback)) << row.name;
    }
  }
  EXPECT_EQ(help.rfind("Usage: qvz [OPTION]...\n", 0), 0u);
  // The help fits a terminal of 80 columns.
  for (std::size_t start = 0; start < help.size();) {
    const std::size_t end = help.find('\n', start);
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace qvz
