// The drawing the game does all the time: pasting a 15 x 15 sprite into a cell and writing a
// line of text. Both go through the machine, so each call's event check is part of the cost.
#include <benchmark/benchmark.h>

#include "bench_game.h"

namespace qvz::bench {
namespace {

void BM_PasteImage(benchmark::State& state) {
  BenchGame game;
  const auto mode = state.range(0) == 0 ? PasteMode::Overwrite : PasteMode::Xor;
  const Image& sprite = game.g.sprites.block;
  int cell = 0;
  for (auto _ : state) {
    // Cell by cell over the field, as the game's cell operations paste.
    game.m.PasteImage(95 + 15 * (cell % 29), 27 + 15 * (cell / 29 % 29), sprite, mode);
    ++cell;
  }
  state.SetLabel(mode == PasteMode::Overwrite ? "overwrite" : "xor");
}
BENCHMARK(BM_PasteImage)->Arg(0)->Arg(1);

// One line of the options menu.
void BM_PrintText(benchmark::State& state) {
  BenchGame game;
  for (auto _ : state) {
    game.m.LocateText(14, 10);
    game.m.PrintText("3.  Change default graphics (colors and shapes)");
  }
  state.SetItemsProcessed(state.iterations() * 47);
}
BENCHMARK(BM_PrintText);

// The status line's numbers, written after every trap, catch and cheese.
void BM_PrintNumber(benchmark::State& state) {
  BenchGame game;
  int n = 0;
  for (auto _ : state) {
    game.m.LocateText(2, 70);
    game.m.PrintNumber(n++ & 0x3FFF, Ending::None);
  }
}
BENCHMARK(BM_PrintNumber);

// The event check alone, with no key waiting: what every machine call adds.
void BM_CheckHeadless(benchmark::State& state) {
  BenchGame game;
  for (auto _ : state) game.m.Check();
}
BENCHMARK(BM_CheckHeadless);

}  // namespace
}  // namespace qvz::bench
