/*
 * Turns the traps of all four arrow keys on or off together, calling TrapOn or TrapOff on g.m once
 * for each key.
 */
#include "state/traps.h"

#include "state/game.h"

namespace qvz {

void ArrowTrapsOn(Game& g) {
  for (TrapKey k : {TrapKey::Up, TrapKey::Left, TrapKey::Right, TrapKey::Down}) g.m.TrapOn(k);
}

void ArrowTrapsOff(Game& g) {
  for (TrapKey k : {TrapKey::Up, TrapKey::Left, TrapKey::Right, TrapKey::Down}) g.m.TrapOff(k);
}

}  // namespace qvz
