/*
 * Checks the bounded queue of moves: at most 30 entries in slots numbered 1 to 30, with tail
 * pointing at the last slot filled and wrapping from 30 back to 1. EnqueueMove sets lastOk to say
 * whether the move was kept, FrontMove copies the front move into the game state without removing
 * it, and DequeueMove removes it.
 */
#include "state/board/move_queue.h"

#include <gtest/gtest.h>

#include "state/game.h"

namespace qvz {
namespace {

TEST(MoveQueueTest, ThirtyFirstMoveIsDropped) {
  MoveQueue q;
  GameState gs;
  ResetMoveQueue(q);
  for (int i = 0; i < 30; ++i) {
    EnqueueMove(q, static_cast<std::int16_t>(i), 1);
    ASSERT_EQ(q.lastOk, 1);
  }
  EnqueueMove(q, 99, 99);
  // A full queue refuses the move and keeps all 30 it holds.
  EXPECT_EQ(q.lastOk, 0);
  EXPECT_EQ(q.count, 30);
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(FrontMove(q, gs));
    EXPECT_EQ(gs.moveDx, i);
    DequeueMove(q);
  }
  // Thirty in and thirty out: back where a reset leaves it.
  EXPECT_EQ(q.head, 1);
  EXPECT_EQ(q.tail, 30);
  EXPECT_EQ(q.count, 0);
  EnqueueMove(q, 5, 0);
  // The tail wraps from slot 30 to slot 1.
  EXPECT_EQ(q.tail, 1);
  EXPECT_EQ(q.slots[1].dx, 5);
}

TEST(MoveQueueTest, FrontKeepsTheMoveEmptyChangesOnlyLastOk) {
  MoveQueue q;
  GameState gs;
  ResetMoveQueue(q);
  gs.moveDx = 7;
  gs.moveDy = 8;
  // On an empty queue the game state keeps its old move and only lastOk drops to 0.
  EXPECT_FALSE(FrontMove(q, gs));
  EXPECT_EQ(q.lastOk, 0);
  EXPECT_EQ(gs.moveDx, 7);
  EXPECT_EQ(gs.moveDy, 8);
  // Dequeuing from an empty queue moves neither head nor count.
  DequeueMove(q);
  EXPECT_EQ(q.lastOk, 0);
  EXPECT_EQ(q.head, 1);
  EXPECT_EQ(q.count, 0);
  EXPECT_TRUE(MoveQueueEmpty(q));

  EnqueueMove(q, 1, 0);
  EnqueueMove(q, 0, -1);
  FrontMove(q, gs);
  // Calling Front twice still gives the same first move.
  FrontMove(q, gs);
  EXPECT_EQ(gs.moveDx, 1);
  DequeueMove(q);
  FrontMove(q, gs);
  EXPECT_EQ(gs.moveDy, -1);
  EXPECT_FALSE(MoveQueueEmpty(q));
}

}  // namespace
}  // namespace qvz
