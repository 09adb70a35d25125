// The PC speaker as the sound card plays it: a queue of tones and rests and the square-wave
// synthesiser that renders them. Shared by both back ends; Queue and Pending may be called from
// one thread while Render runs on another (the audio callback).
//
// The square wave is built from its odd harmonics below the audible limit, so even the highest
// tones carry no aliasing; each sounding stretch fades in and out over a few milliseconds, and
// legato tones that follow each other directly run on without a fade.
#pragma once

#include <memory>
#include <vector>

#include "machine/backend.h"

namespace qvz {

class Speaker {
 public:
  // How many tones the queue holds; tones queued beyond that are dropped.
  static constexpr int kCapacity = 1 << 14;
  // Peak amplitude of the fundamental of a plain square wave (1 is full scale).
  static constexpr double kLevel = 0.2;
  // The rate the back ends play the speaker at.
  static constexpr int kSampleRate = 48000;
  // Length of the fade at the start and the end of a sounding stretch.
  static constexpr double kRampSeconds = 0.003;

  // `gain` scales the level (0 to 1: never louder than kLevel).
  explicit Speaker(int sampleRate, double gain = 1);
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  int SampleRate() const { return sampleRate_; }
  // Appends tones after whatever is still queued; a cut among them (Tone::Cut) drops the tones
  // that wait, and the one sounding plays to its end.
  void Queue(const std::vector<Tone>& tones);
  // Renders the next `frames` mono samples (silence once the queue is empty); answers how many
  // of them came from the queue. Takes the queue's lock only briefly, when a new tone starts, and
  // never allocates.
  int Render(float* out, int frames);
  // Seconds of queued sound (tones and their gaps) not yet rendered.
  double Pending() const;
  // Drops whatever is queued; only while nothing renders.
  void Clear();

 private:
  struct State;
  int sampleRate_;
  std::unique_ptr<State> state_;
};

}  // namespace qvz
