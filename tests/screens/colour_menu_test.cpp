// The colour and drawing menu, played with scripted keys on the headless machine.
#include "screens/colour_menu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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

// The editor asks for the colour with this prompt from column 5 of row 21, so after a refused
// number the cursor should wait at column 5 plus its length, just after the "=>".
constexpr const char* kColourPrompt = "Which color would you like to change?  (16 = none) =>";
// These two characters follow each colour's label on the list. The test checks that they line up
// whether the colour number has one digit or two.
const std::string kBlocks = "\xDB\xDB";

// Packs components the way the setup file stores a colour: red in the low byte, green in the next
// byte, blue above them. For example, ColourValue(14, 29, 19) = 19*65536 + 29*256 + 14 = 1252622.
std::int32_t ColourValue(int red, int green, int blue) {
  return 65536 * blue + 256 * green + red;
}

// Every byte outside [offset, offset + length) is the same in both.
void ExpectOnlyFieldChanged(const std::vector<std::uint8_t>& before,
                            const std::vector<std::uint8_t>& after, int offset, int length) {
  // A size mismatch stops the check at once; otherwise the loop below would index past the end of
  // the shorter vector.
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    // Bytes inside the window are skipped. For example, colour 6 takes four bytes from
    // kPaletteOffset + 24, and colour 3 takes four bytes from kPaletteOffset + 12.
    if (static_cast<int>(i) >= offset && static_cast<int>(i) < offset + length) continue;
    ASSERT_EQ(before[i], after[i]) << "byte " << i;
  }
}

// Each test starts in graphics mode with the arrow traps on and a 600-second limit on the
// backend's clock.
class ColourMenuTest : public testing::GameTest {
 protected:
  ColourMenuTest() {
    backend.SetTimeLimit(600);
    StartGraphics();
    ArrowTrapsOn(g);
  }

  // Runs the menu to its end: every look of the script must have had its turn.
  void Run() {
    // The menu returns only when the script types its exit choice. Missed() then counts looks
    // whose time the game never waited through.
    ColourAndDrawingMenu(g);
    EXPECT_EQ(keys.Missed(), 0);
    EXPECT_EQ(TextAt(m, 1, 1, 80), std::string(80, ' ')) << "the menu leaves the screen cleared";
  }

  // Takes an 80-column row, addressed from 1 as TextAt does.
  std::string Row(int row) const { return TextAt(m, row, 1, 80); }
  // The component shown on a row of the colour editor.
  int Value(int row) const { return std::stoi(TextAt(m, row, 60, 4)); }
  // The pixel's value, which is the palette index drawn there.
  int Attribute(int x, int y) const { return m.GetScreen().Pixel(x, y); }

  // The KeyScript constructor takes over backend.onWait. A test in this fixture that set onWait
  // itself would stop the scheduled looks from running.
  KeyScript keys{backend};
};

// Only 1, 2 and 3 are choices. "x", "0", "4" and Home (its first character is 0) are passed over,
// and "3" leaves without touching the file.
TEST_F(ColourMenuTest, FirstScreenTakesOnlyItsDigitsAndThreeReturns) {
  const auto before = FileBytes();
  keys.Look([&] {
        EXPECT_EQ(Row(1).substr(0, 66),
                  "This option allows you to change the colors used during this game,");
        EXPECT_EQ(Row(7).substr(0, 9), "spectrum.");
        EXPECT_EQ(Row(9).substr(0, 21), "    1.  Change colors");
        EXPECT_EQ(Row(10).substr(0, 32), "    2.  Change graphics drawings");
        EXPECT_EQ(Row(11).substr(0, 27), "    3.  Return to play game");
        EXPECT_EQ(Row(13).substr(0, 16), "Your choice? => ");
        EXPECT_EQ(m.CursorRow(), 14);
      })
      .Type("x04")
      .Press(KeyPress::Extended(scan::kHome))  // its first character is 0
      .Type("3");
  Run();
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(ColourMenuTest, ChangesAColourLiveAndSavesOnlyItsBytes) {
  const auto before = FileBytes();
  // The value colour 6 has in the delivered setup file.
  const std::int32_t saved6 = ColourValue(14, 29, 19);
  ASSERT_EQ(g.setup.ReadSavedColour(6), saved6);
  keys.Type("1")
      .Look([&] {
        // The label for colour 6 is padded one space more than the label for colour 10, so both
        // sample pairs fall at columns 23 and 24.
        EXPECT_EQ(Row(7).substr(0, 24), std::string(11, ' ') + "Color  6   " + kBlocks);
        EXPECT_EQ(Row(11).substr(0, 24), std::string(10, ' ') + "Color  10   " + kBlocks);
        // Taking cells as 8 by 16 pixels, the point (179, 104) lies inside the sample on row 7.
        EXPECT_EQ(Attribute(22 * 8 + 3, 6 * 16 + 8), 6);  // the sample beside "Color  6"
        EXPECT_EQ(Row(20).substr(4, 43), "(Change color 6 to change background color)");
      })
      .Type("6\r")
      .Press(Right(), 3)  // during the five-second wait: queued, taken when editing starts
      .Look([&] {         // once the wait is over
        EXPECT_EQ(Row(20), std::string(80, ' '));
        EXPECT_EQ(Row(3).substr(39, 41), "Use the numeric keyboard arrows to choose");
        EXPECT_EQ(Row(6).substr(39, 26), "Press ENTER when complete.");
        // The "=>" marker starts on red, so the Rights above changed red.
        EXPECT_EQ(Row(15).substr(51, 12), "red   => 17 ");
        EXPECT_EQ(Row(16).substr(51, 12), "green    29 ");
        EXPECT_EQ(Row(17).substr(51, 12), "blue     19 ");
        for (auto [x, y] : {std::pair{400, 100}, {500, 200}, {410, 160}, {450, 150}}) {
          EXPECT_EQ(Attribute(x, y), 6) << x << "," << y;
        }
      })
      .Pause(6)
      .Press(Down())
      .Press(Left(), 2)
      .Press(Down(), 3)  // past blue: the marker stays there
      .Type("\r")
      .Look([&] {
        // One Down moved the marker to green, and two Lefts took green from 29 to 27. The three
        // further Downs stopped at blue.
        EXPECT_EQ(Row(15).substr(51, 12), "red      17 ");
        EXPECT_EQ(Row(16).substr(51, 12), "green    27 ");
        EXPECT_EQ(Row(17).substr(51, 12), "blue  => 19 ");
        // The palette already holds the edit before the save question is answered.
        EXPECT_EQ(m.GetScreen().Palette()[6], (PaletteEntry{17, 27, 19}));
        EXPECT_EQ(Row(22).substr(0, 53), "save color to disk (overwrites old color) [y/n] ?  =>");
        EXPECT_EQ(FileBytes(), before);
      })
      .Type("y")
      .Look([&] { EXPECT_EQ(Row(21).substr(4, 53), kColourPrompt); })  // the mode comes again
      .Type("16\r");
  Run();
  const auto after = FileBytes();
  // Colour 6's four bytes are the only ones allowed to change: 6 * 4 = 24 bytes past the palette's
  // start.
  ExpectOnlyFieldChanged(before, after, kPaletteOffset + 24, 4);
  EXPECT_EQ(g.setup.ReadSavedColour(6), ColourValue(17, 27, 19));
  EXPECT_EQ(m.GetScreen().Palette()[6], (PaletteEntry{17, 27, 19}));
}

// Numbers outside 0 to 16 are refused, and the prompt is written again at the same place, twice in
// a row here.
TEST_F(ColourMenuTest, AttributeOutsideTheRangeIsAskedAgainInPlace) {
  const auto before = FileBytes();
  keys.Type("1");
  for (const char* typed : {"17\r", "-1\r"}) {
    keys.Type(typed).Look([&] {
      EXPECT_EQ(m.CursorRow(), 21);
      EXPECT_EQ(m.CursorColumn(), 5 + static_cast<int>(std::string(kColourPrompt).size()));
      EXPECT_EQ(Row(21).substr(4, 53), kColourPrompt);
    });
  }
  // Colour 3 is chosen, and the six-second pause outlasts the wait before editing. Enter then ends
  // the edit, "n" declines the save, and 16 leaves.
  keys.Type("3\r")
      .Pause(6)
      .Look([&] { EXPECT_EQ(Attribute(450, 150), 3); })
      .Type("\r")
      .Type("n")
      .Type("16\r");
  Run();
  EXPECT_EQ(FileBytes(), before);
}

// Saved values are split as stored; components outside 0..63 are held at the nearest end, and
// the arrows never take a component or the marker past the ends.
TEST_F(ColourMenuTest, ComponentsAndMarkerStayWithinTheirEnds) {
  // Each case gives a raw saved value, the arrow keys pressed, the components the editor should
  // show and the row where the marker ends.
  struct Case {
    std::int32_t saved;
    std::vector<KeyPress> moves;
    PaletteEntry shown;
    int markerRow;
  } cases[] = {
      {ColourValue(63, 63, 63), {Right(), Up(), Right()}, {63, 63, 63}, 15},
      {0, {Left(), Down(), Left(), Down(), Down(), Left()}, {0, 0, 0}, 17},
      {65344, {}, {63, 63, 0}, 15},  // red 64, green 255
      {-1, {}, {0, 0, 0}, 15},
      {4144960, {}, {63, 63, 63}, 15},  // red 64
  };
  // The one KeyScript carries on across cases, so each case's keys are scheduled after the
  // previous case's.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    std::string problem;
    // Slot 3 is overwritten with the raw value before the menu reads it. If the save fails,
    // problem holds the reason.
    ASSERT_TRUE(g.setup.SaveColour(3, c.saved, problem)) << problem;
    const auto before = FileBytes();
    keys.Type("1").Type("3\r").Pause(6);
    for (const KeyPress& k : c.moves) keys.Press(k);
    keys.Type("\r")
        .Look([&] {
          // Value reads columns 60 to 63. For example, the row "red   => 17 " gives " 17 ", which
          // stoi reads as 17, while the marker sits at columns 58 and 59.
          EXPECT_EQ(Value(15), c.shown.red);
          EXPECT_EQ(Value(16), c.shown.green);
          EXPECT_EQ(Value(17), c.shown.blue);
          for (int row = 15; row <= 17; ++row) {
            EXPECT_EQ(Row(row).substr(57, 2), row == c.markerRow ? "=>" : "  ") << row;
          }
          // The palette is compared only in the cases where a key changed a component.
          if (!c.moves.empty()) {
            EXPECT_EQ(m.GetScreen().Palette()[3], c.shown);
          }
        })
        .Type("Y")
        .Type("16\r");
    Run();
    // The value written back is the clamped one shown, so 65344 (red 64, green 255) is saved as
    // ColourValue(63, 63, 0) = 16191.
    ExpectOnlyFieldChanged(before, FileBytes(), kPaletteOffset + 12, 4);
    EXPECT_EQ(g.setup.ReadSavedColour(3), ColourValue(c.shown.red, c.shown.green, c.shown.blue));
  }
}

// "n" and a bare Enter both decline; "y" and "Y" both save.
TEST_F(ColourMenuTest, OnlyYesSavesButThePaletteKeepsTheEditEitherWay) {
  const std::int32_t original = ColourValue(0, 42, 0);
  ASSERT_EQ(g.setup.ReadSavedColour(2), original);
  struct Case {
    const char* answer;
    bool saves;
  } cases[] = {{"n", false}, {"\r", false}, {"y", true}, {"Y", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::string problem;
    // Colour 2 is reset before each round so that every answer starts from (0, 42, 0), and one
    // Right makes it (1, 42, 0).
    ASSERT_TRUE(g.setup.SaveColour(2, original, problem));
    keys.Type("1").Type("2\r").Pause(6).Press(Right()).Type("\r").Type(c.answer).Type("16\r");
    Run();
    EXPECT_EQ(g.setup.ReadSavedColour(2), c.saves ? ColourValue(1, 42, 0) : original);
    EXPECT_EQ(m.GetScreen().Palette()[2], (PaletteEntry{1, 42, 0}));
  }
}

TEST_F(ColourMenuTest, AFailedSaveIsShownAndTheMenuGoesOn) {
  const auto before = FileBytes();
  // The setup file is made readable only by its owner, so the write after "y" fails.
  std::filesystem::permissions(SetupPath(), std::filesystem::perms::owner_read);
  keys.Type("1")
      .Type("6\r")
      .Pause(6)
      .Press(Right())
      .Type("\r")
      .Type("y")
      .Look([&] {
        // The failure is written on row 29, and the menu asks for a colour again instead of
        // stopping.
        EXPECT_EQ(Row(29).substr(0, 14), "Could not save");
        EXPECT_EQ(Row(21).substr(4, 53), kColourPrompt);
      })
      .Type("16\r");
  Run();
  EXPECT_EQ(FileBytes(), before);
  // The game keeps the failure's text in fileProblem.
  EXPECT_FALSE(g.fileProblem.empty());
}

TEST_F(ColourMenuTest, DrawingModeShowsTheFiveDrawingsAndTakesOnlyItsDigits) {
  const auto before = FileBytes();
  keys.Type("2")
      .Look([&] {
        // These points should show attribute 6.
        for (auto [x, y] : {std::pair{5, 10}, {115, 40}, {7, 12}, {60, 15}, {110, 38}}) {
          EXPECT_EQ(Attribute(x, y), 6) << x << "," << y;
        }
        // Left edges of the five 15 by 15 drawings on the row starting at y = 20.
        const int xs[] = {8, 30, 54, 76, 98};
        for (int d = 1; d <= 5; ++d) {
          const Image& sprite = g.sprites.ForDrawing(d);
          for (int y = 0; y < 15; ++y) {
            for (int x = 0; x < 15; ++x) {
              // Every pixel of each drawing must match its sprite exactly.
              ASSERT_EQ(Attribute(xs[d - 1] + x, 20 + y), sprite.At(x, y)) << d;
            }
          }
        }
        EXPECT_EQ(Row(4).substr(0, 15), " 1  2  3  4  5 ");
        EXPECT_EQ(Row(6).substr(9, 54), "You may wish to change colors before changing drawings");
        EXPECT_EQ(Row(9).substr(0, 24), "    1. change drawing 1 ");
        EXPECT_EQ(Row(13).substr(0, 24), "    5. change drawing 5 ");
        EXPECT_EQ(Row(14).substr(0, 12), "    6. done ");
        EXPECT_EQ(Row(15).substr(0, 23), "        your choice => ");
      })
      .Type("x07")
      .Type("6");
  Run();
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(ColourMenuTest, AnEditedDrawingIsSavedAndShownInTheRow) {
  const auto before = FileBytes();
  // The expected result is drawing 5 as read from the file, with its first pixel set to 12.
  Picture want = g.setup.ReadPicture(5);
  want[0] = 12;
  keys.Type("2")
      .Type("5")
      .Type("n")
      .Type("1\r1\r")
      .Type("13\r")
      .Type("17\r1\r")
      .Type("y")
      .Look([&] {
        EXPECT_EQ(Row(13).substr(0, 23), "    5. change drawing 5");
        // (98, 20) is drawing 5's top-left pixel in the row, so the new value shows at once.
        EXPECT_EQ(Attribute(98, 20), 12);
      })
      .Type("6");
  Run();
  // Only drawing 5's picture bytes, starting at byte 2003, may change in the file.
  ExpectOnlyFieldChanged(before, FileBytes(), 2003, kPictureSize);
  EXPECT_EQ(g.setup.ReadPicture(5), want);
  // The game's sprite caught takes the edit as well.
  EXPECT_EQ(g.sprites.caught.At(0, 0), 12);
}

}  // namespace
}  // namespace qvz
