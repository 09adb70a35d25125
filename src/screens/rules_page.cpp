/*
 * Builds the rules page as a list of lines and sends it to the screen or to the printer. RulesPage
 * makes each line from one or more items, and ShowRules and PrintRules print every item of a line
 * with no ending except the last, which ends the line. ShowRules offers to print once the page is
 * shown. PrintRules first waits until PrinterReady answers yes.
 */
#include "screens/rules_page.h"

#include "state/game.h"

namespace qvz {

namespace {

const std::string kVertical = "\xBA";

// Makes the top, divider and bottom rules: the two corner characters around 74 fill characters, 76
// characters in all, the same width as a framed line.
std::string Rule(const char* left, const char* right) {
  return std::string(left) + std::string(74, '\xCD') + right;
}

// Builds a side, two blanks and the text, padded or cut to 75 characters, then the other side, 76
// in all. Text beyond 72 characters is lost, and Framed("") gives a side, 74 blanks and a side.
std::string Framed(const std::string& text) {
  std::string line = kVertical + "  " + text;
  line.resize(75, ' ');
  return line + kVertical;
}

}  // namespace

// Joins the items with nothing between them, as they appear once printed.
std::string RulesLine::Text() const {
  std::string s;
  for (const auto& item : items) s += item;
  return s;
}

std::vector<RulesLine> RulesPage(bool forPrinter) {
  const std::string lineFour =
      forPrinter ? kVertical +
                       "  You are the mouse.  There are cats that will chase you and tRy% "
                       "to eat   " +
                       kVertical
                 : Framed("You are the mouse.  There are cats that will chase you and try to eat");
  std::vector<RulesLine> page = {
      {{Rule("\xC9", "\xBB")}},
      {{Framed(std::string(29, ' ') + "RULES")}},
      {{Rule("\xCC", "\xB9")}},
      {{lineFour}},
      {{Framed("you!  But if you trap a cat into a 1x1 area, then the cat turns into")}},
      {{Framed("cheese.  You get points for trapping a cat, and for eating cheese.")}},
      {{Framed("")}},
      {{Framed("Move the blocks by pushing the mouse against them.  Use the arrow keys")}},
      {{Framed("ON YOUR NUMERIC KEYBOARD to make the mouse move.  The cats can move")}},
      {{Framed("diagonally, but you can't.")}},
      {{Framed("")}},
      {{Framed("Press F12 to pause action (but lose a few points).  Press F1 to quit.")}},
      {{Framed("Press F11 if you're playing this at work and your boss comes along...")}},
      {{Framed("(but the penalty for goofing off at work is that you can't recover your")}},
      {{Framed("game!)        Press <Ctrl><Break> to get out.")}},
      {{Framed("")}},
      {{kVertical + "  There are ten levels, with", FormatNumber(10),
        "cats per level.  You have five lives.     " + kVertical}},
      {{Framed("Points for cats and cheese increase as levels go higher, and as")}},
      {{Framed("the speed of the game is faster.")}},
      {{Framed("")}},
      {{Framed("You may customize most of the graphics figures used in this game by")}},
      {{Framed("choosing that option from the menu.  If you save your colors or")}},
      {{Framed("pictures, you will lose the default colors/pictures.  You may wish to")}},
      {{Framed("make a backup copy of QVZSETUP.DAT (under a different name) prior to")}},
      {{Framed("doing so, in case you want to restore the defaults later.")}},
      {{Framed("")}},
      {{Rule("\xC8", "\xBC")}},
  };
  return page;
}

// Answers ready only while bit 0x10 of the printer status is set.
bool PrinterReady(Game& g) {
  return (g.m.PrinterStatus() & 0x10) != 0;
}

namespace {

// Any key ends the wait; the key is taken from the input and not returned.
void WaitForKey(Machine& m) {
  while (m.PollKey().empty()) m.Idle();
}

}  // namespace

void PrintRules(Game& g) {
  Machine& m = g.m;
  // Each time the printer is still not ready, the message is shown again and a key awaited, so
  // this repeats until it is ready.
  while (!PrinterReady(g)) {
    m.PrintText("The printer at LPT1 is not ready; please correct, then press any key.");
    WaitForKey(m);
  }
  for (const RulesLine& line : RulesPage(true)) {
    for (size_t i = 0; i < line.items.size(); ++i) {
      m.PrintToPrinter(line.items[i], i + 1 == line.items.size() ? Ending::Newline : Ending::None);
    }
  }
  if (!m.EndPrintJob()) {
    // The printer said it was ready but the page did not go through: say so rather than
    // return as if it had been printed.
    m.PrintText("The rules could not be printed; press any key.");
    WaitForKey(m);
  }
}

void ShowRules(Game& g) {
  Machine& m = g.m;
  m.ClearScreen();
  for (const RulesLine& line : RulesPage(false)) {
    for (size_t i = 0; i < line.items.size(); ++i) {
      m.PrintText(line.items[i], i + 1 == line.items.size() ? Ending::Newline : Ending::None);
    }
  }
  m.PrintText("      press 'P' to print rules, any other key to return to game");
  std::string key = m.PollKey();
  // The first key after the prompt decides: P in either case prints, anything else returns. The
  // screen is cleared either way.
  while (key.empty()) {
    m.Idle();
    key = m.PollKey();
  }
  if (key == "p" || key == "P") PrintRules(g);
  m.ClearScreen();
}

}  // namespace qvz
