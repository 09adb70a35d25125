// Laying out a level: the field, its blocks, the mouse, the first cat and the status line.
#pragma once

namespace qvz {

struct Game;
struct Point;

void LevelSetUp(Game& g, Point origin, Point corner);

}  // namespace qvz
