/*
 * Shows the options menu with a mouse sprite bouncing above it, and runs each chosen option until
 * 5 (Play) is pressed. choice starts at 6, outside 1 to 5, so the key loop runs; each handled
 * option sets it back to 6 to ask again.
 */
#include "screens/options.h"

#include "screens/colour_menu.h"
#include "screens/rules_page.h"
#include "state/game.h"

namespace qvz {

namespace {

void DrawMenu(Game& g, int mouseX) {
  Machine& m = g.m;
  for (int x = 50; x <= 500; x += 15) {
    m.PasteImage(x, 100, g.sprites.block, PasteMode::Overwrite);
    m.PasteImage(x, 330, g.sprites.block, PasteMode::Overwrite);
  }
  m.PasteImage(mouseX, 80, g.sprites.mouse, PasteMode::Xor);
  m.PrintAt(10, 10, "OPTIONS");
  m.PrintAt(12, 10, "1.  View rules");
  m.PrintAt(13, 10, "2.  Change speed");
  m.PrintAt(14, 10, "3.  Change default graphics (colors and shapes)");
  m.PrintAt(15, 10, "4.  Sound ");
  // The word shown is what option 4 would switch the sound to.
  m.PrintAt(15, 20, g.gs.soundOn ? "off" : "on ");
  m.PrintAt(16, 10, "5.  Play!");
  m.PrintAt(17, 15, "Your choice ? =>");
  if (!g.fileProblem.empty()) {
    // A setup file that could not be written is worth one line, out of the menu's way.
    m.LocateText(29, 1);
    m.PrintText(g.fileProblem.substr(0, 79), Ending::None);
    m.LocateText(17, 31);
  }
}

void ChangeSpeed(Game& g) {
  Machine& m = g.m;
  m.PrintAt(18, 15, "1 = fastest, 10 = slowest");
  // 11 is out of range, so the player is asked at least once and until the answer is 1 to 10.
  g.gs.speed = 11;
  while (g.gs.speed < 1 || g.gs.speed > 10) {
    m.LocateText(19, 15);
    m.InputLine("New speed ? =>", kNoQuestionMark, g.gs.speed);
  }
  m.ClearScreen();
}

}  // namespace

void OptionsMenu(Game& g) {
  Machine& m = g.m;
  m.ClearScreen();
  m.SetTextColour(7);
  int choice = 6;
  int mouseX = 70;
  int step = 15;
  while (choice != 5) {
    DrawMenu(g, mouseX);
    m.Mark("menu");
    m.PollKey();
    while (choice < 1 || choice > 5) {
      m.WaitSeconds(1);
      // Pasting with XOR at the old spot erases the sprite, and pasting at the new spot draws it
      // again. The step turns once x goes past 480 or below 70, so from 70 x runs 85…490, then
      // 475…55, then back.
      m.PasteImage(mouseX, 80, g.sprites.mouse, PasteMode::Xor);
      if (mouseX > 480 || mouseX < 70) step = -step;
      mouseX += step;
      m.PasteImage(mouseX, 80, g.sprites.mouse, PasteMode::Xor);
      const std::string key = m.PollKey();
      // Any key becomes a number; those outside 1 to 5 leave choice out of range and the wait goes
      // on.
      if (!key.empty()) choice = static_cast<unsigned char>(key[0]) - 48;
    }
    switch (choice) {
      case 1:
        choice = 6;
        ShowRules(g);
        break;
      case 2:
        ChangeSpeed(g);
        choice = 6;
        break;
      case 3:
        ColourAndDrawingMenu(g);
        choice = 6;
        break;
      case 4:
        g.gs.soundOn = g.gs.soundOn ? 0 : 1;
        choice = 6;
        m.ClearScreen();
        break;
      default:
        break;
    }
  }
}

}  // namespace qvz
