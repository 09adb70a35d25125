// A simple player for whole games in the headless machine: it looks one move ahead and pushes
// blocks so that cats run out of room, keeping clear of their claws.
#pragma once

#include <cstdint>
#include <functional>

#include "hosts/headless/headless_backend.h"
#include "state/game.h"

namespace qvz::testing {

class Bot {
 public:
  Bot(Game& g, HeadlessBackend& backend, std::uint32_t seed);
  // Called at every wait of the game (install with Attach).
  void OnWait(HeadlessBackend& b);
  void Attach();
  // Called after each of the bot's own steps, for checks.
  std::function<void()> afterStep;
  // When set, the bot also closes every cat in with blocks now and then, so that a game runs
  // through all ten levels in reasonable time.
  bool helpingHand = false;
  int highestLevel = 1;
  int moves = 0;

 private:
  int Evaluate(int dx, int dy) const;
  std::uint32_t Next();

  Game& g_;
  HeadlessBackend& backend_;
  std::uint32_t random_;
  void CloseCatsIn();
  double nextAction_ = 0;
  double nextHelp_ = 0;
  bool started_ = false;
};

}  // namespace qvz::testing
