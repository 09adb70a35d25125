// The onset of sound through the SDL back end, in real time: a short tone queued after more than
// a second of silence (the device has been closed and opens first), then one queued a moment after
// the last ended (the device is still open), over and over. With QVZ_TRACE set, the back end's
// trace holds an "onset" line for each (bench/sound_server.sh runs this with a real sound
// server and reads them); the counters give the device's opening alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "hosts/printer/cups_printer.h"
#include "hosts/sdl/sdl_backend.h"
#include "machine/memory_storage.h"

namespace qvz::bench {
namespace {

constexpr int kRounds = 8;

void WaitForSilence(SdlBackend& backend) {
  while (backend.SoundPending() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void BM_ToneOnset(benchmark::State& state) {
  static CupsPrinter printer("file:/dev/null");
  static MemoryStorage files;
  SdlOptions options;
  if (const char* trace = std::getenv("QVZ_TRACE")) options.tracePath = trace;
  SdlBackend backend(printer, files, options);
  const std::vector<Tone> tone = {{880, 0.05, 0}};
  double queueSeconds = 0;
  int queued = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      for (const auto pause : {std::chrono::milliseconds(1600), std::chrono::milliseconds(200)}) {
        std::this_thread::sleep_for(pause);
        const auto before = std::chrono::steady_clock::now();
        backend.QueueTones(tone);
        queueSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        ++queued;
        WaitForSilence(backend);
      }
    }
  }
  // How long QueueTones held the caller, the device's opening included where it was closed.
  state.counters["queue_ms_mean"] = queued > 0 ? 1000 * queueSeconds / queued : 0;
}
BENCHMARK(BM_ToneOnset)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qvz::bench
