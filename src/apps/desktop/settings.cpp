/*
 * Turns the command line and the QVZ_ environment variables into Settings, and writes the help and
 * version texts. Each row of kTable ties an option and a variable to a store function that checks
 * and sets one field. ReadCommandLine looks for --help and --version first, then collects option
 * values, stores them in order, fills rows no option gave from the environment and copies the
 * display and printer variables. Any refusal becomes one line prefixed "qvz: ", built from the
 * row's allowed values and Shown.
 */
#include "apps/desktop/settings.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "hosts/posix/file_io.h"

#ifndef QVZ_VERSION
// A build that defines no QVZ_VERSION reports "qvz unknown".
#define QVZ_VERSION "unknown"
#endif

namespace qvz {

namespace {

// A whole decimal number from `low` to `high`, nothing around it.
bool StoreNumber(std::string_view text, int low, int high, int& into) {
  // from_chars takes no '+' and no blanks, and the end check refuses trailing text, so "3" is
  // stored while " 3", "3x" and "+3" are not; a number too large for int fails with an error. On
  // any refusal `into` keeps its value.
  int n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size() || n < low || n > high) {
    return false;
  }
  into = n;
  return true;
}

bool StoreSwitch(std::string_view text, bool& into) {
  // Only the exact texts 0 and 1: "yes" or "true" are refused.
  if (text != "0" && text != "1") return false;
  into = text == "1";
  return true;
}

bool StorePath(std::string_view text, std::string& into) {
  if (text.empty()) return false;
  into = text;
  return true;
}

// A folder that is there: a game that could not keep its files would only say so later.
bool StoreFolder(std::string_view text, std::string& into) {
  std::error_code error;
  // An error while looking counts as no folder.
  if (text.empty() || !std::filesystem::is_directory(std::filesystem::path(text), error)) {
    return false;
  }
  into = text;
  return true;
}

// A file the run writes: one that cannot be written is said now rather than after the game (or
// never). Looked at without touching it.
bool StoreFileToWrite(std::string_view text, WriteKind kind, std::string& into, std::string& why) {
  if (text.empty()) return false;
  // CanWriteLater's reason is wrapped into "cannot be written (...)", which NotAllowed shows in
  // place of the allowed values.
  if (!CanWriteLater(std::filesystem::path(text), kind, why)) {
    why = "cannot be written (" + why + ")";
    return false;
  }
  into = text;
  return true;
}

bool StoreScale(Settings& s, std::string_view text, std::string&) {
  // auto is stored as scale 0, a value no number can set since numbers start at 1.
  if (text == "auto") {
    s.scale = 0;
    return true;
  }
  return StoreNumber(text, 1, kMaxWindowScale, s.scale);
}

bool StoreScaling(Settings& s, std::string_view text, std::string&) {
  if (text != "fit" && text != "integer") return false;
  s.wholeScaling = text == "integer";
  return true;
}

// A destination of the printing system, NAME or NAME/INSTANCE, as the printing system names them
// (no part empty, no blank, '#' or control character), so that a name it would refuse is said at
// start rather than when a page is printed; or file:PATH, where PATH may hold anything.
bool StorePrinter(Settings& s, std::string_view text, std::string&) {
  // file:PATH is stored whole, prefix and all; only a bare "file:" is refused.
  if (text.starts_with("file:")) {
    if (text == "file:") return false;
  } else {
    // So office and office/duplex pass, while /duplex, office/, a/b/c, an empty text and any name
    // with a blank, '#', tab or DEL are refused.
    const std::size_t slash = text.find('/');
    const bool nameAndInstance = slash != std::string_view::npos;
    if (text.empty() || slash == 0 || (nameAndInstance && slash + 1 == text.size()) ||
        (nameAndInstance && text.find('/', slash + 1) != std::string_view::npos) ||
        std::any_of(text.begin(), text.end(), [](char c) {
          return c == ' ' || c == '#' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        })) {
      return false;
    }
  }
  s.printer = text;
  return true;
}

// Each row gives the name used in refusals, the option, the variable, the help's placeholder, the
// default as the help states it, the allowed values, the help text and the store function; their
// order is the help's order and the order in which variables are read.
constexpr Setting kTable[] = {
    {"scale", "--scale", "QVZ_SCALE", "N", "auto, the largest window that fits the desktop",
     "1 to 16, or auto", "open the window at N x N of its pixels for each game pixel", &StoreScale},
    {"scaling", "--scaling", "QVZ_SCALING", "fit|integer", "fit", "fit or integer",
     "how the game fills the window: fit, as large as it goes at 4:3, sharply scaled; integer, "
     "by whole factors only, centred (the window then opens at the largest whole factor that "
     "fits)",
     &StoreScaling},
    {"fullscreen", "--fullscreen", "QVZ_FULLSCREEN", "", "0", "0 or 1",
     "start in fullscreen (Alt+Enter switches between fullscreen and a window)",
     [](Settings& s, std::string_view v, std::string&) { return StoreSwitch(v, s.fullscreen); }},
    {"volume", "--volume", "QVZ_VOLUME", "N", "50", "0 (silent) to 100",
     "loudness of the speaker's tunes and effects",
     [](Settings& s, std::string_view v, std::string&) {
       return StoreNumber(v, 0, 100, s.volume);
     }},
    {"printer", "--printer", "QVZ_PRINTER", "NAME|file:PATH",
     "the desktop's default printer; with none, a new file qvz-rules-DATE-TIME.txt in the "
     "screenshot folder",
     "a printer NAME or NAME/INSTANCE (without blanks, '#' or control characters), or file:PATH",
     "print the rules page on the printing system's destination NAME, or append it to the file "
     "PATH",
     &StorePrinter},
    {"data-dir", "--data-dir", "QVZ_DATA_DIR", "DIR", "the current folder", "an existing folder",
     "keep the setup file QVZSETUP.DAT (pictures, colours, high scores) in DIR",
     [](Settings& s, std::string_view v, std::string&) { return StoreFolder(v, s.dataDir); }},
    {"screenshot-dir", "--screenshot-dir", "QVZ_SCREENSHOT_DIR", "DIR", "the current folder",
     "an existing folder", "save screenshots (Print Screen, Ctrl+F5) in DIR",
     [](Settings& s, std::string_view v, std::string&) { return StoreFolder(v, s.screenshotDir); }},
    {"desktop", "--desktop", "QVZ_DESKTOP", "", "0", "0 or 1",
     "keep the setup file in $XDG_DATA_HOME/qvz (~/.local/share/qvz) and screenshots in the qvz "
     "folder of the pictures folder, as the menu entry does; --data-dir and --screenshot-dir win",
     [](Settings& s, std::string_view v, std::string&) { return StoreSwitch(v, s.desktop); }},
    {"record", "--record", "QVZ_RECORD", "FILE", "none",
     "a file that can be written, in an existing folder",
     "record the whole run into FILE (about 6 KB a minute of play)",
     [](Settings& s, std::string_view v, std::string& why) {
       // The kind tells CanWriteLater whether the file will be replaced, as a recording is, or
       // appended to, as the trace is.
       return StoreFileToWrite(v, WriteKind::Replace, s.record, why);
     }},
    {"replay", "--replay", "QVZ_REPLAY", "FILE", "none", "a file name",
     "play the recorded run in FILE back at its own pace; only Ctrl+Break and closing the "
     "window stop it",
     [](Settings& s, std::string_view v, std::string&) { return StorePath(v, s.replay); }},
    {"replay-fast", "--replay-fast", "QVZ_REPLAY_FAST", "", "0", "0 or 1",
     "with --replay: play back without a window, as fast as the machine allows",
     [](Settings& s, std::string_view v, std::string&) { return StoreSwitch(v, s.replayFast); }},
    {"trace", "--trace", "QVZ_TRACE", "FILE", "none",
     "a file that can be written, in an existing folder",
     "append the time of each key, frame and game moment to FILE (for measurements)",
     [](Settings& s, std::string_view v, std::string& why) {
       return StoreFileToWrite(v, WriteKind::Append, s.trace, why);
     }},
};

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
// Ends every refusal so the player is pointed to the help.
constexpr std::string_view kSeeHelp = "; see qvz --help";

// The most characters of a value a refusal shows: enough to know it again, never a screenful.
constexpr std::size_t kShownCharacters = 60;

// A value as the player would type it, on one line and short: quoted when it is empty or holds
// blanks, quotes or control characters, which are escaped (\n, \t, \r, \xHH), and cut after
// about kShownCharacters characters, never inside a character of several bytes; a cut value is
// followed by "..." and its length.
std::string Shown(std::string_view value) {
  std::string shown;
  // An empty value is always quoted, so it shows as "" rather than vanishing.
  bool quote = value.empty();
  std::size_t characters = 0;
  std::size_t at = 0;
  while (at < value.size() && characters < kShownCharacters) {
    const unsigned char c = static_cast<unsigned char>(value[at]);
    // The bytes of one character: a lead byte of UTF-8 and the continuation bytes after it.
    std::size_t length = 1;
    // A lead byte from 0xc0 up gathers at most three continuation bytes, so a two-byte letter
    // counts as one character; a stray continuation byte stands alone.
    while (c >= 0xc0 && length < 4 && at + length < value.size() &&
           (static_cast<unsigned char>(value[at + length]) & 0xc0) == 0x80) {
      ++length;
    }
    // Line ends and tabs get short escapes; other control bytes and DEL become \xHH, e.g. byte
    // 0x1b as \x1b.
    if (c == '\n' || c == '\t' || c == '\r') {
      shown += c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
      quote = true;
    } else if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      shown += escaped;
      quote = true;
    } else if (c == '"' || c == '\\') {
      shown += '\\';
      shown += static_cast<char>(c);
      quote = quote || c == '"';
    } else {
      shown += value.substr(at, length);
      // A blank forces quotes so the value reads as one word, e.g. a b shows as "a b".
      quote = quote || c == ' ';
    }
    at += length;
    ++characters;
  }
  // A value of 100 ASCII bytes keeps its first 60 characters, always quoted, followed by ... (100
  // bytes).
  if (at < value.size()) {
    return "\"" + shown + "\"... (" + std::to_string(value.size()) + " bytes)";
  }
  // Unquoted, a backslash stands for itself.
  return quote ? "\"" + shown + "\"" : std::string(value);
}

// E.g. "--volume 200: volume must be 0 (silent) to 100; see qvz --help"; a reason from the store
// replaces the "must be" part.
std::string NotAllowed(const Setting& row, const std::string& given, const std::string& why) {
  return given + ": " + std::string(row.name) + " " +
         (why.empty() ? "must be " + std::string(row.allowed) : why) + std::string(kSeeHelp);
}

const Setting* FindOption(std::string_view option) {
  for (const Setting& row : kTable) {
    // Options match whole only, so --sca is unknown rather than --scale.
    if (row.option == option) return &row;
  }
  return nullptr;
}

// The value an option got on the command line, as typed.
struct Given {
  const Setting* row;
  std::string value;
  std::string shown;  // "--scale 3" or "--fullscreen=1"
};

CommandLine Answer(CommandLine::Action action) {
  CommandLine result;
  result.action = action;
  return result;
}

CommandLine Refuse(std::string problem) {
  CommandLine result = Answer(CommandLine::Action::Refuse);
  result.problem = "qvz: " + std::move(problem);
  return result;
}

// Breaks `text` into lines of at most kHelpWidth characters; the first starts with `indent`, the
// others with `more`.
constexpr std::size_t kHelpWidth = 79;
// Words are split at single blanks, and a word moves to a new line only when the line already
// holds one, so a word wider than the line stays whole on its own. E.g. with a six-blank indent, a
// line of 75 characters and a word of 4 would reach 80 > 79, so the word starts the next line.
std::string Wrap(std::string_view text, std::string_view indent, std::string_view more) {
  std::string out;
  std::string line(indent);
  std::size_t lead = indent.size();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(at, end - at);
    if (line.size() > lead && line.size() + 1 + word.size() > kHelpWidth) {
      out += line + "\n";
      line = more;
      lead = more.size();
    } else if (line.size() > lead) {
      line += ' ';
    }
    line += word;
    at = end + 1;
  }
  // The last line is always added, so an empty text still yields the indent and a newline.
  return out + line + "\n";
}

}  // namespace

std::span<const Setting> SettingsTable() {
  return kTable;
}

std::string Synopsis(const Setting& row) {
  std::string text(row.option);
  // A switch shows the option bare; other rows add their placeholder, e.g. --scale N.
  if (!row.IsSwitch()) text += " " + std::string(row.placeholder);
  return text;
}

std::string VariableSynopsis(const Setting& row) {
  return std::string(row.variable) + "=" +
         (row.IsSwitch() ? std::string("1") : std::string(row.placeholder));
}

CommandLine ReadCommandLine(const std::vector<std::string>& arguments, const Environment& env) {
  // --help and --version answer whatever else the command line holds.
  for (const std::string& argument : arguments) {
    // Words after -- are never options, so qvz -- --help passes --help on in the command tail
    // instead of answering it.
    if (argument == "--") break;
    // Only the exact word counts here; --help=x is refused by the second pass.
    if (argument == kHelpOption) return Answer(CommandLine::Action::Help);
    if (argument == kVersionOption) return Answer(CommandLine::Action::Version);
  }

  std::vector<Given> given;
  std::string tail;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Anything not starting with --, single-dash words included, joins the command tail with
    // single blanks.
    if (optionsEnded || !argument.starts_with("--")) {
      tail += (tail.empty() ? "" : " ") + argument;
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // Split at the first '=', so --printer=file:a=b gives the value file:a=b.
    const std::size_t equals = argument.find('=');
    const std::string option = argument.substr(0, equals);
    if (option == kHelpOption || option == kVersionOption) {
      return Refuse(option + " takes no value" + std::string(kSeeHelp));
    }
    const Setting* row = FindOption(option);
    if (row == nullptr) return Refuse("unknown option " + Shown(option) + std::string(kSeeHelp));
    if (equals != std::string::npos) {
      const std::string value = argument.substr(equals + 1);
      given.push_back({row, value, option + "=" + Shown(value)});
    } else if (row->IsSwitch()) {
      given.push_back({row, "1", option});
    } else if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
      const std::string& value = arguments[++i];
      given.push_back({row, value, option + " " + Shown(value)});
    } else {
      return Refuse(option + " needs a value: " + std::string(row->name) + " must be " +
                    std::string(row->allowed) + std::string(kSeeHelp));
    }
  }

  CommandLine result;
  result.commandTail = tail;
  Settings& s = result.settings;
  std::string why;
  // Values are stored in command-line order, so of --volume 10 --volume 20 the 20 remains; the
  // first refused value ends the whole read.
  for (const Given& g : given) {
    if (!g.row->store(s, g.value, why)) return Refuse(NotAllowed(*g.row, g.shown, why));
  }
  // A variable counts only for a row no option gave, so --volume 10 beats QVZ_VOLUME=90; a
  // variable set but empty is skipped as if unset.
  for (const Setting& row : kTable) {
    const bool byOption =
        std::any_of(given.begin(), given.end(), [&row](const Given& g) { return g.row == &row; });
    if (byOption) continue;
    const std::optional<std::string> value = env(row.variable);
    if (!value || value->empty()) continue;
    if (!row.store(s, *value, why)) {
      return Refuse(NotAllowed(row, std::string(row.variable) + "=" + Shown(*value), why));
    }
  }
  // Checked after both sources, so QVZ_RECORD with --replay is refused too.
  if (!s.record.empty() && !s.replay.empty()) {
    return Refuse(
        "record and replay exclude each other: give one of --record (QVZ_RECORD) and "
        "--replay (QVZ_REPLAY)" +
        std::string(kSeeHelp));
  }

  const auto host = [&env](std::string_view name) { return env(name).value_or(""); };
  s.display = host("DISPLAY");
  s.waylandDisplay = host("WAYLAND_DISPLAY");
  s.videoDriver = host("SDL_VIDEODRIVER");
  // LPDEST or PRINTER in the environment also counts as a named printer; main saves the rules page
  // to a file only when nothing is named.
  s.printerNamed = !s.printer.empty() || !host("LPDEST").empty() || !host("PRINTER").empty();
  return result;
}

std::string VersionText() {
  return "qvz " QVZ_VERSION "\n";
}

std::string HelpText() {
  std::string text =
      "Usage: qvz [OPTION]...\n" + Wrap("qvz: " + std::string(kProgramSummary) + ".", "", "");
  text +=
      "\n" +
      Wrap("Options (each may also be set by its environment variable; the option wins):", "", "");
  for (const Setting& row : kTable) {
    std::string head = "  " + Synopsis(row);
    // The option column is padded to 30 characters, keeping at least two blanks: "  --scale N" of
    // 11 characters gets 19, while a longer synopsis pushes the variable right.
    head.resize(std::max<std::size_t>(head.size() + 2, 30), ' ');
    text += head + VariableSynopsis(row) + "\n";
    text += Wrap(row.help, "      ", "      ");
    // Later lines of the values line sit two blanks deeper than its first.
    text += Wrap("values: " + std::string(row.allowed) + "; default: " + std::string(row.fallback),
                 "      ", "        ");
  }
  text += "  --help                      show this help and stop\n";
  text += "  --version                   show the version and stop\n\n";
  text += Wrap(kOtherArguments, "", "");
  text += "\nExit status:\n";
  for (const auto& [status, meaning] : kExitStatuses) {
    text += Wrap(std::string(status) + "  " + std::string(meaning), "  ", "     ");
  }
  return text;
}

}  // namespace qvz
