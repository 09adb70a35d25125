// Screenshots: the screen as the palette shows it, saved as a new PNG whose name says when it was
// taken. An existing file is never overwritten, and a screenshot killed halfway leaves no part of
// a picture under that name (only a temporary file beside it, which the next screenshot in the
// folder removes).
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "machine/screen.h"

namespace qvz {

// PREFIX + YYYYMMDD-HHMMSS + SUFFIX for the first file of a second, then with -2, -3, ... before
// the suffix for the next ones: the names of screenshots and of saved rules pages.
std::string StampedName(std::string_view prefix, const std::tm& when, int number,
                        std::string_view suffix);

// qvz-YYYYMMDD-HHMMSS.png for the first screenshot of a second, then qvz-YYYYMMDD-HHMMSS-2.png,
// -3, ... for the next ones.
std::string ScreenshotName(const std::tm& when, int number);

// Saves the screen in `folder` under the first free name for the local time `when`. Answers the
// path written, or an empty path with `error` set. First removes the temporary files that
// screenshots killed halfway left in `folder`, unless a running program holds them.
std::filesystem::path SaveScreenshot(const Screen& screen, const std::filesystem::path& folder,
                                     const std::tm& when, std::string& error);

}  // namespace qvz
