// The setup file delivered with the game: pictures, palette and high scores, kept here in a form a
// person can read and edit, and turned into the file's 2453 bytes by the compiler.
//
// Pictures: one character per pixel, 15 rows of 15. A hexadecimal digit is that attribute;
// '.' is attribute 6, the field's background, where the piece leaves the cell uncovered.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "state/files/setup_file.h"

namespace qvz {

namespace {

using Art = std::array<std::string_view, 15>;

constexpr Art kMouse = {
    "...............",  //
    ".888.......888.",  //
    "8CCC8.....8CCC8",  //
    "8CCC8777778CCC8",  //
    ".8887777777888.",  //
    "...777777777...",  //
    "..77007770077..",  //
    "..770F7770F77..",  //
    "..77777777777..",  //
    "88.777777777.88",  //
    "..88777C77788..",  //
    "88...77777...88",  //
    "......777......",  //
    "...............",  //
    "...............",  //
};

constexpr Art kCat = {
    "...............",  //
    ".4...........4.",  //
    ".44.........44.",  //
    ".4C4.......4C4.",  //
    ".4444444444444.",  //
    ".4444444444444.",  //
    ".44A0444440A44.",  //
    ".44AA44444AA44.",  //
    ".4444444444444.",  //
    "FF44444C44444FF",  //
    ".F44440004444F.",  //
    "..44444444444..",  //
    "...444444444...",  //
    ".....44444.....",  //
    "...............",  //
};

constexpr Art kCheese = {
    "...............",  //
    "...............",  //
    "..........EE...",  //
    "........EEEE...",  //
    "......EEE.EE...",  //
    "....EEEEEEEEE..",  //
    "..EE.EEEEEEEE..",  //
    ".EEEEEEEEE.EE..",  //
    ".EEEEEEEEEEEEE.",  //
    ".EE.EEEEEE.EEE.",  //
    ".EEEEEEEEEEEEE.",  //
    ".EEEEE.EEEEEEE.",  //
    ".EEEEEEEEEEEEE.",  //
    "...............",  //
    "...............",  //
};

constexpr Art kBlock = {
    "BBBBBBBBBBBBBB5",  //
    "BBBBBBBBBBBBB55",  //
    "BB3333333333355",  //
    "BB3333333333355",  //
    "BB3335333333355",  //
    "BB3333333333355",  //
    "BB3333333353355",  //
    "BB3333333333355",  //
    "BB3333333333355",  //
    "BB3533333333355",  //
    "BB3333335333355",  //
    "BB3333333333355",  //
    "BB3333333333355",  //
    "BB5555555555555",  //
    "B55555555555555",  //
};

constexpr Art kCaughtMouse = {
    "4.............4",  //
    ".888.......888.",  //
    "8CCC8.....8CCC8",  //
    "8CCC8777778CCC8",  //
    ".8887777777888.",  //
    "...777777777...",  //
    "..70707770707..",  //
    "..77077777077..",  //
    "..70707770707..",  //
    "88.777777777.88",  //
    "..88770007788..",  //
    "88...7CCC7...88",  //
    "......777......",  //
    "4.............4",  //
    "...............",  //
};

// The saved palette: red, green, blue (0..63) of attributes 0..15. Attribute 6 is the field.
struct Rgb {
  int red, green, blue;
};
constexpr std::array<Rgb, 16> kPalette = {{
    {0, 0, 0},     // 0 black
    {0, 0, 42},    // 1 blue
    {0, 42, 0},    // 2 green
    {44, 34, 20},  // 3 sandstone: the blocks' face
    {58, 30, 6},   // 4 ginger: the cat
    {26, 18, 10},  // 5 umber: the blocks' shadow
    {14, 29, 19},  // 6 moss green: the field
    {44, 44, 46},  // 7 light grey: text, the mouse
    {22, 22, 25},  // 8 dark grey
    {21, 21, 63},  // 9 light blue
    {24, 58, 20},  // 10 light green: the cat's eyes
    {57, 49, 33},  // 11 light sand: the blocks' light edge
    {63, 38, 42},  // 12 pink: ears and noses
    {63, 21, 63},  // 13 light magenta
    {63, 56, 18},  // 14 yellow: cheese
    {63, 63, 63},  // 15 white
}};

struct Score {
  std::string_view name, comment;
  int score;
};
constexpr std::array<Score, 5> kScores = {{
    {"Captain Cheddar", "Ahoy!", 60},
    {"Gouda Greta", "nibble on", 45},
    {"Mister Brie", "squeak", 30},
    {"Edam Eddie", "try again", 20},
    {"Nibbles", "your turn", 10},
}};

constexpr int AttributeOf(char c) {
  if (c == '.') return 6;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw "a picture holds a character that is no attribute";
}

using FileBytes = std::array<std::uint8_t, kSetupFileSize>;

constexpr void PutInt(FileBytes& b, int offset, long value, int bytes) {
  const auto u = static_cast<unsigned long>(value);
  for (int i = 0; i < bytes; ++i) b[static_cast<size_t>(offset + i)] = (u >> (8 * i)) & 0xFF;
}

constexpr void PutPicture(FileBytes& b, int offset, const Art& art) {
  for (int y = 0; y < 15; ++y) {
    if (art[static_cast<size_t>(y)].size() != 15) throw "a picture row is not 15 pixels wide";
    for (int x = 0; x < 15; ++x) {
      PutInt(b, offset + 2 * (15 * y + x),
             AttributeOf(art[static_cast<size_t>(y)][static_cast<size_t>(x)]), 2);
    }
  }
}

constexpr void PutText(FileBytes& b, int offset, std::string_view text, int width) {
  for (int i = 0; i < width; ++i) {
    b[static_cast<size_t>(offset + i)] = static_cast<std::uint8_t>(
        i < static_cast<int>(text.size()) ? text[static_cast<size_t>(i)] : ' ');
  }
}

constexpr FileBytes Build() {
  FileBytes b{};
  const Art* pictures[] = {&kMouse, &kCat, &kCheese, &kBlock, &kCaughtMouse};
  for (int d = 1; d <= 5; ++d) PutPicture(b, d == 5 ? 2003 : 450 * (d - 1), *pictures[d - 1]);
  for (int i = 0; i < 5; ++i) {
    const int base = kHighScoreOffset + kHighScoreEntrySize * i;
    PutText(b, base, kScores[static_cast<size_t>(i)].name, kNameWidth);
    PutText(b, base + kNameWidth, kScores[static_cast<size_t>(i)].comment, kCommentWidth);
    PutInt(b, base + 25, kScores[static_cast<size_t>(i)].score, 2);
  }
  for (int a = 0; a < 16; ++a) {
    const Rgb& c = kPalette[static_cast<size_t>(a)];
    PutInt(b, kPaletteOffset + 4 * a, 65536L * c.blue + 256L * c.green + c.red, 4);
  }
  return b;
}

constexpr FileBytes kDelivered = Build();

}  // namespace

const std::vector<std::uint8_t>& DeliveredSetupFile() {
  static const std::vector<std::uint8_t> bytes(kDelivered.begin(), kDelivered.end());
  return bytes;
}

}  // namespace qvz
