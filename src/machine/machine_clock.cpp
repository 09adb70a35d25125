// Time of day, clock ticks, waits and random numbers.
#include <algorithm>
#include <cmath>

#include "machine/machine.h"

namespace qvz {

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr long kTicksPerDay = 1572480;  // 86400 s at 18.2 ticks a second

}  // namespace

double Machine::TimeOfDay() {
  return std::fmod(backend_.StartTimeOfDay() + backend_.Monotonic(), kSecondsPerDay);
}

long Machine::TickCount() {
  // The small allowance keeps a reading taken exactly at a tick's start from falling into the
  // tick before it through rounding.
  const long ticks = static_cast<long>(std::floor(TimeOfDay() * kTicksPerSecond + 1e-6));
  return std::clamp(ticks, 0L, kTicksPerDay - 1);
}

float Machine::SecondsSinceMidnight() {
  Check();
  return static_cast<float>(static_cast<double>(TickCount()) / kTicksPerSecond);
}

std::int16_t Machine::ReadClockTicks() {
  Check();
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(TickCount() & 0xFFFF));
}

void Machine::Present() {
  if (!graphics_) return;
  const Rect dirty = screen_.TakeDirty();
  if (!dirty.Empty()) backend_.Present(screen_, dirty);
  lastPresent_ = backend_.Monotonic();
}

void Machine::Idle() {
  Present();
  // Wake at the next tick of the BIOS clock, or earlier for input.
  const double tod = TimeOfDay();
  const double nextTick = static_cast<double>(TickCount() + 1) / kTicksPerSecond;
  backend_.WaitUntil(backend_.Monotonic() + std::max(nextTick - tod, 0.0) + 1e-7);
  Check();
}

void Machine::Sleep(double seconds) {
  const double end = backend_.Monotonic() + seconds;
  Check();
  while (backend_.Monotonic() < end) {
    Present();
    backend_.WaitUntil(end);
    Check();
  }
}

void Machine::WaitSeconds(double seconds) {
  const double end = backend_.Monotonic() + seconds;
  Check();
  while (keyboard_.empty() && backend_.Monotonic() < end) {
    Present();
    backend_.WaitUntil(end);
    Check();
  }
}

float Machine::RandomUnit() {
  // A 24-bit linear congruential generator: each draw is a multiple of 2^-24 in [0, 1), which a
  // single holds exactly.
  random_ = (random_ * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
  return static_cast<float>(random_) / 16777216.0f;
}

void Machine::Randomize(std::uint32_t seed) {
  random_ = seed & 0xFFFFFFu;
}

}  // namespace qvz
