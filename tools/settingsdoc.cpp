// settingsdoc: writes the README's section of options and variables and the man page qvz.6 from
// the settings table (src/apps/desktop/settings.cpp), or checks that they still match it. The
// table and the texts that --help shows too come from the program's own code; the wording of the
// README's section and the man page's prose are this tool's, so that the program carries neither.
//
//   settingsdoc --write README.md qvz.6   rewrites the section between the markers, and the page
//   settingsdoc --check README.md qvz.6   exit status 1, naming the file, when either differs
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/settings.h"

namespace {

using qvz::Setting;

constexpr std::string_view kBegin =
    "<!-- settings: written by `make docs` from the table in src/apps/desktop/settings.cpp -->\n";
constexpr std::string_view kEnd = "<!-- end of settings -->\n";

// Roff: a backslash is written \e, every hyphen is a minus sign (what one types), and a line that
// starts with a dot or an apostrophe is protected.
std::string Roff(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// A sentence of the man page starts with a capital.
std::string Capital(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
    out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// Markdown table cell: a pipe would end the cell.
std::string Cell(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

std::string ReadmeSection() {
  std::string text =
      "Every setting is an option of the command line and an environment variable; the option "
      "wins over the variable. `qvz --help` and `man 6 qvz` list them too.\n\n"
      "| option | variable | what it does | allowed | default |\n"
      "|---|---|---|---|---|\n";
  for (const Setting& row : qvz::SettingsTable()) {
    text += "| `" + Cell(qvz::Synopsis(row)) + "` | `" + Cell(qvz::VariableSynopsis(row)) + "` | " +
            Cell(row.help) + " | " + Cell(row.allowed) + " | " + Cell(row.fallback) + " |\n";
  }
  text += "| `--help` | | show the options and stop | | |\n";
  text += "| `--version` | | show the version and stop | | |\n\n";
  text += std::string(qvz::kOtherArguments) +
          " An unknown option, a missing value or a value that is not allowed is refused before "
          "any window opens, with one line that says what is allowed.\n\nExit status:";
  for (const auto& [status, meaning] : qvz::kExitStatuses) {
    text += " " + std::string(status) + " " + std::string(meaning) + ";";
  }
  text.back() = '.';
  return text + "\n";
}

std::string ManPage() {
  // "qvz 1.0.0", as --version says it.
  std::string version = qvz::VersionText();
  if (!version.empty() && version.back() == '\n') version.pop_back();
  std::string text = ".TH QVZ 6 \"\" \"" + version + "\" \"Games\"\n";
  text += ".SH NAME\nqvz \\- " + Roff(qvz::kProgramSummary) + "\n";
  text += ".SH SYNOPSIS\n.B qvz\n[\\fIOPTION\\fR]...\n";
  text += ".SH DESCRIPTION\n" +
          Roff(
              "You are a mouse on a field of 29 by 29 cells. Push whole rows of blocks to box in "
              "the cats that chase you: a boxed-in cat turns into cheese, and cheese is good to "
              "eat. Ten cats a level, ten levels, five lives. The arrow keys move the mouse, F12 "
              "pauses, F11 hides the game behind a page of business prose, F1 quits, "
              "Ctrl+Break ends the program at once, Alt+Enter switches fullscreen, and Print "
              "Screen or Ctrl+F5 saves a screenshot. A gamepad works too: d-pad or left stick "
              "move, Start pauses, Back quits, A is Enter, B is Escape, X plays.") +
          "\n";
  text += ".SH OPTIONS\n";
  for (const Setting& row : qvz::SettingsTable()) {
    text += ".TP\n.B " + Roff(row.option);
    if (!row.IsSwitch()) text += " \\fI" + Roff(row.placeholder) + "\\fR";
    text += "\n" +
            Roff(Capital(row.help) + ". Allowed: " + std::string(row.allowed) +
                 ". Default: " + std::string(row.fallback) + ".") +
            "\n";
  }
  text += ".TP\n.B \\-\\-help\nShow the options and stop.\n";
  text += ".TP\n.B \\-\\-version\nShow the version and stop.\n.PP\n" + Roff(qvz::kOtherArguments) +
          "\n";
  text += ".SH ENVIRONMENT\n" +
          Roff(
              "Each variable sets what its option does; the option wins over the variable, and "
              "an empty variable counts as unset.") +
          "\n";
  for (const Setting& row : qvz::SettingsTable()) {
    text += ".TP\n.B " + Roff(row.variable) + "\nAs \\fB" + Roff(row.option) + "\\fR.\n";
  }
  text += ".SH FILES\n.TP\n.B QVZSETUP.DAT\n" +
          Roff(
              "Pictures, colours and the high-score table, in the data folder (--data-dir; with "
              "--desktop $XDG_DATA_HOME/qvz, where the first start copies a ~/QVZSETUP.DAT of "
              "earlier menu starts); written with the delivered contents on the first start.") +
          "\n.TP\n.B qvz\\-YYYYMMDD\\-HHMMSS.png\n" +
          Roff(
              "A screenshot, in the screenshot folder (--screenshot-dir; with --desktop the qvz "
              "folder of the pictures folder).") +
          "\n.TP\n.B ~/.cache/qvz/compose/\n" +
          Roff(
              "Xlib's compose table, parsed, so that later starts need not parse it again "
              "($XDG_CACHE_HOME/qvz/compose when that is set; none when XCOMPOSECACHE is set or "
              "~/.compose-cache exists, nor for root).") +
          "\n";
  text += ".SH EXIT STATUS\n";
  for (const auto& [status, meaning] : qvz::kExitStatuses) {
    text += ".TP\n.B " + std::string(status) + "\n" + Roff(Capital(meaning)) + ".\n";
  }
  return text;
}

std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

// The README with its settings section as the table makes it; nullopt when the markers are
// missing.
std::optional<std::string> WithSection(const std::string& readme) {
  const std::size_t begin = readme.find(kBegin);
  const std::size_t end = readme.find(kEnd);
  if (begin == std::string::npos || end == std::string::npos || end < begin) return std::nullopt;
  return readme.substr(0, begin + kBegin.size()) + ReadmeSection() + readme.substr(end);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 4 ? argv[1] : "";
  if (mode != "--write" && mode != "--check") {
    std::fprintf(stderr, "usage: settingsdoc --write|--check README.md qvz.6\n");
    return 2;
  }
  const std::string readmePath = argv[2];
  const std::string manPath = argv[3];
  const std::optional<std::string> readme = ReadText(readmePath);
  if (!readme) {
    std::fprintf(stderr, "settingsdoc: cannot read %s\n", readmePath.c_str());
    return 2;
  }
  const std::optional<std::string> wanted = WithSection(*readme);
  if (!wanted) {
    std::fprintf(stderr, "settingsdoc: %s lacks the settings markers\n", readmePath.c_str());
    return 2;
  }
  const std::string page = ManPage();
  if (mode == "--write") {
    if (!WriteText(readmePath, *wanted) || !WriteText(manPath, page)) {
      std::fprintf(stderr, "settingsdoc: cannot write %s or %s\n", readmePath.c_str(),
                   manPath.c_str());
      return 2;
    }
    return 0;
  }
  int status = 0;
  if (*wanted != *readme) {
    std::fprintf(stderr, "settingsdoc: the settings in %s differ from the settings table\n",
                 readmePath.c_str());
    status = 1;
  }
  if (ReadText(manPath) != page) {
    std::fprintf(stderr, "settingsdoc: %s differs from the settings table\n", manPath.c_str());
    status = 1;
  }
  if (status != 0) std::fprintf(stderr, "settingsdoc: `make docs` writes both anew\n");
  return status;
}
