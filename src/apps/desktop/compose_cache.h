// A cache folder for Xlib's compose table. Each time a program opens the X input method, Xlib
// parses the locale's compose table (for UTF-8 locales half a megabyte of text), which is how dead
// keys and the compose key work: about a third of the time to the window on the screen. Xlib
// keeps the parsed table in a cache folder and maps it on later starts, but only in a folder it
// is given (XCOMPOSECACHE) or one the user made (~/.compose-cache), and never for root. Unless
// the user has chosen either, the program gives Xlib a folder of its own in the desktop's cache:
//
//   $XDG_CACHE_HOME/qvz/compose, or ~/.cache/qvz/compose
//
// Xlib writes a cache file there on the first start (and again when the table changes or the
// file is a day old); compose and dead keys work as before. A folder that cannot be made is left
// alone and the table is parsed as it always was.
#pragma once

#include <filesystem>
#include <optional>

#include "apps/desktop/environment.h"

namespace qvz {

// The folder to give Xlib: nothing when XCOMPOSECACHE is set (even empty, which turns the cache
// off), when ~/.compose-cache exists, when HOME is not an absolute path, or for root.
std::optional<std::filesystem::path> ComposeCacheFolder(const Environment& environment,
                                                        bool superuser);

// Makes the folder, for the user alone, and points XCOMPOSECACHE at it; before anything that may
// read the environment runs on another thread (SDL's start). False when there was nothing to do
// or the folder could not be made.
bool UseComposeCache(const Environment& environment, bool superuser);

}  // namespace qvz
