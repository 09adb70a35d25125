// The end of a game: high-score entry, the GAME OVER picture, and the program's end.
#pragma once

namespace qvz {

struct Game;

[[noreturn]] void EndGame(Game& g);
// The GAME OVER picture: BlockSprite pasted with Xor, cell by cell, with its tunes.
void DrawGameOver(Game& g);

}  // namespace qvz
