#include "planner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace qvz::planning {

namespace {

constexpr std::uint8_t kScans[4] = {scan::kUp, scan::kDown, scan::kLeft, scan::kRight};

// The values of what a plan brought: a trapped cat outweighs any shape of the board, a lost
// life outweighs several cats.
constexpr double kPerCat = 3000;
constexpr double kPerLife = 12000;
constexpr double kGameWon = 1e6;
// A pause costs points; a plan without one is taken when it does as well.
constexpr double kPerPause = 150;

// How far from the field's corner the player gathers its blocks.
constexpr int kCornerInset = 6;

// Keys typed during a pause: the first this long after F12, then one every kPausedKeyGap.
constexpr double kPauseKeysFrom = 0.05;
constexpr double kPausedKeyGap = 0.02;

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Planner::Planner(Game& g, HeadlessBackend& backend, PlannerOptions options)
    : g_(g), backend_(backend), options_(std::move(options)), dice_(options_.seed) {}

void Planner::Attach() {
  backend_.onWait = [this](HeadlessBackend& b) { OnWait(b); };
}

int Planner::Trapped() const {
  return (g_.gs.level - 1) * 10 + g_.gs.catsTrapped;
}

void Planner::OnWait(HeadlessBackend& b) {
  if (!started_) {
    // The options menu: 5 plays, at the default speed 10.
    started_ = true;
    if (options_.fromLevel > 1) g_.gs.level = static_cast<std::int16_t>(options_.fromLevel);
    b.TypeAt(b.Now(), "5");
    return;
  }
  const bool trapsOn = g_.m.GetTrapState(TrapKey::F12) != TrapState::Off;
  if (!trapsOn) {
    if (!played_) return;  // still in the options menu
    if (child_) Report();  // the game has ended
    if (typed_ == 0) {
      typed_ = 1;
      b.TypeAt(b.Now() + 1.0, options_.name + "\r");
      b.TypeAt(b.Now() + 2.0, options_.comment + "\r");
    }
    return;
  }
  played_ = true;
  if (!child_ && g_.gs.level != stats_.highestLevel && g_.gs.level <= 10) {
    stats_.highestLevel = g_.gs.level;
    std::fprintf(stderr, "level %d at %.0f s, %d lives lost, %d decisions, %ld plans tried\n",
                 g_.gs.level, b.Now(), g_.gs.livesLost, stats_.decisions, stats_.tries);
  }
  if (!child_ && options_.trace) Trace();
  if (!child_ && options_.stopAfterCats > 0 &&
      Trapped() - (options_.fromLevel - 1) * 10 >= options_.stopAfterCats) {
    b.PressAt(b.Now(), KeyPress::Break());
    return;
  }
  if (child_ && (b.Now() >= horizon_ || g_.gs.livesLost > base_.livesLost)) Report();
  // Between levels, and while a caught mouse is shown (the arrow keys are off), nothing to do.
  if (g_.gs.newLevelDue || g_.caughtUntil || g_.m.GetTrapState(TrapKey::Up) == TrapState::Off) {
    return;
  }
  if (b.Now() < nextKeyAt_) return;
  if (cornerLevel_ != g_.gs.level) ChooseCorner();
  if (!child_ && next_ >= plan_.keys.size()) Decide();
  Act();
}

void Planner::Trace() {
  const int trapped = Trapped();
  if (trapped == traced_.trapped && g_.gs.livesLost == traced_.livesLost &&
      backend_.Now() < traced_.at + 30) {
    return;
  }
  std::fprintf(stderr, "%.1f s: %d cats trapped, %d lives lost, %d decisions, %ld plans tried\n",
               backend_.Now(), trapped, g_.gs.livesLost, stats_.decisions, stats_.tries);
  if (g_.gs.livesLost != traced_.livesLost) {
    std::fprintf(stderr, "the field at the last decision, %.1f s, and its plan %s:\n%s",
                 lastDecision_.at, plan_.kind, lastDecision_.picture.c_str());
  }
  if (g_.gs.livesLost != traced_.livesLost || backend_.Now() >= traced_.at + 30) {
    std::fputs(Look().Picture().c_str(), stderr);
  }
  traced_ = Baseline{trapped, g_.gs.livesLost, backend_.Now()};
}

Field Planner::Look() const {
  Field f = Field::Of(g_);
  f.baseX = cornerX_;
  f.baseY = cornerY_;
  return f;
}

void Planner::ChooseCorner() {
  cornerLevel_ = g_.gs.level;
  cornerX_ = cornerY_ = 0;
  // Levels 1 to 5 have a square of blocks or enough of them about.
  if (g_.gs.level < 6) return;
  const Field f = Field::Of(g_);
  int most = -1;
  for (int cx : {1, 29}) {
    for (int cy : {1, 29}) {
      int near = 0;
      for (int x = 1; x <= 29; ++x) {
        for (int y = 1; y <= 29; ++y) {
          if (f.At(x, y) == CellContent::Block && std::abs(x - cx) + std::abs(y - cy) <= 16) ++near;
        }
      }
      if (near > most) {
        // Some way off the edges, so that the blocks gathered still move.
        most = near;
        cornerX_ = cx == 1 ? 1 + kCornerInset : 29 - kCornerInset;
        cornerY_ = cy == 1 ? 1 + kCornerInset : 29 - kCornerInset;
      }
    }
  }
}

double Planner::Seconds(const Plan& plan) const {
  const auto n = static_cast<double>(plan.keys.size());
  return plan.paused ? kPauseKeysFrom + n * kPausedKeyGap + 2 * kPauseKeysFrom
                     : n * options_.keyPeriod;
}

void Planner::Act() {
  if (plan_.paused && next_ == 0) {
    // F12, the arrow keys typed while the game is paused, and any key to go on.
    const double now = backend_.Now();
    backend_.PressAt(now, KeyPress::Extended(scan::kF12));
    double at = now + kPauseKeysFrom;
    for (std::int8_t key : plan_.keys) {
      backend_.PressAt(at, KeyPress::Extended(kScans[key]));
      at += kPausedKeyGap;
    }
    backend_.TypeAt(at + kPauseKeysFrom, "x");
    next_ = plan_.keys.size();
    nextKeyAt_ = now + Seconds(plan_);
    if (!child_) {
      stats_.keys += static_cast<int>(plan_.keys.size()) + 2;
      ++stats_.pauses;
    }
    return;
  }
  std::int8_t key = kNoKey;
  if (next_ < plan_.keys.size()) {
    key = plan_.keys[next_++];
  } else if (child_) {
    key = FleeKey(Look());
  } else {
    return;
  }
  nextKeyAt_ = backend_.Now() + options_.keyPeriod;
  if (key == kNoKey) return;
  backend_.PressAt(backend_.Now(), KeyPress::Extended(kScans[key]));
  if (!child_) ++stats_.keys;
}

void Planner::Decide() {
  ++stats_.decisions;
  base_ = Baseline{Trapped(), g_.gs.livesLost, backend_.Now()};
  const Field field = Look();
  std::vector<Plan> plans = CandidatePlans(field, dice_);
  double best = -std::numeric_limits<double>::infinity();
  Plan chosen;
  for (const Plan& plan : plans) {
    const double value = Try(plan);
    if (child_) return;
    if (value > best) {
      best = value;
      chosen = plan;
    }
  }
  if (options_.trace && best >= kPerCat / 2) {
    std::string keys;
    for (std::int8_t k : chosen.keys) keys += k < 0 ? '.' : "UDLR"[k];
    std::fprintf(stderr, "%.1f s: %s %s (%.0f)\n%s", backend_.Now(), chosen.kind, keys.c_str(),
                 best, field.Picture().c_str());
  }
  if (options_.trace) lastDecision_ = {backend_.Now(), field.Picture()};
  plan_ = chosen;
  next_ = 0;
}

double Planner::Try(const Plan& plan) {
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    close(fds[0]);
    child_ = true;
    pipe_ = fds[1];
    plan_ = plan;
    next_ = 0;
    horizon_ = backend_.Now() + Seconds(plan) + options_.tailSeconds;
    return 0;
  }
  close(fds[1]);
  ++stats_.tries;
  double value = -std::numeric_limits<double>::infinity();
  if (!ReadAll(fds[0], &value, sizeof value)) value = -std::numeric_limits<double>::infinity();
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return value;
}

double Planner::Value() const {
  const GameState& gs = g_.gs;
  const bool won = gs.level > 10;
  double value =
      kPerCat * (Trapped() - base_.trapped) - kPerLife * (gs.livesLost - base_.livesLost);
  if (won) return value + kGameWon;
  if (gs.livesLost > 4) return value - kGameWon;
  const Field f = Look();
  value += Promise(f) + Danger(f, true);
  // A cat that one more walk and push boxes in is nearly a cat trapped.
  const int keys = KeysToTrap(f);
  if (keys >= 0) value += 600 - 15 * keys;
  // A mouse that stands still too long lets half the cats wander off.
  const double idle = backend_.StartTimeOfDay() + backend_.Now() - gs.mouseMoveClock;
  if (idle > 20) value -= 20 * (idle - 20);
  value -= 0.5 * static_cast<double>(plan_.keys.size());
  if (plan_.paused) value -= kPerPause;
  return value;
}

void Planner::Report() {
  const double value = Value();
  WriteAll(pipe_, &value, sizeof value);
  _exit(0);
}

void Planner::LeaveIfChild() {
  if (child_) Report();
}

}  // namespace qvz::planning
