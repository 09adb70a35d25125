// The rules page, on screen and on the printer.
#pragma once

#include <string>
#include <vector>

namespace qvz {

struct Game;

void ShowRules(Game& g);
void PrintRules(Game& g);
bool PrinterReady(Game& g);

// One line of the rules page as written: its items, each printed with no ending but the last.
struct RulesLine {
  std::vector<std::string> items;
  std::string Text() const;
};
// Lines 1..27 of the page, for the screen or for the printer (code page 437).
std::vector<RulesLine> RulesPage(bool forPrinter);

}  // namespace qvz
