/*
 * Reads and writes the setup file's fields, filling any byte a short file lacks from the delivered
 * file. A read takes the whole file once and decodes from it. A save goes through WriteField,
 * which pads the stored bytes and overwrites one field in place. Multi-byte values keep the low
 * byte first.
 */
#include "state/files/setup_file.h"

#include <algorithm>

namespace qvz {

namespace {

// The byte at `offset`, the delivered one where `file` is too short.
std::uint8_t ByteAt(const std::vector<std::uint8_t>& file, int offset) {
  const auto at = static_cast<size_t>(offset);
  if (at < file.size()) return file[at];
  const auto& delivered = DeliveredSetupFile();
  // A byte past the end of the delivered file as well reads as 0.
  return at < delivered.size() ? delivered[at] : 0;
}

std::int16_t ReadInt16(const std::vector<std::uint8_t>& b, int offset) {
  return static_cast<std::int16_t>(ByteAt(b, offset) | (ByteAt(b, offset + 1) << 8));
}

void WriteInt16(std::vector<std::uint8_t>& b, int offset, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  b[static_cast<size_t>(offset)] = static_cast<std::uint8_t>(u & 0xFF);
  b[static_cast<size_t>(offset + 1)] = static_cast<std::uint8_t>(u >> 8);
}

}  // namespace

int PictureOffset(int d) {
  // Drawings 1..4 take 450 bytes each, at 0, 450, 900 and 1350. The caught mouse sits at 2003,
  // after the high scores (1802..1936) and the palette (1939..2002), and ends at byte 2452.
  return d == 5 ? 2003 : kPictureSize * (d - 1);
}

void PadWithDelivered(std::vector<std::uint8_t>& bytes) {
  const auto& delivered = DeliveredSetupFile();
  if (bytes.size() < delivered.size()) {
    // A 2000-byte file gains delivered bytes 2000..2452; a file already at full size is left
    // alone.
    bytes.insert(bytes.end(), delivered.begin() + static_cast<std::ptrdiff_t>(bytes.size()),
                 delivered.end());
  }
}

bool SetupFile::EnsureExists(std::string& problem) {
  return storage_.CreateIfMissing(kSetupFileName, DeliveredSetupFile(), problem);
}

std::vector<std::uint8_t> SetupFile::ReadAll() const {
  std::vector<std::uint8_t> bytes = storage_.Read(kSetupFileName, kSetupFileSize);
  // Anything Read returns beyond the file size is dropped before padding.
  bytes.resize(std::min<size_t>(bytes.size(), kSetupFileSize));
  PadWithDelivered(bytes);
  return bytes;
}

bool SetupFile::WriteField(int offset, const std::vector<std::uint8_t>& field,
                           std::string& problem) {
  return storage_.Update(
      kSetupFileName, kSetupFileSize,
      [&](std::vector<std::uint8_t>& bytes) {
        // Padding first makes every offset up to the file size writable, even when the stored file
        // is short.
        PadWithDelivered(bytes);
        std::copy(field.begin(), field.end(), bytes.begin() + offset);
      },
      problem);
}

Picture PictureFromBytes(const std::vector<std::uint8_t>& file, int d) {
  Picture p{};
  const int base = PictureOffset(d);
  for (int i = 0; i < 225; ++i) p[static_cast<size_t>(i)] = ReadInt16(file, base + 2 * i);
  return p;
}

std::int32_t ColourFromBytes(const std::vector<std::uint8_t>& file, int a) {
  const int base = kPaletteOffset + 4 * a;
  std::uint32_t v = 0;
  // Byte base + 3 goes in first and ends up highest, so the byte at base is the lowest.
  for (int i = 3; i >= 0; --i) v = (v << 8) | ByteAt(file, base + i);
  return static_cast<std::int32_t>(v);
}

void SetupFile::LoadHighScores(HighScoreTable& table) const {
  const std::vector<std::uint8_t> file = ReadAll();
  // ReadAll always returns the full size, so all 135 bytes of the table are there.
  HighScoresFromBytes(
      {file.begin() + kHighScoreOffset, file.begin() + kHighScoreOffset + 5 * kHighScoreEntrySize},
      table);
}

bool SetupFile::SaveHighScores(const HighScoreTable& table, std::string& problem) {
  return WriteField(kHighScoreOffset, HighScoresToBytes(table), problem);
}

Picture SetupFile::ReadPicture(int d) const {
  return PictureFromBytes(ReadAll(), d);
}

bool SetupFile::SavePicture(int d, const Picture& picture, std::string& problem) {
  std::vector<std::uint8_t> field(kPictureSize);
  // Writes each attribute as two bytes, low first, the way PictureFromBytes reads them.
  for (int i = 0; i < 225; ++i) WriteInt16(field, 2 * i, picture[static_cast<size_t>(i)]);
  return WriteField(PictureOffset(d), field, problem);
}

std::int32_t SetupFile::ReadSavedColour(int a) const {
  return ColourFromBytes(ReadAll(), a);
}

bool SetupFile::SaveColour(int a, std::int32_t value, std::string& problem) {
  std::vector<std::uint8_t> field(4);
  const auto u = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) field[static_cast<size_t>(i)] = (u >> (8 * i)) & 0xFF;
  return WriteField(kPaletteOffset + 4 * a, field, problem);
}

}  // namespace qvz
