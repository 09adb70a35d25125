// The machine's shared logic: text, line input, drawing, key traps, clocks.
#include "machine/machine.h"

#include <gtest/gtest.h>

#include <limits>

#include "hosts/headless/headless_backend.h"
#include "test_support.h"

namespace qvz {
namespace {

using testing::TextAt;

class MachineTest : public ::testing::Test {
 protected:
  MachineTest() { m.SetGraphicsMode(); }
  HeadlessBackend backend;
  Machine m{backend};
};

TEST(FormatTest, Numbers) {
  struct Case {
    int value;
    const char* text;
  } cases[] = {{0, " 0 "}, {1, " 1 "}, {-5, "-5 "}, {32767, " 32767 "}, {-32768, "-32768 "}};
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.value), c.text) << c.value;
}

TEST(FormatTest, Singles) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {0.5f, " .5 "},
      {1.0f, " 1 "},
      {-2.25f, "-2.25 "},
      {1234567.0f, " 1234567 "},
      {12345678.0f, " 1.234568E+07 "},
      {0.001f, " .001 "},
      {1e-8f, " 1E-08 "},
      {100.0f, " 100 "},
      {1.401298e-45f, " 1.401298E-45 "},
      {std::numeric_limits<float>::infinity(), " INF "},
      {-std::numeric_limits<float>::infinity(), "-INF "},
      {std::numeric_limits<float>::quiet_NaN(), " NAN "},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatSingle(c.value), c.text) << c.value;
}

TEST(RoundTest, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(RoundToInt(2.5), 2);
  EXPECT_EQ(RoundToInt(3.5), 4);
  EXPECT_EQ(RoundToInt(-2.5), -2);
  EXPECT_EQ(RoundToInt(2.51), 3);
}

TEST_F(MachineTest, EndingsAndZones) {
  m.LocateText(3, 1);
  m.PrintText("ab", Ending::NextZone);
  EXPECT_EQ(m.CursorColumn(), 15);
  m.LocateText(3, 60);
  m.PrintText("x", Ending::NextZone);
  EXPECT_EQ(m.CursorColumn(), 71);
  m.PrintText("y", Ending::NextZone);
  EXPECT_EQ(m.CursorRow(), 4);
  EXPECT_EQ(m.CursorColumn(), 1);
  m.PrintText("z", Ending::None);
  EXPECT_EQ(m.CursorColumn(), 2);
  m.PrintText("w");
  EXPECT_EQ(m.CursorRow(), 5);
}

TEST_F(MachineTest, TextWrapsAfterColumn80AndScrollsBelowRow30) {
  m.SetTextColour(15);
  m.LocateText(1, 1);
  m.PrintText("TOP");
  m.LocateText(29, 79);
  m.PrintText("abc");  // c wraps to row 30
  // The newline after "c" was below row 30: everything moved up a row, pixels included.
  EXPECT_EQ(TextAt(m, 28, 79, 2), "ab");
  EXPECT_EQ(TextAt(m, 29, 1, 1), "c");
  EXPECT_EQ(TextAt(m, 1, 1, 3), "   ");
  EXPECT_EQ(m.CursorRow(), 30);
  int lit = 0;
  for (int y = 28 * 16; y < 29 * 16; ++y) {
    for (int x = 0; x < 8; ++x) lit += m.ReadPixel(x, y) == 15;
  }
  EXPECT_GT(lit, 0);  // the "c" glyph now on row 29
}

TEST_F(MachineTest, GlyphDrawnInTextColourOverBlack) {
  m.PlotPixel(0, 0, 9);
  m.SetTextColour(12);
  m.PrintText("\xDB", Ending::None);  // full block
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) ASSERT_EQ(m.ReadPixel(x, y), 12);
  }
  m.LocateText(1, 1);
  m.PrintText(" ", Ending::None);
  EXPECT_EQ(m.ReadPixel(0, 0), 0);
}

TEST_F(MachineTest, InputLineNumberRedoAndBackspace) {
  std::int16_t n = 99;
  backend.TypeAt(0, "1x\r");
  backend.TypeAt(1, "12\b3\r");
  m.LocateText(5, 1);
  m.InputLine("N", kInputDefault, n);
  EXPECT_EQ(n, 13);
  EXPECT_EQ(TextAt(m, 5, 1, 5), "N? 1x");
  EXPECT_EQ(TextAt(m, 6, 1, 15), "Redo from start");
  EXPECT_EQ(TextAt(m, 7, 1, 5), "N? 13");
  EXPECT_EQ(m.CursorRow(), 8);
}

TEST_F(MachineTest, InputLineNumberForms) {
  struct Case {
    const char* typed;
    std::int16_t want;
  } cases[] = {{"\r", 0},      {" -7 \r", -7},    {"+5\r", 5},     {"2.5\r", 2},
               {"1e2\r", 100}, {"99999\r3\r", 3}, {"--1\r4\r", 4}, {".\r6\r", 6}};
  for (const auto& c : cases) {
    std::int16_t n = -1;
    backend.TypeAt(backend.Now(), c.typed);
    m.InputLine("", kNoQuestionMark | kSameLine, n);
    EXPECT_EQ(n, c.want) << c.typed;
  }
}

TEST_F(MachineTest, InputLineTextIsCutOrPadded) {
  std::string s;
  backend.TypeAt(0, "abcdefghijklmnopq\r");
  m.InputLine("", kNoQuestionMark | kSameLine, s, 15);
  EXPECT_EQ(s, "abcdefghijklmno");
  backend.TypeAt(1, "ab\r");
  m.InputLine("", kNoQuestionMark | kSameLine, s, 10);
  EXPECT_EQ(s, "ab        ");
  // Only Backspaces, control characters and a very long line: no harm done.
  backend.TypeAt(2, "\b\b\b\x01\x1b" + std::string(1000, 'z') + "\r", 0.001);
  m.LocateText(30, 70);
  m.InputLine("", kInputDefault, s, 5);
  EXPECT_EQ(s, "zzzzz");
}

// The back end hears when a line is being read and when it is over: once for a number asked
// again after "Redo from start", and also when the program ends in the middle of the line.
TEST_F(MachineTest, InputLineTellsTheBackEndWhileItReads) {
  using enum LineRead;
  std::int16_t n = 0;
  std::string s;
  backend.TypeAt(0, "x\r7\r");
  m.InputLine("", kInputDefault, n);
  backend.TypeAt(1, "ab\r");
  m.InputLine("", kInputDefault, s, 4);
  EXPECT_EQ(backend.LineHints(), (std::vector<LineRead>{Number, None, Text, None}));
  backend.TypeAt(2, "12");
  backend.PressAt(3, KeyPress::Break());
  EXPECT_TRUE(RunToEnd([&] { m.InputLine("", kInputDefault, n); }).has_value());
  EXPECT_EQ(backend.LineHints(), (std::vector<LineRead>{Number, None, Text, None, Number, None}));
}

TEST_F(MachineTest, DrawingIsClippedAndXorUndoes) {
  m.PlotPixel(-1, 5, 3);
  m.PlotPixel(640, 5, 3);
  m.PlotPixel(5, 480, 3);
  m.DrawLine(-100, -100, 1000, 1000, 4);
  EXPECT_EQ(m.ReadPixel(10, 10), 4);
  EXPECT_EQ(m.ReadPixel(479, 479), 4);
  m.PlotPixel(1, 1, 19);  // attributes modulo 16
  EXPECT_EQ(m.ReadPixel(1, 1), 3);

  Image img, under, after;
  m.CaptureImage(0, 0, 14, 14, img);
  ASSERT_EQ(img.width, 15);
  const Image before = img;
  m.CaptureImage(200, 100, 214, 114, under);
  m.PasteImage(200, 100, img, PasteMode::Xor);
  m.CaptureImage(200, 100, 214, 114, after);
  EXPECT_NE(after, under);
  m.PasteImage(200, 100, img, PasteMode::Xor);
  m.CaptureImage(200, 100, 214, 114, after);
  EXPECT_EQ(after, under);
  m.PasteImage(630, 470, before, PasteMode::Overwrite);  // partly off the screen
  EXPECT_EQ(m.ReadPixel(631, 471), 3);
}

TEST_F(MachineTest, FloodFillStopsAtBorder) {
  m.DrawLine(10, 10, 50, 10, 6);
  m.DrawLine(50, 10, 50, 50, 6);
  m.DrawLine(50, 50, 10, 50, 6);
  m.DrawLine(10, 50, 10, 10, 6);
  m.FloodFill(20, 20, 2, 6);
  EXPECT_EQ(m.ReadPixel(11, 11), 2);
  EXPECT_EQ(m.ReadPixel(49, 49), 2);
  EXPECT_EQ(m.ReadPixel(10, 30), 6);
  EXPECT_EQ(m.ReadPixel(9, 30), 0);
  EXPECT_EQ(m.ReadPixel(51, 30), 0);
}

TEST_F(MachineTest, PaletteComponents) {
  m.SetPaletteEntry(6, 65536 * 3 + 256 * 2 + 1);
  EXPECT_EQ(m.GetScreen().Palette()[6], (PaletteEntry{1, 2, 3}));
  m.ResetPalette();
  EXPECT_EQ(m.GetScreen().Palette()[6], (PaletteEntry{42, 21, 0}));
}

class TrapTest : public MachineTest {
 protected:
  TrapTest() {
    for (TrapKey k : {TrapKey::Up, TrapKey::Down, TrapKey::F12}) {
      m.SetUpTrap(k, [this, k] {
        log += "<" + std::to_string(static_cast<int>(k));
        if (k == TrapKey::F12) m.Sleep(1.0);  // a long handler, like the pause
        log += ">";
      });
    }
  }
  std::string log;
};

TEST_F(TrapTest, OffTrapsGoToPollKeyOnTrapsNever) {
  backend.PressAt(0, testing::Up());
  m.Check();
  EXPECT_EQ(m.PollKey(), std::string("\0H", 2));
  EXPECT_EQ(log, "");
  m.TrapOn(TrapKey::Up);
  backend.PressAt(0, testing::Up());
  backend.PressAt(0, KeyPress::Char('a'));
  m.Check();
  EXPECT_EQ(log, "<0>");
  EXPECT_EQ(m.PollKey(), "a");
  EXPECT_EQ(m.PollKey(), "");
}

TEST_F(TrapTest, HeldKeyRemembersOnePressOthersNest) {
  m.TrapOn(TrapKey::F12);
  m.TrapOn(TrapKey::Up);
  backend.PressAt(0, testing::F12());
  backend.PressAt(0.2, testing::F12());  // during the handler: remembered
  backend.PressAt(0.3, testing::F12());  // counts with the one before
  backend.PressAt(0.5, testing::Up());   // another key's handler runs inside
  m.Check();
  m.Sleep(3);
  EXPECT_EQ(log, "<6<0>><6>");
}

TEST_F(TrapTest, BurstOfPressesAllHandledInOrder) {
  m.TrapOn(TrapKey::Up);
  m.TrapOn(TrapKey::Down);
  for (int i = 0; i < 5; ++i) {
    backend.PressAt(0, testing::Up());
    backend.PressAt(0, testing::Down());
  }
  m.Check();
  EXPECT_EQ(log, "<0><1><0><1><0><1><0><1><0><1>");
}

TEST_F(TrapTest, CtrlBreakEndsTheProgram) {
  backend.TypeAt(0, "xyz");
  backend.PressAt(0, KeyPress::Break());
  m.LocateText(2, 1);
  EXPECT_EQ(RunToEnd([&] { m.Check(); }), std::optional<int>(0));
  EXPECT_EQ(TextAt(m, 2, 1, 7), "*Break*");
  EXPECT_EQ(m.PollKey(), "");
}

TEST_F(MachineTest, ClocksAndTicks) {
  backend.SetStartTimeOfDay(100.0);
  EXPECT_FLOAT_EQ(m.SecondsSinceMidnight(), 1820 / 18.2f);
  EXPECT_EQ(m.ReadClockTicks(), 1820);
  // 65536 ticks after midnight the low word has wrapped once; 32768 is negative.
  HeadlessBackend late;
  late.SetStartTimeOfDay(32768 / 18.2 + 1e-6);
  Machine m2(late);
  EXPECT_EQ(m2.ReadClockTicks(), -32768);
  // Just before midnight, a second later the time of day starts again near 0.
  HeadlessBackend night;
  night.SetStartTimeOfDay(86399.5);
  Machine m3(night);
  EXPECT_GT(m3.SecondsSinceMidnight(), 86399.0f);
  m3.Sleep(1.0);
  EXPECT_LT(m3.SecondsSinceMidnight(), 1.0f);
}

TEST_F(MachineTest, IdleWakesAtEachTick) {
  const std::int16_t t0 = m.ReadClockTicks();
  m.Idle();
  EXPECT_EQ(m.ReadClockTicks(), t0 + 1);
  m.Idle();
  EXPECT_EQ(m.ReadClockTicks(), t0 + 2);
}

TEST_F(MachineTest, WaitSecondsEndsEarlyOnAKeyThatStaysWaiting) {
  backend.PressAt(1.5, KeyPress::Char('k'));
  m.WaitSeconds(3);
  EXPECT_DOUBLE_EQ(backend.Now(), 1.5);
  EXPECT_EQ(m.PollKey(), "k");
  m.WaitSeconds(2);
  EXPECT_DOUBLE_EQ(backend.Now(), 3.5);
}

std::string Rests(int count) {
  std::string music;
  for (int i = 0; i < count; ++i) music += " P20";  // 0.1 s each
  return music;
}

// Sound in the background never waits: music that does not fit the speaker's queue whole is
// left out, its settings applied all the same; what fits goes in at once, after what is queued.
TEST_F(MachineTest, BackgroundSoundThatDoesNotFitIsLeftOut) {
  EXPECT_FALSE(m.PlayMusic("MB ML" + Rests(Machine::kSoundQueueEntries + 1)));
  EXPECT_TRUE(backend.Played().empty());
  EXPECT_EQ(m.Music().Settings().articulation, Articulation::Legato);

  EXPECT_TRUE(m.PlayMusic("MB" + Rests(Machine::kSoundQueueEntries)));  // fills it
  EXPECT_FALSE(m.SoundTone(440, 18.2));
  m.Sleep(0.15);  // the first rest has ended and the second sounds: two places are free
  const std::uint64_t next = m.SoundEntriesQueued();
  EXPECT_TRUE(m.SoundTone(440, 18.2));
  EXPECT_TRUE(m.SoundTone(440, 18.2));
  EXPECT_FALSE(m.SoundTone(440, 18.2));
  EXPECT_DOUBLE_EQ(backend.Now(), 0.15);
  ASSERT_EQ(backend.Played().size(), static_cast<size_t>(Machine::kSoundQueueEntries + 2));
  EXPECT_NEAR(backend.Played()[Machine::kSoundQueueEntries].start, 6.4, 1e-9);

  // An entry's start is known once it sounds.
  EXPECT_FALSE(m.SoundEntryStarted(next));
  m.Sleep(6.3);
  EXPECT_TRUE(m.SoundEntryStarted(next));
  EXPECT_FALSE(m.SoundEntryStarted(next + 1));
  EXPECT_FALSE(m.SoundEntryStarted(next + 2));  // not queued
}

// Foreground music is queued whole, however long, and waited for until it has played; a trapped
// key pressed meanwhile is handled during the wait, and closing the window ends it.
TEST_F(MachineTest, ForegroundMusicWaitsUntilPlayedWhileTrapsRun) {
  int ups = 0;
  m.SetUpTrap(TrapKey::Up, [&] { ++ups; });
  m.TrapOn(TrapKey::Up);
  backend.PressAt(0.35, KeyPress::Extended(scan::kUp));
  const std::string music = "MF" + Rests(Machine::kSoundQueueEntries + 6);
  EXPECT_TRUE(m.PlayMusic(music));
  EXPECT_NEAR(backend.Now(), 7.0, 1e-9);
  EXPECT_EQ(ups, 1);
  const std::vector<PlayedTone>& played = backend.Played();
  ASSERT_EQ(played.size(), static_cast<size_t>(Machine::kSoundQueueEntries + 6));
  for (size_t i = 0; i < played.size(); ++i) EXPECT_NEAR(played[i].start, 0.1 * i, 1e-6) << i;

  backend.PressAt(backend.Now() + 2, KeyPress::Quit());
  EXPECT_THROW(m.PlayMusic(music), ProgramEnd);
}

// A back end that counts how often it is asked how much sound is still to play: each answer is
// a record of a recording, so the machine asks only when it must.
class CountingBackend : public HeadlessBackend {
 public:
  double SoundPending() override {
    ++asked;
    return HeadlessBackend::SoundPending();
  }
  int asked = 0;
};

// Music that must begin within some time is left out when it would begin later. The back end is
// asked only when the queue as last seen says no: since then it can only have played on.
TEST(MachineSoundTest, MusicThatWouldBeginTooLateIsLeftOut) {
  CountingBackend backend;
  Machine m(backend);
  const SoundFit fit = SoundFit::StartingWithin(2);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(m.PlayMusic("MB L2 C", fit)) << i;  // 1 s each
  EXPECT_EQ(backend.asked, 0);
  EXPECT_FALSE(m.PlayMusic("MB L2 C", fit));  // it would begin at 3 s
  EXPECT_EQ(backend.asked, 1);
  m.Sleep(1.5);
  EXPECT_TRUE(m.PlayMusic("MB L2 C", fit));  // 1.5 s from now
  EXPECT_EQ(backend.asked, 2);
  ASSERT_EQ(backend.Played().size(), 4u);
  EXPECT_DOUBLE_EQ(backend.Played()[3].start, 3.0);
  EXPECT_TRUE(m.PlayMusic("MB L2 C"));  // no limit: after the rest, at 4 s
  EXPECT_EQ(backend.asked, 2);
}

// Where music that may cut does not fit, the entries queued before the given one that have not
// begun to sound are dropped: the one sounding ends, the entries from the given one on follow it
// again, then the new music.
TEST(MachineSoundTest, ACutDropsEarlierSoundThatHasNotBegun) {
  HeadlessBackend backend;
  Machine m(backend);
  std::string notes = "MB L20";
  for (int i = 0; i < 20; ++i) notes += " C";  // 0.1 s each
  ASSERT_TRUE(m.PlayMusic("MB" + Rests(40)));  // entries 0 to 39, until 4 s
  m.Sleep(0.25);                               // entry 2 sounds
  const SoundFit fit = SoundFit::CuttingBefore(m.SoundEntriesQueued());
  EXPECT_TRUE(m.PlayMusic(notes, fit));  // entries 40 to 59 fit behind the rests: no cut
  EXPECT_NEAR(backend.Played().back().start, 5.9, 1e-9);
  EXPECT_TRUE(m.PlayMusic(notes, fit));  // 20 more do not: the rests 3 to 39 go
  EXPECT_DOUBLE_EQ(backend.Now(), 0.25);
  const std::vector<PlayedTone>& played = backend.Played();
  ASSERT_EQ(played.size(), 3u + 20 + 20);
  for (size_t i = 0; i < played.size(); ++i) {
    EXPECT_NEAR(played[i].start, 0.1 * static_cast<double>(i), 1e-9) << i;
    EXPECT_EQ(played[i].tone.frequency == 0, i < 3) << i;
  }
  EXPECT_TRUE(m.SoundEntryStarted(3));    // dropped
  EXPECT_FALSE(m.SoundEntryStarted(40));  // waits, behind entry 2
  EXPECT_NEAR(backend.SoundPending(), 4.3 - 0.25, 1e-9);
}

// A tone whose length is negative, infinite or not a number takes neither room nor time, in the
// machine's count and in the back end's timing alike: the sound around it keeps its length.
TEST(MachineSoundTest, TonesOfNoLengthTakeNoTime) {
  const double none[] = {-18.2, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()};
  for (const double ticks : none) {
    HeadlessBackend backend;
    Machine m(backend);
    m.SoundTone(440, 18.2);  // a second
    m.SoundTone(440, ticks);
    EXPECT_NEAR(backend.SoundPending(), 1.0, 1e-3) << ticks;
    m.SoundTone(440, 18.2);
    EXPECT_NEAR(backend.SoundPending(), 2.0, 1e-3) << ticks;
    EXPECT_EQ(m.SoundEntriesQueued(), 2u) << ticks;
  }
}

TEST_F(MachineTest, RandomUnitIsSeededAndInRange) {
  m.Randomize(1234);
  std::vector<float> a;
  for (int i = 0; i < 1000; ++i) {
    a.push_back(m.RandomUnit());
    ASSERT_GE(a.back(), 0.0f);
    ASSERT_LT(a.back(), 1.0f);
  }
  m.Randomize(1234);
  for (float v : a) ASSERT_EQ(m.RandomUnit(), v);
}

}  // namespace
}  // namespace qvz
