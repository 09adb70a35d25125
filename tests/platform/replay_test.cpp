// Recorded runs: a game recorded in the headless machine replays to the same end, and files that
// are damaged, cut short or foreign are refused with a sentence, never a crash.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "bot.h"
#include "frame/session.h"
#include "platform/replay/recording_backend.h"
#include "platform/replay/replay_backend.h"
#include "platform/replay/replay_format.h"
#include "test_support.h"

namespace qvz {
namespace {

// The state at the end of a run, kept so a recorded game and its replay can be compared.
struct Finish {
  std::vector<std::uint8_t> pixels;
  std::array<PaletteEntry, 16> palette{};
  int score = 0;
  int livesLost = 0;
};

// The finished hook captures `finish` by reference, so the Finish must outlive the run. It copies
// the whole screen, the palette, the score and the lives lost.
RunHooks Capture(Finish& finish, std::function<void(Game&)> prepare = nullptr) {
  RunHooks hooks;
  hooks.prepare = std::move(prepare);
  hooks.finished = [&finish](const Game& g) {
    const Screen& s = g.m.GetScreen();
    finish.pixels.assign(s.Pixels(), s.Pixels() + kScreenWidth * kScreenHeight);
    finish.palette = s.Palette();
    finish.score = g.gs.score;
    finish.livesLost = g.gs.livesLost;
  };
  return hooks;
}

class ReplayTest : public ::testing::Test {
 protected:
  // A whole game of the bot, recorded into `recording`.
  int RecordBotGame(std::uint32_t seed, Finish& finish) {
    HeadlessBackend backend;
    // The seed sets both the start time of day and the bot, so each seed gives its own game. The
    // six-hour limit bounds a bot that never finishes.
    backend.SetStartTimeOfDay(1000.0 * seed);
    backend.SetTimeLimit(6 * 3600.0);
    std::unique_ptr<testing::Bot> bot;
    RunOptions options;
    options.recordPath = recording.string();
    std::ostringstream messages;
    // The bot is kept outside the prepare lambda so it lives for the whole run once it is
    // attached.
    const int status = RunProgram(backend, "", options, messages, Capture(finish, [&](Game& g) {
                                    g.setup.folder = folder.Path();
                                    bot = std::make_unique<testing::Bot>(g, backend, seed);
                                    bot->Attach();
                                  }));
    EXPECT_EQ(messages.str(), "");
    return status;
  }

  int Replay(std::string& messages, Finish* finish = nullptr) {
    // Capture always needs a Finish. When the caller passes none, a local one takes the result.
    HeadlessBackend unused;
    RunOptions options;
    options.replayPath = recording.string();
    options.fast = true;
    std::ostringstream out;
    Finish ignored;
    const int status = RunProgram(unused, "", options, out, Capture(finish ? *finish : ignored));
    messages = out.str();
    return status;
  }

  testing::TempFolder folder;
  // This member is declared after `folder`, so the folder already exists when the path is built
  // from it.
  std::filesystem::path recording = folder.Path() / "game.qvzrec";
};

// The replay must reproduce the recorded end exactly: score, lives, every pixel and the palette.
TEST_F(ReplayTest, BotGameReplaysToTheSameScreenAndScore) {
  Finish recorded, replayed;
  ASSERT_EQ(RecordBotGame(1, recorded), 0);
  std::printf("recording: %ju bytes\n", std::filesystem::file_size(recording));
  std::string messages;
  EXPECT_EQ(Replay(messages, &replayed), 0);
  EXPECT_NE(messages.find("ended as recorded"), std::string::npos) << messages;
  EXPECT_EQ(replayed.score, recorded.score);
  EXPECT_EQ(replayed.livesLost, recorded.livesLost);
  EXPECT_TRUE(replayed.pixels == recorded.pixels);
  EXPECT_EQ(replayed.palette, recorded.palette);
}

}  // namespace
}  // namespace qvz
