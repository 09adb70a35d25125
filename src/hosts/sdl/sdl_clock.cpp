#include "hosts/sdl/sdl_clock.h"

#include <ctime>

namespace qvz {

namespace {

double LocalTimeOfDay(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  const auto whole = std::chrono::system_clock::from_time_t(t);
  const double fraction = std::chrono::duration<double>(when - whole).count();
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

}  // namespace

SdlClock::SdlClock()
    : start_(std::chrono::steady_clock::now()),
      startTimeOfDay_(LocalTimeOfDay(std::chrono::system_clock::now())) {}

}  // namespace qvz
