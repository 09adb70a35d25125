// The colour and drawing menu: change the palette, or hand a drawing to the pixel editor.
#pragma once

namespace qvz {

struct Game;

void ColourAndDrawingMenu(Game& g);

}  // namespace qvz
