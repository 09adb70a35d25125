// A player for whole games on the headless machine that plays by arrow keys alone and looks
// ahead by trying its ideas out. The headless game is single-threaded and runs the same way every
// time from the same state, so at each decision the player forks the whole process once per
// candidate plan: the child plays the plan on for a few virtual seconds and writes what came of
// it (cats trapped, lives lost, how closed in the cats are) into a pipe, then ends with _exit.
// The parent keeps the best plan and plays it itself, which brings it exactly what its child saw.
//
// A child never ends the run: it leaves before the game does, so a recording that the run makes
// (RunOptions::recordPath, written only once the game has ended) is written by the parent alone.
// Files the game writes should live in memory (the headless machine's default storage).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/headless/headless_backend.h"
#include "state/game.h"

namespace qvz::planning {

// The arrow keys by number: up, down, left, right; kNoKey lets one key period pass.
inline constexpr std::int8_t kNoKey = -1;
inline constexpr int kDx[4] = {0, 0, -1, 1};
inline constexpr int kDy[4] = {-1, 1, 0, 0};

struct Plan {
  std::vector<std::int8_t> keys;
  const char* kind = "";
  // Whether the keys are typed during a pause (F12), to be carried out together when the game
  // goes on, before any cat moves again.
  bool paused = false;
};

// The most arrow keys the game queues.
inline constexpr std::size_t kQueueSize = 30;

bool Walkable(CellContent c);

// The player's copy of the field: what it looks like, and what the mouse's keys do to it while
// the cats stand still.
struct Field {
  CellContent cell[kBoardSize][kBoardSize]{};
  int mouseX = 0;
  int mouseY = 0;
  struct Cat {
    int x = 0;
    int y = 0;
  };
  std::vector<Cat> cats;
  // On a level with few blocks, the corner the player gathers them in; (0, 0) with none.
  int baseX = 0;
  int baseY = 0;

  static Field Of(const Game& g);
  CellContent At(int x, int y) const;
  // Off the field counts as occupied, as it does for the cats.
  bool Occupied(int x, int y) const;
  // Empty cells next to (x, y), on the field.
  int Room(int x, int y) const;
  // Whether the cat at (x, y) is boxed in, by the game's own rule.
  bool BoxedIn(int x, int y) const;
  int BoxedCats() const;
  // The empty cells a cat at (x, y) reaches within `steps` king's steps.
  int CatReach(int x, int y, int steps) const;
  // The fewest king's steps from (x, y) to a cat; 99 with none on the board.
  int CatDistance(int x, int y) const;
  // Carries out arrow key d (kNoKey: none) as the game does: a step, cheese eaten, a row of
  // blocks pushed, a cat shoved along. False when a cat is then next to the mouse.
  bool Apply(int d);
  // A hash of the cells' contents.
  std::uint64_t Hash() const;
  // The field as text, a row a line: # block, M mouse, C cat, o cheese.
  std::string Picture() const;

 private:
  void Step(int x, int y);
};

// The mouse's walks to every cell it reaches without pushing, never next to a cat.
struct Walks {
  // The walks that cost at most `limit`.
  explicit Walks(const Field& f, int limit = 99);
  // The keys that walk the mouse to (x, y); false when it cannot get there.
  bool To(int x, int y, std::vector<std::int8_t>& keys) const;
  // How many cells the mouse reaches within `within` steps.
  int Reach(int within) const;

  // The cost of the walk to each cell (a step 1, over cheese more), -1 where it cannot go.
  std::array<std::array<int, kBoardSize>, kBoardSize> dist{};
  std::array<std::array<std::int8_t, kBoardSize>, kBoardSize> via{};

 private:
  int mouseX_ = 0;
  int mouseY_ = 0;
};

// A small random source of the player's own (the game's is never touched).
class Dice {
 public:
  explicit Dice(std::uint64_t seed) : state_(seed * 2654435761u + 1) {}
  std::uint32_t Next();
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }

 private:
  std::uint64_t state_;
};

// Walks to the cells from which a push closes a cell next to a cat or shoves a cat along, and
// the pushes; the shortest first, at most `limit` of them.
std::vector<Plan> Closes(const Field& f, std::size_t limit);

// Every push the mouse can walk to and make (a row of blocks one cell on, a cat shoved along),
// once or a few times, each with its walk.
std::vector<Plan> AllPushes(const Field& f);

// How promising `f` looks for trapping cats: boxed cats, and cats with little room about them.
double Promise(const Field& f);
// What `f` costs the mouse: cats about it and, `thorough`, too few cells to run to.
double Danger(const Field& f, bool thorough);

// The fewest keys after which a cat of `f` is boxed in, by one walk and push of Closes, as far as
// the player's copy of the field tells (the cats standing still); -1 when none does.
int KeysToTrap(const Field& f);

// Walks and pushes of at most `maxKeys` keys that box a cat of `f` in, if the cats stand still:
// for the `cats` cats with the least room about them, a search `width` fields wide.
std::vector<Plan> BoxInPlans(const Field& f, std::size_t maxKeys, int cats, int width);

// The plans worth trying from `f`: waiting, short walks, walks to a cell and waiting there, and
// the pushes, one or two in a row.
std::vector<Plan> CandidatePlans(const Field& f, Dice& dice);

// The arrow key that keeps the mouse farthest from the cats (kNoKey when none is in reach).
std::int8_t FleeKey(const Field& f);

struct PlannerOptions {
  std::uint64_t seed = 1;
  // Virtual seconds between two keys of a plan: one move a slot of the cats' turn at speed 10.
  double keyPeriod = 0.11;
  // How long a child plays on after its plan's last key, keeping clear of the cats.
  double tailSeconds = 1.3;
  // The name and comment typed into the high-score table at the end.
  std::string name = "Ten Levels";
  std::string comment = "keys only";
  // Whether the player says on standard error what it does: each cat, each life, the field.
  bool trace = false;
  // For trials of the player, never for a recording that should replay as a real game: the
  // level play starts at (set behind the game's back in the options menu), and the number of
  // cats after which the run is ended with Ctrl+Break (0: play to the end).
  int fromLevel = 1;
  int stopAfterCats = 0;
};

struct PlannerStats {
  int decisions = 0;
  long tries = 0;
  int highestLevel = 1;
  int keys = 0;
  int pauses = 0;
};

class Planner {
 public:
  Planner(Game& g, HeadlessBackend& backend, PlannerOptions options);
  // Installs the player as the back end's onWait.
  void Attach();
  // In a child: writes what came of its plan and ends the process. Call it from the run's
  // `finished` hook, so that a child never goes on to the end of the run.
  void LeaveIfChild();
  const PlannerStats& Stats() const { return stats_; }

 private:
  struct Baseline {
    int trapped = 0;
    int livesLost = 0;
    double at = 0;
  };
  void OnWait(HeadlessBackend& b);
  void Decide();
  // Forks a child that plays `plan`; answers its value in the parent (the child returns at once
  // with child_ set, to play the plan from here).
  double Try(const Plan& plan);
  void Act();
  void Trace();
  void ChooseCorner();
  // The field as the player sees it, with its corner for blocks.
  Field Look() const;
  // How long a plan takes to type, in virtual seconds.
  double Seconds(const Plan& plan) const;
  double Value() const;
  [[noreturn]] void Report();
  int Trapped() const;

  Game& g_;
  HeadlessBackend& backend_;
  PlannerOptions options_;
  Dice dice_;
  PlannerStats stats_;
  Plan plan_;
  std::size_t next_ = 0;
  double nextKeyAt_ = 0;
  bool started_ = false;
  bool played_ = false;
  int typed_ = 0;
  // In a child: where its answer goes and when it is due.
  bool child_ = false;
  int pipe_ = -1;
  double horizon_ = 0;
  Baseline base_;
  Baseline traced_;
  struct Decision {
    double at = 0;
    std::string picture;
  } lastDecision_;
  // The level the corner for blocks was chosen on, and the corner.
  int cornerLevel_ = 0;
  int cornerX_ = 0;
  int cornerY_ = 0;
};

}  // namespace qvz::planning
