// The one context of a run: every piece of game data and the machine it runs on. Routines of the
// game are free functions that take it by reference; a test builds a fresh one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "machine/machine.h"
#include "state/board/board.h"
#include "state/board/move_queue.h"
#include "state/files/setup_file.h"
#include "state/scores/high_score_table.h"
#include "state/sprites.h"

namespace qvz {

struct Point {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

// The global game variables.
struct GameState {
  std::int16_t catsTrapped = 0;
  std::int16_t catMoveInProgress = 0;
  std::int16_t level = 0;
  std::int16_t newLevelDue = 0;
  std::int16_t livesLost = 0;
  float mouseMoveClock = 0;
  std::int16_t moveDx = 0;
  std::int16_t moveDy = 0;
  std::int16_t mouseX = 0;
  std::int16_t mouseY = 0;
  std::int16_t catsOnBoard = 0;
  std::int16_t score = 0;
  std::int16_t soundOn = 0;
  std::int16_t catStuck = 0;
  float eventClock = 0;
  std::int16_t speed = 0;
  std::int16_t moveRequested = 0;
  std::int16_t catDx = 0;
  std::int16_t catDy = 0;
  std::int16_t trapTuneCycle = 0;
  // Index 1..10; index 0 is unused.
  std::array<std::int16_t, 11> catX{};
  std::array<std::int16_t, 11> catY{};
};

struct Game {
  explicit Game(Machine& machine) : m(machine), setup(machine.Files()) {}

  Machine& m;
  GameState gs;
  Board board;
  MoveQueue queue;
  Sprites sprites;
  HighScoreTable highScores;
  SetupFile setup;
  Point fieldOrigin;
  Point fieldCorner;
  // A one-line complaint about the setup file that the next screen shows, if any.
  std::string fileProblem;
  // The speaker's number of the first tone of the last alarm played, once one has been.
  std::optional<std::uint64_t> alarmEntry;
  // While the caught mouse is shown: when it is taken away, on the machine's steady clock. A
  // pause moves it on by its own length.
  std::optional<double> caughtUntil;
};

}  // namespace qvz
