// webkeys: writes the key table of the browser page's script (src/hosts/web/web_*.js) from the
// game's own: the kinds of key presses the page hands over (hosts/web/web_page.h), the PC scan
// codes, what the game reads as a typed line (machine/backend.h), the kinds of a run, and the
// most bytes a file of the game's may hold (machine/storage.h, state/files/setup_file.h). The
// browser build puts the file before the page's script (--pre-js), so that the page and the back
// end cannot disagree about a code.
//
//   webkeys OUT.js
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>

#include "hosts/web/web_page.h"
#include "machine/backend.h"
#include "machine/storage.h"
#include "state/files/setup_file.h"

namespace {

struct Named {
  const char* name;
  int code;
};

constexpr Named kKinds[] = {
    {"CHAR", qvz::kWebKeyChar},
    {"CONTROL", qvz::kWebKeyControl},
    {"EXTENDED", qvz::kWebKeyExtended},
    {"BREAK", qvz::kWebKeyBreak},
};

constexpr Named kLines[] = {
    {"NONE", static_cast<int>(qvz::LineRead::None)},
    {"NUMBER", static_cast<int>(qvz::LineRead::Number)},
    {"TEXT", static_cast<int>(qvz::LineRead::Text)},
};

constexpr Named kRuns[] = {
    {"RECORDED", qvz::kRunRecorded},
    {"PLAIN", qvz::kRunPlain},
    {"WATCH", qvz::kRunWatch},
};

constexpr Named kScanCodes[] = {
    {"UP", qvz::scan::kUp},         {"DOWN", qvz::scan::kDown},
    {"LEFT", qvz::scan::kLeft},     {"RIGHT", qvz::scan::kRight},
    {"HOME", qvz::scan::kHome},     {"PAGE_UP", qvz::scan::kPageUp},
    {"END", qvz::scan::kEnd},       {"PAGE_DOWN", qvz::scan::kPageDown},
    {"INSERT", qvz::scan::kInsert}, {"DELETE", qvz::scan::kDelete},
    {"F1", qvz::scan::kF1},         {"F11", qvz::scan::kF11},
    {"F12", qvz::scan::kF12},
};

template <std::size_t N>
std::string Object(const Named (&table)[N]) {
  std::string text = "{\n";
  for (const Named& entry : table) {
    text += "    " + std::string(entry.name) + ": " + std::to_string(entry.code) + ",\n";
  }
  return text + "  }";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: webkeys OUT.js\n");
    return 2;
  }
  const std::string text =
      "// Made by tools/webkeys from src/hosts/web/web_page.h, src/machine/backend.h and\n"
      "// storage.h, and src/state/files/setup_file.h.\n"
      "var QvzKeys = {\n"
      "  // The kinds of the key presses handed to the game, each as [kind, code].\n"
      "  kind: " +
      Object(kKinds) +
      ",\n"
      "  // PC scan codes; F2 to F10 follow F1.\n"
      "  scan: " +
      Object(kScanCodes) +
      ",\n"
      "  // What the game reads as a typed line (qvz_reading_line).\n"
      "  line: " +
      Object(kLines) +
      ",\n"
      "  // What a run of the page is (qvz_run_kind).\n"
      "  run: " +
      Object(kRuns) +
      ",\n"
      "  // The setup file: its name, the bytes the game reads and writes, and the most bytes a\n"
      "  // file of the game's may hold (the setup file and what a save keeps beyond it).\n"
      "  files: {\n    SETUP_NAME: '" +
      qvz::kSetupFileName + "',\n    SETUP_BYTES: " + std::to_string(qvz::kSetupFileSize) +
      ",\n    MOST_BYTES: " + std::to_string(qvz::kSetupFileSize + qvz::kMaxKeptBytes) +
      ",\n  },\n};\n";
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "webkeys: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
