#include "machine/speaker.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>

namespace qvz {

namespace {

// Harmonics above this are left out: nothing is heard there and nothing folds back below it.
constexpr double kMaxCutoff = 20000;
// Fraction of the sample rate below which harmonics are kept when that is under kMaxCutoff.
constexpr double kCutoffFraction = 0.45;
// Harmonics fade out over the top quarter of the band, so that a tone's timbre changes
// smoothly with its pitch rather than in steps as harmonics cross the limit.
constexpr double kTaperStart = 0.75;
// Enough odd harmonics to fill the band down to about 20 Hz.
constexpr int kMaxHarmonics = 512;
// Samples computed side by side.
constexpr int kLanes = 8;
// A single tone longer than this is cut to it, so frame counts stay sane.
constexpr double kMaxToneSeconds = 3600;

struct Segment {
  double frequency = 0;  // 0 when silent
  std::int64_t sound = 0;
  std::int64_t gap = 0;
};

// The tone being rendered; touched only by the audio thread.
struct Voice {
  std::int64_t soundLeft = 0;
  std::int64_t gapLeft = 0;
  std::int64_t soundLength = 0;
  std::int64_t ramp = 0;  // fade length of this tone in frames
  bool fadeIn = false;
  bool fadeOut = false;
  bool runsOn = false;  // the tone goes straight on into the next one
  double phase = 0;     // in cycles, kept across tones
  double step = 0;      // cycles per frame
  int harmonics = 0;
  std::array<double, kMaxHarmonics> weights{};
};

double CleanSeconds(double seconds) {
  if (!(seconds > 0)) return 0;  // also NaN
  return std::min(seconds, kMaxToneSeconds);
}

}  // namespace

struct Speaker::State {
  State(int rate, double gain)
      : sampleRate(rate),
        cutoff(std::min(kMaxCutoff, kCutoffFraction * rate)),
        level(kLevel * (gain > 0 ? std::min(gain, 1.0) : 0.0)) {
    ring.resize(kCapacity);
    int rampFrames = std::max(1, static_cast<int>(std::lround(kRampSeconds * rate)));
    rise.resize(rampFrames + 1);
    for (int k = 0; k <= rampFrames; ++k) {
      rise[k] = 0.5 - 0.5 * std::cos(std::numbers::pi * k / rampFrames);
    }
  }

  bool Audible(double frequency) const { return frequency > 0 && frequency < cutoff; }
  std::int64_t Frames(double seconds, double& carry) const;
  bool Fetch();
  void Start(const Segment& seg, bool nextRunsOn);
  void Sound(float* out, std::int64_t frames);
  double Envelope(std::int64_t pos) const;

  const int sampleRate;
  const double cutoff;
  const double level;        // kLevel times the gain
  std::vector<double> rise;  // fade-in curve, 0 to 1

  // Shared between Queue and Render, under `mutex`.
  std::mutex mutex;
  std::vector<Segment> ring;
  std::size_t head = 0;
  std::size_t count = 0;
  double soundCarry = 0;  // rounding left over from earlier tones, in frames
  double gapCarry = 0;

  std::atomic<std::int64_t> pending{0};
  // Set by a cut: the tone sounding may have lost the tone it was to run on into.
  std::atomic<bool> cut{false};
  Voice voice;
};

// Rounds a duration to frames and carries the remainder, so that long runs of tones keep their
// total length exactly.
std::int64_t Speaker::State::Frames(double seconds, double& carry) const {
  double exact = carry + CleanSeconds(seconds) * sampleRate;
  auto frames = std::max<std::int64_t>(0, std::llround(exact));
  carry = exact - static_cast<double>(frames);
  return frames;
}

// Takes the next tone off the queue; false when it is empty.
bool Speaker::State::Fetch() {
  Segment seg;
  bool nextRunsOn = false;
  {
    std::lock_guard lock(mutex);
    cut = false;  // the next tone is taken as the queue now stands
    if (count == 0) return false;
    seg = ring[head];
    head = (head + 1) % ring.size();
    --count;
    if (count > 0) nextRunsOn = Audible(ring[head].frequency) && ring[head].sound > 0;
  }
  Start(seg, nextRunsOn);
  return true;
}

void Speaker::State::Start(const Segment& seg, bool nextRunsOn) {
  Voice& v = voice;
  bool audible = Audible(seg.frequency) && seg.sound > 0;
  bool followsOn = v.runsOn && audible;
  v.soundLeft = audible ? seg.sound : 0;
  v.gapLeft = seg.gap + (audible ? 0 : seg.sound);
  v.soundLength = v.soundLeft;
  v.runsOn = audible && seg.gap == 0 && nextRunsOn;
  v.fadeIn = !followsOn;
  v.fadeOut = !v.runsOn;
  v.ramp = std::min<std::int64_t>(static_cast<std::int64_t>(rise.size()) - 1, v.soundLength / 2);
  if (!audible) return;

  v.step = seg.frequency / sampleRate;
  v.harmonics = 0;
  for (int h = 0; h < kMaxHarmonics; ++h) {
    int n = 2 * h + 1;
    double u = n * seg.frequency / cutoff;
    if (u >= 1) break;
    double taper =
        u <= kTaperStart
            ? 1.0
            : 0.5 + 0.5 * std::cos(std::numbers::pi * (u - kTaperStart) / (1 - kTaperStart));
    v.weights[h] = level * 4 / (std::numbers::pi * n) * taper;
    v.harmonics = h + 1;
  }
}

double Speaker::State::Envelope(std::int64_t pos) const {
  const Voice& v = voice;
  if (v.ramp <= 0) return 1;
  auto last = static_cast<std::int64_t>(rise.size()) - 1;
  double env = 1;
  if (v.fadeIn && pos < v.ramp) env = rise[pos * last / v.ramp];
  std::int64_t fromEnd = v.soundLength - 1 - pos;
  if (v.fadeOut && fromEnd < v.ramp) env = std::min(env, rise[fromEnd * last / v.ramp]);
  return env;
}

// The square wave as a sum of odd harmonics. sin(n x) for odd n follows from the recurrence
// sin((n + 2) x) = 2 cos(2 x) sin(n x) - sin((n - 2) x), so each sample costs one sine. Several
// samples are summed side by side: their recurrences are independent, so the processor need
// not wait for one step of a recurrence before starting the next.
namespace {

void SquareWave(const double* phase, const double* weights, int harmonics, double* sum) {
  std::array<double, kLanes> prev;
  std::array<double, kLanes> cur;
  std::array<double, kLanes> twoCos2x;
  for (int l = 0; l < kLanes; ++l) {
    double s = std::sin(2 * std::numbers::pi * phase[l]);
    twoCos2x[l] = 2 * (1 - 2 * s * s);
    prev[l] = -s;
    cur[l] = s;
    sum[l] = weights[0] * s;
  }
  for (int h = 1; h < harmonics; ++h) {
    for (int l = 0; l < kLanes; ++l) {
      double next = twoCos2x[l] * cur[l] - prev[l];
      prev[l] = cur[l];
      cur[l] = next;
      sum[l] += weights[h] * next;
    }
  }
}

double NextPhase(double phase, double step) {
  phase += step;
  return phase >= 1 ? phase - 1 : phase;
}

}  // namespace

void Speaker::State::Sound(float* out, std::int64_t frames) {
  Voice& v = voice;
  std::array<double, kLanes> phase;
  std::array<double, kLanes> sum;
  for (std::int64_t i = 0; i < frames; i += kLanes) {
    phase[0] = v.phase;
    for (int l = 1; l < kLanes; ++l) phase[l] = NextPhase(phase[l - 1], v.step);
    SquareWave(phase.data(), v.weights.data(), v.harmonics, sum.data());
    // Past the end of the block the last lanes are summed but not used.
    std::int64_t n = std::min<std::int64_t>(kLanes, frames - i);
    for (std::int64_t l = 0; l < n; ++l) {
      std::int64_t pos = v.soundLength - v.soundLeft + i + l;
      bool inRamp = pos < v.ramp || v.soundLength - 1 - pos < v.ramp;
      out[i + l] = static_cast<float>(inRamp ? sum[l] * Envelope(pos) : sum[l]);
      v.phase = NextPhase(v.phase, v.step);
    }
  }
  v.soundLeft -= frames;
}

Speaker::Speaker(int sampleRate, double gain)
    : sampleRate_(sampleRate), state_(std::make_unique<State>(sampleRate, gain)) {}

Speaker::~Speaker() = default;

void Speaker::Queue(const std::vector<Tone>& tones) {
  State& st = *state_;
  std::int64_t added = 0;
  std::lock_guard lock(st.mutex);
  for (const Tone& tone : tones) {
    if (tone.IsCut()) {
      // Drops what waits; the voice sounding is the audio thread's and plays on.
      for (std::size_t i = 0; i < st.count; ++i) {
        const Segment& seg = st.ring[(st.head + i) % st.ring.size()];
        added -= seg.sound + seg.gap;
      }
      st.count = 0;
      st.cut = true;
      continue;
    }
    if (st.count == st.ring.size()) break;
    Segment seg;
    seg.frequency = std::isfinite(tone.frequency) && tone.frequency > 0 ? tone.frequency : 0;
    seg.sound = st.Frames(tone.seconds, st.soundCarry);
    seg.gap = st.Frames(tone.gap, st.gapCarry);
    if (seg.sound == 0 && seg.gap == 0) continue;
    st.ring[(st.head + st.count) % st.ring.size()] = seg;
    ++st.count;
    added += seg.sound + seg.gap;
  }
  st.pending += added;
}

int Speaker::Render(float* out, int frames) {
  State& st = *state_;
  Voice& v = st.voice;
  std::int64_t done = 0;
  std::int64_t played = 0;
  if (st.cut.exchange(false) && v.runsOn) {
    // The tone it was to run on into may be gone: it ends with its fade unless the new next one
    // runs on from it.
    std::lock_guard lock(st.mutex);
    v.runsOn = st.count > 0 && st.Audible(st.ring[st.head].frequency) && st.ring[st.head].sound > 0;
    v.fadeOut = !v.runsOn;
  }
  while (done < frames) {
    if (v.soundLeft == 0 && v.gapLeft == 0 && !st.Fetch()) break;
    std::int64_t room = frames - done;
    if (v.soundLeft > 0) {
      std::int64_t n = std::min(room, v.soundLeft);
      st.Sound(out + done, n);
      done += n;
      played += n;
    } else if (v.gapLeft > 0) {
      std::int64_t n = std::min(room, v.gapLeft);
      std::fill(out + done, out + done + n, 0.0f);
      v.gapLeft -= n;
      done += n;
      played += n;
    }
  }
  std::fill(out + done, out + frames, 0.0f);
  st.pending -= played;
  return static_cast<int>(played);
}

void Speaker::Clear() {
  State& st = *state_;
  std::lock_guard lock(st.mutex);
  st.head = st.count = 0;
  st.voice = Voice{};
  st.pending = 0;
}

double Speaker::Pending() const {
  return static_cast<double>(state_->pending.load()) / sampleRate_;
}

}  // namespace qvz
