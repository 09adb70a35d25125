#include "hosts/posix/screenshot.h"

#include <cstdio>

#include "hosts/posix/file_io.h"
#include "hosts/posix/png_file.h"

namespace qvz {

namespace {

// Far more screenshots than anyone takes in one second; past it, something else is wrong.
constexpr int kMaxPerSecond = 1000;

}  // namespace

std::string StampedName(std::string_view prefix, const std::tm& when, int number,
                        std::string_view suffix) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when);
  std::string name(prefix);
  name += stamp;
  if (number > 1) {
    // Two appends: "-" + a temporary string makes GCC 12 at -O3 warn of a false overlap.
    name += '-';
    name += std::to_string(number);
  }
  name += suffix;
  return name;
}

std::string ScreenshotName(const std::tm& when, int number) {
  return StampedName("qvz-", when, number, ".png");
}

std::filesystem::path SaveScreenshot(const Screen& screen, const std::filesystem::path& folder,
                                     const std::tm& when, std::string& error) {
  RemoveUnheldTemporaries(folder, [](const std::string& entry) {
    const std::optional<std::string_view> name = TemporaryFileOf(entry);
    return name && name->starts_with("qvz-") && name->ends_with(".png");
  });
  for (int number = 1; number <= kMaxPerSecond; ++number) {
    std::filesystem::path path = folder / ScreenshotName(when, number);
    std::error_code ec;
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) {
      continue;
    }
    // WriteScreenPng never overwrites: a file that appeared in between (another game's
    // screenshot) makes it fail, and the next name is tried.
    if (WriteScreenPng(screen, path.string(), error)) return path;
    if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found) {
      error = path.string() + ": " + error;
      return {};
    }
  }
  error = "no free name left for this second";
  return {};
}

}  // namespace qvz
