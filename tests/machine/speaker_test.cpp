// The speaker's synthesiser, measured from the samples it renders.
#include "machine/speaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace qvz {
namespace {

constexpr int kRate = 48000;

// Renders in odd-sized blocks, as an audio callback might ask for them.
std::vector<float> RenderSeconds(Speaker& speaker, double seconds) {
  std::vector<float> out(static_cast<size_t>(std::lround(seconds * speaker.SampleRate())));
  for (size_t at = 0; at < out.size(); at += 333) {
    speaker.Render(out.data() + at, static_cast<int>(std::min<size_t>(333, out.size() - at)));
  }
  return out;
}

// Sounding stretches as [first, last] sample indices: runs of non-zero samples, where silence
// shorter than `bridge` samples does not split a run (a wave passes through zero).
struct Stretch {
  size_t first;
  size_t last;
};
std::vector<Stretch> Stretches(const std::vector<float>& s, size_t bridge = 8) {
  std::vector<Stretch> runs;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 0.0f) continue;
    if (!runs.empty() && i - runs.back().last <= bridge) {
      runs.back().last = i;
    } else {
      runs.push_back({i, i});
    }
  }
  return runs;
}

// Frequency from upward zero crossings, interpolated, between two sample indices.
double MeasuredFrequency(const std::vector<float>& s, size_t from, size_t to) {
  double first = -1;
  double last = -1;
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      double t = (i - 1) + s[i - 1] / (s[i - 1] - s[i]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return (crossings - 1) * kRate / (last - first);
}

// Magnitude of the Hann-windowed spectrum at `frequency`, normalised so a sine of amplitude a
// gives about a.
double Magnitude(const std::vector<float>& s, size_t from, size_t n, double frequency) {
  double re = 0;
  double im = 0;
  for (size_t i = 0; i < n; ++i) {
    double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n);
    double x = 2 * std::numbers::pi * frequency * i / kRate;
    re += w * s[from + i] * std::cos(x);
    im += w * s[from + i] * std::sin(x);
  }
  return 4 * std::hypot(re, im) / n;
}

double Peak(const std::vector<float>& s, size_t from, size_t to) {
  float peak = 0;
  for (size_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(s[i]));
  return peak;
}

double MaxStep(const std::vector<float>& s, size_t from, size_t to) {
  float step = 0;
  for (size_t i = from + 1; i < to; ++i) step = std::max(step, std::fabs(s[i] - s[i - 1]));
  return step;
}

TEST(Speaker, ToneHasItsPitchLengthAndLevel) {
  for (double frequency : {65.0, 440.0, 1047.0, 8000.0}) {
    Speaker speaker(kRate);
    speaker.Queue({{frequency, 0.5, 0.125}, {0, 0.25, 0}, {frequency, 0.25, 0}});
    EXPECT_NEAR(speaker.Pending(), 1.125, 1e-9);
    std::vector<float> s = RenderSeconds(speaker, 1.5);
    EXPECT_NEAR(speaker.Pending(), 0, 1e-9);

    std::vector<Stretch> runs = Stretches(s);
    ASSERT_EQ(runs.size(), 2u) << frequency;
    EXPECT_NEAR(runs[0].first, 0, 2) << frequency;
    EXPECT_NEAR(runs[0].last, 0.5 * kRate, 2) << frequency;
    EXPECT_NEAR(runs[1].first, 0.875 * kRate, 2) << frequency;
    EXPECT_NEAR(runs[1].last, 1.125 * kRate, 2) << frequency;

    EXPECT_NEAR(MeasuredFrequency(s, 0.05 * kRate, 0.45 * kRate), frequency, 0.01) << frequency;
    double peak = Peak(s, 0.05 * kRate, 0.45 * kRate);
    EXPECT_GT(peak, 0.18) << frequency;
    EXPECT_LT(peak, 0.3) << frequency;
    for (size_t i = runs[1].last + 1; i < s.size(); ++i) ASSERT_EQ(s[i], 0.0f);
  }
}

// The volume setting's gain scales the whole wave and never raises it above the full level.
TEST(Speaker, GainScalesTheLevel) {
  const auto peak = [](double gain) {
    Speaker speaker(kRate, gain);
    speaker.Queue({{440, 0.25, 0}});
    return Peak(RenderSeconds(speaker, 0.25), 0.05 * kRate, 0.2 * kRate);
  };
  const double full = peak(1);
  EXPECT_NEAR(peak(0.25) / full, 0.25, 1e-3);
  EXPECT_NEAR(peak(4), full, 1e-6);
  EXPECT_EQ(peak(0), 0);
  EXPECT_EQ(peak(std::nan("")), 0);
}

TEST(Speaker, PendingCountsDownAndQueuedTonesFollowOn) {
  Speaker speaker(kRate);
  speaker.Queue({{440, 0.25, 0.05}});
  RenderSeconds(speaker, 0.1);
  EXPECT_NEAR(speaker.Pending(), 0.2, 1e-9);
  speaker.Queue({{880, 0.2, 0}});  // starts when the first has ended
  std::vector<float> s = RenderSeconds(speaker, 0.5);
  EXPECT_NEAR(speaker.Pending(), 0, 1e-9);
  std::vector<Stretch> runs = Stretches(s);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NEAR(runs[1].first, 0.2 * kRate, 2);
  EXPECT_NEAR(MeasuredFrequency(s, runs[1].first + 500, runs[1].last - 500), 880, 0.01);

  // Many short tones keep their total length: rounding does not add up.
  std::vector<Tone> ticks(91, Tone{1000, 1 / 18.2, 0});
  speaker.Queue(ticks);
  EXPECT_NEAR(speaker.Pending(), 5.0, 1.0 / kRate);
}

// A cut drops the tones that wait; the one sounding plays to its end, with its fade although it
// was to run on into the next, and the tones after the cut follow it.
TEST(Speaker, ACutDropsWhatWaitsAndTheToneSoundingEnds) {
  Speaker speaker(kRate);
  speaker.Queue({{440, 0.1, 0}, {660, 0.1, 0}, {880, 0.1, 0}});  // legato
  RenderSeconds(speaker, 0.05);
  speaker.Queue({Tone::Cut(), {0, 0.05, 0}, {1320, 0.1, 0}});
  EXPECT_NEAR(speaker.Pending(), 0.05 + 0.05 + 0.1, 1e-9);
  std::vector<float> s = RenderSeconds(speaker, 0.25);
  EXPECT_NEAR(speaker.Pending(), 0, 1e-9);
  std::vector<Stretch> runs = Stretches(s);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NEAR(runs[0].last, 0.05 * kRate, 2);
  EXPECT_LT(Peak(s, runs[0].last - 12, runs[0].last + 1), 0.01);
  EXPECT_NEAR(runs[1].first, 0.1 * kRate, 2);
  EXPECT_NEAR(MeasuredFrequency(s, runs[1].first + 500, runs[1].last - 500), 1320, 0.1);
}

TEST(Speaker, SilenceAndNonsenseToneValues) {
  Speaker speaker(kRate);
  speaker.Queue({{0, 0.1, 0},
                 {-440, 0.1, 0},
                 {NAN, 0.1, 0},
                 {440, -1, NAN},
                 {30000, 0.1, 0},  // beyond hearing and Nyquist: silent
                 {440, 0, 0}});
  EXPECT_NEAR(speaker.Pending(), 0.4, 1e-9);
  std::vector<float> s = RenderSeconds(speaker, 0.5);
  EXPECT_EQ(Peak(s, 0, s.size()), 0.0);
  EXPECT_EQ(speaker.Pending(), 0);
}

// The alarm's tones: a naive square wave at these pitches folds its harmonics back all over the
// band (7900 Hz: 8500, 7300, 23100 Hz, ...). Only the fundamental may be there.
TEST(Speaker, HighTonesCarryNoAliases) {
  for (double frequency : {7900.0, 7950.0, 8000.0}) {
    Speaker speaker(kRate);
    speaker.Queue({{frequency, 1 / 18.2, 0}});
    std::vector<float> s = RenderSeconds(speaker, 0.06);
    const size_t from = 300;
    const size_t n = 2048;
    double fundamental = Magnitude(s, from, n, frequency);
    EXPECT_NEAR(fundamental, Speaker::kLevel * 4 / std::numbers::pi, 0.01) << frequency;
    for (double other : {100.0, 1000.0, 3000.0, 6000.0, 7000.0, 7300.0, 8500.0, 9100.0, 12000.0,
                         16000.0, 20000.0, 23100.0, 23700.0}) {
      EXPECT_LT(Magnitude(s, from, n, std::fabs(other)), fundamental * 1e-3)
          << frequency << " Hz tone at " << other << " Hz";
    }
  }
}

TEST(Speaker, LowTonesKeepTheirHarmonics) {
  Speaker speaker(kRate);
  speaker.Queue({{440, 0.2, 0}});
  std::vector<float> s = RenderSeconds(speaker, 0.2);
  double fundamental = Magnitude(s, 1000, 4096, 440);
  EXPECT_NEAR(Magnitude(s, 1000, 4096, 1320) / fundamental, 1.0 / 3, 0.01);
  EXPECT_NEAR(Magnitude(s, 1000, 4096, 2200) / fundamental, 1.0 / 5, 0.01);
  EXPECT_LT(Magnitude(s, 1000, 4096, 880) / fundamental, 1e-3);  // no even harmonics
}

TEST(Speaker, NoClicksAtToneEdges) {
  Speaker speaker(kRate);
  // Normal articulation (gaps) and a rest, then a low tone whose edges are steepest.
  speaker.Queue({{440, 0.1, 0.02}, {880, 0.1, 0}, {0, 0.05, 0}, {65, 0.2, 0.01}});
  std::vector<float> s = RenderSeconds(speaker, 0.6);
  std::vector<Stretch> runs = Stretches(s);
  ASSERT_EQ(runs.size(), 3u);
  for (const Stretch& r : runs) {
    // A tone cut on or off at full level would reach it within a sample or two; here the first
    // and last quarter millisecond stay near silence, and full level comes within 4 ms.
    EXPECT_LT(Peak(s, r.first, r.first + 12), 0.01);
    EXPECT_LT(Peak(s, r.last - 12, r.last + 1), 0.01);
    EXPECT_GT(Peak(s, r.first + 192, r.first + 1000), 0.2);
  }
}

TEST(Speaker, LegatoTonesJoinWithoutAJump) {
  // Sines (only the fundamental fits below the limit): the step at the joins stays the size of
  // a step inside a tone, and the level does not dip.
  Speaker speaker(kRate);
  speaker.Queue({{7000, 0.05, 0}, {7900, 0.05, 0}, {7000, 0.05, 0}});
  std::vector<float> s = RenderSeconds(speaker, 0.15);
  size_t join1 = 2400;
  size_t join2 = 4800;
  double inside = MaxStep(s, 1000, 2000);
  EXPECT_LE(MaxStep(s, join1 - 5, join1 + 5), std::max(inside, MaxStep(s, 3000, 4000)) * 1.01);
  EXPECT_LE(MaxStep(s, join2 - 5, join2 + 5), std::max(inside, MaxStep(s, 3000, 4000)) * 1.01);
  EXPECT_GT(Peak(s, join1 - 10, join1 + 10), 0.2);
  EXPECT_GT(Peak(s, join2 - 10, join2 + 10), 0.2);
}

TEST(Speaker, QueueAndRenderOnTwoThreads) {
  Speaker speaker(kRate);
  std::thread game([&speaker] {
    for (int i = 0; i < 200; ++i) speaker.Queue({{400.0 + i, 0.001, 0.001}});
  });
  std::vector<float> block(64);
  long rendered = 0;
  while (rendered < kRate) {  // one second of audio is far more than was queued
    speaker.Render(block.data(), static_cast<int>(block.size()));
    rendered += static_cast<long>(block.size());
  }
  game.join();
  RenderSeconds(speaker, 0.5);
  EXPECT_NEAR(speaker.Pending(), 0, 1e-9);
}

}  // namespace
}  // namespace qvz
