// The six 15 x 15 piece sprites and their loading from the setup file.
#pragma once

#include "machine/screen.h"

namespace qvz {

struct Game;

struct Sprites {
  Image empty;
  Image mouse;
  Image cat;
  Image cheese;
  Image block;
  Image caught;
  // Drawing numbers 1..5: mouse, cat, cheese, block, caught mouse.
  Image& ForDrawing(int d);
};

// Builds the sprites from the pictures of the setup file and applies its saved colours.
void LoadGraphicsSet(Game& g);

// Whether a saved colour is put in force: below 4144960 and a proper value (components 0..63).
bool SavedColourApplies(std::int32_t value);

}  // namespace qvz
