// Cost of the speaker's synthesis and of the music-string player. The figure that matters is the
// counter audio_s_per_cpu_s: seconds of 48 kHz audio rendered per second of CPU time.
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/music.h"
#include "machine/speaker.h"
#include "rules/tunes.h"

namespace qvz {
namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512;  // frames per audio callback

void CountAudio(benchmark::State& state, double framesPerIteration) {
  state.counters["audio_s_per_cpu_s"] =
      benchmark::Counter(framesPerIteration / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

// One steady tone: the cost grows with the number of harmonics below the limit, so low notes
// are the dearest (65 Hz is the lowest note of the music strings).
void BM_RenderTone(benchmark::State& state) {
  Speaker speaker(kRate);
  speaker.Queue({{static_cast<double>(state.range(0)), 3600, 0}});
  std::vector<float> block(kBlock);
  for (auto _ : state) {
    speaker.Render(block.data(), kBlock);
    benchmark::DoNotOptimize(block.data());
  }
  CountAudio(state, kBlock);
}
BENCHMARK(BM_RenderTone)->Arg(65)->Arg(220)->Arg(440)->Arg(1047)->Arg(8000);

// The fourteen tunes and the alarm as the game plays them, over and over.
std::vector<Tone> GameSounds() {
  MusicPlayer player;
  bool foreground = false;
  std::vector<Tone> tones;
  for (int n = 1; n <= kTuneCount; ++n) {
    std::vector<Tone> tune = player.Play(TuneText(n), foreground);
    tones.insert(tones.end(), tune.begin(), tune.end());
  }
  for (int round = 0; round < 2; ++round) {
    for (double f : {7900.0, 7950.0, 8000.0}) tones.push_back({f, 1 / 18.2, 0});
    tones.push_back({0, 3 / 18.2, 0});
  }
  return tones;
}

void BM_RenderGameSounds(benchmark::State& state) {
  Speaker speaker(kRate);
  const std::vector<Tone> sounds = GameSounds();
  std::vector<float> block(kBlock);
  for (auto _ : state) {
    if (speaker.Pending() < 1) {
      state.PauseTiming();
      speaker.Queue(sounds);
      state.ResumeTiming();
    }
    speaker.Render(block.data(), kBlock);
    benchmark::DoNotOptimize(block.data());
  }
  CountAudio(state, kBlock);
}
BENCHMARK(BM_RenderGameSounds);

// Silence: what the audio callback costs while nothing plays.
void BM_RenderSilence(benchmark::State& state) {
  Speaker speaker(kRate);
  std::vector<float> block(kBlock);
  for (auto _ : state) {
    speaker.Render(block.data(), kBlock);
    benchmark::DoNotOptimize(block.data());
  }
  CountAudio(state, kBlock);
}
BENCHMARK(BM_RenderSilence);

void BM_PlayMusicString(benchmark::State& state) {
  MusicPlayer player;
  bool foreground = false;
  for (auto _ : state) {
    std::vector<Tone> tones = player.Play(TuneText(4), foreground);
    benchmark::DoNotOptimize(tones.data());
  }
}
BENCHMARK(BM_PlayMusicString);

}  // namespace
}  // namespace qvz
