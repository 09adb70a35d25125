// The code page 437 glyph table that tools/fontgen builds from the console fonts.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>

#include "machine/screen.h"

namespace qvz {
namespace {

using Rows = std::array<std::uint8_t, kGlyphHeight>;

Rows RowsOf(int code) {
  const std::uint8_t* glyph = Glyph(static_cast<std::uint8_t>(code));
  Rows rows{};
  for (int r = 0; r < kGlyphHeight; ++r) rows[static_cast<std::size_t>(r)] = glyph[r];
  return rows;
}

int PixelCount(int code) {
  int count = 0;
  for (std::uint8_t row : RowsOf(code)) count += std::popcount(row);
  return count;
}

// The runs of set pixels in a row, as a count.
int Runs(std::uint8_t row) {
  int runs = 0;
  for (int column = 0; column < kGlyphWidth; ++column) {
    const bool set = row & (0x80 >> column);
    const bool left_set = column > 0 && (row & (0x80 >> (column - 1)));
    if (set && !left_set) ++runs;
  }
  return runs;
}

// One bit per row, bit r set where the glyph's pixel in the given column is set.
unsigned Column(int code, int column) {
  unsigned bits = 0;
  const Rows rows = RowsOf(code);
  for (int r = 0; r < kGlyphHeight; ++r) {
    if (rows[static_cast<std::size_t>(r)] & (0x80 >> column)) bits |= 1u << r;
  }
  return bits;
}

std::string Picture(int code) {
  std::string picture = "\n";
  for (std::uint8_t row : RowsOf(code)) {
    for (int column = 0; column < kGlyphWidth; ++column) {
      picture += (row & (0x80 >> column)) ? '#' : '.';
    }
    picture += '\n';
  }
  return picture;
}

TEST(FontTest, FullBlockIsEveryPixel) {
  for (std::uint8_t row : RowsOf(219)) EXPECT_EQ(row, 0xFF) << Picture(219);
}

TEST(FontTest, BlankCharactersAreEmpty) {
  EXPECT_EQ(PixelCount(0), 0) << Picture(0);
  EXPECT_EQ(PixelCount(' '), 0) << Picture(' ');
  EXPECT_EQ(PixelCount(255), 0) << Picture(255);  // no-break space
}

TEST(FontTest, EveryOtherCharacterHasPixels) {
  for (int code = 1; code < 255; ++code) {
    if (code == ' ') continue;
    EXPECT_GT(PixelCount(code), 0) << "code " << code;
  }
}

TEST(FontTest, LettersAreTheVgaShapes) {
  // The VGA's own 'A': a rounded apex over two straight legs joined by a bar.
  const Rows a = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                  0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(RowsOf('A'), a) << Picture('A');
  EXPECT_NE(RowsOf('A'), RowsOf('B'));
  EXPECT_NE(RowsOf('a'), RowsOf('A'));
  EXPECT_NE(RowsOf('0'), RowsOf('O'));
}

TEST(FontTest, ShadesGrowDarker) {
  const int light = PixelCount(176), medium = PixelCount(177), dark = PixelCount(178);
  EXPECT_GE(light, 16) << Picture(176);
  EXPECT_LE(light, 48) << Picture(176);
  EXPECT_LT(light, medium);
  EXPECT_LT(medium, dark);
  EXPECT_LT(dark, PixelCount(219));
  for (std::uint8_t row : RowsOf(176)) EXPECT_NE(row, 0) << Picture(176);  // an even texture
}

TEST(FontTest, DoubleLinesAreDouble) {
  int lines = 0;
  for (std::uint8_t row : RowsOf(205)) {  // ═
    EXPECT_TRUE(row == 0x00 || row == 0xFF) << Picture(205);
    if (row == 0xFF) ++lines;
  }
  EXPECT_EQ(lines, 2) << Picture(205);
  const unsigned rows_with_lines = Column(205, 0);
  EXPECT_EQ(rows_with_lines & (rows_with_lines << 1), 0u) << "the lines touch" << Picture(205);

  const Rows vertical = RowsOf(186);  // ║
  for (std::uint8_t row : vertical) {
    EXPECT_EQ(row, vertical[0]) << Picture(186);
    EXPECT_EQ(Runs(row), 2) << Picture(186);
  }
}

TEST(FontTest, SingleLinesAreSingle) {
  int lines = 0;
  for (std::uint8_t row : RowsOf(196)) {  // ─
    EXPECT_TRUE(row == 0x00 || row == 0xFF) << Picture(196);
    if (row == 0xFF) ++lines;
  }
  EXPECT_EQ(lines, 1) << Picture(196);
  const Rows vertical = RowsOf(179);  // │
  for (std::uint8_t row : vertical) {
    EXPECT_EQ(row, vertical[0]) << Picture(179);
    EXPECT_EQ(Runs(row), 1) << Picture(179);
  }
}

// A box-drawing piece meets its neighbours: on each side it reaches, its edge pixels are exactly
// those of the straight line of that side; on the others its edge is empty.
void ExpectJoins(int code, int horizontal, int vertical, bool up, bool down, bool left,
                 bool right) {
  const Rows rows = RowsOf(code);
  const std::uint8_t stem = RowsOf(vertical)[0];
  const unsigned bar = Column(horizontal, 0);
  EXPECT_EQ(rows.front(), up ? stem : 0) << "top edge of " << code << Picture(code);
  EXPECT_EQ(rows.back(), down ? stem : 0) << "bottom edge of " << code << Picture(code);
  EXPECT_EQ(Column(code, 0), left ? bar : 0u) << "left edge of " << code << Picture(code);
  EXPECT_EQ(Column(code, kGlyphWidth - 1), right ? bar : 0u)
      << "right edge of " << code << Picture(code);
}

TEST(FontTest, DoubleBoxPiecesJoin) {
  const int h = 205, v = 186;
  ExpectJoins(201, h, v, false, true, false, true);  // ╔
  ExpectJoins(187, h, v, false, true, true, false);  // ╗
  ExpectJoins(200, h, v, true, false, false, true);  // ╚
  ExpectJoins(188, h, v, true, false, true, false);  // ╝
  ExpectJoins(204, h, v, true, true, false, true);   // ╠
  ExpectJoins(185, h, v, true, true, true, false);   // ╣
  ExpectJoins(203, h, v, false, true, true, true);   // ╦
  ExpectJoins(202, h, v, true, false, true, true);   // ╩
  ExpectJoins(206, h, v, true, true, true, true);    // ╬
  ExpectJoins(205, h, v, false, false, true, true);  // ═
  ExpectJoins(186, h, v, true, true, false, false);  // ║
}

TEST(FontTest, SingleBoxPiecesJoin) {
  const int h = 196, v = 179;
  ExpectJoins(218, h, v, false, true, false, true);  // ┌
  ExpectJoins(191, h, v, false, true, true, false);  // ┐
  ExpectJoins(192, h, v, true, false, false, true);  // └
  ExpectJoins(217, h, v, true, false, true, false);  // ┘
  ExpectJoins(197, h, v, true, true, true, true);    // ┼
}

// The horizontal centre of a glyph's pixels, in eighths of a column from the left edge.
int CentreX8(int code) {
  int sum = 0, count = 0;
  const Rows rows = RowsOf(code);
  for (std::uint8_t row : rows) {
    for (int column = 0; column < kGlyphWidth; ++column) {
      if (row & (0x80 >> column)) {
        sum += column * 8;
        ++count;
      }
    }
  }
  return count == 0 ? -1 : sum / count;
}

TEST(FontTest, PointersPointTheirWay) {
  // 16 ► and 17 ◄ are missing from the console font under their own code points.
  ASSERT_GT(PixelCount(16), 0);
  ASSERT_GT(PixelCount(17), 0);
  EXPECT_NE(RowsOf(16), RowsOf(17));
  // Their weight is on the side of the flat base: the left for ►, the right for ◄.
  EXPECT_LT(CentreX8(16), 4 * 8) << Picture(16);
  EXPECT_GT(CentreX8(17), 3 * 8) << Picture(17);
  EXPECT_GT(PixelCount(16), 20) << "a VGA-sized triangle" << Picture(16);
}

TEST(FontTest, FallbackLettersExist) {
  // å ì Å ò: not in the console font, taken from unifont.
  for (int code : {134, 141, 143, 149}) EXPECT_GT(PixelCount(code), 0) << "code " << code;
  EXPECT_NE(RowsOf(134), RowsOf(143));
  EXPECT_NE(RowsOf(141), RowsOf(149));
}

}  // namespace
}  // namespace qvz

// A glyph drawn whole is the same as its pixels drawn one by one: the same pixels, the same
// part of the screen marked as changed, clipped at the screen's edges; drawn again, it changes
// nothing and marks nothing.
TEST(FontTest, GlyphsDrawnWholeAreTheirPixels) {
  struct Case {
    int x, y, ink;
    std::uint8_t code;
  };
  for (const Case c : {Case{0, 0, 15, 'A'}, Case{632, 464, 9, 0xDB}, Case{636, 470, 4, 'W'},
                       Case{-3, -5, 12, 'Q'}, Case{80, 32, 0, 'g'}}) {
    qvz::Screen whole, single;
    whole.SetPixel(c.x + 1, c.y + 15, 3);  // a pixel the glyph's background must clear
    single.SetPixel(c.x + 1, c.y + 15, 3);
    whole.TakeDirty();
    single.TakeDirty();
    const std::uint8_t* rows = qvz::Glyph(c.code);
    whole.SetGlyph(c.x, c.y, rows, 16, c.ink);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        single.SetPixel(c.x + x, c.y + y, (rows[y] & (0x80 >> x)) ? c.ink : 0);
      }
    }
    const qvz::Rect a = whole.TakeDirty(), b = single.TakeDirty();
    EXPECT_EQ(std::tie(a.x1, a.y1, a.x2, a.y2), std::tie(b.x1, b.y1, b.x2, b.y2)) << c.x;
    EXPECT_EQ(0, std::memcmp(whole.Pixels(), single.Pixels(), 640 * 480)) << c.x;
    whole.SetGlyph(c.x, c.y, rows, 16, c.ink);
    EXPECT_FALSE(whole.IsDirty()) << c.x;
  }
}
