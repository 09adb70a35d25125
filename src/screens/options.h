// The options menu, the first screen of the game.
#pragma once

namespace qvz {

struct Game;

void OptionsMenu(Game& g);

}  // namespace qvz
