/*
 * StoppableTime packs its state into one atomic 64-bit value: the low bit says stopped, and the
 * rest is a count of nanoseconds. While running, that count is the time lost to suspensions, taken
 * off the raw reading. While stopped, it is the reading the clock stands at. SdlClock records the
 * steady start and the local time of day at that start.
 */
#include "hosts/sdl/sdl_clock.h"

#include <cmath>
#include <ctime>

namespace qvz {

namespace {

// Gives seconds since local midnight; the sub-second fraction is what to_time_t's whole seconds
// left out.
double LocalTimeOfDay(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  const auto whole = std::chrono::system_clock::from_time_t(t);
  const double fraction = std::chrono::duration<double>(when - whole).count();
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

constexpr double kTicksPerSecond = 1e9;

// Rounded up when the clock stops and down when it goes on, so that it never reads less than it
// read a moment before.
std::int64_t TicksUp(double seconds) {
  return static_cast<std::int64_t>(std::ceil(seconds * kTicksPerSecond));
}
std::int64_t TicksDown(double seconds) {
  return static_cast<std::int64_t>(std::floor(seconds * kTicksPerSecond));
}

}  // namespace

double StoppableTime::Reading(double raw) const {
  const std::int64_t state = state_.load(std::memory_order_acquire);
  // While stopped, the raw time plays no part.
  if ((state & 1) != 0) return static_cast<double>(state >> 1) / kTicksPerSecond;
  return raw - static_cast<double>(state >> 1) / kTicksPerSecond;
}

void StoppableTime::Suspend(double raw) {
  const std::int64_t state = state_.load(std::memory_order_acquire);
  if ((state & 1) != 0) return;
  // Example: 2 s already lost and a raw reading of 10.0 give a clock standing at 8e9 ticks.
  // Resuming at raw 15.0 then loses 7e9 ticks, so the clock reads 8.0 again.
  const std::int64_t standsAt = TicksUp(raw) - (state >> 1);
  state_.store(standsAt * 2 + 1, std::memory_order_release);
}

void StoppableTime::Resume(double raw) {
  const std::int64_t state = state_.load(std::memory_order_acquire);
  if ((state & 1) == 0) return;
  const std::int64_t lost = TicksDown(raw) - (state >> 1);
  state_.store(lost * 2, std::memory_order_release);
}

bool StoppableTime::Suspended() const {
  return (state_.load(std::memory_order_acquire) & 1) != 0;
}

SdlClock::SdlClock()
    : start_(std::chrono::steady_clock::now()),
      startTimeOfDay_(LocalTimeOfDay(std::chrono::system_clock::now())) {}

}  // namespace qvz
