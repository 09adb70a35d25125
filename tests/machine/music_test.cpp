// The music-string player: strings to tones, settings that carry over, references, bad input.
#include "machine/music.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvz {
namespace {

// One row of a table: a music string and the tones a freshly made player must return for it.
struct Case {
  const char* text;
  std::vector<Tone> tones;
};

// The size is checked with ASSERT so a wrong count ends the check before `got[i]` could be read
// past its end. Frequencies must match exactly, while the two durations come from divisions and
// get a 1e-12 margin. Every message repeats the string so the failing row can be found.
void ExpectTones(const std::vector<Tone>& got, const std::vector<Tone>& want, const char* text) {
  ASSERT_EQ(got.size(), want.size()) << '"' << text << '"';
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_DOUBLE_EQ(got[i].frequency, want[i].frequency) << '"' << text << "\" tone " << i;
    EXPECT_NEAR(got[i].seconds, want[i].seconds, 1e-12) << '"' << text << "\" tone " << i;
    EXPECT_NEAR(got[i].gap, want[i].gap, 1e-12) << '"' << text << "\" tone " << i;
  }
}

// A note lasting `seconds` in the normal articulation: it sounds for 7/8 of them.
Tone Normal(double frequency, double seconds) {
  // For example, Normal(440, 0.5) is 0.4375 s of sound followed by a 0.0625 s gap, so the note
  // still takes 0.5 s in all.
  return {frequency, seconds * 7 / 8, seconds / 8};
}
// A rest is frequency 0 for its whole length, with no gap.
Tone Rest(double seconds) {
  return {0, seconds, 0};
}

// Each row gets its own player, so octave, length and tempo set by one row never reach the next.
// The foreground flag that Play writes is not checked here.
void RunTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    MusicPlayer player;
    bool foreground = false;
    ExpectTones(player.Play(c.text, foreground), c.tones, c.text);
  }
}

// At tempo 120 a whole note lasts 2 s, so Ln lasts 2/n s and L4 gives 0.5. Each dot multiplies by
// 1.5, so "A.." is 0.5 × 2.25 = 1.125. Frequencies are whole numbers: 65.4 comes out as 65.
TEST(MusicPlayer, NotesPitchAndLength) {
  RunTable({
      // Start settings: octave 4, length 4, tempo 120.
      {"A", {Normal(1760, 0.5)}},
      {"O2 A", {Normal(440, 0.5)}},
      {"o2 L15 G", {Normal(392, 2.0 / 15)}},
      {"O0 C", {Normal(65, 0.5)}},   // 4186 / 64 = 65.4
      {"O3 C", {Normal(523, 0.5)}},  // 523.25
      {"O3 E", {Normal(659, 0.5)}},  // 659.25
      {"O6 B", {Normal(7902, 0.5)}},
      {"O2 C+ C# D-", {Normal(277, 0.5), Normal(277, 0.5), Normal(277, 0.5)}},
      {"O2 B+ C-", {Normal(523, 0.5), Normal(247, 0.5)}},  // across the octave's ends
      {"O1 L12 A-", {Normal(208, 2.0 / 12)}},              // 6645 / 32 = 207.66
      {"N34 N1 N84", {Normal(440, 0.5), Normal(65, 0.5), Normal(7902, 0.5)}},
      {"O3 < A > > A", {Normal(440, 0.5), Normal(1760, 0.5)}},
      {"O0 < A O6 > A", {Normal(110, 0.5), Normal(7040, 0.5)}},
      {"L8 O2 A A4 A", {Normal(440, 0.25), Normal(440, 0.5), Normal(440, 0.25)}},
      {"O2 A. A.. A8.", {Normal(440, 0.75), Normal(440, 1.125), Normal(440, 0.375)}},
      {"T240 O2 A T60 A", {Normal(440, 0.25), Normal(440, 1.0)}},
      {"P1 P4. N0 L2 N0", {Rest(2), Rest(0.75), Rest(0.5), Rest(1)}},
      {"o 2 l 8 a", {Normal(440, 0.25)}},
  });
}

// MS sounds 3/4 of the note (0.375 of 0.5) and leaves the rest as gap. ML sounds the full length
// with no gap. MN brings back the 7/8 split.
TEST(MusicPlayer, Articulation) {
  RunTable({
      {"O2 MS A", {{440, 0.375, 0.125}}},
      {"O2 ML A P4 MN A", {{440, 0.5, 0}, Rest(0.5), Normal(440, 0.5)}},
  });
}

// Out-of-range numbers are clamped. O9 becomes octave 6 (7040). L0 and A0 give a whole note, and
// L99 gives L64. T10 gives T32, a quarter of 60/32 = 1.875 s. T999 gives T255. N99 becomes N84.
// Dots stop counting after eight.
TEST(MusicPlayer, BadStringsAreSkippedOrClamped) {
  RunTable({
      {"", {}},
      {"   ", {}},
      {"QZ!?&*/ O2 A", {Normal(440, 0.5)}},
      {"O A", {Normal(1760, 0.5)}},  // O without a number
      {"L P N T X", {}},
      {"MQ O2 A M", {Normal(440, 0.5)}},
      {"O9 A", {Normal(7040, 0.5)}},
      {"O2 L0 A", {Normal(440, 2)}},
      {"O2 L99 A A0 A9999999999999",
       {Normal(440, 2.0 / 64), Normal(440, 2), Normal(440, 2.0 / 64)}},
      {"T10 O2 A", {Normal(440, 7.5 / 4)}},
      {"T999 O2 A", {Normal(440, 240.0 / 255 / 4)}},
      {"N99 N-3", {Normal(7902, 0.5)}},
      {"O0 C- O6 B+", {Normal(65, 0.5), Normal(7902, 0.5)}},
      {"P0", {Rest(2)}},
      {"O2 A.........................", {Normal(440, 0.5 * 25.62890625)}},  // 1.5^8
  });
}

// "MB O1 L8 T60 ML" makes no tone, but its settings hold for the next string. So "A" is 220 Hz for
// 4/8 s with no gap, since T60 makes a whole note 4 s. MB clears the foreground flag and MF sets
// it.
TEST(MusicPlayer, SettingsCarryOverBetweenStrings) {
  MusicPlayer player;
  bool foreground = false;
  EXPECT_TRUE(player.Play("O2 A", foreground).size() == 1);
  EXPECT_TRUE(foreground);

  EXPECT_TRUE(player.Play("MB O1 L8 T60 ML", foreground).empty());
  EXPECT_FALSE(foreground);
  ExpectTones(player.Play("A", foreground), {{220, 0.5, 0}}, "A");
  EXPECT_FALSE(foreground);

  player.Play("MF MN", foreground);
  EXPECT_TRUE(foreground);
  EXPECT_EQ(player.Settings().octave, 1);
  player.Reset();
  EXPECT_EQ(player.Settings(), MusicSettings{});
}

// Names match without regard to case or surrounding spaces: " Other " is found as "XOTHER;". "X
// name;" plays the stored text in place. "=name;" gives a command the number from DefineNumber, so
// O=oct is O3, where A is 880 Hz.
TEST(MusicPlayer, References) {
  MusicPlayer player;
  player.Define("tune", "O2 A");
  player.Define(" Other ", "P4");
  player.DefineNumber("oct", 3);
  bool foreground = true;
  ExpectTones(player.Play("MB X tune; xTUNE;XOTHER;", foreground),
              {Normal(440, 0.5), Normal(440, 0.5), Rest(0.5)}, "X");
  EXPECT_FALSE(foreground);
  ExpectTones(player.Play("O=oct; A L=OCT; A", foreground),
              {Normal(880, 0.5), Normal(880, 2.0 / 3)}, "=name;");
  // Unknown names and a reference without its ";" are skipped.
  ExpectTones(player.Play("X nope; O=nope; A X tune", foreground), {Normal(880, 2.0 / 3)},
              "X nope");

  // The length 3 set by L=OCT in the earlier Play still holds here, so this B lasts 2/3 s.
  player.Define("tune", "O2 B");  // a new text replaces the old
  ExpectTones(player.Play("X tune;", foreground), {Normal(494, 2.0 / 3)}, "X tune");  // 493.9
}

// Each level of "self" adds one A before it recurses, so the tone count equals the depth limit.
TEST(MusicPlayer, NestingIsBounded) {
  MusicPlayer player;
  bool foreground = false;
  player.Define("self", "A X self;");
  EXPECT_EQ(player.Play("X self;", foreground).size(), size_t{MusicPlayer::kMaxDepth});

  // Four references a level: the whole tree would be 4^16 strings.
  player.Define("bomb", "X bomb; X bomb; X bomb; X bomb; MS L64 A");
  // The count stops at kMaxTones, well before the 4^16 strings are all expanded.
  std::vector<Tone> tones = player.Play("X bomb;", foreground);
  EXPECT_EQ(tones.size(), MusicPlayer::kMaxTones);
  // The player is still usable afterwards.
  EXPECT_EQ(player.Play("A", foreground).size(), 1u);
}

// A million characters of mode commands make no tone and leave the flag cleared. 50000 notes are
// cut to kMaxTones.
TEST(MusicPlayer, LongStringsAreBounded) {
  MusicPlayer player;
  bool foreground = true;
  std::string manyModes;
  for (int i = 0; i < 500000; ++i) manyModes += "MB";
  EXPECT_TRUE(player.Play(manyModes, foreground).empty());
  EXPECT_FALSE(foreground);
  EXPECT_EQ(player.Play(std::string(50000, 'C'), foreground).size(), MusicPlayer::kMaxTones);
}

}  // namespace
}  // namespace qvz
