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
    m.Sleep(30);  // each on an empty queue
  }
}

// A tune that is left out still makes its settings: after tune 6 found no room, later notes are
// held legato all the same.
TEST_F(TunesTest, ALeftOutTuneStillAppliesItsSettings) {
  std::string rests = "MB";
  for (int i = 0; i < Machine::kSoundQueueEntries; ++i) rests += " P64";
  ASSERT_TRUE(m.PlayMusic(rests));
  const size_t before = backend.Played().size();
  PlayTune(m, 6);
  EXPECT_EQ(backend.Played().size(), before);
  EXPECT_EQ(m.Music().Settings().articulation, Articulation::Legato);
  m.Sleep(5);
  PlayTune(m, 9);
  ASSERT_GT(backend.Played().size(), before);
  for (size_t i = before; i < backend.Played().size(); ++i) {
    EXPECT_EQ(backend.Played()[i].tone.gap, 0) << i;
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

// An alarm is not queued while the one before it still waits unplayed, nor where it would begin
// more than two seconds late, nor where it finds no room: it never holds up play, and what is
// heard of it is never more than two seconds behind the board.
TEST_F(TunesTest, AlarmIsLeftOutWhenItWouldWaitOrBeLate) {
  const double alarm = 12 / 18.2;
  g.gs.soundOn = 1;
  PlayAlarm(g);
  PlayAlarm(g);  // the first has not begun: left out
  EXPECT_EQ(backend.Played().size(), static_cast<size_t>(kAlarmEntries));
  m.Sleep(0.1);
  PlayAlarm(g);  // the first sounds: this one follows it
  EXPECT_EQ(backend.Played().size(), static_cast<size_t>(2 * kAlarmEntries));
  EXPECT_NEAR(backend.Played()[kAlarmEntries].start, alarm, 1e-9);

  PlayTune(m, 1);  // 3.27 s, from the end of the second alarm
  const double tuneEnd = 2 * alarm + 2.0 / 15 * 5 + 0.2 + 0.4 + 2;
  ASSERT_NEAR(backend.SoundPending(), tuneEnd - 0.1, 1e-9);
  const size_t queued = backend.Played().size();
  m.Sleep(alarm * 2 - 0.1 + 0.01);  // the tune sounds: an alarm now would begin 3.26 s late
  PlayAlarm(g);
  EXPECT_EQ(backend.Played().size(), queued);
  m.Sleep(1.3);  // 1.96 s late
  PlayAlarm(g);
  ASSERT_EQ(backend.Played().size(), queued + kAlarmEntries);
  EXPECT_NEAR(backend.Played()[queued].start, tuneEnd, 1e-9);

  // 64 short rests fill the queue for 2 s: an alarm would begin in time, but finds no room.
  m.Sleep(10);
  std::string rests = "MB";
  for (int i = 0; i < Machine::kSoundQueueEntries; ++i) rests += " P64";
  ASSERT_TRUE(m.PlayMusic(rests));
  const size_t before = backend.Played().size();
  m.Sleep(0.01);
  PlayAlarm(g);
  EXPECT_EQ(backend.Played().size(), before);
  m.Sleep(0.04);  // two places free: still none for the alarm's eight
  PlayAlarm(g);
  EXPECT_EQ(backend.Played().size(), before);
  m.Sleep(0.21);  // nine places
  PlayAlarm(g);
  EXPECT_EQ(backend.Played().size(), before + kAlarmEntries);
  EXPECT_NEAR(backend.Played()[before].start, backend.Played()[before - 1].start + 2.0 / 64, 1e-9);
}

}  // namespace
}  // namespace qvz
