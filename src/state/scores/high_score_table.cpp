/*
 * Converts the five entries to and from the setup file's 135-byte table, 27 bytes per entry: name
 * at 0..14, comment at 15..24, score at 25..26, low byte first. Index 0 of the table is never
 * touched.
 */
#include "state/scores/high_score_table.h"

namespace qvz {

namespace {

std::uint8_t At(const std::vector<std::uint8_t>& bytes, int i, std::uint8_t missing) {
  return static_cast<size_t>(i) < bytes.size() ? bytes[static_cast<size_t>(i)] : missing;
}

}  // namespace

void HighScoresFromBytes(const std::vector<std::uint8_t>& bytes, HighScoreTable& table) {
  for (int i = 1; i <= 5; ++i) {
    // Entry 3, for example, starts at byte 54 and keeps its score at 79 and 80.
    const int base = kHighScoreEntrySize * (i - 1);
    auto& e = table[static_cast<size_t>(i)];
    // The name and comment are cleared and rebuilt to full width, so a name is always 15 bytes and
    // a comment 10.
    e.name.clear();
    for (int k = 0; k < kNameWidth; ++k) e.name += static_cast<char>(At(bytes, base + k, ' '));
    e.comment.clear();
    for (int k = 0; k < kCommentWidth; ++k) {
      e.comment += static_cast<char>(At(bytes, base + kNameWidth + k, ' '));
    }
    e.score = static_cast<std::int16_t>(At(bytes, base + 25, 0) | (At(bytes, base + 26, 0) << 8));
  }
}

std::vector<std::uint8_t> HighScoresToBytes(const HighScoreTable& table) {
  std::vector<std::uint8_t> field(5 * kHighScoreEntrySize, ' ');
  for (int i = 1; i <= 5; ++i) {
    const auto& e = table[static_cast<size_t>(i)];
    const int base = kHighScoreEntrySize * (i - 1);
    for (int k = 0; k < kNameWidth; ++k) {
      field[static_cast<size_t>(base + k)] =
          static_cast<std::uint8_t>(k < static_cast<int>(e.name.size()) ? e.name[k] : ' ');
    }
    for (int k = 0; k < kCommentWidth; ++k) {
      field[static_cast<size_t>(base + kNameWidth + k)] =
          static_cast<std::uint8_t>(k < static_cast<int>(e.comment.size()) ? e.comment[k] : ' ');
    }
    // Goes through an unsigned 16-bit value, so a negative score is stored as its two's-complement
    // bytes and reads back unchanged.
    const auto u = static_cast<std::uint16_t>(e.score);
    field[static_cast<size_t>(base + 25)] = static_cast<std::uint8_t>(u & 0xFF);
    field[static_cast<size_t>(base + 26)] = static_cast<std::uint8_t>(u >> 8);
  }
  return field;
}

}  // namespace qvz
