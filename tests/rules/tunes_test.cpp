// The game's tunes and alarm, as the headless speaker receives them.
#include "rules/tunes.h"

#include <gtest/gtest.h>

#include <vector>

#include "hosts/headless/headless_backend.h"
#include "machine/machine.h"

namespace qvz {
namespace {

class TunesTest : public ::testing::Test {
 protected:
  std::vector<Tone> Tones() const {
    std::vector<Tone> tones;
    for (const PlayedTone& p : backend.Played()) tones.push_back(p.tone);
    return tones;
  }

  HeadlessBackend backend;
  Machine m{backend};
  Game g{m};
};

Tone Normal(double frequency, double seconds) {
  return {frequency, seconds * 7 / 8, seconds / 8};
}

TEST_F(TunesTest, TrapTuneNotes) {
  PlayTune(m, 1);
  const double l15 = 2.0 / 15;
  std::vector<Tone> want = {Normal(392, l15), Normal(523, l15), Normal(659, l15), Normal(784, l15),
                            {0, 0.2, 0},      Normal(659, l15), Normal(784, 0.4), {0, 2, 0}};
  std::vector<Tone> got = Tones();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].frequency, want[i].frequency) << i;
    EXPECT_NEAR(got[i].seconds, want[i].seconds, 1e-12) << i;
    EXPECT_NEAR(got[i].gap, want[i].gap, 1e-12) << i;
  }
  EXPECT_EQ(backend.Now(), 0);  // background: the game did not wait
}

// The level set-up plays tunes 4 to 7 in quick succession: they queue up behind each other, and
// the legato that tune 6 switches on holds for every later note of the run.
TEST_F(TunesTest, SetUpTunesFollowOneAnotherAndLegatoSticks) {
  std::vector<size_t> firstOf;
  for (int n = 4; n <= 7; ++n) {
    firstOf.push_back(backend.Played().size());
    PlayTune(m, n);
  }
  EXPECT_EQ(backend.Now(), 0);
  const std::vector<PlayedTone>& played = backend.Played();
  ASSERT_EQ(played.size(), 22u + 17u + 16u + 8u);
  for (size_t i = 1; i < played.size(); ++i) {
    const PlayedTone& before = played[i - 1];
    EXPECT_NEAR(played[i].start, before.start + before.tone.seconds + before.tone.gap, 1e-9) << i;
  }
  // Tune 4 ends in "o1 L12 A- L10 A P15 D P3": the flat is the semitone below.
  EXPECT_EQ(played[firstOf[1] - 5].tone.frequency, 208);
  EXPECT_EQ(played[firstOf[1] - 4].tone.frequency, 220);

  auto isLegato = [](const Tone& t) { return t.frequency == 0 || t.gap == 0; };
  EXPECT_FALSE(isLegato(played[firstOf[2]].tone));     // tune 6 begins in the normal articulation
  EXPECT_TRUE(isLegato(played[firstOf[3] - 2].tone));  // "ML E" near its end
  for (size_t i = firstOf[3]; i < played.size(); ++i) EXPECT_TRUE(isLegato(played[i].tone)) << i;

  size_t before = played.size();
  PlayTune(m, 9);
  for (size_t i = before; i < played.size(); ++i) EXPECT_TRUE(isLegato(played[i].tone)) << i;
}

TEST_F(TunesTest, OtherNumbersAreSilent) {
  for (int n : {0, 15, -1, 32767}) PlayTune(m, n);
  EXPECT_TRUE(backend.Played().empty());
  EXPECT_EQ(backend.Now(), 0);
  EXPECT_TRUE(m.Music().Settings().background);
  EXPECT_EQ(m.Music().Settings().articulation, Articulation::Normal);
}

TEST_F(TunesTest, EveryTuneIsExactAndAudible) {
  EXPECT_EQ(TuneText(10), "o3 L15 C C P10 ");
  EXPECT_EQ(TuneText(14), "o3 L10 f");
  EXPECT_EQ(TuneText(0), "");
  EXPECT_EQ(TuneText(15), "");
  for (int n = 1; n <= kTuneCount; ++n) {
    size_t before = backend.Played().size();
    PlayTune(m, n);
    EXPECT_GT(backend.Played().size(), before) << n;
  }
}

TEST_F(TunesTest, Alarm) {
  PlayAlarm(g);
  EXPECT_TRUE(backend.Played().empty());

  g.gs.soundOn = -1;
  PlayAlarm(g);
  const double tick = 1 / 18.2;
  std::vector<Tone> once = {{7900, tick, 0}, {7950, tick, 0}, {8000, tick, 0}, {0, 3 * tick, 0}};
  std::vector<Tone> want = once;
  want.insert(want.end(), once.begin(), once.end());
  std::vector<Tone> got = Tones();
  ASSERT_EQ(got.size(), want.size());
  ASSERT_EQ(want.size(), static_cast<size_t>(kAlarmEntries));
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].frequency, want[i].frequency) << i;
    EXPECT_NEAR(got[i].seconds, want[i].seconds, 1e-12) << i;
    EXPECT_EQ(got[i].gap, 0) << i;
  }
  EXPECT_EQ(backend.Now(), 0);
}

// An alarm is not queued while the one before it still waits unplayed; once that one sounds, the
// next goes in behind it. The alarm never waits for room: where there is none, it is left out.
TEST_F(TunesTest, AlarmIsNotQueuedTwiceAndNeverWaits) {
  g.gs.soundOn = 1;
  PlayTune(m, 1);  // 3.27 s, 8 entries
  const size_t tune = backend.Played().size();
  PlayAlarm(g);
  EXPECT_EQ(backend.Played().size(), tune + kAlarmEntries);
  PlayAlarm(g);  // the first still waits behind the tune
  EXPECT_EQ(backend.Played().size(), tune + kAlarmEntries);
  m.Sleep(3.3);  // the tune has ended: the first alarm sounds
  PlayAlarm(g);
  EXPECT_EQ(backend.Played().size(), tune + 2 * kAlarmEntries);
  EXPECT_NEAR(backend.Played()[tune + kAlarmEntries].start,
              backend.Played()[tune].start + 12 / 18.2, 1e-9);
  PlayAlarm(g);
  EXPECT_EQ(backend.Played().size(), tune + 2 * kAlarmEntries);

  // A level set-up's four tunes fill 63 of the 64 places on an empty queue, without a wait; an
  // alarm then finds no room and is left out rather than holding up play.
  m.Sleep(10);
  const double start = backend.Now();
  const size_t before = backend.Played().size();
  for (int n = 4; n <= 7; ++n) PlayTune(m, n);
  EXPECT_EQ(backend.Played().size(), before + 63);
  PlayAlarm(g);
  EXPECT_EQ(backend.Played().size(), before + 63);
  EXPECT_EQ(backend.Now(), start);
}

}  // namespace
}  // namespace qvz
