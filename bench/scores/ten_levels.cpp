// Records a whole game played by arrow keys alone, from level 1 through the tenth cat of level 10
// to the high-score entry, by the planning player of planner.h on the headless machine.
//
//   qvz_ten_levels OUT.qvzrec [--seed N] [--trace] [--from-level L] [--cats K]
//
// The seed picks the time of day the game starts at (and so its cats) and the player's own dice.
// With --trace the player says on standard error what it does. --from-level and --cats make a
// trial of the player that records nothing: play starts at level L, and ends after K cats. Prints
// the levels reached, the lives lost, the score and the virtual length of the game; the
// exit status is 0 when the tenth level was finished, 1 when not, 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "apps/session/session.h"
#include "hosts/headless/headless_backend.h"
#include "hosts/posix/recording_file.h"
#include "hosts/replay/zlib_deflate.h"
#include "planner.h"

int main(int argc, char** argv) {
  using namespace qvz;
  std::string out;
  std::uint64_t seed = 1;
  planning::PlannerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--trace") {
      options.trace = true;
    } else if (arg == "--from-level" && i + 1 < argc) {
      options.fromLevel = std::atoi(argv[++i]);
    } else if (arg == "--key-period" && i + 1 < argc) {
      options.keyPeriod = std::atof(argv[++i]);
    } else if (arg == "--cats" && i + 1 < argc) {
      options.stopAfterCats = std::atoi(argv[++i]);
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (out.empty() && !arg.empty() && arg[0] != '-') {
      out = arg;
    } else {
      out.clear();
      break;
    }
  }
  if (out.empty()) {
    std::cerr
        << "usage: qvz_ten_levels OUT.qvzrec [--seed N] [--trace] [--from-level L] [--cats K]\n";
    return 2;
  }
  // Files of the game (the setup file, the high scores) stay in memory.
  HeadlessBackend backend;
  backend.SetKeepHistory(false);
  backend.SetTimeLimit(4 * 3600.0);
  backend.SetStartTimeOfDay(9 * 3600.0 + static_cast<double>(seed % 10000));
  options.seed = seed;
  std::unique_ptr<planning::Planner> player;
  int level = 0, livesLost = 0, score = 0;
  RunHooks hooks;
  hooks.prepare = [&](Game& g) {
    player = std::make_unique<planning::Planner>(g, backend, options);
    player->Attach();
  };
  hooks.finished = [&](const Game& g) {
    player->LeaveIfChild();
    level = g.gs.level;
    livesLost = g.gs.livesLost;
    score = g.gs.score;
  };
  DiskRecordings files;
  const ZlibDeflate deflate;
  RunOptions run;
  // A trial records nothing: its game was changed behind its back, or cut short.
  const bool trial = options.fromLevel > 1 || options.stopAfterCats > 0;
  if (!trial) run.recordPath = out;
  const int status = RunProgram(backend, "", run, Recordings{&files, &deflate}, std::cerr, hooks);
  const planning::PlannerStats& stats = player->Stats();
  std::printf("levels reached: %d%s\n", stats.highestLevel,
              level > 10 ? " (the tenth finished)" : "");
  std::printf("lives lost: %d\n", livesLost);
  std::printf("score: %d\n", score);
  std::printf("virtual length: %.1f s\n", backend.Now());
  std::printf("keys: %d, pauses: %d, decisions: %d, plans tried: %ld\n", stats.keys, stats.pauses,
              stats.decisions, stats.tries);
  if (status != 0) return status;
  return level > 10 ? 0 : 1;
}
