// The status line around the field: the key labels, the level, the score, the cats still to go
// and the lives left.
#pragma once

namespace qvz {

struct Game;

void DrawStatusLabels(Game& g);
void DrawStatusValues(Game& g);

}  // namespace qvz
