/*
 * Gives each benchmark game its own empty temporary folder for storage, a headless machine with a
 * 1e15-second virtual clock, a fixed field and random seed, and the loaded graphics set. The
 * destructor deletes the folder, and CrowdedLevel lays out a level, then releases cats.
 */
#include "bench_game.h"

#include <unistd.h>

#include <atomic>
#include <string>

#include "program/level.h"
#include "program/program.h"
#include "rules/cats/timing.h"
#include "state/board/move_queue.h"
#include "state/sprites.h"

namespace qvz::bench {

std::filesystem::path MakeTempFolder() {
  // The counter and the pid together keep folder names distinct between games in one process and
  // across processes.
  static std::atomic<int> counter{0};
  const auto path = std::filesystem::temp_directory_path() /
                    ("qvz-bench-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  // Clearing first means a folder left by an earlier process with the same pid still starts empty.
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

BenchGame::BenchGame() : folder(MakeTempFolder()) {
  // Benchmarks run far more turns than a game: the virtual clock must never run out.
  backend.SetTimeLimit(1e15);
  g.gs.speed = 10;
  g.fieldOrigin = {80, 12};
  g.fieldCorner = {530, 462};
  SetUpKeyTraps(g);
  // A fixed seed makes every BenchGame lay out the same boards.
  m.Randomize(12345);
  m.SetGraphicsMode();
  ResetMoveQueue(g.queue);
  LoadGraphicsSet(g);
}

BenchGame::~BenchGame() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

void BenchGame::CrowdedLevel(int level) {
  g.gs.level = static_cast<std::int16_t>(level);
  g.gs.catsTrapped = 0;
  g.gs.catsOnBoard = 0;
  LevelSetUp(g, g.fieldOrigin, g.fieldCorner);
  // Nine ReleaseCat calls, all at the current event clock.
  for (int k = 2; k <= 10; ++k) ReleaseCat(g, g.gs.eventClock);
}

}  // namespace qvz::bench
