// How a cat chooses its step, and when it is boxed in.
#pragma once

namespace qvz {

struct Game;

bool LineClear(const Game& g, int x1, int y1, int x2, int y2);
int StepToward(int from, int to);
// Sets catDx/catDy toward the mouse along clear lines and answers true, or answers false.
bool ChooseChaseStep(Game& g, int k);
// A random step with a pull toward the mouse.
void ChooseRandomStep(Game& g, int k);
bool IsBoxedIn(const Game& g, int x, int y);

}  // namespace qvz
