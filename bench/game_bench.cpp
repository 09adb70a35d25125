// A whole scripted game of ten levels in the headless machine: the bot of the tests plays, with
// its helping hand closing cats in, through every level to the high-score entry.
#include <benchmark/benchmark.h>

#include "bench_game.h"
#include "bot.h"
#include "hosts/posix/posix_storage.h"
#include "program/program.h"

namespace qvz::bench {
namespace {

void BM_WholeGameTenLevels(benchmark::State& state) {
  double virtualSeconds = 0;
  int level = 0;
  for (auto _ : state) {
    const std::filesystem::path folder = MakeTempFolder();
    {
      PosixStorage files(folder);
      HeadlessBackend backend(files);
      backend.SetTimeLimit(6 * 3600.0);
      Machine m(backend);
      Game g(m);
      m.Randomize(7);
      testing::Bot bot(g, backend, 11);
      bot.helpingHand = true;
      bot.Attach();
      RunToEnd([&] { StartProgram(g, ""); });
      virtualSeconds = backend.Now();
      level = g.gs.level;
    }
    std::filesystem::remove_all(folder);
  }
  state.counters["virtual_s"] = virtualSeconds;
  state.counters["level_reached"] = level;
}
BENCHMARK(BM_WholeGameTenLevels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qvz::bench
