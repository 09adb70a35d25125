/*
 * Draws the five-place high score table, makes room at the new score's place, takes the player's
 * name and comment there, and saves the table. EnterHighScore empties the move queue, finds the
 * place with HighScorePlace and shifts the entries below it down one, so entry 5 drops off.
 * DrawTable then blanks that row and marks the field widths with blocks, and InputLine fills the
 * entry in place. If the save fails, Wrapped breaks its text into panel-wide lines under the
 * table.
 */
#include "screens/high_scores.h"

#include <string_view>
#include <vector>

#include "state/game.h"

namespace qvz {

namespace {

const std::string kShade(42, '\xB0');

// Where a save's problem is shown: from row 22, column 14, as wide as the black panel above it
// (to column 61), and on down to row 26, the last whole row inside the frame.
constexpr int kProblemRow = 22;
constexpr int kProblemLastRow = 26;
constexpr int kProblemColumn = 14;
constexpr std::size_t kProblemWidth = 48;

// The text in lines of at most `width` characters, broken between words where it can be (a word
// longer than a line is broken where the line ends).
std::vector<std::string> Wrapped(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    // rfind finds the last space at or before index `width`, and that space starts the next line.
    // For example, with width 48 and a space at index 40, 40 characters are taken and the space is
    // stripped. A space at index 0 would give an empty line, so a full width is taken instead.
    std::size_t take = text.size();
    if (take > width) {
      const std::size_t space = text.rfind(' ', width);
      take = space == std::string_view::npos || space == 0 ? width : space;
    }
    lines.emplace_back(text.substr(0, take));
    text.remove_prefix(take);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return lines;
}

void PrintEntry(Machine& m, const HighScoreEntry& e) {
  m.PrintText(" ", Ending::None);
  m.PrintText(e.name, Ending::None);
  m.PrintText("   ", Ending::None);
  m.PrintText(e.comment, Ending::None);
  m.PrintText("   ", Ending::None);
  m.PrintNumber(e.score);
}

std::string Blocks(int n) {
  return std::string(static_cast<size_t>(n), '\xDB');
}

void DrawTable(Game& g, int p) {
  Machine& m = g.m;
  m.ClearScreen();
  DrawRectangle(g, 50, 50, 590, 430, 6);
  m.FloodFill(60, 60, 6, 6);
  DrawRectangle(g, 100, 100, 490, 340, 0);
  m.FloodFill(110, 110, 0, 0);
  m.FlushKeyboard();
  const std::string heading = "  Top Scorer                      score   ";
  // Text rows 8 to 10 hold the shade, the heading and a blank line; the entries follow on rows 11
  // to 15 and the closing shade on row 16.
  const std::string rows[] = {kShade, heading, std::string(42, ' ')};
  for (int i = 0; i < 3; ++i) {
    m.LocateText(8 + i, 14);
    m.PrintText(rows[i]);
  }
  for (int q = 1; q <= 5; ++q) {
    m.LocateText(q + 10, 14);
    if (q != p) {
      PrintEntry(m, g.highScores[static_cast<size_t>(q)]);
    } else {
      m.PrintText(std::string(42, ' '));
    }
    m.PollKey();
  }
  // The new entry's row gets blocks of 15, 10 and 3 cells, marking where the name, the comment and
  // the score will go.
  m.LocateText(p + 10, 14);
  m.PrintText(Blocks(15) + "    " + Blocks(10) + "    " + Blocks(3));
  m.LocateText(16, 14);
  m.PrintText(kShade);
}

}  // namespace

int HighScorePlace(const Game& g, int score) {
  int p = 5;
  // There is no break, so p ends as the smallest q whose score is below the new one, and entry 5
  // is never compared. With scores 900, 700, 500, 300, 100 and a new 600, q=4 and then q=3 set p,
  // which stays 3.
  for (int q = 4; q >= 1; --q) {
    if (g.highScores[static_cast<size_t>(q)].score < score) p = q;
  }
  return p;
}

void EnterHighScore(Game& g) {
  Machine& m = g.m;
  while (!MoveQueueEmpty(g.queue)) DequeueMove(g.queue);
  const int p = HighScorePlace(g, g.gs.score);
  // Copying from the bottom up moves each entry before the one above overwrites it; for p=5
  // nothing moves and entry 5 is simply replaced.
  for (int q = 4; q >= p; --q) {
    g.highScores[static_cast<size_t>(q + 1)] = g.highScores[static_cast<size_t>(q)];
  }
  DrawTable(g, p);
  HighScoreEntry& entry = g.highScores[static_cast<size_t>(p)];

  m.LocateText(18, 16);
  m.PollKey();
  m.PrintText(" Enter your winning name!  =>" + Blocks(15));
  m.LocateText(18, 45);
  m.InputLine("", kNoQuestionMark | kSameLine, entry.name, kNameWidth);
  m.LocateText(19, 16);
  m.PrintText("         Any comment?            =>" + Blocks(10));
  m.LocateText(19, 51);
  m.InputLine("", kNoQuestionMark | kSameLine, entry.comment, kCommentWidth);
  entry.score = g.gs.score;
  m.LocateText(p + 10, 14);
  PrintEntry(m, entry);

  std::string problem;
  if (!g.setup.SaveHighScores(g.highScores, problem)) {
    int row = kProblemRow;
    for (const std::string& line : Wrapped(problem, kProblemWidth)) {
      // Lines past row 26 would leave the frame, so they are dropped.
      if (row > kProblemLastRow) break;
      m.LocateText(row++, kProblemColumn);
      m.PrintText(line, Ending::None);
    }
  }
  m.WaitSeconds(10);
}

}  // namespace qvz
