// The SDL back end in a real X server (run under Xvfb by bench/run.sh): presenting a changed
// frame, whole or one cell, at window scales 1 and 2, the sharp scaler's share of a present at
// other sizes, and the event check that every machine call makes. The window is shown through its
// surface, so a present is a copy into shared memory and one request to the server; the Time column
// includes the server's round trip, the CPU column is this process's own work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "hosts/printer/cups_printer.h"
#include "hosts/sdl/sdl_backend.h"
#include "hosts/sdl/sharp_scale.h"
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

// Times `show` of a screen scribbled anew (untimed) before each.
template <typename Show>
void ShowChanged(benchmark::State& state, Show show) {
  Screen screen;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Scribble(screen, ++round);
    state.ResumeTiming();
    show(screen);
  }
}

void PresentArea(benchmark::State& state, const Rect& area) {
  const auto backend = OpenWindow(state, static_cast<int>(state.range(0)));
  if (!backend) return;
  ShowChanged(state, [&](const Screen& screen) { backend->Present(screen, area); });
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

// The sharp scaler alone, drawing into memory what a present at a size that is no whole factor
// draws into the window: the picture of a 1280 x 800 screen (1066 x 800) and of a 1920 x 1080
// one (1440 x 1080). The window's own cost (the copy to the server) comes on top, as in the
// presents above.
void SharpArea(benchmark::State& state, const Rect& area) {
  const int height = static_cast<int>(state.range(0));
  const int width = height * kScreenWidth / kScreenHeight;
  SharpScaler scaler;
  scaler.Resize(width, height);
  std::vector<std::uint32_t> window(static_cast<size_t>(width) * static_cast<size_t>(height));
  const PixelSpan span = scaler.Covering(area);
  auto* corner = reinterpret_cast<std::uint8_t*>(
      window.data() + static_cast<size_t>(span.y1) * static_cast<size_t>(width) + span.x1);
  const int pitch = width * static_cast<int>(sizeof(std::uint32_t));
  SharpScaler::Colours colours{};
  for (size_t i = 0; i < colours.size(); ++i) {
    const PaletteEntry& p = DefaultPalette()[i];
    colours[i] = std::uint32_t{Component8(p.red)} << 16 | std::uint32_t{Component8(p.green)} << 8 |
                 Component8(p.blue);
  }
  ShowChanged(state, [&](const Screen& screen) {
    scaler.Draw(screen.Pixels(), colours, span, corner, pitch);
  });
  state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}

void BM_SharpFullFrame(benchmark::State& state) {
  SharpArea(state, Rect{0, 0, kScreenWidth - 1, kScreenHeight - 1});
}
BENCHMARK(BM_SharpFullFrame)->Arg(800)->Arg(1080)->Unit(benchmark::kMicrosecond);

void BM_SharpTwoCells(benchmark::State& state) {
  SharpArea(state, Rect{290, 237, 319, 251});
}
BENCHMARK(BM_SharpTwoCells)->Arg(800)->Arg(1080)->Unit(benchmark::kMicrosecond);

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
