/*
 * Helpers shared by every Storage implementation: a case-blind name comparison, the wording of a
 * failed save, and WithHeadEdited, which runs an edit on the first `limit` bytes of a file held
 * whole and keeps its tail.
 */
#include "machine/storage.h"

#include <algorithm>
#include <cctype>

namespace qvz {

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

std::string SaveProblem(std::string_view name, std::string_view what) {
  return "Could not save " + std::string(name) + ": " + std::string(what);
}

std::vector<std::uint8_t> WithHeadEdited(
    const std::vector<std::uint8_t>& whole, std::size_t limit,
    const std::function<void(std::vector<std::uint8_t>&)>& edit) {
  const auto head = static_cast<std::ptrdiff_t>(std::min(limit, whole.size()));
  std::vector<std::uint8_t> bytes(whole.begin(), whole.begin() + head);
  edit(bytes);
  // The edit may lengthen the head; cutting it back keeps the tail at its old offset, e.g. limit
  // 10 and a 14-byte edit keep 10.
  bytes.resize(std::min(bytes.size(), limit));
  bytes.insert(bytes.end(), whole.begin() + head, whole.end());
  return bytes;
}

}  // namespace qvz
