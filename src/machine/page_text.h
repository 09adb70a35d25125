// The printer's page as the desktop wants it: the game writes code page 437 with DOS line ends.
#pragma once

#include <string>
#include <string_view>

namespace qvz {

// UTF-8 text of a page of code page 437 text: the upper half becomes its Unicode characters
// (box drawing, accented letters, Greek), the lower half stays ASCII with its control codes,
// and each CR LF line end becomes LF.
std::string PageTextUtf8(std::string_view cp437Text);

}  // namespace qvz
