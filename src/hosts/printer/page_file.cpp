#include "hosts/printer/page_file.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "hosts/posix/file_io.h"
#include "hosts/posix/screenshot.h"

namespace qvz {

namespace {

// Far more pages than anyone prints in one second; past it, something else is wrong.
constexpr int kMaxPerSecond = 1000;

}  // namespace

std::string PageFileName(const std::tm& when, int number) {
  return StampedName("qvz-rules-", when, number, ".txt");
}

std::filesystem::path SavePageFile(const std::filesystem::path& folder, const std::tm& when,
                                   std::string_view text, std::string& error) {
  const auto fill = [text](int fd) {
    return WriteAllAt(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), 0);
  };
  // What saves killed halfway left, unless a running program still holds it.
  RemoveUnheldTemporaries(folder, [](const std::string& entry) {
    const std::optional<std::string_view> name = TemporaryFileOf(entry);
    return name && name->starts_with("qvz-rules-") && name->ends_with(".txt");
  });
  for (int number = 1; number <= kMaxPerSecond; ++number) {
    std::filesystem::path path = folder / PageFileName(when, number);
    // Written whole under a temporary name, then given this name only if it is free.
    const ReplaceResult result = ReplaceFile(path, 0666, fill, IfPresent::Fail);
    if (result.error == 0) return path;
    if (result.error != EEXIST) {
      error = (result.made ? path : folder).string() + ": " + std::strerror(result.error);
      return {};
    }
  }
  error = "no free name left for this second in " + folder.string();
  return {};
}

}  // namespace qvz
