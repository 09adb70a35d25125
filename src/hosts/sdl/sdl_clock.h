// The SDL back end's clock: a steady one, in seconds since the back end started, which stands
// still while the machine is suspended (the window minimised), as a PC's clock does while its
// power is suspended.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace qvz {

// Seconds of a running clock less the time spent suspended. Kept in one atomic word, so that the
// audio threads may read the clock while the game's thread suspends or resumes it.
class StoppableTime {
 public:
  // The reading when the running clock reads `raw`.
  double Reading(double raw) const;
  // From `raw` on, the reading stands still; until Resume. Again while suspended: nothing.
  void Suspend(double raw);
  // From `raw` on, the reading goes on from where it stood. While running: nothing.
  void Resume(double raw);
  bool Suspended() const;

 private:
  // Nanoseconds, doubled: even, the time lost to suspensions so far; odd, the reading at which
  // the clock stands.
  std::atomic<std::int64_t> state_{0};
};

class SdlClock {
 public:
  SdlClock();

  // Seconds since the start, less the time suspended (Backend::Monotonic).
  double Seconds() const { return time_.Reading(Raw()); }
  // The local time of day at the start, in seconds since midnight.
  double StartTimeOfDay() const { return startTimeOfDay_; }

  // The machine's power suspended and back: the clock stops and goes on.
  void Suspend() { time_.Suspend(Raw()); }
  void Resume() { time_.Resume(Raw()); }
  bool Suspended() const { return time_.Suspended(); }

 private:
  double Raw() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

  std::chrono::steady_clock::time_point start_;
  double startTimeOfDay_ = 0;
  StoppableTime time_;
};

}  // namespace qvz
