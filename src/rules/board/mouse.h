// The mouse's moves: stepping, eating cheese, pushing rows of blocks (and a cat beyond them).
#pragma once

namespace qvz {

struct Game;

// Carries out every queued move, also those queued while it runs.
void MoveMouse(Game& g);

}  // namespace qvz
