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

// The global game variables. Integers are 16-bit signed; a flag holds 0 or 1.
struct GameState {
  std::int16_t catsTrapped = 0;  // cats turned into cheese in this level, 0..10
  // Flag: a cat's move or a catch is being carried out; a mouse move waits until it is cleared
  // (MoveMouse only raises moveRequested again).
  std::int16_t catMoveInProgress = 0;
  std::int16_t level = 0;  // 1..10; the game ends when a level above 10 is due
  // Flag: a level is to be laid out; the main loop lays it out while the flag is set.
  std::int16_t newLevelDue = 0;
  std::int16_t livesLost = 0;  // the game ends when it passes 4
  float mouseMoveClock = 0;    // seconds since midnight when the last queued move was taken
  std::int16_t moveDx = 0;     // the mouse move being carried out; the editors' cursor step too
  std::int16_t moveDy = 0;
  std::int16_t mouseX = 0;  // the mouse's board cell
  std::int16_t mouseY = 0;
  std::int16_t catsOnBoard = 0;  // cats let in and not yet trapped in this level
  std::int16_t score = 0;
  // Flag: tunes and sound effects play; the options menu switches it.
  std::int16_t soundOn = 0;
  // Flag: a cat failed to find a free cell too often in its turn; the next speed wait is shorter.
  std::int16_t catStuck = 0;
  float eventClock = 0;    // seconds since midnight of the last timed event (a cat let in)
  std::int16_t speed = 0;  // 1 (fastest) to 10 (slowest)
  // Flag: mouse moves are waiting in the queue; the arrow keys set it, MoveMouse sets it anew
  // after each move.
  std::int16_t moveRequested = 0;
  std::int16_t catDx = 0;  // the step (-1, 0 or +1 on each axis) chosen for the cat being moved
  std::int16_t catDy = 0;
  std::int16_t trapTuneCycle = 0;  // which tune a trapped cat plays next, stepping through 1..5
  // The board cell of the cat in slot 1..10; catX 0 marks a free slot. Index 0 is unused.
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
