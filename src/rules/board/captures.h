// The two events that decide the game: a boxed-in cat turns into cheese, and a cat next to the
// mouse catches it.
#pragma once

namespace qvz {

struct Game;

void TrapCat(Game& g, int k);
void CatchMouse(Game& g);

// How long the caught mouse stays in view, in seconds.
inline constexpr double kCaughtPause = 1.0;
// Draws of a new mouse cell before the choice gives up looking for one free of cats.
inline constexpr int kMaxMouseDraws = 10000;

}  // namespace qvz
