// QVZSETUP.DAT: the five pictures, the saved palette and the high-score table at fixed offsets of
// its first 2453 bytes. This is the file's layout only: where the file lives and how it is
// replaced is the machine's storage. Every save changes only the bytes it owns.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/storage.h"
#include "state/scores/high_score_table.h"

namespace qvz {

inline constexpr const char* kSetupFileName = "QVZSETUP.DAT";
inline constexpr int kSetupFileSize = 2453;
inline constexpr int kPictureSize = 450;
inline constexpr int kHighScoreOffset = 1802;
inline constexpr int kPaletteOffset = 1939;

// A picture: 225 attributes, row by row (pixel (x, y) at 15 * y + x).
using Picture = std::array<std::int16_t, 225>;

// The setup file as delivered with the game.
const std::vector<std::uint8_t>& DeliveredSetupFile();

int PictureOffset(int d);

// `bytes` made the file's full size: what a short file lacks reads as the delivered bytes.
void PadWithDelivered(std::vector<std::uint8_t>& bytes);

class SetupFile {
 public:
  explicit SetupFile(Storage& storage) : storage_(storage) {}

  // Writes the delivered file when there is none yet. False (with `problem`) when it cannot.
  bool EnsureExists(std::string& problem);

  // The file's first kSetupFileSize bytes, all the game reads: what a short file lacks reads as
  // the delivered bytes. Whatever a longer file holds beyond them, a save keeps.
  std::vector<std::uint8_t> ReadAll() const;

  void LoadHighScores(HighScoreTable& table) const;
  bool SaveHighScores(const HighScoreTable& table, std::string& problem);
  Picture ReadPicture(int d) const;
  bool SavePicture(int d, const Picture& picture, std::string& problem);
  std::int32_t ReadSavedColour(int a) const;
  bool SaveColour(int a, std::int32_t value, std::string& problem);

  // Replaces bytes [offset, offset + bytes.size()) of the file, keeping every other byte.
  bool WriteField(int offset, const std::vector<std::uint8_t>& bytes, std::string& problem);

 private:
  Storage& storage_;
};

// Decoding helpers shared by the loader and the tests; a short `file` reads as padded.
Picture PictureFromBytes(const std::vector<std::uint8_t>& file, int d);
std::int32_t ColourFromBytes(const std::vector<std::uint8_t>& file, int a);

}  // namespace qvz
