// How one run of the program is carried out: as it is, recorded into a file (--record FILE), or
// replayed from one (--replay FILE) in the window at the recorded pace or, with --replay-fast,
// without a window as fast as the machine allows.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "hosts/replay/replay_format.h"
#include "machine/backend.h"

namespace qvz {

struct Game;

struct RunOptions {
  std::string recordPath;
  std::string replayPath;
  bool fast = false;
};

// For tests: a look at the game before it starts and after it ended.
struct RunHooks {
  std::function<void(Game&)> prepare;
  std::function<void(const Game&)> finished;
};

// The exit status when a recording cannot be made, or a replay is refused or does not end as
// recorded.
inline constexpr int kReplayFailedStatus = 2;

// Runs the program on `backend` and answers its exit status. Messages about recording and
// replaying go to `messages`.
int RunProgram(Backend& backend, const std::string& commandTail, const RunOptions& options,
               std::ostream& messages, const RunHooks& hooks = {});

// Replays a recording already read (`path` names it in the messages): in `window` at the recorded
// pace, or without a window as fast as it goes. Answers the exit status as RunProgram does.
int ReplayRecording(Backend& window, Recording recording, const std::string& path, bool fast,
                    std::ostream& messages, const RunHooks& hooks = {});

}  // namespace qvz
