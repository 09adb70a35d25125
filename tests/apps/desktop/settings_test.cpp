// The settings table read from command lines and environments.
#include "apps/desktop/settings.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace qvz {
namespace {

namespace fs = std::filesystem;
using Action = CommandLine::Action;
using Variables = std::map<std::string, std::string, std::less<>>;

// The map's std::less<> lets find take the string_view directly. A missing name gives nullopt,
// just as an unset variable would.
CommandLine Read(const std::vector<std::string>& arguments, const Variables& variables = {}) {
  return ReadCommandLine(arguments, [&variables](std::string_view name) {
    const auto it = variables.find(name);
    return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
  });
}

TEST(Settings, DefaultsWithNothingGiven) {
  // With no arguments or variables, the test expects Run and every default. A scale of 0 stands
  // for auto (see "--scale auto").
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
  // Mixes separate values with bare switches. Record is tried on its own after the loop, because
  // record and replay refuse each other.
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
  // The same expectations are checked once against the options and once against the variables
  // alone.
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
  // "abc" would be refused on its own, but the option replaces it before it is checked. The empty
  // QVZ_PRINTER counts as unset.
  const Variables variables = {
      {"QVZ_SCALE", "abc"}, {"QVZ_VOLUME", "90"}, {"QVZ_FULLSCREEN", "1"}, {"QVZ_PRINTER", ""}};
  // "--fullscreen=0" overrides the variable's 1, and "--volume=0" shows that the "=" form works
  // too.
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
  // Empty LPDEST and PRINTER name nothing, so they leave printerNamed false.
  EXPECT_FALSE(Read({}, {{"LPDEST", ""}, {"PRINTER", ""}}).settings.printerNamed);
  EXPECT_TRUE(Read({"--printer", "office"}).settings.printerNamed);
  EXPECT_TRUE(Read({}, {{"QVZ_PRINTER", "file:p.txt"}}).settings.printerNamed);
  EXPECT_TRUE(Read({}, {{"LPDEST", "office"}}).settings.printerNamed);
  EXPECT_TRUE(Read({}, {{"PRINTER", "office"}}).settings.printerNamed);
}

TEST(Settings, HelpAndVersionAnswerWhateverElseIsGiven) {
  EXPECT_EQ(Read({"--help"}).action, Action::Help);
  EXPECT_EQ(Read({"--version"}).action, Action::Version);
  // --help still wins here, even after an unknown option and alongside an unreadable variable.
  EXPECT_EQ(Read({"--scale", "0", "--nonsense", "--help"}, {{"QVZ_VOLUME", "x"}}).action,
            Action::Help);
  // With both given, the answer expected is Version.
  EXPECT_EQ(Read({"--version", "--help"}).action, Action::Version);
  // After "--" it is an argument of the game.
  EXPECT_EQ(Read({"--", "--help"}).commandTail, "--help");
}

// What is no option goes to the game, which reports it itself.
TEST(Settings, OtherArgumentsGoToTheGame) {
  // Non-options are joined with single spaces. The "--" itself is dropped, and "--x" after it goes
  // through untouched.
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
  // Every refusal ends with this pointer to the help.
  const std::string see = "; see qvz --help";
  const std::string printer =
      "printer must be a printer NAME or NAME/INSTANCE (without blanks, '#' or control "
      "characters), or file:PATH";
  // Refusals read "qvz: SOURCE VALUE: RULE; see qvz --help". The "=" form keeps its '=', an empty
  // value is shown as "", and a variable is shown as NAME=VALUE.
  const std::vector<Case> cases = {
      {{"--nonsense"}, {}, "qvz: unknown option --nonsense" + see},
      {{"--scale=2", "--Scale", "2"}, {}, "qvz: unknown option --Scale" + see},
      {{"--scale"}, {}, "qvz: --scale needs a value: scale must be 1 to 16, or auto" + see},
      {{"--record", "--scale", "2"},
       {},
       "qvz: --record needs a value: record must be a file that can be written, in an existing "
       "folder" +
           see},
      {{"--scale", "0"}, {}, "qvz: --scale 0: scale must be 1 to 16, or auto" + see},
      {{"--scale", "17"}, {}, "qvz: --scale 17: scale must be 1 to 16, or auto" + see},
      {{"--scale", "2x"}, {}, "qvz: --scale 2x: scale must be 1 to 16, or auto" + see},
      {{"--scale="}, {}, "qvz: --scale=\"\": scale must be 1 to 16, or auto" + see},
      {{"--volume", "-1"}, {}, "qvz: --volume -1: volume must be 0 (silent) to 100" + see},
      {{"--volume", "101"}, {}, "qvz: --volume 101: volume must be 0 (silent) to 100" + see},
      {{"--fullscreen=yes"}, {}, "qvz: --fullscreen=yes: fullscreen must be 0 or 1" + see},
      {{"--scaling", "whole"}, {}, "qvz: --scaling whole: scaling must be fit or integer" + see},
      {{"--printer", "file:"}, {}, "qvz: --printer file:: " + printer + see},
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
      // Printer names the printing system would refuse only when the page is printed.
      {{"--printer", " "}, {}, "qvz: --printer \" \": " + printer + see},
      {{"--printer", "office printer"}, {}, "qvz: --printer \"office printer\": " + printer + see},
      {{"--printer=a\tb"}, {}, "qvz: --printer=\"a\\tb\": " + printer + see},
      {{"--printer", "a/b/c"}, {}, "qvz: --printer a/b/c: " + printer + see},
      {{"--printer", "/b"}, {}, "qvz: --printer /b: " + printer + see},
      {{"--printer", "a/"}, {}, "qvz: --printer a/: " + printer + see},
      {{}, {{"QVZ_PRINTER", "#1"}}, "qvz: QVZ_PRINTER=#1: " + printer + see},
      {{}, {{"QVZ_PRINTER", "a\nb"}}, "qvz: QVZ_PRINTER=\"a\\nb\": " + printer + see},
      {{}, {{"QVZ_PRINTER", "a\x7f"}}, "qvz: QVZ_PRINTER=\"a\\x7f\": " + printer + see},
  };
  for (const Case& c : cases) {
    const CommandLine read = Read(c.arguments, c.variables);
    EXPECT_EQ(read.action, Action::Refuse) << c.problem;
    EXPECT_EQ(read.problem, c.problem);
  }
  // file: paths may hold blanks, '#' and tabs, while printer names may have only one inner slash.
  for (const char* name : {"Office", "Office/duplex", "file:/tmp/my pages/#1\tpage.txt"}) {
    const CommandLine read = Read({"--printer", name});
    EXPECT_EQ(read.action, Action::Run) << read.problem;
    EXPECT_EQ(read.settings.printer, name);
  }
}

// What a refusal echoes stays on its one line and short: control characters escaped, the value
// quoted, and cut after some 60 characters (never inside a character of several bytes).
TEST(Settings, RefusedValuesAreEchoedOnOneShortLine) {
  const std::string see = "; see qvz --help";
  const std::string scale = ": scale must be 1 to 16, or auto" + see;
  // 60 single-byte characters is the longest echo before the cut.
  const std::string sixty(60, 'x');
  const std::string accents = [] {
    std::string a;
    // é takes two bytes in UTF-8, so 100 of them are 200 bytes. The cut keeps 120 bytes, which is
    // 60 whole characters.
    for (int i = 0; i < 100; ++i) a += "\u00e9";
    return a;
  }();
  // A cut echo keeps 60 characters, closes its quote, adds "..." and gives the full byte count.
  // The unknown option keeps "--" plus 58 'y' (60 characters) and counts 100002 bytes.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--scale=3\n4"}, "qvz: --scale=\"3\\n4\"" + scale},
      {{"--scale", "\x1b[2J\r"}, "qvz: --scale \"\\x1b[2J\\r\"" + scale},
      {{"--scale", "say \"3\" \\ 4"}, "qvz: --scale \"say \\\"3\\\" \\\\ 4\"" + scale},
      {{"--scale", std::string(100000, 'x')},
       "qvz: --scale \"" + sixty + "\"... (100000 bytes)" + scale},
      {{"--scale", accents},
       "qvz: --scale \"" + accents.substr(0, 120) + "\"... (200 bytes)" + scale},
      {{"--" + std::string(100000, 'y')},
       "qvz: unknown option \"--" + std::string(58, 'y') + "\"... (100002 bytes)" + see},
      {{"--scale\n"}, "qvz: unknown option \"--scale\\n\"" + see},
  };
  for (const auto& [arguments, problem] : cases) {
    const CommandLine read = Read(arguments);
    EXPECT_EQ(read.action, Action::Refuse);
    EXPECT_EQ(read.problem, problem);
  }
  // From the environment too.
  EXPECT_EQ(Read({}, {{"QVZ_VOLUME", "1\n2"}}).problem,
            "qvz: QVZ_VOLUME=\"1\\n2\": volume must be 0 (silent) to 100" + see);
}

// A trace or a recording that could not be written is said at start, not after the game: a
// missing folder, one that takes no new files, a name too long, a folder in the file's place.
// The check makes and removes a file beside the one named, never the file itself.
TEST(Settings, TraceAndRecordingThatCannotBeWrittenAreRefusedAtStart) {
  testing::TempFolder folder;
  const fs::path f = folder.Path();
  const std::string see = "; see qvz --help";
  // A single 300-character name component, longer than a file name may be, so the check fails with
  // ENAMETOOLONG.
  const std::string tooLong = (f / std::string(300, 'n')).string();
  const std::string missing = (f / "missing" / "file").string();
  for (const auto& [option, name] : {std::pair{"--trace", "trace"}, {"--record", "record"}}) {
    const std::string refused = std::string(name) + " cannot be written (";
    EXPECT_EQ(Read({option, missing}).problem, "qvz: " + std::string(option) + " " + missing +
                                                   ": " + refused + "No such file or directory)" +
                                                   see);
    // The echoed path is itself cut at 60 characters, with its full byte count.
    EXPECT_EQ(Read({option, tooLong}).problem,
              "qvz: " + std::string(option) + " \"" + tooLong.substr(0, 60) + "\"... (" +
                  std::to_string(tooLong.size()) + " bytes): " + refused + "File name too long)" +
                  see);
    EXPECT_EQ(Read({option, f.string()}).problem, "qvz: " + std::string(option) + " " + f.string() +
                                                      ": " + refused + "it is a folder)" + see);
  }
  // A file already there is left as it is, and nothing is left beside it.
  { std::ofstream(f / "old") << "old"; }
  for (const char* option : {"--trace", "--record"}) {
    for (const char* file : {"old", "new"}) {
      const CommandLine read = Read({option, (f / file).string()});
      EXPECT_EQ(read.action, Action::Run) << read.problem;
    }
  }
  std::ifstream old(f / "old");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
  // Only "old" remains: the probe left no file, and "new" was not created.
  EXPECT_EQ(std::distance(fs::directory_iterator(f), {}), 1);

  // A folder the player may not write in (tried as nobody when the tests run as root), and a
  // read-only file system.
  const std::string said = testing::InChild([&] {
    std::string out;
    // Making the folder 0555 does not stop root, so the child switches user as well; "no" fails
    // the comparison if either step fails.
    if (::chmod(f.c_str(), 0555) != 0 || !testing::AsUnprivilegedUser()) return std::string("no");
    for (const char* option : {"--trace", "--record"}) {
      out += Read({option, (f / "new").string()}).problem + "\n";
    }
    return out;
  });
  EXPECT_EQ(said, "qvz: --trace " + (f / "new").string() +
                      ": trace cannot be written (Permission denied)" + see + "\nqvz: --record " +
                      (f / "new").string() + ": record cannot be written (Permission denied)" +
                      see + "\n");
  ::chmod(f.c_str(), 0755);
  const std::string readOnly = testing::InChild([&] {
    // Needs a mount of its own, then a read-only remount; where either is refused, the case is
    // skipped as "not here".
    if (!testing::MountTinyFileSystem(f) ||
        ::mount(nullptr, f.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      return std::string("not here");
    }
    return Read({"--record", (f / "new").string()}).problem;
  });
  if (readOnly != "not here") {
    EXPECT_EQ(readOnly, "qvz: --record " + (f / "new").string() +
                            ": record cannot be written (Read-only file system)" + see);
  }
}

std::string SourceFile(const char* name) {
  // QVZ_SOURCE_DIR comes from the build. A missing file reads as empty, which the ASSERTs below
  // catch.
  const fs::path root = QVZ_SOURCE_DIR;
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
  // For each row: the option is "--" plus the name; the help names both the option and the
  // variable; the README has the variable after a backtick; and the man page has a ".B VARIABLE"
  // line.
  for (const Setting& row : SettingsTable()) {
    EXPECT_EQ(row.option, "--" + std::string(row.name));
    EXPECT_NE(help.find(std::string(row.option)), std::string::npos) << row.name;
    EXPECT_NE(help.find(std::string(row.variable)), std::string::npos) << row.name;
    EXPECT_NE(readme.find("`" + std::string(row.variable)), std::string::npos) << row.name;
    EXPECT_NE(man.find(".B " + std::string(row.variable) + "\n"), std::string::npos) << row.name;
    // A switch's default is one of its values.
    Settings s;
    // A switch's fallback must be accepted by its own store function.
    if (row.IsSwitch()) {
      std::string why;
      EXPECT_TRUE(row.store(s, row.fallback, why)) << row.name;
    }
  }
  // rfind with position 0 checks only a prefix, so the help must open with the usage line.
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
