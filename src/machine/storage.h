// Where the game's files live: the setup file is read by name and replaced as a whole, so that the
// file is at every moment either the old or the new content. Implementations: on disk (POSIX), in
// memory (the headless back end), in the browser's database (the web build), and the recording
// and replaying ones that note or answer every call of a recorded run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvz {

class Storage {
 public:
  virtual ~Storage() = default;

  // At most the first `limit` bytes of the named file: fewer when it is shorter, none when it is
  // missing or cannot be read.
  virtual std::vector<std::uint8_t> Read(std::string_view name, std::size_t limit) = 0;

  // Creates the named file holding `initial` when there is none (an existing file of any kind is
  // left as it is). False, with a one-line `problem` for the player, when it cannot be created.
  virtual bool CreateIfMissing(std::string_view name, const std::vector<std::uint8_t>& initial,
                               std::string& problem) = 0;

  // Replaces the file's first `limit` bytes atomically by what `edit` makes of them (it gets the
  // current ones, as Read gives them, and may change and lengthen them up to `limit`), keeping
  // every byte the file holds beyond `limit`. Two programs updating the same file take turns.
  // False, with a one-line `problem` for the player, when the file cannot be written; the file is
  // then unchanged.
  virtual bool Update(std::string_view name, std::size_t limit,
                      const std::function<void(std::vector<std::uint8_t>&)>& edit,
                      std::string& problem) = 0;
};

// What every implementation shares.

// The most data a file may hold beyond the bytes a save replaces: a save refuses a file with more
// (kFarTooLarge says why) rather than copy it along, so that a save never holds up the game for
// long. Holes cost nothing.
inline constexpr long long kMaxKeptBytes = 16LL << 20;
inline constexpr const char* kFarTooLarge = "the file is far larger than a setup file";

// Whether two file names are the same but for case (the setup file is found in any case).
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// The line the game shows for a save that was not made: "Could not save NAME: WHAT".
std::string SaveProblem(std::string_view name, std::string_view what);

// `whole` with its first `limit` bytes replaced by what `edit` makes of them (cut to `limit`) and
// every byte beyond `limit` kept: Update on a file held whole.
std::vector<std::uint8_t> WithHeadEdited(
    const std::vector<std::uint8_t>& whole, std::size_t limit,
    const std::function<void(std::vector<std::uint8_t>&)>& edit);

}  // namespace qvz
