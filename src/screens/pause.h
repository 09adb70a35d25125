// The pause (F12) and the boss screen (F11).
#pragma once

namespace qvz {

struct Game;

void PauseGame(Game& g);
[[noreturn]] void ShowBossScreen(Game& g);

// How long each half of the pause's blink lasts, in seconds.
inline constexpr double kBlinkHalf = 0.25;

}  // namespace qvz
