// The table of the five best scores: entering a new one and saving it.
#pragma once

namespace qvz {

struct Game;

// The place (1..5) a score takes: below every entry with an equal or higher score.
int HighScorePlace(const Game& g, int score);
void EnterHighScore(Game& g);

}  // namespace qvz
