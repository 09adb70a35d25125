// The SDL back end's clock stands still while the machine is suspended and goes on from where it
// stood, never reading less than it read before.
#include "hosts/sdl/sdl_clock.h"

#include <gtest/gtest.h>

namespace qvz {
namespace {

TEST(StoppableTime, StandsStillWhileSuspendedAndGoesOnFromThere) {
  StoppableTime time;
  EXPECT_DOUBLE_EQ(time.Reading(1.5), 1.5);
  time.Suspend(2.0);
  EXPECT_TRUE(time.Suspended());
  EXPECT_DOUBLE_EQ(time.Reading(2.0), 2.0);
  EXPECT_DOUBLE_EQ(time.Reading(60.0), 2.0);
  time.Suspend(70.0);  // again while suspended: still where it stopped
  EXPECT_DOUBLE_EQ(time.Reading(80.0), 2.0);
  time.Resume(100.0);
  EXPECT_FALSE(time.Suspended());
  EXPECT_DOUBLE_EQ(time.Reading(100.0), 2.0);
  EXPECT_DOUBLE_EQ(time.Reading(100.25), 2.25);
  time.Resume(101.0);  // again while running: nothing
  EXPECT_DOUBLE_EQ(time.Reading(101.0), 3.0);
  // A second suspension adds to the first.
  time.Suspend(101.0);
  time.Resume(200.0);
  EXPECT_DOUBLE_EQ(time.Reading(201.0), 4.0);
}

// At awkward moments, the reading around a suspension never goes back.
TEST(StoppableTime, NeverReadsLessThanBefore) {
  StoppableTime time;
  double last = 0;
  double raw = 0.1234567891;
  for (int i = 0; i < 1000; ++i) {
    raw += 0.0123456789;
    EXPECT_GE(time.Reading(raw), last) << i;
    last = time.Reading(raw);
    if (i % 2 == 0) {
      time.Suspend(raw);
    } else {
      time.Resume(raw);
    }
    EXPECT_GE(time.Reading(raw), last) << i;
    last = time.Reading(raw);
  }
}

TEST(SdlClock, SuspendedReadsTheSameUntilResumed) {
  SdlClock clock;
  clock.Suspend();
  const double stood = clock.Seconds();
  EXPECT_EQ(clock.Seconds(), stood);
  clock.Resume();
  EXPECT_GE(clock.Seconds(), stood);
}

}  // namespace
}  // namespace qvz
