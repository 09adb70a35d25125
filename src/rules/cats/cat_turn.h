// The cats' turn: every cat slot once, with the pacing that sets the game's speed.
#pragma once

namespace qvz {

struct Game;

void CatTurn(Game& g);
// Stops play for good, showing the code; the key traps stay live.
[[noreturn]] void ReportProblem(Game& g, int code);

}  // namespace qvz
