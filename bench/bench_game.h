// A game on the headless machine for the benchmarks: its setup file in a folder of its own, the
// screen in graphics mode with the delivered sprites, and helpers that lay out busy boards.
#pragma once

#include <filesystem>

#include "hosts/headless/headless_backend.h"
#include "hosts/posix/posix_storage.h"
#include "machine/machine.h"
#include "state/game.h"

namespace qvz::bench {

class BenchGame {
 public:
  BenchGame();
  ~BenchGame();
  BenchGame(const BenchGame&) = delete;
  BenchGame& operator=(const BenchGame&) = delete;

  // Lays out `level` and lets cats in until ten are on the board (or no cell qualifies).
  void CrowdedLevel(int level);

  std::filesystem::path folder;
  PosixStorage files{folder};
  HeadlessBackend backend{files};
  Machine m{backend};
  Game g{m};
};

// A fresh, empty temporary folder.
std::filesystem::path MakeTempFolder();

}  // namespace qvz::bench
