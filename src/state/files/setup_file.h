// QVZSETUP.DAT: the five pictures, the saved palette and the high-score table at fixed offsets.
// Every save replaces the file as a whole, atomically, and changes only the bytes it owns.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/replay/file_journal.h"

namespace qvz {

inline constexpr int kSetupFileSize = 2453;
inline constexpr int kPictureSize = 450;
inline constexpr int kHighScoreOffset = 1802;
inline constexpr int kHighScoreEntrySize = 27;
inline constexpr int kPaletteOffset = 1939;
inline constexpr int kNameWidth = 15;
inline constexpr int kCommentWidth = 10;

struct HighScoreEntry {
  std::string name = std::string(kNameWidth, ' ');        // always 15 bytes
  std::string comment = std::string(kCommentWidth, ' ');  // always 10 bytes
  std::int16_t score = 0;
  bool operator==(const HighScoreEntry&) const = default;
};

// Entries 1..5 at index 1..5; index 0 is unused.
using HighScoreTable = std::array<HighScoreEntry, 6>;

// A picture: 225 attributes, row by row (pixel (x, y) at 15 * y + x).
using Picture = std::array<std::int16_t, 225>;

// The setup file as delivered with the game.
const std::vector<std::uint8_t>& DeliveredSetupFile();

int PictureOffset(int d);

class SetupFile {
 public:
  // The folder the file lives in; the current folder unless a test says otherwise.
  std::filesystem::path folder = ".";
  // When set, every read and save goes through it: a recorded run notes them, a replayed one
  // answers them without the disk.
  FileJournal* journal = nullptr;

  // The file on disk, whichever case its name has there ("QVZSETUP.DAT" when there is none).
  std::filesystem::path Path(const std::string& name = "QVZSETUP.DAT") const;

  // Writes the delivered file when there is none yet. False (with `problem`) when it cannot.
  bool EnsureExists(std::string& problem) const;

  // The file's first kSetupFileSize bytes, all the game reads: what a short file lacks reads as
  // the delivered bytes. Whatever a longer file holds beyond them, a save keeps.
  std::vector<std::uint8_t> ReadAll() const;

  void LoadHighScores(HighScoreTable& table) const;
  bool SaveHighScores(const HighScoreTable& table, std::string& problem) const;
  Picture ReadPicture(int d) const;
  bool SavePicture(int d, const Picture& picture, std::string& problem) const;
  std::int32_t ReadSavedColour(int a) const;
  bool SaveColour(int a, std::int32_t value, std::string& problem) const;

  // Replaces bytes [offset, offset + bytes.size()) of the file, keeping every other byte.
  bool WriteField(int offset, const std::vector<std::uint8_t>& bytes, std::string& problem) const;

 private:
  bool EnsureOnDisk(std::string& problem) const;
  std::vector<std::uint8_t> ReadFromDisk() const;
  bool WriteOnDisk(int offset, const std::vector<std::uint8_t>& bytes, std::string& problem) const;
};

// Decoding helpers shared by the loader and the tests.
Picture PictureFromBytes(const std::vector<std::uint8_t>& file, int d);
std::int32_t ColourFromBytes(const std::vector<std::uint8_t>& file, int a);
void HighScoresFromBytes(const std::vector<std::uint8_t>& file, HighScoreTable& table);

}  // namespace qvz
