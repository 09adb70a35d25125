#include "graphics/colour_menu.h"

#include "frame/game.h"

namespace qvz {

// Placeholder until the menu is in: returns with the screen cleared.
void ColourAndDrawingMenu(Game& g) {
  g.m.ClearScreen();
}

}  // namespace qvz
