// How the speaker's queue keeps step with play, on the headless machine's virtual clock:
//   BM_AlarmBacklog    60 s of play at speed 1 with a cat held within two cells of the mouse,
//                      so that the alarm is played at the end of every turn: the longest
//                      backlog of queued sound (seconds) and the backlog at the end.
//   BM_LevelSetUpWait  how long level set-ups wait for room in the queue: one that starts on an
//                      empty queue, one right after the longest trap tune and an alarm, and the
//                      longest over a whole game of ten levels played with sound on by the tests'
//                      bot, whose helping hand ends levels within seconds (a game at speed ARG).
// Each runs once; the figures are its counters (virtual seconds).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench_game.h"
#include "bot.h"
#include "machine/music.h"
#include "program/level.h"
#include "program/program.h"
#include "rules/cats/cat_turn.h"
#include "rules/tunes.h"
#include "state/traps.h"

namespace qvz::bench {
namespace {

constexpr double kPlaySeconds = 60;

// The mouse at (15, 15) and cat 1 two cells to its right, walled off from the mouse's neighbours
// and from the cells further out: whichever step it takes, it stays within two cells.
void HoldCatNearMouse(Game& g) {
  GameState& gs = g.gs;
  for (int i = 0; i <= 30; ++i) {
    for (int j = 0; j <= 30; ++j) g.board(i, j).content = CellContent::Empty;
  }
  for (int k = 1; k <= 10; ++k)
    gs.catX[static_cast<size_t>(k)] = gs.catY[static_cast<size_t>(k)] = 0;
  gs.mouseX = gs.mouseY = 15;
  PlaceMouse(g, 15, 15);
  for (int j = 14; j <= 16; ++j) {
    PlaceBlock(g, 16, j);
    PlaceBlock(g, 18, j);
  }
  gs.catX[1] = 17;
  gs.catY[1] = 15;
  gs.catsOnBoard = 1;
  PlaceCat(g, 17, 15);
}

// Puts cat 1 back on its cell after it stepped.
void CatBack(Game& g) {
  GameState& gs = g.gs;
  if (gs.catX[1] == 17 && gs.catY[1] == 15) return;
  ClearCell(g, gs.catX[1], gs.catY[1]);
  gs.catX[1] = 17;
  gs.catY[1] = 15;
  PlaceCat(g, 17, 15);
}

// The longest tune and one alarm, in seconds: what the backlog may come to at most.
double LongestTunePlusAlarm() {
  MusicPlayer player;
  bool foreground = false;
  double longest = 0;
  for (int n = 1; n <= kTuneCount; ++n) {
    double seconds = 0;
    for (const Tone& t : player.Play(TuneText(n), foreground)) seconds += t.seconds + t.gap;
    longest = std::max(longest, seconds);
  }
  return longest + 12 / kTicksPerSecond;  // the alarm: six tones of one tick, two rests of three
}

void BM_AlarmBacklog(benchmark::State& state) {
  double longest = 0, atEnd = 0;
  int turns = 0;
  for (auto _ : state) {
    BenchGame game;
    Game& g = game.g;
    g.gs.level = 1;
    g.gs.soundOn = 0;  // the board's cells get their places; the set-up's tunes are left out
    LevelSetUp(g, g.fieldOrigin, g.fieldCorner);
    HoldCatNearMouse(g);
    g.gs.speed = 1;
    g.gs.soundOn = 1;
    const double start = game.backend.Now();
    while (game.backend.Now() - start < kPlaySeconds) {
      CatBack(g);
      CatTurn(g);
      ++turns;
      longest = std::max(longest, game.backend.SoundPending());
    }
    atEnd = game.backend.SoundPending();
  }
  state.counters["backlog_max_s"] = longest;
  state.counters["backlog_end_s"] = atEnd;
  state.counters["turns"] = turns;
  state.counters["longest_tune_and_alarm_s"] = LongestTunePlusAlarm();
}
BENCHMARK(BM_AlarmBacklog)->Iterations(1)->Unit(benchmark::kMillisecond);

// The virtual time LevelSetUp takes: it waits for nothing but the speaker.
double TimedSetUp(Game& g, HeadlessBackend& backend) {
  const double before = backend.Now();
  LevelSetUp(g, g.fieldOrigin, g.fieldCorner);
  return backend.Now() - before;
}

void BM_LevelSetUpWait(benchmark::State& state) {
  double onEmpty = 0, afterTrap = 0, longest = 0, game = 0;
  int setUps = 0;
  for (auto _ : state) {
    {
      BenchGame quiet;
      quiet.g.gs.level = 1;
      quiet.g.gs.soundOn = 1;
      onEmpty = TimedSetUp(quiet.g, quiet.backend);
    }
    {
      // The tenth cat trapped right after the ninth, whose tune (the longest trap tune) and an
      // alarm are still queued.
      BenchGame busy;
      busy.g.gs.level = 2;
      busy.g.gs.soundOn = 1;
      PlayTune(busy.m, 9);
      PlayAlarm(busy.g);
      afterTrap = TimedSetUp(busy.g, busy.backend);
    }
    BenchGame b;
    Game& g = b.g;
    b.backend.SetTimeLimit(6 * 3600.0);
    testing::Bot bot(g, b.backend, 11);
    bot.helpingHand = true;
    bot.Attach();
    g.gs.level = 1;
    g.gs.speed = static_cast<std::int16_t>(state.range(0));
    g.gs.soundOn = 1;
    g.gs.newLevelDue = 1;
    ArrowTrapsOn(g);
    g.m.TrapOn(TrapKey::F11);
    g.m.TrapOn(TrapKey::F1);
    g.m.TrapOn(TrapKey::F12);
    try {
      RunToEnd([&] {
        for (;;) {
          if (g.gs.newLevelDue) {
            longest = std::max(longest, TimedSetUp(g, b.backend));
            ++setUps;
          }
          MainLoopPass(g);
        }
      });
    } catch (const VirtualTimeLimit&) {
    }
    game = b.backend.Now();
  }
  state.counters["setup_wait_empty_s"] = onEmpty;
  state.counters["setup_wait_after_trap_s"] = afterTrap;
  state.counters["setup_wait_max_s"] = longest;
  state.counters["setups"] = setUps;
  state.counters["game_s"] = game;
}
BENCHMARK(BM_LevelSetUpWait)->Arg(1)->Arg(5)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qvz::bench
