// The cats' work on a crowded board: ten cats among the scattered blocks of a late level.
#include <benchmark/benchmark.h>

#include "bench_game.h"
#include "rules/cats/cat_turn.h"
#include "rules/cats/move_choice.h"

namespace qvz::bench {
namespace {

constexpr int kCrowdedLevel = 8;

int CatsOnBoard(const Game& g) {
  int n = 0;
  for (int k = 1; k <= 10; ++k) n += g.gs.catX[static_cast<size_t>(k)] != 0;
  return n;
}

// Every cat on the board asked once per iteration.
void BM_IsBoxedIn(benchmark::State& state) {
  BenchGame game;
  game.CrowdedLevel(kCrowdedLevel);
  const GameState& gs = game.g.gs;
  for (auto _ : state) {
    for (int k = 1; k <= 10; ++k) {
      const auto s = static_cast<size_t>(k);
      if (gs.catX[s] != 0) benchmark::DoNotOptimize(IsBoxedIn(game.g, gs.catX[s], gs.catY[s]));
    }
  }
  state.SetItemsProcessed(state.iterations() * CatsOnBoard(game.g));
}
BENCHMARK(BM_IsBoxedIn);

void BM_ChooseChaseStep(benchmark::State& state) {
  BenchGame game;
  game.CrowdedLevel(kCrowdedLevel);
  const GameState& gs = game.g.gs;
  for (auto _ : state) {
    for (int k = 1; k <= 10; ++k) {
      if (gs.catX[static_cast<size_t>(k)] != 0) {
        benchmark::DoNotOptimize(ChooseChaseStep(game.g, k));
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * CatsOnBoard(game.g));
}
BENCHMARK(BM_ChooseChaseStep);

// A whole turn of the ten slots, pacing waits included: they cost no time on the virtual clock,
// only the work of the waits' event checks. The board goes back to its crowded state before each
// turn (outside the timing), so every iteration moves the same ten cats.
void BM_CatTurn(benchmark::State& state) {
  BenchGame game;
  game.CrowdedLevel(kCrowdedLevel);
  const Board board = game.g.board;
  const GameState gs = game.g.gs;
  for (auto _ : state) {
    state.PauseTiming();
    game.g.board = board;
    game.g.gs = gs;
    game.m.Randomize(99);
    state.ResumeTiming();
    CatTurn(game.g);
  }
  state.counters["cats"] = CatsOnBoard(game.g);
}
BENCHMARK(BM_CatTurn);

}  // namespace
}  // namespace qvz::bench
