// The options menu and the rules page with its printing.
#include <gtest/gtest.h>

#include "program/program.h"
#include "screens/options.h"
#include "screens/rules_page.h"
#include "state/traps.h"
#include "test_support.h"

namespace qvz {
namespace {

using testing::TextAt;

class MenusTest : public testing::GameTest {
 protected:
  // The same start as the other menu tests: graphics mode with the arrow traps on.
  void SetUp() override {
    StartGraphics();
    ArrowTrapsOn(g);
  }
};

TEST_F(MenusTest, MenuTextsAndTheSoundItem) {
  std::vector<std::string> soundItems;
  // Each new text of the sound item is recorded at every wait, skipping repeats.
  backend.onWait = [&](HeadlessBackend&) {
    const std::string item = TextAt(m, 15, 10, 13);
    if (soundItems.empty() || soundItems.back() != item) soundItems.push_back(item);
  };
  // "x" is ignored, "4" flips the sound item once, and "5" leaves the menu.
  backend.TypeAt(2, "x");  // ignored
  backend.TypeAt(3, "4");
  backend.TypeAt(5, "5");
  OptionsMenu(g);
  EXPECT_EQ(TextAt(m, 10, 10, 7), "OPTIONS");
  EXPECT_EQ(TextAt(m, 12, 10, 14), "1.  View rules");
  EXPECT_EQ(TextAt(m, 14, 10, 47), "3.  Change default graphics (colors and shapes)");
  EXPECT_EQ(TextAt(m, 16, 10, 9), "5.  Play!");
  EXPECT_EQ(TextAt(m, 17, 15, 16), "Your choice ? =>");
  EXPECT_EQ(soundItems, (std::vector<std::string>{"4.  Sound on ", "4.  Sound off"}));
  EXPECT_EQ(g.gs.soundOn, 1);
  // The speed keeps its starting value of 10.
  EXPECT_EQ(g.gs.speed, 10);
}

TEST_F(MenusTest, SpeedIsAskedUntilInRange) {
  backend.TypeAt(1, "2");
  // "2" opens the speed question. The answers 0 and 11 are refused, and 3 is taken.
  backend.TypeAt(2, "0\r11\r3\r", 0.1);
  int prompts = 0;
  backend.onWait = [&](HeadlessBackend&) {
    if (TextAt(m, 18, 15, 25) == "1 = fastest, 10 = slowest" &&
        TextAt(m, 19, 15, 14) == "New speed ? =>") {
      // The value is capped at 1, so this records only that the speed prompt appeared at some
      // wait.
      prompts = std::max(prompts, 1);
    }
  };
  backend.TypeAt(4, "5");
  OptionsMenu(g);
  EXPECT_EQ(g.gs.speed, 3);
  EXPECT_EQ(prompts, 1);
}

// An arrow goes to the move queue instead of choosing an item, and F1 is ignored. The menu waits
// 20 s for "5" so the mouse can be watched.
TEST_F(MenusTest, ArrowsAreQueuedNotChosenAndTheMouseWalks) {
  backend.PressAt(1.5, testing::Up());
  backend.PressAt(2.5, testing::F1());  // its trap is off: a two-character key, ignored
  backend.TypeAt(20.5, "5");
  std::vector<int> mouseX;
  Image mouse;
  backend.onWait = [&](HeadlessBackend&) {
    // The row at y = 80 is scanned at 15-pixel steps from x = 40 to 490, recording each new place
    // where the mouse sprite shows.
    for (int x = 40; x <= 500; x += 15) {
      m.CaptureImage(x, 80, x + 14, 94, mouse);
      Image expect = g.sprites.mouse;
      if (mouse == expect && (mouseX.empty() || mouseX.back() != x)) mouseX.push_back(x);
    }
  };
  OptionsMenu(g);
  EXPECT_EQ(g.queue.count, 1);
  ASSERT_GE(mouseX.size(), 10u);
  // The mouse is first seen at 70, then one step of 15 pixels on at 85.
  EXPECT_EQ(mouseX[0], 70);
  EXPECT_EQ(mouseX[1], 85);
  EXPECT_LE(*std::max_element(mouseX.begin(), mouseX.end()), 490);
}

TEST(RulesPageTest, LinesAreFramedAndSized) {
  const auto screen = RulesPage(false);
  const auto printer = RulesPage(true);
  ASSERT_EQ(screen.size(), 27u);
  ASSERT_EQ(printer.size(), 27u);
  for (size_t i = 0; i < 27; ++i) {
    EXPECT_EQ(screen[i].Text().size(), 76u) << i + 1;
    if (i != 3) {
      EXPECT_EQ(printer[i].Text(), screen[i].Text()) << i + 1;
    }
  }
  EXPECT_EQ(printer[3].Text().size(), 77u);
  EXPECT_NE(printer[3].Text().find("tRy% to eat   \xBA"), std::string::npos);
  // The title starts at index 32, which is column 33 on screen, as the next test reads it.
  EXPECT_EQ(screen[1].Text().find("RULES"), 32u);
  EXPECT_EQ(screen[16].items.size(), 3u);
  EXPECT_EQ(screen[16].items[1], " 10 ");
  EXPECT_EQ(screen[0].Text(), "\xC9" + std::string(74, '\xCD') + "\xBB");
  EXPECT_EQ(screen[2].Text().front(), '\xCC');
  EXPECT_EQ(screen[26].Text().back(), '\xBC');
}

TEST_F(MenusTest, RulesShownAndPrinted) {
  backend.TypeAt(1, "p");
  ShowRules(g);
  // The screen was cleared at the end; the page went to the printer as one job.
  ASSERT_EQ(backend.PrintedJobs().size(), 1u);
  std::string want;
  // The printed job is every printer line followed by CR LF, sent as one job.
  for (const auto& line : RulesPage(true)) want += line.Text() + "\r\n";
  EXPECT_EQ(backend.PrintedJobs()[0], want);
  EXPECT_EQ(TextAt(m, 1, 1, 5), "     ");
}

TEST_F(MenusTest, RulesOnScreenAndAnyOtherKeyReturns) {
  bool seen = false;
  backend.onWait = [&](HeadlessBackend&) {
    seen = seen || (TextAt(m, 2, 33, 5) == "RULES" &&
                    TextAt(m, 28, 1, 64) ==
                        "      press 'P' to print rules, any other key to return to game " &&
                    TextAt(m, 17, 1, 76) == RulesPage(false)[16].Text());
  };
  // The arrow goes to the move queue and does not close the page; "q" closes it.
  backend.PressAt(1, testing::Up());  // queued, not the closing key
  backend.TypeAt(2, "q");
  ShowRules(g);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(backend.PrintedJobs().empty());
  EXPECT_EQ(g.queue.count, 1);
}

TEST_F(MenusTest, PrinterNotReadyLoopsUntilReady) {
  // The printer reports the first status until the hook changes it at 3.5 s. The one job is
  // printed only after that, at 4 s or later.
  backend.SetPrinterStatus(0x08);
  backend.TypeAt(1, "P");
  backend.TypeAt(2, "a");
  backend.TypeAt(3, "b");
  backend.TypeAt(4, "c");
  std::vector<int> rowsWithMessage;
  backend.onWait = [&](HeadlessBackend& b) {
    if (b.Now() >= 3.5) b.SetPrinterStatus(0x90);
    std::vector<int> rows;
    for (int row = 1; row <= 30; ++row) {
      if (TextAt(m, row, 1, 20) == "The printer at LPT1 ") rows.push_back(row);
    }
    // The largest set of rows showing the message is kept.
    if (rows.size() > rowsWithMessage.size()) rowsWithMessage = rows;
  };
  ShowRules(g);
  EXPECT_EQ(backend.PrintedJobs().size(), 1u);
  EXPECT_GE(backend.Now(), 4.0);
  // The first message came on row 29 below the prompt, the next on row 30; each newline below
  // the last row scrolled the screen, so three messages end on rows 27 to 29.
  EXPECT_EQ(rowsWithMessage, (std::vector<int>{27, 28, 29}));
}

TEST_F(MenusTest, FailedPrintJobIsSaid) {
  // The print job fails; the message is looked for on row 29 while the page waits, and "k" then
  // closes the page.
  backend.SetPrintJobsFail(true);
  backend.TypeAt(1, "p");
  backend.TypeAt(2, "k");
  bool said = false;
  backend.onWait = [&](HeadlessBackend&) {
    said = said || TextAt(m, 29, 1, 30) == "The rules could not be printed";
  };
  ShowRules(g);
  EXPECT_TRUE(said);
}

}  // namespace
}  // namespace qvz
