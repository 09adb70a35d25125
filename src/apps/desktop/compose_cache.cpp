/*
 * Picks a compose-cache folder under the desktop's cache folder from the environment, and
 * UseComposeCache makes that folder and exports it as XCOMPOSECACHE. Any refusal along the way
 * leaves the environment untouched, so Xlib parses the table as it does without a cache.
 */
#include "apps/desktop/compose_cache.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "apps/desktop/folders.h"

namespace qvz {

namespace fs = std::filesystem;

std::optional<fs::path> ComposeCacheFolder(const Environment& environment, bool superuser) {
  // An XCOMPOSECACHE that is set counts even when empty, since the lookup then yields an empty
  // string rather than nullopt.
  if (superuser || environment("XCOMPOSECACHE")) return std::nullopt;
  const std::string home = environment("HOME").value_or("");
  if (home.empty() || home.front() != '/') return std::nullopt;
  std::error_code ec;
  // The folder Xlib itself looks for: the user keeps a cache there already.
  if (fs::exists(fs::path(home) / ".compose-cache", ec) || ec) return std::nullopt;
  const std::string cacheHome = environment("XDG_CACHE_HOME").value_or("");
  // The XDG conventions have a relative path ignored.
  const fs::path cache = !cacheHome.empty() && cacheHome.front() == '/' ? fs::path(cacheHome)
                                                                        : fs::path(home) / ".cache";
  return (cache / "qvz" / "compose").lexically_normal();
}

bool UseComposeCache(const Environment& environment, bool superuser) {
  const std::optional<fs::path> folder = ComposeCacheFolder(environment, superuser);
  std::string problem;
  if (!folder || !MakeDataFolder(*folder, problem)) return false;
  // The 1 overwrites the variable, though ComposeCacheFolder has already refused when it was set.
  return ::setenv("XCOMPOSECACHE", folder->c_str(), 1) == 0;
}

}  // namespace qvz
