// Start-up, the main loop and the key handlers: the program's spine.
#pragma once

#include <string>

namespace qvz {

struct Game;

// The program's entry: the command-line check, then RunGame. Ends by ProgramEnd.
[[noreturn]] void StartProgram(Game& g, const std::string& commandTail);
[[noreturn]] void RunGame(Game& g);
// Answers 1 when the display can be had; otherwise says so and ends the program.
float CheckVga(Game& g);
void SetUpKeyTraps(Game& g);
// One pass of the main loop.
void MainLoopPass(Game& g);

}  // namespace qvz
