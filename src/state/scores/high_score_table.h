// The table of the five best scores, as the game holds it and as the setup file stores it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qvz {

inline constexpr int kNameWidth = 15;
inline constexpr int kCommentWidth = 10;
inline constexpr int kHighScoreEntrySize = 27;

struct HighScoreEntry {
  std::string name = std::string(kNameWidth, ' ');        // always 15 bytes
  std::string comment = std::string(kCommentWidth, ' ');  // always 10 bytes
  std::int16_t score = 0;
  bool operator==(const HighScoreEntry&) const = default;
};

// Entries 1..5 at index 1..5; index 0 is unused.
using HighScoreTable = std::array<HighScoreEntry, 6>;

// The five entries from the 135 bytes of the file's table: name, comment, score (16 bits,
// little-endian) each. Bytes missing from `bytes` read as blanks and zeros.
void HighScoresFromBytes(const std::vector<std::uint8_t>& bytes, HighScoreTable& table);
// The 135 bytes of the file's table; names and comments cut or padded with blanks to their width.
std::vector<std::uint8_t> HighScoresToBytes(const HighScoreTable& table);

}  // namespace qvz
