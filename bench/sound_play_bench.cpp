// Whether sound holds up play, over 60 games on the headless machine's virtual clock. The tests'
// bot plays with sound on, 20 games at each of speeds 1, 5 and 10, and every 3 to 10 s (at
// random) a hand boxes one cat on the board in with blocks, so that its next turn traps it and a
// trap tune plays: levels end within a minute or so, often while the last level's music is still
// queued. The bench watches the game's sound moments ("tune", "alarm": Backend::Mark) and what
// the speaker is given:
//   held_*            a hold-up is the time from a tune or an alarm being asked for to the last
//                     of its tones being queued: the game stood still for it. A level set-up's
//                     four tunes count as one. Total over the 60 games, the median and the
//                     largest total of one game, the longest single one
//   delay_max_s       the longest delay from a trap or an alarm to its first note, among those
//                     heard (a tune left out, or dropped before it began, is not heard)
//   setup_delay_max_s the longest delay from a level set-up's start to its music's first note
//   trap_tunes, alarms, setups   how many were asked for, and *_heard how many sounded
// Figures in virtual seconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "bot.h"
#include "hosts/headless/headless_backend.h"
#include "machine/machine.h"
#include "program/level.h"
#include "program/program.h"
#include "state/board/board.h"
#include "state/board/move_queue.h"
#include "state/game.h"
#include "state/sprites.h"
#include "state/traps.h"

namespace qvz::bench {
namespace {

constexpr int kGamesPerSpeed = 20;
constexpr double kBoxEvery = 3, kBoxEveryMore = 7;  // 3 to 10 s
constexpr double kNone = std::numeric_limits<double>::infinity();

enum class Kind { Trap, Alarm, SetUp, Other };

// One trap, alarm or level set-up (or the end of the game): when it asked for sound, how long
// that held the game up, and when its first note sounds (kNone: never).
struct Event {
  Kind kind = Kind::Other;
  double at = 0;
  double held = 0;
  double firstNote = kNone;
};

// The headless machine, watching the game's sound: each call that asks for sound starts with a
// mark; the tones it hands to the speaker are timed as the speaker plays them.
class SoundWatch : public HeadlessBackend {
 public:
  // The game watched, whose state tells a game's end; the bench's loop says when a level set-up
  // runs (its number) and when it began.
  const Game* game = nullptr;
  int setUp = 0;
  double setUpStart = 0;

  std::vector<Event> events;

  void Mark(std::string_view what) override {
    if (what != "tune" && what != "alarm") return;
    Close();
    callAt_ = Now();
    inCall_ = true;
    if (game->gs.level > 10 || game->gs.livesLost > 4) {
      current_ = NewEvent(Kind::Other, Now());
    } else if (what == "alarm") {
      current_ = NewEvent(Kind::Alarm, Now());
    } else if (setUp > 0) {
      if (setUp != lastSetUp_) current_ = NewEvent(Kind::SetUp, setUpStart);
      lastSetUp_ = setUp;
    } else {
      current_ = NewEvent(Kind::Trap, Now());
    }
  }

  void QueueTones(const std::vector<Tone>& tones) override {
    HeadlessBackend::QueueTones(tones);
    if (!inCall_) return;
    hold_ = Now() - callAt_;
    // A cut (a level set-up's music making room) drops what has not begun: those first notes are
    // never heard. The tones after the cut belong to the call under way.
    auto first = tones.begin();
    for (auto it = tones.begin(); it != tones.end(); ++it) {
      if (!it->IsCut()) continue;
      first = it + 1;
      for (Event& e : events) {
        if (e.firstNote >= Now()) e.firstNote = kNone;
      }
    }
    // The tones run to the end of the queue: their starts, counted back from it.
    double start = Now() + HeadlessBackend::SoundPending();
    for (auto it = first; it != tones.end(); ++it) start -= it->Length();
    Event& e = events[current_];
    for (auto it = first; it != tones.end(); ++it) {
      if (it->Length() > 0) {
        e.firstNote = std::min(e.firstNote, start);
        break;
      }
    }
  }

  // Ends the call that is under way.
  void Close() {
    if (inCall_) events[current_].held += hold_;
    inCall_ = false;
    hold_ = 0;
  }

 private:
  size_t NewEvent(Kind kind, double at) {
    events.push_back({kind, at, 0, kNone});
    return events.size() - 1;
  }

  bool inCall_ = false;
  double callAt_ = 0;
  double hold_ = 0;
  size_t current_ = 0;
  int lastSetUp_ = 0;
};

std::uint32_t Next(std::uint32_t& r) {
  r ^= r << 13;
  r ^= r >> 17;
  r ^= r << 5;
  return r;
}

double Unit(std::uint32_t& r) {
  return static_cast<double>(Next(r) % 1000000) / 1e6;
}

// Closes one cat on the board in: every empty cell around it gets a block, and so does every
// empty cell around a cat next to it, so that the cat is boxed in at its next turn.
void BoxInACat(Game& g, std::uint32_t& random) {
  std::vector<int> cats;
  for (int k = 1; k <= 10; ++k) {
    if (g.gs.catX[static_cast<size_t>(k)] != 0) cats.push_back(k);
  }
  if (cats.empty()) return;
  const auto k = static_cast<size_t>(cats[Next(random) % cats.size()]);
  const int x = g.gs.catX[k], y = g.gs.catY[k];
  const auto fillAround = [&g](int cx, int cy) {
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        if (InBoard(cx + dx) && InBoard(cy + dy) && IsEmpty(g, cx + dx, cy + dy)) {
          PlaceBlock(g, cx + dx, cy + dy);
        }
      }
    }
  };
  fillAround(x, y);
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      if ((dx || dy) && InBoard(x + dx) && InBoard(y + dy) &&
          g.board(x + dx, y + dy).content == CellContent::Cat) {
        fillAround(x + dx, y + dy);
      }
    }
  }
}

struct GameFigures {
  std::vector<Event> events;
  double seconds = 0;
};

GameFigures PlayGame(int speed, std::uint32_t seed) {
  SoundWatch backend;
  backend.SetTimeLimit(4 * 3600.0);
  backend.SetKeepHistory(false);
  Machine m(backend);
  Game g(m);
  backend.game = &g;
  g.fieldOrigin = {80, 12};
  g.fieldCorner = {530, 462};
  SetUpKeyTraps(g);
  m.Randomize(seed * 7919);
  m.SetGraphicsMode();
  ResetMoveQueue(g.queue);
  LoadGraphicsSet(g);

  testing::Bot bot(g, backend, seed);
  std::uint32_t random = seed * 2654435761u | 1;
  double nextBox = kBoxEvery + kBoxEveryMore * Unit(random);
  backend.onWait = [&](HeadlessBackend& b) {
    bot.OnWait(b);
    const bool inPlay = m.GetTrapState(TrapKey::F12) != TrapState::Off && !g.gs.newLevelDue &&
                        !g.gs.catMoveInProgress && g.gs.livesLost <= 4;
    if (b.Now() < nextBox || !inPlay) return;
    nextBox = b.Now() + kBoxEvery + kBoxEveryMore * Unit(random);
    BoxInACat(g, random);
  };
  g.gs.level = 1;
  g.gs.speed = static_cast<std::int16_t>(speed);
  g.gs.soundOn = 1;
  g.gs.newLevelDue = 1;
  ArrowTrapsOn(g);
  m.TrapOn(TrapKey::F11);
  m.TrapOn(TrapKey::F1);
  m.TrapOn(TrapKey::F12);
  int setUps = 0;
  try {
    RunToEnd([&] {
      for (;;) {
        if (g.gs.newLevelDue && g.gs.level <= 10) {
          backend.setUp = ++setUps;
          backend.setUpStart = backend.Now();
          LevelSetUp(g, g.fieldOrigin, g.fieldCorner);
          backend.setUp = 0;
        }
        MainLoopPass(g);
      }
    });
  } catch (const VirtualTimeLimit&) {
  }
  backend.Close();
  GameFigures f;
  f.events = std::move(backend.events);
  f.seconds = backend.Now();
  return f;
}

void BM_SoundAgainstPlay(benchmark::State& state) {
  std::vector<double> perGame;
  double heldMax = 0, delayMax = 0, setUpDelayMax = 0, seconds = 0;
  int asked[3] = {}, heard[3] = {};
  for (auto _ : state) {
    perGame.clear();
    heldMax = delayMax = setUpDelayMax = seconds = 0;
    std::fill(asked, asked + 3, 0);
    std::fill(heard, heard + 3, 0);
    for (int speed : {1, 5, 10}) {
      for (int game = 1; game <= kGamesPerSpeed; ++game) {
        const GameFigures f = PlayGame(speed, static_cast<std::uint32_t>(speed * 1000 + game));
        seconds += f.seconds;
        double held = 0;
        for (const Event& e : f.events) {
          held += e.held;
          heldMax = std::max(heldMax, e.held);
          if (e.kind == Kind::Other) continue;
          const auto kind = static_cast<size_t>(e.kind);
          ++asked[kind];
          if (e.firstNote == kNone) continue;
          ++heard[kind];
          const double delay = e.firstNote - e.at;
          if (e.kind == Kind::SetUp) {
            setUpDelayMax = std::max(setUpDelayMax, delay);
          } else {
            delayMax = std::max(delayMax, delay);
          }
        }
        perGame.push_back(held);
      }
    }
  }
  std::vector<double> sorted = perGame;
  std::sort(sorted.begin(), sorted.end());
  double total = 0;
  for (double h : perGame) total += h;
  const size_t n = sorted.size();
  state.counters["games"] = static_cast<double>(n);
  state.counters["games_s"] = seconds;
  state.counters["held_total_s"] = total;
  state.counters["held_game_median_s"] = n ? (sorted[(n - 1) / 2] + sorted[n / 2]) / 2 : 0;
  state.counters["held_game_max_s"] = n ? sorted.back() : 0;
  state.counters["held_max_s"] = heldMax;
  state.counters["delay_max_s"] = delayMax;
  state.counters["setup_delay_max_s"] = setUpDelayMax;
  state.counters["trap_tunes"] = asked[static_cast<size_t>(Kind::Trap)];
  state.counters["trap_tunes_heard"] = heard[static_cast<size_t>(Kind::Trap)];
  state.counters["alarms"] = asked[static_cast<size_t>(Kind::Alarm)];
  state.counters["alarms_heard"] = heard[static_cast<size_t>(Kind::Alarm)];
  state.counters["setups"] = asked[static_cast<size_t>(Kind::SetUp)];
  state.counters["setups_heard"] = heard[static_cast<size_t>(Kind::SetUp)];
}
BENCHMARK(BM_SoundAgainstPlay)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qvz::bench
