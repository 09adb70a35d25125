// settingsdoc: writes the README's section of options and variables and the man page qvz.6 from
// the settings table (src/apps/desktop/settings.cpp), or checks that they still match it.
//
//   settingsdoc --write README.md qvz.6   rewrites the section between the markers, and the page
//   settingsdoc --check README.md qvz.6   exit status 1, naming the file, when either differs
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "apps/desktop/settings.h"

namespace {

constexpr std::string_view kBegin =
    "<!-- settings: written by `make docs` from the table in src/apps/desktop/settings.cpp -->\n";
constexpr std::string_view kEnd = "<!-- end of settings -->\n";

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
  return readme.substr(0, begin + kBegin.size()) + qvz::ReadmeSettingsSection() +
         readme.substr(end);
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
  const std::string page = qvz::ManPage();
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
