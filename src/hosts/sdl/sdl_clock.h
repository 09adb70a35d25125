// The SDL back end's clock: a steady one, in seconds since the back end started.
#pragma once

#include <chrono>

namespace qvz {

class SdlClock {
 public:
  SdlClock();

  // Seconds since the start (Backend::Monotonic).
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  // The local time of day at the start, in seconds since midnight.
  double StartTimeOfDay() const { return startTimeOfDay_; }

 private:
  std::chrono::steady_clock::time_point start_;
  double startTimeOfDay_ = 0;
};

}  // namespace qvz
