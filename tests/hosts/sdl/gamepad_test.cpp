// A gamepad's buttons as keys: the mapping, a held direction's repeat as a held key's, the left
// stick's threshold with its hysteresis, and a pad pulled out while a direction is held.
#include "hosts/sdl/gamepad.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"

namespace qvz {
namespace {

using Keys = std::vector<KeyPress>;

TEST(GamepadTest, ButtonsGiveTheirKeysOnceWhenPressed) {
  struct Case {
    PadButton button;
    Keys keys;
  } cases[] = {
      {PadButton::A, {KeyPress::Char(13)}},   {PadButton::B, {KeyPress::Char(27)}},
      {PadButton::X, {KeyPress::Char('5')}},  {PadButton::Start, {testing::F12()}},
      {PadButton::Back, {testing::F1()}},     {PadButton::Up, {testing::Up()}},
      {PadButton::Down, {testing::Down()}},   {PadButton::Left, {testing::Left()}},
      {PadButton::Right, {testing::Right()}}, {PadButton::Other, {}},
  };
  for (const Case& c : cases) {
    PadKeys pad;
    Keys out;
    pad.Button(0, c.button, true, 1.0, out);
    pad.Button(0, c.button, false, 1.1, out);
    pad.Repeat(1.1, out);
    EXPECT_EQ(out, c.keys) << static_cast<int>(c.button);
    EXPECT_FALSE(pad.NextRepeat());
  }
}

// Held buttons other than the directions do not repeat: Start held does not pause again.
TEST(GamepadTest, OnlyDirectionsRepeat) {
  PadKeys pad;
  Keys out;
  pad.Button(0, PadButton::Start, true, 0, out);
  pad.Repeat(5, out);
  EXPECT_EQ(out, Keys{testing::F12()});
}

TEST(GamepadTest, AHeldDirectionRepeatsAsAHeldKeyDoes) {
  PadKeys pad;
  Keys out;
  pad.Button(0, PadButton::Right, true, 10.0, out);
  ASSERT_EQ(out, Keys{testing::Right()});
  pad.Repeat(10.0 + kPadRepeatDelay - 0.001, out);
  EXPECT_EQ(out.size(), 1u);  // not before the delay
  ASSERT_TRUE(pad.NextRepeat());
  EXPECT_DOUBLE_EQ(*pad.NextRepeat(), 10.0 + kPadRepeatDelay);
  // Due repeats all come, also when asked for late.
  pad.Repeat(10.0 + kPadRepeatDelay + 2.5 * kPadRepeatInterval, out);
  EXPECT_EQ(out, Keys(4, testing::Right()));
  pad.Button(0, PadButton::Right, false, 11.0, out);
  pad.Repeat(20, out);
  EXPECT_EQ(out.size(), 4u);
  EXPECT_FALSE(pad.NextRepeat());
}

// As on a keyboard, the direction pressed last repeats; letting it go stops the repeat even
// while an earlier one is still held.
TEST(GamepadTest, TheDirectionPressedLastRepeats) {
  PadKeys pad;
  Keys out;
  pad.Button(0, PadButton::Right, true, 0, out);
  pad.Button(0, PadButton::Up, true, 0.3, out);
  pad.Repeat(0.3 + kPadRepeatDelay, out);
  EXPECT_EQ(out, (Keys{testing::Right(), testing::Up(), testing::Up()}));
  pad.Button(0, PadButton::Up, false, 1.0, out);
  pad.Repeat(3, out);
  EXPECT_EQ(out.size(), 3u);
  // Letting go of a direction that does not repeat changes nothing for the one that does.
  pad.Button(0, PadButton::Down, true, 3, out);
  pad.Button(0, PadButton::Right, false, 3.1, out);
  pad.Repeat(3 + kPadRepeatDelay, out);
  EXPECT_EQ(out, (Keys{testing::Right(), testing::Up(), testing::Up(), testing::Down(),
                       testing::Down()}));
}

TEST(GamepadTest, TheLeftStickGivesTheDirectionOfItsStrongerAxis) {
  struct Step {
    PadAxis axis;
    int value;
    Keys keys;  // what this step gives
  };
  const std::vector<Step> steps = {
      {PadAxis::LeftX, kStickPress - 1, {}},              // not far enough
      {PadAxis::LeftX, kStickPress, {testing::Right()}},  // there
      {PadAxis::LeftX, kStickRelease, {}},                // held down to the release figure
      {PadAxis::LeftX, kStickRelease - 1, {}},            // let go
      {PadAxis::LeftX, kStickPress - 1, {}},              // not again until the press figure
      {PadAxis::LeftY, -32768, {testing::Up()}},          // up is the stronger axis now
      {PadAxis::LeftX, 32767, {}},                        // full diagonal: up is still stronger
      {PadAxis::LeftY, 0, {testing::Right()}},            // now right again
      {PadAxis::LeftX, -20000, {testing::Left()}},        // through the middle to the left
      {PadAxis::Other, 32767, {}},                        // the right stick and triggers
      {PadAxis::LeftX, 0, {}},
      {PadAxis::LeftY, 30000, {testing::Down()}},
  };
  PadKeys pad;
  double now = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    Keys out;
    pad.Axis(7, steps[i].axis, steps[i].value, now += 0.01, out);
    EXPECT_EQ(out, steps[i].keys) << "step " << i;
  }
  // The stick held down repeats like the d-pad.
  Keys out;
  pad.Repeat(now + kPadRepeatDelay, out);
  EXPECT_EQ(out, Keys{testing::Down()});
}

// A stick pushed a little off its direction keeps it: the other axis must pass the press figure
// and be the stronger one to take over.
TEST(GamepadTest, AStickDirectionSurvivesAWobble) {
  PadKeys pad;
  Keys out;
  pad.Axis(0, PadAxis::LeftX, 20000, 0, out);
  pad.Axis(0, PadAxis::LeftY, 15000, 0.01, out);
  pad.Axis(0, PadAxis::LeftX, 12000, 0.02, out);  // y is stronger now, but short of the figure
  EXPECT_EQ(out, Keys{testing::Right()});
  pad.Axis(0, PadAxis::LeftY, 16000, 0.03, out);
  EXPECT_EQ(out, (Keys{testing::Right(), testing::Down()}));
}

TEST(GamepadTest, APadPulledOutLetsGoOfItsDirectionsOthersKeepTheirs) {
  PadKeys pad;
  Keys out;
  pad.Button(1, PadButton::Left, true, 0, out);
  pad.Button(2, PadButton::Up, true, 0.1, out);  // pad 2 pressed last: its Up repeats
  pad.Removed(1);
  pad.Repeat(0.1 + kPadRepeatDelay, out);
  EXPECT_EQ(out, (Keys{testing::Left(), testing::Up(), testing::Up()}));
  pad.Removed(2);
  EXPECT_FALSE(pad.NextRepeat());
  // A pad that comes back starts with nothing held.
  pad.Button(2, PadButton::Up, false, 2, out);
  pad.Button(2, PadButton::Up, true, 2.1, out);
  EXPECT_EQ(out.size(), 4u);
}

}  // namespace
}  // namespace qvz
