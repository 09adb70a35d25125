// The release of cats and the pace of their turns.
#pragma once

namespace qvz {

struct Game;

// Restamps `clock` and lets the level's next cat in, if any is left.
void ReleaseCat(Game& g, float& clock);
// Whether a new cat may come in at (x, y): inside 3..27, empty with its four orthogonal
// neighbours, and more than 15 cells from the mouse along rows and columns.
bool ReleaseCellAcceptable(const Game& g, int x, int y);
// Pads a cat slot to its length in clock ticks; `startTicks` ends as the last reading taken.
void SpeedDelay(Game& g, float delay, float& startTicks);

// Draws of a release cell before the release gives up for this time.
inline constexpr int kMaxReleaseDraws = 100000;

}  // namespace qvz
