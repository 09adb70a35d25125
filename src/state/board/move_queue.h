// The ring of pending mouse moves that the arrow keys fill and the game works off.
#pragma once

#include <array>
#include <cstdint>

namespace qvz {

struct GameState;

struct MoveQueue {
  struct Move {
    std::int16_t dx = 0;
    std::int16_t dy = 0;
  };
  std::array<Move, 31> slots{};  // 1..30; slot 0 is unused
  std::int16_t head = 1;
  std::int16_t tail = 30;
  std::int16_t count = 0;
  std::int16_t lastOk = 0;
};

void ResetMoveQueue(MoveQueue& q);
void EnqueueMove(MoveQueue& q, std::int16_t dx, std::int16_t dy);
bool MoveQueueEmpty(const MoveQueue& q);
// Copies the oldest move into gs.moveDx/moveDy and answers whether there was one.
bool FrontMove(MoveQueue& q, GameState& gs);
void DequeueMove(MoveQueue& q);

}  // namespace qvz
