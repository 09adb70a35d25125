#include "screens/pixel_editor.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string_view>

#include "state/game.h"

namespace qvz {

namespace {

constexpr std::string_view kTwoBlocks = "\xDB\xDB";
// Each half of the cursor's blink: long enough to be seen, short enough that the cursor keeps
// up with a few quick arrow presses.
constexpr double kBlinkPause = 0.15;
// Where the drawing is shown at its true size.
constexpr int kPreviewX = 200;
constexpr int kPreviewY = 15;

struct Editor {
  int d = 1;
  // grid[c][r]: column c, row r, both 1..15; index 0 is unused.
  std::array<std::array<std::int16_t, 16>, 16> grid{};
  std::int16_t row = 0;
  std::int16_t column = 0;
  int lastColour = 0;
  bool arrows = false;
};

std::string Upper(std::string key) {
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// The next key, idling until there is one.
std::string WaitForKey(Machine& m) {
  for (;;) {
    std::string key = Upper(m.PollKey());
    if (!key.empty()) return key;
    m.Idle();
  }
}

// A cell of the enlarged grid: two full blocks in the given attribute.
void DrawCell(Machine& m, int row, int column, int attribute, Ending ending) {
  m.SetTextColour(attribute);
  m.LocateText(5 + row, 25 + 2 * column);
  m.PrintText(kTwoBlocks, ending);
}

void DrawColourChart(Machine& m) {
  for (int i = 0; i <= 15; ++i) {
    m.SetTextColour(7);
    if (i < 9) m.PrintText(" ", Ending::None);
    m.PrintText("  Color ", Ending::None);
    m.PrintNumber(i + 1, Ending::None);
    m.SetTextColour(i);
    m.PrintText("  \xDB\xDB");
    m.SetTextColour(7);
  }
}

void DrawGrid(Game& g, Editor& e) {
  Machine& m = g.m;
  m.SetTextColour(7);
  m.PrintAt(4, 25, "                    10  12  14");
  m.PrintAt(5, 25, "   1 2 3 4 5 6 7 8 9  11  13  15");
  // The grid starts from the preview, so earlier unsaved edits of this run are kept.
  for (int c = 1; c <= 15; ++c) {
    for (int r = 1; r <= 15; ++r) {
      e.grid[c][r] = static_cast<std::int16_t>(m.ReadPixel(kPreviewX - 1 + c, kPreviewY - 1 + r));
    }
  }
  for (int r = 1; r <= 15; ++r) {
    for (int c = 1; c <= 15; ++c) DrawCell(m, r, c, e.grid[c][r], Ending::Newline);
  }
  m.SetTextColour(7);
  for (int r = 1; r <= 15; ++r) {
    m.LocateText(5 + r, 23);
    m.PrintNumber(r, Ending::None);
  }
}

void ChooseMode(Machine& m, Editor& e) {
  std::string mode;
  while (mode != "A" && mode != "N") {
    m.PrintAt(23, 5, "Enter A to use arrows, N to use numbers =>");
    mode = Upper(m.PollKey());
    if (mode.empty()) m.Idle();
  }
  e.arrows = mode == "A";
  if (e.arrows) {
    e.row = 1;
    e.column = 1;
  }
  m.PrintAt(23, 5, "Enter 17 (or higher) to quit" + std::string(25, ' '));
}

void AskNumber(Machine& m, int row, int blanks, std::string_view prompt, std::int16_t& value) {
  m.PrintAt(row, 2, std::string(static_cast<size_t>(blanks), ' '));
  m.LocateText(row, 2);
  m.InputLine(prompt, kNoQuestionMark, value);
  if (value < 1) value = 1;
}

// Number mode; false when the player asked to quit.
bool ChooseCellByNumbers(Machine& m, Editor& e) {
  for (;;) {
    AskNumber(m, 25, 36, "Enter row to change (1-15) =>", e.row);
    AskNumber(m, 26, 38, "Enter column to change (1-15) =>", e.column);
    if (e.row > 16 || e.column > 16) return false;
    if (e.row <= 15 && e.column <= 15) break;
    // 16 is neither a cell of the grid nor a request to quit: both numbers are asked again.
  }
  m.PrintAt(27, 2, std::string(40, ' '));
  return true;
}

// Arrow mode: the cursor blinks on its cell and follows the queued moves until Enter.
void ChooseCellByArrows(Game& g, Editor& e) {
  Machine& m = g.m;
  m.PrintAt(25, 2, "Use arrow keys to move to the spot you want to change.");
  m.PrintAt(26, 2, "Press ENTER when you are on top of the spot to change.");
  std::string key;
  DrawCell(m, e.row, e.column, 15, Ending::Newline);
  while (key != "\r") {
    key = m.PollKey();
    DrawCell(m, e.row, e.column, e.grid[e.column][e.row], Ending::Newline);
    m.Sleep(kBlinkPause);
    DrawCell(m, e.row, e.column, 15, Ending::Newline);
    m.Sleep(kBlinkPause);
    if (FrontMove(g.queue, g.gs)) {
      DequeueMove(g.queue);
      DrawCell(m, e.row, e.column, e.grid[e.column][e.row], Ending::Newline);
      e.row = static_cast<std::int16_t>(std::clamp(e.row + g.gs.moveDy, 1, 15));
      e.column = static_cast<std::int16_t>(std::clamp(e.column + g.gs.moveDx, 1, 15));
      DrawCell(m, e.row, e.column, 15, Ending::Newline);
    }
  }
}

// Asks for the colour of the chosen cell and sets it; false when the number asks to quit.
bool EnterColour(Machine& m, Editor& e) {
  m.SetTextColour(7);
  m.LocateText(27, 2);
  m.PrintText("Enter new color for (", Ending::None);
  m.PrintNumber(e.row, Ending::None);
  m.PrintText(",", Ending::None);
  m.PrintNumber(e.column, Ending::None);
  m.PrintText(") =>");
  std::int16_t n = 0;
  m.InputLine("", kSameLine, n);
  int attribute = n - 1;
  if (attribute <= 0) attribute = e.lastColour;
  if (attribute > 15) return false;
  e.lastColour = attribute;
  m.PlotPixel(kPreviewX - 1 + e.column, kPreviewY - 1 + e.row, attribute);
  DrawCell(m, e.row, e.column, attribute, Ending::None);
  e.grid[e.column][e.row] = static_cast<std::int16_t>(attribute);
  m.SetTextColour(7);
  return true;
}

Picture PictureOf(const Editor& e) {
  Picture p{};
  for (int r = 1; r <= 15; ++r) {
    for (int c = 1; c <= 15; ++c) p[static_cast<size_t>(15 * (r - 1) + (c - 1))] = e.grid[c][r];
  }
  return p;
}

void Finish(Game& g, const Editor& e) {
  Machine& m = g.m;
  m.PollKey();
  m.PrintAt(27, 1, "Save picture to disk for use as default graphics? [y/n]");
  m.PrintText("(answering yes will overwrite existing picture)   =>");
  if (WaitForKey(m) == "Y") {
    std::string problem;
    const bool saved = g.setup.SavePicture(e.d, PictureOf(e), problem);
    NoteSaveOutcome(g, saved, problem);
  }
  m.CaptureImage(kPreviewX, kPreviewY, kPreviewX + 14, kPreviewY + 14, g.sprites.ForDrawing(e.d));
}

}  // namespace

void ShowFileProblem(Game& g) {
  if (g.fileProblem.empty()) return;
  Machine& m = g.m;
  const int row = m.CursorRow(), column = m.CursorColumn(), colour = m.TextColour();
  m.SetTextColour(7);
  m.LocateText(29, 1);
  m.PrintText(g.fileProblem.substr(0, 79), Ending::None);
  m.SetTextColour(colour);
  m.LocateText(row, column);
}

void NoteSaveOutcome(Game& g, bool saved, const std::string& problem) {
  if (saved) {
    g.fileProblem.clear();
    return;
  }
  g.fileProblem = problem;
  ShowFileProblem(g);
}

void PixelEditor(Game& g, int d) {
  Machine& m = g.m;
  Editor e;
  e.d = d;
  m.ClearScreen();
  DrawColourChart(m);
  m.PasteImage(kPreviewX, kPreviewY, g.sprites.ForDrawing(d), PasteMode::Overwrite);
  DrawGrid(g, e);
  ShowFileProblem(g);
  ChooseMode(m, e);
  for (;;) {
    if (e.arrows) {
      ChooseCellByArrows(g, e);
    } else if (!ChooseCellByNumbers(m, e)) {
      break;
    }
    if (!EnterColour(m, e)) break;
  }
  Finish(g, e);
}

}  // namespace qvz
