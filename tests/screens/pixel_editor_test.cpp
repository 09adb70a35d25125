// The pixel editor, played with scripted keys on the headless machine.
#include "screens/pixel_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "program/program.h"
#include "screens/key_script.h"
#include "state/traps.h"
#include "test_support.h"

namespace qvz {
namespace {

using testing::Down;
using testing::KeyScript;
using testing::Left;
using testing::Right;
using testing::TextAt;
using testing::Up;

// The colour chart prints these two bytes after each colour's label; the enlarged grid uses the
// same byte twice per cell, so one grid row of 15 cells is 30 of them.
const std::string kBlocks = "\xDB\xDB";

class PixelEditorTest : public testing::GameTest {
 protected:
  PixelEditorTest() {
    // Caps the virtual time a test may take, so a script the editor never finishes ends the run
    // instead of hanging it.
    backend.SetTimeLimit(600);
    // Loads the sprites and screen the editor works on; the tests compare against g.sprites as
    // they stand after this.
    StartGraphics();
    ArrowTrapsOn(g);
  }

  // d picks the picture edited, as the tests below show: 1 mouse, 2 cat, 3 cheese, 4 block, 5
  // caught (saved as picture 5). A nonzero Missed() fails the test.
  void Run(int d) {
    PixelEditor(g, d);
    EXPECT_EQ(keys.Missed(), 0);
  }

  // The colour shown by the enlarged grid's cell (column c, row r).
  int GridColour(int c, int r) const {
    // Text column 24 + 2c and text row 4 + r, with 8-pixel-wide, 16-pixel-tall characters, sampled
    // 3 pixels in and halfway down; cell (1, 1) is read at pixel (211, 88).
    return m.GetScreen().Pixel((24 + 2 * c) * 8 + 3, (4 + r) * 16 + 8);
  }
  // Columns 1..80, so substr(k) starts at text column k + 1.
  std::string Row(int row) const { return TextAt(m, row, 1, 80); }

  // Steps run in the order they are chained; Run plays them while the editor waits for keys.
  KeyScript keys{backend};
};

TEST_F(PixelEditorTest, SetUpShowsChartPreviewHeadingsAndGrid) {
  const Image cat = g.sprites.cat;
  keys.Look([&] {
        EXPECT_EQ(Row(1).substr(0, 16), "   Color  1   " + kBlocks);
        EXPECT_EQ(Row(10).substr(0, 16), "  Color  10   " + kBlocks);
        for (int k = 1; k <= 16; ++k) {
          // The swatch beside label k shows attribute k - 1, the colour-number rule the later
          // tests rely on.
          EXPECT_EQ(m.GetScreen().Pixel(14 * 8 + 3, (k - 1) * 16 + 8), k - 1) << "chart " << k;
        }
        // Two-digit column numbers take two rows: 10, 12 and 14 sit a row above 11, 13 and 15,
        // aligned with their cells.
        EXPECT_EQ(Row(4).substr(24, 30), "                    10  12  14");
        EXPECT_EQ(Row(5).substr(24, 32), "   1 2 3 4 5 6 7 8 9  11  13  15");
        EXPECT_EQ(Row(6).substr(22, 3), " 1 ");
        EXPECT_EQ(Row(20).substr(22, 4), " 15 ");
        for (int r = 1; r <= 15; ++r) {
          EXPECT_EQ(Row(5 + r).substr(26, 30), std::string(30, '\xDB')) << r;
          for (int c = 1; c <= 15; ++c) {
            // The preview draws the sprite at one screen pixel per sprite pixel, so sprite (0, 0)
            // is screen pixel (200, 15).
            ASSERT_EQ(m.GetScreen().Pixel(199 + c, 14 + r), cat.At(c - 1, r - 1));
            ASSERT_EQ(GridColour(c, r), cat.At(c - 1, r - 1)) << c << "," << r;
          }
        }
        EXPECT_EQ(Row(23).substr(4, 42), "Enter A to use arrows, N to use numbers =>");
      })
      .Type("x")
      .Type("n")
      .Look([&] {
        EXPECT_EQ(Row(23).substr(4, 53), "Enter 17 (or higher) to quit" + std::string(25, ' '));
        EXPECT_EQ(Row(25).substr(1, 29), "Enter row to change (1-15) =>");
      })
      .Type("17\r1\r")
      .Type("n");
  Run(2);
  // Quitting at once leaves the sprite as it was.
  EXPECT_EQ(g.sprites.cat, cat);
}

// Colour numbers 1..16 stand for attributes 0..15; 1 or less gives the last colour again (0 at
// first), and rows and columns below 1 are taken as 1.
TEST_F(PixelEditorTest, NumberModeColoursFollowTheLastColourRule) {
  const auto before = FileBytes();
  const Image block = g.sprites.block;
  struct Step {
    const char* row;
    const char* column;
    const char* colour;
    int x, y, attribute;
  } steps[] = {
      {"0\r", "-3\r", "1\r", 0, 0, 0},      {"1\r", "2\r", "5\r", 1, 0, 4},
      {"1\r", "3\r", "1\r", 2, 0, 4},       {"1\r", "4\r", "\r", 3, 0, 4},
      {"15\r", "15\r", "16\r", 14, 14, 15},
  };
  // Number mode, then row, column and colour for each step in order, so each step's "last colour"
  // is the one before it.
  keys.Type("n");
  for (const Step& s : steps) keys.Type(s.row).Type(s.column).Type(s.colour);
  // Prompt order is row, then column; 17 typed as the colour also quits, so cell (1, 2) keeps its
  // colour.
  keys.Type("2\r1\r")
      .Look([&] { EXPECT_EQ(Row(27).substr(1, 32), "Enter new color for ( 2 , 1 ) =>"); })
      .Type("17\r")
      .Look([&] {
        EXPECT_EQ(Row(27).substr(0, 55), "Save picture to disk for use as default graphics? [y/n]");
        EXPECT_EQ(Row(28).substr(0, 52), "(answering yes will overwrite existing picture)   =>");
      })
      .Type("n");
  Run(4);
  Image want = block;
  for (const Step& s : steps) {
    // Pixels are row-major, 15 per row.
    want.pixels[static_cast<size_t>(15 * s.y + s.x)] = static_cast<std::uint8_t>(s.attribute);
    EXPECT_EQ(GridColour(s.x + 1, s.y + 1), s.attribute) << s.x << "," << s.y;
  }
  EXPECT_EQ(g.sprites.block, want) << "the sprite takes the edit, saved or not";
  // The answer "n" keeps the file byte for byte.
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(PixelEditorTest, RowOrColumnAbove16QuitsWithoutAskingTheColour) {
  // Quits as soon as either number is 17 or more, even when the other is 16 or below 1.
  for (const char* cell : {"17\r3\r", "3\r17\r", "16\r17\r", "0\r99\r"}) {
    SCOPED_TRACE(cell);
    const Image mouse = g.sprites.mouse;
    keys.Type("N").Type(cell).Type("n");
    Run(1);
    EXPECT_EQ(Row(27).substr(0, 24), "Save picture to disk for");
    EXPECT_EQ(g.sprites.mouse, mouse);
  }
}

// 16 names no cell and is no request to quit: both numbers are asked again, and nothing outside
// the grid, the preview or the enlarged grid is touched.
TEST_F(PixelEditorTest, RowOrColumn16IsAskedAgain) {
  const Image cheese = g.sprites.cheese;
  keys.Type("n");
  for (const char* cell : {"16\r5\r", "3\r16\r", "16\r16\r"}) {
    keys.Type(cell).Look([&] {
      EXPECT_EQ(m.CursorRow(), 25);
      EXPECT_EQ(Row(25).substr(1, 29), "Enter row to change (1-15) =>");
    });
  }
  // Row 2, column 4, colour 3 sets attribute 2 at x 3, y 1, i.e. index 15 * 1 + 3.
  keys.Type("2\r4\r").Type("3\r").Type("17\r1\r").Type("n");
  Run(3);
  Image want = cheese;
  want.pixels[15 * 1 + 3] = 2;
  EXPECT_EQ(g.sprites.cheese, want);
  for (int i = 0; i <= 16; ++i) {
    // Pixel offset 16 is one past the 15-pixel preview, so it must stay attribute 0.
    EXPECT_EQ(m.GetScreen().Pixel(199 + 16, 14 + i), 0) << "right of the preview, row " << i;
    EXPECT_EQ(m.GetScreen().Pixel(199 + i, 14 + 16), 0) << "below the preview, column " << i;
  }
  // Text row 21 is where grid row 16 would fall (5 + 16).
  EXPECT_EQ(TextAt(m, 21, 27, 30), std::string(30, ' ')) << "grid row 16";
  // Text column 57 (27 + 2 * 15) is where grid column 16 would start.
  EXPECT_EQ(TextAt(m, 8, 57, 2), "  ") << "grid column 16";
}

TEST_F(PixelEditorTest, ArrowModeBlinksFollowsTheArrowsAndSaves) {
  const auto before = FileBytes();
  Picture want = g.setup.ReadPicture(5);
  // Colour 10 is attribute 9; index 15 * 3 + 2 is x 2, y 3, where Right twice and Down three times
  // take the cursor.
  want[15 * 3 + 2] = 9;
  std::set<int> cursorColours;
  const int own = g.sprites.caught.At(0, 0);
  // The blink shows 15 on the cursor's cell, so the cell's own colour must differ for the two to
  // be told apart.
  ASSERT_NE(own, 15);
  keys.Type("a");
  // Six looks at different moments of the blink catch both of its colours.
  for (int i = 0; i < 6; ++i) keys.Look([&] { cursorColours.insert(GridColour(1, 1)); });
  keys.Press(Up())
      .Press(Left())  // the cursor stays on the top-left cell
      .Press(Right(), 2)
      .Press(Down(), 3)  // a burst: taken one step per blink
      .Pause(3)
      .Look([&] {
        EXPECT_EQ(GridColour(1, 1), own);
        EXPECT_EQ(Row(25).substr(1, 54), "Use arrow keys to move to the spot you want to change.");
        EXPECT_EQ(Row(26).substr(1, 54), "Press ENTER when you are on top of the spot to change.");
      })
      .Type("\r")
      .Pause(0.5)  // the blink of the pass that takes Enter
      .Look([&] {
        EXPECT_EQ(GridColour(3, 4), 15) << "the cursor's cell";
        EXPECT_EQ(Row(27).substr(1, 32), "Enter new color for ( 4 , 3 ) =>");
      })
      .Type("10\r")
      .Type("\r")
      .Pause(0.5)
      .Type("17\r")
      .Type("Y");
  Run(5);
  EXPECT_EQ(cursorColours, (std::set<int>{own, 15}));
  const auto after = FileBytes();
  ASSERT_EQ(after.size(), before.size());
  // Bytes before offset 2003, where picture 5 starts, stay as they were.
  for (size_t i = 0; i < 2003; ++i) ASSERT_EQ(after[i], before[i]) << "byte " << i;
  EXPECT_EQ(g.setup.ReadPicture(5), want);
  // The sprite takes the same edit as the saved picture.
  EXPECT_EQ(g.sprites.caught.At(2, 3), 9);
}

TEST_F(PixelEditorTest, AFailedSaveIsShownAndTheSpriteStillChanges) {
  const auto before = FileBytes();
  // Read-only for the owner, so the save fails.
  std::filesystem::permissions(SetupPath(), std::filesystem::perms::owner_read);
  keys.Type("n").Type("1\r1\r").Type("2\r").Type("17\r1\r").Type("y");
  Run(1);
  EXPECT_EQ(Row(29).substr(0, 14), "Could not save");
  EXPECT_FALSE(g.fileProblem.empty());
  EXPECT_EQ(FileBytes(), before);
  // Colour 2 went to cell (1, 1) as attribute 1 although the save failed.
  EXPECT_EQ(g.sprites.mouse.At(0, 0), 1);
}

}  // namespace
}  // namespace qvz
