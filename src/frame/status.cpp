/*
 * Draws the status texts around the playing field and handles the pause and boss keys.
 * DrawStatusLabels writes the fixed texts, and DrawStatusValues writes the level, score, cats
 * still to trap and lives left at their places. PauseGame charges for the pause, then redraws with
 * DrawStatusValues. Positions are given as row, then column.
 */
#include "frame/status.h"

#include "frame/game.h"

namespace qvz {

namespace {}  // namespace

void DrawStatusLabels(Game& g) {
  g.m.PrintAt(1, 3, "F1 - quit");
  g.m.PrintAt(1, 40, "F11 - Boss Key");
  g.m.PrintAt(1, 60, "F12 - pause");
  g.m.PrintAt(17, 3, "to go");
  g.m.PrintAt(16, 70, "lives");
  g.m.PrintAt(17, 70, "left");
}

void DrawStatusValues(Game& g) {
  Machine& m = g.m;
  const GameState& gs = g.gs;
  m.LocateText(30, 40);
  m.PrintText("Level", Ending::None);
  m.PrintNumber(gs.level, Ending::None);
  m.PrintText("  score: ", Ending::None);
  m.PrintNumber(gs.score, Ending::None);
  // A level ends at ten cats: with 7 trapped this shows 3 and "cats"; with 9 it shows 1 and "cat
  // ", whose trailing blank covers the "s" left from before.
  const int toGo = 10 - gs.catsTrapped;
  m.LocateText(15, 2);
  m.PrintNumber(toGo);
  m.PrintAt(16, 3, toGo > 1 ? "cats" : "cat ");
  m.LocateText(15, 71);
  // Lives left out of five.
  m.PrintNumber(5 - gs.livesLost);
}

void PauseGame(Game& g) {
  Machine& m = g.m;
  GameState& gs = g.gs;
  const float start = m.SecondsSinceMidnight();
  // A pause costs the level number in points, floored at zero: a score of 7 at level 3 becomes 4,
  // and a score of 2 becomes 0.
  gs.score = gs.score - gs.level > 0 ? static_cast<std::int16_t>(gs.score - gs.level) : 0;
  DrawStatusValues(g);
  // Drops any key already waiting, so only a key pressed after the pause began ends it.
  m.PollKey();
  while (m.PollKey().empty()) {
    m.SetTextColour(7);
    m.PrintAt(1, 56, std::string(20, ' '));
    m.Sleep(kBlinkHalf);
    m.SetTextColour(7);
    m.PrintAt(1, 56, "paused - hit any key");
    m.Sleep(kBlinkHalf);
  }
  // Both game clocks move on by the time spent paused, so timed events and the mouse do not act at
  // once as if overdue.
  gs.eventClock = gs.eventClock + (m.SecondsSinceMidnight() - start);
  gs.mouseMoveClock = gs.mouseMoveClock + (m.SecondsSinceMidnight() - start);
  m.SetTextColour(7);
  m.PrintAt(1, 56, std::string(20, ' '));
  m.PrintAt(1, 60, "F12 - pause");
}

void ShowBossScreen(Game& g) {
  Machine& m = g.m;
  m.SetTextColour(7);
  static constexpr const char* kLines[] = {
      "evident from the previous calculations regarding projected profit that",
      "current sales figures and customer satisfaction records indicate success.",
      "As long as nominal methods are taken to keep costs under control, it",
      "is suspected that competition for customers will continue per current",
      "estimated figures.  As suggested in prior correspondence with our client,",
      "the conditions are favorable to procure and obtain the necessaRy% capital",
      "to undertake this extremely lucrative endeavor.",
      "    Prior to the current fiscal year, the funds necessaRy% to perform",
      "this vital function were unavailable.  It is my opinion that \xDB",
  };
  for (const char* line : kLines) m.PrintText(line);
  m.LocateText(9, 62);
  // Drops a waiting key, then echoes every later key at the cursor; this loop never returns.
  m.PollKey();
  for (;;) {
    const std::string key = m.PollKey();
    if (key.empty()) {
      m.Idle();
    } else {
      m.PrintText(key, Ending::None);
    }
  }
}

}  // namespace qvz
