#include "screens/colour_menu.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "screens/pixel_editor.h"
#include "state/board/board.h"
#include "state/game.h"

namespace qvz {

namespace {

// Screen rows of the three components in colour mode; the selected one is held as its row.
constexpr int kRedRow = 15;
constexpr int kBlueRow = 17;
constexpr int kMarkerColumn = 58;
constexpr int kValueColumn = 60;

// The digit key pressed, as the key's first character code minus that of "0"; idles while no
// key comes. Any key yields a number, so the caller decides which ones it takes.
int NextDigit(Machine& m) {
  for (;;) {
    const std::string key = m.PollKey();
    if (!key.empty()) return static_cast<unsigned char>(key[0]) - 48;
    m.Idle();
  }
}

int AskChoice(Game& g) {
  Machine& m = g.m;
  m.ClearScreen();
  for (std::string_view line : {
           "This option allows you to change the colors used during this game,",
           "and to edit your own play pieces (draw your own cat, mouse, etc.).",
           "",
           "Please note the following restriction:",
           "Only sixteen different colors may be used at any given time.",
           "Those sixteen colors, however, may cover a very large range of the",
           "spectrum.",
           "",
           "    1.  Change colors",
           "    2.  Change graphics drawings",
           "    3.  Return to play game",
           "",
           "Your choice? =>",
       }) {
    m.PrintText(line);
  }
  ShowFileProblem(g);
  int choice = 0;
  while (choice < 1 || choice > 3) choice = NextDigit(m);
  return choice;
}

// --- Colour mode ---------------------------------------------------------------------------

struct ColourEdit {
  std::int16_t a = 20;
  std::int16_t red = 0;
  std::int16_t green = 0;
  std::int16_t blue = 0;
  int selectedRow = kRedRow;
  int markerRow = kRedRow;

  std::int16_t& Selected() {
    return selectedRow == kRedRow ? red : selectedRow == kBlueRow ? blue : green;
  }
  std::int32_t Value() const { return 65536 * blue + 256 * green + red; }
};

void DrawColourList(Machine& m) {
  m.ClearScreen();
  for (int n = 0; n <= 15; ++n) {
    m.SetTextColour(7);
    if (n < 10) m.PrintText(" ", Ending::None);
    m.PrintText("          Color ", Ending::None);
    m.PrintNumber(n, Ending::None);
    m.SetTextColour(n);
    m.PrintText("  \xDB\xDB");
    m.SetTextColour(7);
  }
}

// A saved value that is no proper colour splits into components outside 0..63; those are shown
// and edited as the nearest proper component.
std::int16_t Component(std::int32_t value) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(value, 0, 63));
}

void SplitSavedColour(ColourEdit& e, std::int32_t c) {
  e.blue = Component(c / 65536);
  e.green = Component(c % 65536 / 256);
  e.red = Component(c % 65536 % 256);
}

void ShowColourEditor(Game& g, const ColourEdit& e) {
  Machine& m = g.m;
  DrawRectangle(g, 400, 100, 500, 200, e.a);
  m.FloodFill(410, 160, e.a, e.a);
  m.PrintAt(3, 40, "Use the numeric keyboard arrows to choose");
  m.PrintAt(4, 40, "color component to change, and to change");
  m.PrintAt(5, 40, "the value for that component (0-63).");
  m.PrintAt(6, 40, "Press ENTER when complete.");
  m.PrintAt(15, 52, "red   =>", Ending::None);
  m.PrintNumber(e.red);
  m.PrintAt(16, 52, "green   ", Ending::None);
  m.PrintNumber(e.green);
  m.PrintAt(17, 52, "blue    ", Ending::None);
  m.PrintNumber(e.blue);
}

// One arrow move: Up and Down pick the component, Left and Right change it by one.
void ApplyColourMove(Game& g, ColourEdit& e, int dx, int dy) {
  Machine& m = g.m;
  if (dy != 0) {
    e.selectedRow = std::clamp(e.selectedRow + dy, kRedRow, kBlueRow);
    if (e.selectedRow != e.markerRow) {
      m.PrintAt(e.selectedRow, kMarkerColumn, "=>");
      m.PrintAt(e.markerRow, kMarkerColumn, "  ");
      e.markerRow = e.selectedRow;
    }
  }
  if (dx != 0) {
    std::int16_t& component = e.Selected();
    component = static_cast<std::int16_t>(std::clamp(component + dx, 0, 63));
    m.LocateText(e.selectedRow, kValueColumn);
    m.PrintNumber(component);
    m.SetPaletteEntry(e.a, e.Value());
  }
}

void EditComponents(Game& g, ColourEdit& e) {
  Machine& m = g.m;
  m.WaitSeconds(5);
  m.PollKey();
  std::string key;
  while (key != "\r") {
    key = m.PollKey();
    const bool moved = FrontMove(g.queue, g.gs);
    if (moved) {
      DequeueMove(g.queue);
      ApplyColourMove(g, e, g.gs.moveDx, g.gs.moveDy);
    }
    if (key.empty() && !moved) m.Idle();
  }
}

void OfferColourSave(Game& g, const ColourEdit& e) {
  Machine& m = g.m;
  m.PollKey();
  m.PrintAt(22, 1, "save color to disk (overwrites old color) [y/n] ?  =>");
  std::string key;
  while (key.empty()) {
    key = m.PollKey();
    if (key.empty()) m.Idle();
  }
  if (std::toupper(static_cast<unsigned char>(key[0])) != 'Y' || key.size() != 1) return;
  std::string problem;
  const bool saved = g.setup.SaveColour(e.a, e.Value(), problem);
  NoteSaveOutcome(g, saved, problem);
}

// One pass of colour mode; false when the player chose none (16).
bool ColourModePass(Game& g) {
  Machine& m = g.m;
  DrawColourList(m);
  ShowFileProblem(g);
  ColourEdit e;
  m.PrintAt(20, 5, "(Change color 6 to change background color)");
  while (e.a < 0 || e.a > 16) {
    m.LocateText(21, 5);
    m.InputLine("Which color would you like to change?  (16 = none) =>", kNoQuestionMark, e.a);
  }
  if (e.a == 16) return false;
  // The components start from the saved colour, not from the palette in use.
  const std::int32_t c = g.setup.ReadSavedColour(e.a);
  m.PrintAt(20, 5, std::string(43, ' '));
  m.PrintAt(21, 5, std::string(55, ' '));
  SplitSavedColour(e, c);
  ShowColourEditor(g, e);
  EditComponents(g, e);
  OfferColourSave(g, e);
  return true;
}

// --- Drawing mode --------------------------------------------------------------------------

void ShowDrawings(Game& g) {
  Machine& m = g.m;
  m.ClearScreen();
  DrawRectangle(g, 5, 10, 115, 40, 6);
  m.FloodFill(7, 12, 6, 6);
  constexpr int kX[] = {8, 30, 54, 76, 98};
  for (int d = 1; d <= 5; ++d) {
    m.PasteImage(kX[d - 1], 20, g.sprites.ForDrawing(d), PasteMode::Overwrite);
  }
  m.PrintAt(4, 2, "1  2  3  4  5");
  m.PrintAt(6, 10, "You may wish to change colors before changing drawings");
  m.LocateText(9, 1);
  for (int d = 1; d <= 5; ++d)
    m.PrintText("    " + std::to_string(d) + ". change drawing " + std::to_string(d));
  m.PrintText("    6. done");
  ShowFileProblem(g);
}

// One pass of drawing mode; false when the player is done (6).
bool DrawingModePass(Game& g) {
  Machine& m = g.m;
  ShowDrawings(g);
  m.PollKey();
  m.PrintText("        your choice =>");
  int d = 7;
  while (d < 1 || d > 6) d = NextDigit(m);
  if (d == 6) return false;
  PixelEditor(g, d);
  return true;
}

}  // namespace

void ColourAndDrawingMenu(Game& g) {
  const int choice = AskChoice(g);
  bool stay = true;
  while (stay) {
    if (choice == 1) {
      stay = ColourModePass(g);
    } else if (choice == 2) {
      stay = DrawingModePass(g);
    } else {
      stay = false;
    }
    g.m.ClearScreen();
  }
}

}  // namespace qvz
