// Invariants of a running game that must hold whenever it waits at rest: the board, the cat
// slots, the counters, the move queue, the text cursor and, in play, the screen against the
// board. Shared by the soak test and the fuzz targets, so free of any test framework.
#pragma once

#include <cstdint>
#include <string>

#include "state/game.h"

namespace qvz::testing {

// Whether the game is at a point where every invariant must hold: no key handler is running
// (a handler may interrupt a cat or the mouse halfway through a move) and no cat cell is being
// changed.
bool AtRest(const Game& g);

// Whether the play field is on screen and follows the board: in a level, arrows on, nothing
// drawn over it.
bool FieldShown(const Game& g);

// The first invariant that does not hold, described in a line; empty when all hold. `probe`
// picks the few field cells whose pixels are compared with their sprite besides the mouse and
// the cats (a full comparison at every step would cost more than the rest of the run).
std::string BrokenInvariant(const Game& g, std::uint32_t probe = 0);

}  // namespace qvz::testing
