// The SDL back end in a real X server (run under Xvfb by bench/run.sh): presenting a changed
// frame, whole or one cell, at window scales 1 and 2, and the event check that every machine call
// makes. The window is shown through its surface, so a present is a copy into shared memory and
// one request to the server; the Time column includes the server's round trip, the CPU column
// is this process's own work.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "hosts/printer/cups_printer.h"
#include "hosts/sdl/sdl_backend.h"
#include "machine/machine.h"
#include "machine/memory_storage.h"

namespace qvz::bench {
namespace {

// A back end with its window open at `scale`, or none when no display can be had.
std::unique_ptr<SdlBackend> OpenWindow(benchmark::State& state, int scale) {
  static CupsPrinter printer("file:/dev/null");
  static MemoryStorage files;
  SdlOptions options;
  options.scale = scale;
  auto backend = std::make_unique<SdlBackend>(printer, files, options);
  if (!backend->DisplayAvailable()) {
    state.SkipWithError("no display (run under Xvfb: bash bench/run.sh)");
    return nullptr;
  }
  backend->OpenDisplay();
  return backend;
}

void Scribble(Screen& screen, int round) {
  for (int y = 0; y < kScreenHeight; y += 3) {
    for (int x = 0; x < kScreenWidth; x += 5) screen.SetPixel(x, y, (x + y + round) & 15);
  }
}

void PresentArea(benchmark::State& state, const Rect& area) {
  const auto backend = OpenWindow(state, static_cast<int>(state.range(0)));
  if (!backend) return;
  Screen screen;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Scribble(screen, ++round);
    state.ResumeTiming();
    backend->Present(screen, area);
  }
  state.SetLabel("scale " + std::to_string(state.range(0)));
}

void BM_PresentFullFrame(benchmark::State& state) {
  PresentArea(state, Rect{0, 0, kScreenWidth - 1, kScreenHeight - 1});
}
BENCHMARK(BM_PresentFullFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// What a mouse step or a cat's move shows: two neighbouring cells.
void BM_PresentTwoCells(benchmark::State& state) {
  PresentArea(state, Rect{290, 237, 319, 251});
}
BENCHMARK(BM_PresentTwoCells)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The event check of the real program with no key waiting: it asks the desktop for events at
// most every half millisecond and otherwise only reads the clock.
void BM_CheckSdl(benchmark::State& state) {
  const auto backend = OpenWindow(state, 1);
  if (!backend) return;
  Machine m(*backend);
  m.SetGraphicsMode();
  for (auto _ : state) m.Check();
}
BENCHMARK(BM_CheckSdl);

}  // namespace
}  // namespace qvz::bench
