/*
 * Prints the status labels once and the values over and over, each value in a fixed place.
 */
#include "state/status.h"

#include "state/game.h"

namespace qvz {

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
  const int toGo = 10 - gs.catsTrapped;
  m.LocateText(15, 2);
  m.PrintNumber(toGo);
  // Prints "cat " when one or none is left, its blank covering the s of an earlier "cats".
  m.PrintAt(16, 3, toGo > 1 ? "cats" : "cat ");
  m.LocateText(15, 71);
  m.PrintNumber(5 - gs.livesLost);
}

}  // namespace qvz
