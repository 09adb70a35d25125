/*
 * Pauses play until a key is pressed, at a cost of the level number off the score, floored at 0
 * (score 20 at level 3 becomes 17; score 5 at level 8 becomes 0). The event clock, the mouse-move
 * clock and any caught deadline are moved on by the pause's length, so none of them has run out
 * when play resumes. ShowBossScreen fills the screen with text and echoes keys forever.
 */
#include "screens/pause.h"

#include <string>

#include "state/game.h"
#include "state/status.h"

namespace qvz {

void PauseGame(Game& g) {
  Machine& m = g.m;
  GameState& gs = g.gs;
  const float start = m.SecondsSinceMidnight();
  const double steadyStart = m.SteadySeconds();
  gs.score = gs.score - gs.level > 0 ? static_cast<std::int16_t>(gs.score - gs.level) : 0;
  DrawStatusValues(g);
  // A key already waiting is taken here, so only a later press ends the pause.
  m.PollKey();
  while (m.PollKey().empty()) {
    m.SetTextColour(7);
    m.PrintAt(1, 56, std::string(20, ' '));
    // A key ends the half blink at once: the pause ends as soon as it is pressed.
    m.WaitSeconds(kBlinkHalf);
    m.SetTextColour(7);
    m.PrintAt(1, 56, "paused - hit any key");
    m.WaitSeconds(kBlinkHalf);
  }
  gs.eventClock = gs.eventClock + (m.SecondsSinceMidnight() - start);
  gs.mouseMoveClock = gs.mouseMoveClock + (m.SecondsSinceMidnight() - start);
  // The caught deadline is on the steady clock, so its pause length is measured on that clock too.
  if (g.caughtUntil) *g.caughtUntil += m.SteadySeconds() - steadyStart;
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
