// The checker's child: each game is replayed in a process of its own, spawned afresh from the
// server's program file with a hidden option and an empty environment; its first act is to shut
// itself in, before it reads its input: no file of the server's kept open, a user and network
// namespace of its own (no network at all, which needs no privilege), no new files (it may open
// none and write none), and limits on CPU time, memory and wall-clock time. Its standard input
// holds the recording and nothing else; its standard output carries back what the replay found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apps/scores/store.h"

namespace qvz::scores {

struct CheckLimits {
  int cpuSeconds = 20;
  double wallSeconds = 30;
  std::uint64_t memoryBytes = std::uint64_t{768} << 20;
};

// The options the child is started with (never shown by --help).
inline constexpr const char* kCheckChildOption = "--check-child";
inline constexpr const char* kSandboxProbeOption = "--sandbox-probe";

// Checks `recording` in a child started from `program` (the server's own file by default). A
// child killed at a limit makes an OverLimit result; a child that could not be set up at all
// (no user namespaces here, say) throws std::runtime_error, and the game stays in the queue.
// From the first call on, the process ignores SIGPIPE: a child may end before it read its input.
CheckResult CheckInChild(const std::vector<std::uint8_t>& recording, const CheckLimits& limits,
                         const std::string& program = "/proc/self/exe");

// What a child of `program` started as the checker's is could do: the lines its probe wrote
// ("inherited N", the server's files it found open; "connect ..." to 127.0.0.1:`port`, "open ..."
// of `path`, each "ok" or why not). For the test
// of the sandbox, and for the server's start, which refuses to check without one.
std::string ProbeSandbox(int port, const std::string& path,
                         const std::string& program = "/proc/self/exe");

// The child's side, run by main for the hidden options. `arguments` follow the option: the
// server's pid, the limits on CPU seconds and memory bytes, then the probe's port and path.
int CheckChildMain(const std::vector<std::string>& arguments);
int SandboxProbeMain(const std::vector<std::string>& arguments);

}  // namespace qvz::scores
