/*
 * Keeps up to 30 moves in slots 1..30 as a ring. Each call sets lastOk to 1 when it did its work
 * and to 0 when the queue was full or empty.
 */
#include "state/board/move_queue.h"

#include "state/game.h"

namespace qvz {

namespace {
// Steps round the ring: 5 gives 6, and 30 gives 1.
std::int16_t NextSlot(std::int16_t s) {
  return static_cast<std::int16_t>(s % 30 + 1);
}
}  // namespace

void ResetMoveQueue(MoveQueue& q) {
  q.head = 1;
  // The tail starts one behind the head, so the first move lands in slot 1.
  q.tail = 30;
  q.count = 0;
}

void EnqueueMove(MoveQueue& q, std::int16_t dx, std::int16_t dy) {
  if (q.count == 30) {
    q.lastOk = 0;
    return;
  }
  q.tail = NextSlot(q.tail);
  q.slots[static_cast<size_t>(q.tail)] = {dx, dy};
  ++q.count;
  q.lastOk = 1;
}

bool MoveQueueEmpty(const MoveQueue& q) {
  return q.count == 0;
}

bool FrontMove(MoveQueue& q, GameState& gs) {
  if (q.count == 0) {
    q.lastOk = 0;
    return false;
  }
  q.lastOk = 1;
  gs.moveDx = q.slots[static_cast<size_t>(q.head)].dx;
  gs.moveDy = q.slots[static_cast<size_t>(q.head)].dy;
  return true;
}

void DequeueMove(MoveQueue& q) {
  if (q.count == 0) {
    q.lastOk = 0;
    return;
  }
  q.head = NextSlot(q.head);
  --q.count;
  q.lastOk = 1;
}

}  // namespace qvz
