// Xlib's compose cache: a folder of the program's own in the desktop's cache unless the user chose
// a cache (or none), made for the user alone, and nothing at all when it cannot be made.
#include "apps/desktop/compose_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "test_support.h"

namespace qvz {
namespace {

namespace fs = std::filesystem;

Environment Variables(std::map<std::string, std::string> values) {
  return [values](std::string_view name) -> std::optional<std::string> {
    const auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ComposeCacheTest, TheFolderUnlessTheUserChoseACacheOrNone) {
  testing::TempFolder home;
  testing::TempFolder homeWithCache;
  fs::create_directory(homeWithCache.Path() / ".compose-cache");
  const std::string h = home.Path().string();
  const std::string own = h + "/.cache/qvz/compose";
  struct Case {
    const char* what;
    std::map<std::string, std::string> variables;
    bool superuser;
    std::string folder;  // empty: none
  } cases[] = {
      {"nothing set", {{"HOME", h}}, false, own},
      {"XDG_CACHE_HOME", {{"HOME", h}, {"XDG_CACHE_HOME", "/var/c/"}}, false, "/var/c/qvz/compose"},
      {"relative XDG_CACHE_HOME is ignored", {{"HOME", h}, {"XDG_CACHE_HOME", "c"}}, false, own},
      {"XCOMPOSECACHE chosen", {{"HOME", h}, {"XCOMPOSECACHE", "/x"}}, false, ""},
      {"XCOMPOSECACHE empty: no cache", {{"HOME", h}, {"XCOMPOSECACHE", ""}}, false, ""},
      {"~/.compose-cache kept", {{"HOME", homeWithCache.Path().string()}}, false, ""},
      {"no HOME", {}, false, ""},
      {"relative HOME", {{"HOME", "home/u"}}, false, ""},
      {"root: Xlib caches nothing", {{"HOME", h}}, true, ""},
  };
  for (const Case& c : cases) {
    const auto folder = ComposeCacheFolder(Variables(c.variables), c.superuser);
    EXPECT_EQ(folder.value_or("").string(), c.folder) << c.what;
  }
}

// Xlib takes a cache folder only when it is the user's and no one else may write in it.
TEST(ComposeCacheTest, TheFolderIsMadeForTheUserAloneAndNamedToXlib) {
  testing::TempFolder home;
  const std::string said = testing::InChild([&]() -> std::string {
    ::unsetenv("XCOMPOSECACHE");
    if (!UseComposeCache(Variables({{"HOME", home.Path().string()}}), false)) return "not used";
    const char* value = std::getenv("XCOMPOSECACHE");
    return value != nullptr ? value : "unset";
  });
  const fs::path folder = home.Path() / ".cache/qvz/compose";
  EXPECT_EQ(said, folder.string());
  for (const fs::path& p : {home.Path() / ".cache", home.Path() / ".cache/qvz", folder}) {
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_all) << p;
  }
}

TEST(ComposeCacheTest, AFolderThatCannotBeMadeLeavesXlibAsItWas) {
  testing::TempFolder home;
  std::ofstream(home.Path() / "file") << "x";
  const std::string said = testing::InChild([&]() -> std::string {
    ::unsetenv("XCOMPOSECACHE");
    const Environment blocked =
        Variables({{"HOME", home.Path().string()}, {"XDG_CACHE_HOME", (home.Path() / "file")}});
    if (UseComposeCache(blocked, false)) return "used";
    return std::getenv("XCOMPOSECACHE") == nullptr ? "unset" : "set";
  });
  EXPECT_EQ(said, "unset");
}

}  // namespace
}  // namespace qvz
