// Gamepads through SDL's game-controller API, with a virtual pad plugged into the SDL back end
// (SDL's dummy video driver: no desktop needed): its buttons arrive as keys, whether it was plugged
// in before the start or while the game runs; a held direction repeats and wakes a wait, a pad
// pulled out lets go; and a whole game played on the pad pushes a row of blocks to the field's
// edge and pauses, as the keyboard would. The back end's start is here too: the window alone
// first, gamepads and the rest when the game first waits.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apps/session/session.h"
#include "hosts/sdl/sdl_backend.h"
#include "machine/memory_storage.h"
#include "machine/printer.h"
#include "state/game.h"
#include "test_support.h"

namespace qvz {
namespace {

using Keys = std::vector<KeyPress>;

class NoPrinter : public Printer {
 public:
  std::uint8_t Status() override { return 0x08; }
  bool Print(std::string_view, std::string& error) override {
    error = "no printer in this test";
    return false;
  }
};

// A pad of SDL's virtual joystick driver, laid out as a game controller. It starts SDL's joysticks
// for itself, so that it can be plugged in before the back end looks for gamepads.
class VirtualPad {
 public:
  VirtualPad() = default;
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;
  ~VirtualPad() {
    if (started_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  void Attach() {
    if (!started_) {
      ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
      started_ = true;
    }
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "qvz test pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index);
    ASSERT_NE(joystick_, nullptr) << SDL_GetError();
    id_ = SDL_JoystickInstanceID(joystick_);
  }
  void Detach() {
    const int index = DeviceIndex();
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    if (index >= 0) SDL_JoystickDetachVirtual(index);
  }
  // Whether the back end has opened the pad as a game controller.
  bool Opened() const { return SDL_GameControllerFromInstanceID(id_) != nullptr; }
  void Button(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down ? SDL_PRESSED : SDL_RELEASED);
  }
  void Axis(SDL_GameControllerAxis axis, Sint16 value) {
    SDL_JoystickSetVirtualAxis(joystick_, axis, value);
  }

 private:
  int DeviceIndex() const {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) return i;
    }
    return -1;
  }
  bool started_ = false;
  SDL_Joystick* joystick_ = nullptr;
  SDL_JoystickID id_ = -1;
};

class VirtualPadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The dummy driver's window never has the keyboard focus, without which SDL holds back a
    // pad's presses.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    unsetenv("QVZ_TRACE");
  }

  // SDL's dummy video driver, asked for by name as a player would.
  static SdlOptions Options() {
    SdlOptions options;
    options.videoDriver = "dummy";
    return options;
  }

  // Polls the back end for `seconds`, or until `done` says so; answers the keys that came.
  static Keys Poll(SdlBackend& backend, double seconds,
                   const std::function<bool(const Keys&)>& done = nullptr) {
    Keys keys;
    const double until = backend.Monotonic() + seconds;
    while (backend.Monotonic() < until && !(done && done(keys))) {
      backend.PollInput(keys);
      SDL_Delay(1);
    }
    return keys;
  }

  NoPrinter printer;
  MemoryStorage files;
};

// The window opens alone; the gamepads, the audio and the screensaver are seen to when the game
// first waits, its first pictures shown.
TEST_F(VirtualPadTest, TheWindowOpensFirstTheRestComesAtTheFirstWait) {
  SdlBackend backend(printer, files, Options());
  ASSERT_TRUE(backend.DisplayAvailable());
  backend.OpenDisplay();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER | SDL_INIT_AUDIO), 0u);
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
  backend.WaitUntil(backend.Monotonic() + 0.01);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER | SDL_INIT_AUDIO),
            static_cast<Uint32>(SDL_INIT_GAMECONTROLLER | SDL_INIT_AUDIO));
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
}

// A pad plugged in before the start gives its keys as soon as the gamepads are set up.
TEST_F(VirtualPadTest, APadPluggedInBeforeTheStartGivesItsKeysOnceTheGameWaits) {
  VirtualPad pad;
  pad.Attach();
  SdlBackend backend(printer, files, Options());
  ASSERT_TRUE(backend.DisplayAvailable());
  backend.OpenDisplay();
  backend.WaitUntil(backend.Monotonic() + 0.01);
  Poll(backend, 2, [&](const Keys&) { return pad.Opened(); });
  ASSERT_TRUE(pad.Opened());
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(Poll(backend, 2, [](const Keys& k) { return !k.empty(); }), Keys{KeyPress::Char(13)});
}

TEST_F(VirtualPadTest, APadPluggedInWhileTheGameRunsGivesItsKeys) {
  SdlBackend backend(printer, files, Options());
  ASSERT_TRUE(backend.DisplayAvailable());
  backend.OpenDisplay();
  backend.WaitUntil(backend.Monotonic() + 0.01);
  VirtualPad pad;
  pad.Attach();
  Poll(backend, 2, [&](const Keys&) { return pad.Opened(); });
  ASSERT_TRUE(pad.Opened());

  struct Case {
    SDL_GameControllerButton button;
    KeyPress key;
  } cases[] = {
      {SDL_CONTROLLER_BUTTON_A, KeyPress::Char(13)},
      {SDL_CONTROLLER_BUTTON_B, KeyPress::Char(27)},
      {SDL_CONTROLLER_BUTTON_X, KeyPress::Char('5')},
      {SDL_CONTROLLER_BUTTON_START, testing::F12()},
      {SDL_CONTROLLER_BUTTON_BACK, testing::F1()},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, testing::Up()},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, testing::Left()},
  };
  for (const Case& c : cases) {
    pad.Button(c.button, true);
    EXPECT_EQ(Poll(backend, 2, [](const Keys& k) { return !k.empty(); }), Keys{c.key});
    pad.Button(c.button, false);
    EXPECT_EQ(Poll(backend, 0.05), Keys{});
  }
  pad.Button(SDL_CONTROLLER_BUTTON_Y, true);
  EXPECT_EQ(Poll(backend, 0.05), Keys{});
  pad.Button(SDL_CONTROLLER_BUTTON_Y, false);
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
  EXPECT_EQ(Poll(backend, 2, [](const Keys& k) { return !k.empty(); }), Keys{testing::Down()});
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  EXPECT_EQ(Poll(backend, 0.05), Keys{});
}

// A held direction repeats after the delay; the repeat ends a wait as a key does. Pulled out
// while held, the pad repeats no more. (Only polled, never waited for, the back end sets the
// gamepads up a moment after the window opened.)
TEST_F(VirtualPadTest, AHeldDirectionRepeatsUntilThePadIsPulledOut) {
  SdlBackend backend(printer, files, Options());
  ASSERT_TRUE(backend.DisplayAvailable());
  backend.OpenDisplay();
  VirtualPad pad;
  pad.Attach();
  Poll(backend, 2, [&](const Keys&) { return pad.Opened(); });
  ASSERT_TRUE(pad.Opened());
  pad.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  ASSERT_EQ(Poll(backend, 2, [](const Keys& k) { return !k.empty(); }), Keys{testing::Right()});
  const double pressed = backend.Monotonic();
  backend.WaitUntil(pressed + 5);
  const double woken = backend.Monotonic();
  EXPECT_GE(woken - pressed, kPadRepeatDelay - 0.01);
  EXPECT_LT(woken - pressed, kPadRepeatDelay + 0.25);
  Keys keys;
  backend.PollInput(keys);
  EXPECT_EQ(keys, Keys{testing::Right()});
  // About one more every interval while held.
  keys = Poll(backend, 0.3);
  EXPECT_GE(keys.size(), 5u);
  EXPECT_EQ(keys, Keys(keys.size(), testing::Right()));

  pad.Detach();
  Poll(backend, 2, [&](const Keys&) { return !pad.Opened(); });
  Poll(backend, 0.05);
  EXPECT_EQ(Poll(backend, kPadRepeatDelay + 0.1), Keys{});
}

// Plays on the pad by the game's own moments (Backend::Mark) and the keys it gets, forwarding
// everything to the SDL back end.
class PadPlayer : public Backend {
 public:
  using Step = std::function<bool(const Keys& fresh)>;

  PadPlayer(SdlBackend& inner, VirtualPad& pad) : inner_(inner), pad_(pad) {}

  void Script(std::vector<Step> steps) { steps_ = std::move(steps); }
  size_t StepsDone() const { return done_; }
  int Count(const std::string& mark) const {
    return static_cast<int>(std::count(marks_.begin(), marks_.end(), mark));
  }

  bool DisplayAvailable() override { return inner_.DisplayAvailable(); }
  void OpenDisplay() override {
    inner_.OpenDisplay();
    pad_.Attach();  // plugged in once the window is open, before the game first waits
  }
  double Monotonic() override { return inner_.Monotonic(); }
  double StartTimeOfDay() override { return inner_.StartTimeOfDay(); }
  void WaitUntil(double until) override { inner_.WaitUntil(std::min(until, Monotonic() + 0.01)); }
  void PollInput(std::vector<KeyPress>& out) override {
    const size_t before = out.size();
    inner_.PollInput(out);
    Keys fresh(out.begin() + static_cast<std::ptrdiff_t>(before), out.end());
    while (done_ < steps_.size() && steps_[done_](fresh)) {
      ++done_;
      fresh.clear();
    }
    if ((done_ == steps_.size() || Monotonic() > kTimeLimit) && !quitSent_) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
      quitSent_ = true;
    }
  }
  void Present(const Screen& screen, const Rect& dirty) override { inner_.Present(screen, dirty); }
  void Terminal(std::string_view text) override { inner_.Terminal(text); }
  void QueueTones(const std::vector<Tone>& tones) override { inner_.QueueTones(tones); }
  double SoundPending() override { return inner_.SoundPending(); }
  std::uint8_t PrinterStatus() override { return inner_.PrinterStatus(); }
  bool PrintJob(std::string_view text) override { return inner_.PrintJob(text); }
  Storage& Files() override { return inner_.Files(); }
  void Mark(std::string_view what) override {
    inner_.Mark(what);
    marks_.emplace_back(what);
  }

 private:
  static constexpr double kTimeLimit = 30;
  SdlBackend& inner_;
  VirtualPad& pad_;
  std::vector<Step> steps_;
  size_t done_ = 0;
  std::vector<std::string> marks_;
  bool quitSent_ = false;
};

PadPlayer::Step Do(std::function<void()> action) {
  return [action](const Keys&) {
    action();
    return true;
  };
}
PadPlayer::Step Until(std::function<bool()> condition) {
  return [condition](const Keys&) { return condition(); };
}
PadPlayer::Step UntilKey(KeyPress key) {
  return [key](const Keys& fresh) {
    return std::find(fresh.begin(), fresh.end(), key) != fresh.end();
  };
}
// Lets the back end take in the pad's last change before the next one: SDL sees only the state
// a pad is in when it looks.
PadPlayer::Step Settle(PadPlayer& player) {
  auto until = std::make_shared<double>(-1);
  return [&player, until](const Keys&) {
    if (*until < 0) *until = player.Monotonic() + 0.02;
    return player.Monotonic() >= *until;
  };
}
// Presses a button and lets it go once the game has its key.
std::vector<PadPlayer::Step> Tap(PadPlayer& player, VirtualPad& pad,
                                 SDL_GameControllerButton button, KeyPress key) {
  return {Do([&pad, button] { pad.Button(button, true); }), UntilKey(key),
          Do([&pad, button] { pad.Button(button, false); }), Settle(player)};
}

TEST_F(VirtualPadTest, AGamePlayedOnThePadPushesARowOfBlocksAndPauses) {
  SdlBackend backend(printer, files, Options());
  VirtualPad pad;
  PadPlayer player(backend, pad);
  Game* game = nullptr;
  TrapState pauseKey = TrapState::Off;
  int trapsAtSecondStart = 0;
  int rights = 0;

  std::vector<PadPlayer::Step> script;
  const auto add = [&script](std::vector<PadPlayer::Step> steps) {
    script.insert(script.end(), steps.begin(), steps.end());
  };
  const auto f12 = [&] { return game->m.GetTrapState(TrapKey::F12); };
  // X is "Play!" in the options menu; the level is laid out when the cats' first turn comes.
  add({Until([&] { return player.Count("menu") > 0 && pad.Opened(); })});
  add(Tap(player, pad, SDL_CONTROLLER_BUTTON_X, KeyPress::Char('5')));
  add({Until([&] { return player.Count("turn") > 0; })});
  // The mouse at (15, 15) has ten blocks to its right and four free cells beyond them: a tap of
  // the d-pad, a push of the stick, and the d-pad held for two more moves and a refused one.
  add(Tap(player, pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, testing::Right()));
  add({Until([&] { return player.Count("move") >= 1; })});
  add({Do([&] { pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767); }), UntilKey(testing::Right()),
       Do([&] { pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0); }), Settle(player)});
  add({Until([&] { return player.Count("move") >= 2; })});
  add({Do([&] { pad.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true); }),
       [&](const Keys& fresh) {
         rights += static_cast<int>(std::count(fresh.begin(), fresh.end(), testing::Right()));
         return rights >= 3 && player.Count("move") >= 5;
       },
       Do([&] { pad.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false); }), Settle(player)});
  // Start pauses; Start in the pause is kept for one more pause; A ends the first, B the second.
  add(Tap(player, pad, SDL_CONTROLLER_BUTTON_START, testing::F12()));
  add({Until([&] { return f12() == TrapState::Held; })});
  add(Tap(player, pad, SDL_CONTROLLER_BUTTON_START, testing::F12()));
  add({Do([&] { trapsAtSecondStart = player.Count("trap"); })});
  add(Tap(player, pad, SDL_CONTROLLER_BUTTON_A, KeyPress::Char(13)));
  add({Until([&] { return player.Count("trap") == trapsAtSecondStart + 1; })});
  add({Until([&] {
    pauseKey = f12();
    return true;
  })});
  add(Tap(player, pad, SDL_CONTROLLER_BUTTON_B, KeyPress::Char(27)));
  add({Until([&] { return f12() == TrapState::On; })});
  const size_t steps = script.size();
  player.Script(std::move(script));

  RunHooks hooks;
  hooks.prepare = [&](Game& g) { game = &g; };
  bool finished = false;
  hooks.finished = [&](const Game& g) {
    finished = true;
    EXPECT_EQ(g.gs.mouseX, 19);
    EXPECT_EQ(g.gs.mouseY, 15);
    for (int i = 5; i <= 29; ++i) {
      const CellContent want = i <= 14 || i >= 20 ? CellContent::Block
                               : i <= 18          ? CellContent::Empty
                                                  : CellContent::Mouse;
      EXPECT_EQ(g.board(i, 15).content, want) << "cell (" << i << ", 15)";
    }
  };
  std::ostringstream messages;
  RunProgram(player, "", RunOptions{}, Recordings{}, messages, hooks);
  ASSERT_TRUE(finished);
  EXPECT_EQ(player.StepsDone(), steps) << "the script stopped there";
  EXPECT_EQ(pauseKey, TrapState::Held);  // the second pause was running
  EXPECT_GE(player.Count("move"), 5);
}

}  // namespace
}  // namespace qvz
