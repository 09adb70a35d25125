// SIGINT and SIGTERM end the game as cleanly as closing its window does: at the next event check,
// never halfway through a save. The program then dies of the signal, so that whoever started it
// sees the usual status.
#pragma once

namespace qvz {

// Blocks SIGINT and SIGTERM in the calling thread and every thread started after it, and starts a
// thread that waits for them and turns the first into a quit event for the window's event queue.
// A second signal, or one that comes while there is no event queue (before the window opens or
// after it closed, when nothing is being saved), ends the program at once. Call at the start of
// main, before any other thread exists.
void CatchEndSignals();

// The signal that asked the program to end, or 0.
int EndSignal();

// Ends the process by the signal, as it would have ended without the handling above.
[[noreturn]] void DieOfSignal(int signal);

}  // namespace qvz
