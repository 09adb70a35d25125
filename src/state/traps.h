// The arrow keys' traps go off while the mouse is caught and on again after: the switches the
// rules use without knowing what the program's handlers do.
#pragma once

namespace qvz {

struct Game;

void ArrowTrapsOn(Game& g);
void ArrowTrapsOff(Game& g);

}  // namespace qvz
