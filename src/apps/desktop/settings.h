// The program's settings: one table whose rows each give a setting's name, its command-line
// option, its environment variable, its default, the values it allows and a line of help. The
// command line and the environment are read once at start into one Settings value, which main
// hands on to the back end, the printer and the session; `qvz --help`, the README's table and
// the man page qvz.6 are all written from the same table, the last two by tools/settingsdoc,
// which holds their wording so that the program carries only the table and its help.
//
// An option wins over its environment variable; an empty variable counts as unset.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/environment.h"

namespace qvz {

// The exit status of a command line or an environment that is refused.
inline constexpr int kUsageStatus = 2;

inline constexpr int kMaxWindowScale = 16;
inline constexpr int kDefaultVolume = 50;

struct Settings {
  int scale = 0;              // 1..kMaxWindowScale; 0: the largest that fits the desktop
  bool wholeScaling = false;  // --scaling integer: whole factors only, centred
  bool fullscreen = false;
  std::string printer;  // empty: the default destination
  std::string record;
  std::string replay;
  bool replayFast = false;
  std::string trace;
  int volume = kDefaultVolume;  // 0..100
  std::string dataDir;          // empty: the current folder
  std::string screenshotDir;    // empty: the current folder
  bool desktop = false;

  // Not settings, but what the environment says about the desktop, so that the back end can tell
  // why no window could be opened: DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER.
  std::string display;
  std::string waylandDisplay;
  std::string videoDriver;
  // Whether a printer is named: by --printer, or in LPDEST or PRINTER, which the printing system
  // reads itself. Without one, a page with no default printer to go to is saved as a file.
  bool printerNamed = false;
};

// One row of the table.
struct Setting {
  std::string_view name;      // "scale"
  std::string_view option;    // "--scale"
  std::string_view variable;  // "QVZ_SCALE"
  // The value's placeholder in the help ("N"); empty for a switch, which the bare option turns
  // on (`--fullscreen`) and which takes 0 or 1 after '=' or in its variable.
  std::string_view placeholder;
  std::string_view fallback;  // the default, in words
  std::string_view allowed;   // the values allowed, in words: "<name> must be <allowed>"
  std::string_view help;      // what it does, one line
  // Stores the value into `settings`; false when it is not allowed, with the reason in `why` when
  // the values allowed do not say it (a file that cannot be written).
  bool (*store)(Settings& settings, std::string_view value, std::string& why);

  bool IsSwitch() const { return placeholder.empty(); }
};

std::span<const Setting> SettingsTable();

// A row as one types it: "--scale N" on the command line, "QVZ_SCALE=N" in the environment.
std::string Synopsis(const Setting& row);
std::string VariableSynopsis(const Setting& row);

// What --help says besides the table; the README and the man page say it too.
inline constexpr std::string_view kProgramSummary =
    "push rows of blocks to box in the cats that chase the mouse";
inline constexpr std::string_view kOtherArguments =
    "Arguments that are no options are handed to the game, which reports them and starts "
    "anyway.";
struct ExitStatus {
  std::string_view status;
  std::string_view meaning;
};
inline constexpr ExitStatus kExitStatuses[] = {
    {"0", "the game ended (or --help, --version)"},
    {"1", "no display could be opened"},
    {"2",
     "a refused option or environment variable, a recording that could not be made, or a "
     "replay refused or not ending as recorded"},
};

// What the command line asks for.
struct CommandLine {
  enum class Action { Run, Help, Version, Refuse };
  Action action = Action::Run;
  Settings settings;
  // The arguments that are no options, joined by blanks: the game reports them itself.
  std::string commandTail;
  // With Refuse: the one line that says why, without its newline.
  std::string problem;
};

// Reads the arguments (without the program's name) and the environment. --help and --version
// win over everything else; an unknown option, a missing value or a value that is not allowed
// is refused, as are settings that exclude each other.
CommandLine ReadCommandLine(const std::vector<std::string>& arguments, const Environment& env);

std::string VersionText();
std::string HelpText();

}  // namespace qvz
