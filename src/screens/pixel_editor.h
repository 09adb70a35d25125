// The pixel editor: redraw one of the five drawings cell by cell on an enlarged grid.
#pragma once

#include <string>

namespace qvz {

struct Game;

// Drawing d (1..5): the mouse, the cat, the cheese, the block, the caught mouse. The edited
// picture becomes the piece's sprite for the rest of the run, saved or not.
void PixelEditor(Game& g, int d);

// Shows the last complaint about the setup file, if any, on row 29 of the screen, leaving the
// cursor and the text colour as they were.
void ShowFileProblem(Game& g);

// Records the outcome of a save: a failure is kept and shown at once; a save that worked clears
// an earlier complaint.
void NoteSaveOutcome(Game& g, bool saved, const std::string& problem);

}  // namespace qvz
