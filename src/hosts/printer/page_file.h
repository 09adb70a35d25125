// LPT1 as a file when there is no printer: each page is saved as a new file of its own, named
// like the screenshots, qvz-rules-YYYYMMDD-HHMMSS.txt and then -2, -3, ... for more pages in the
// same second. It is written under a temporary name, synced, and then given its name only if no
// file has it, so that it appears whole or not at all and never replaces anything; what a save
// killed halfway leaves beside it is removed by the next save.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace qvz {

std::string PageFileName(const std::tm& when, int number);

// Saves `text` in `folder` under the first free name for the local time `when`. Answers the path
// written, or an empty path with `error` set (and nothing left in the folder).
std::filesystem::path SavePageFile(const std::filesystem::path& folder, const std::tm& when,
                                   std::string_view text, std::string& error);

}  // namespace qvz
