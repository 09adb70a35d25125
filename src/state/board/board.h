// The play field: 31 x 31 cells, of which 1..29 in both directions are the field proper. The
// screen follows the field cell by cell: every change of a cell's content pastes its sprite.
#pragma once

#include <array>
#include <cstdint>

#include "machine/machine.h"
#include "state/sprites.h"

namespace qvz {

struct Game;

enum class CellContent : std::int16_t { Empty = 0, Block = 1, Mouse = 2, Cat = 3, Cheese = 4 };

struct Cell {
  std::int16_t x = 0;
  std::int16_t y = 0;
  CellContent content = CellContent::Empty;
};

inline constexpr int kBoardSize = 31;

struct Board {
  // Every cell knows its pixel corner from the start: column i at x = 80 + 15i, row j at
  // y = 12 + 15j.
  Board();
  std::array<Cell, kBoardSize * kBoardSize> cells{};
  // Board(i, j): column i, row j, both 0..30. Out-of-range indices reach a spare cell that is
  // always empty, so a stray index can never touch memory outside the board.
  Cell& operator()(int i, int j);
  const Cell& operator()(int i, int j) const;

 private:
  Cell spare_{};
};

void ClearCell(Game& g, int i, int j);
void PlaceBlock(Game& g, int i, int j);
void PlaceMouse(Game& g, int i, int j);
void PlaceCat(Game& g, int i, int j);
void PasteAtCell(Game& g, int i, int j, const Image& sprite, PasteMode mode);
bool IsEmpty(const Game& g, int i, int j);
bool InBoard(int v);
void DrawRectangle(Game& g, int x1, int y1, int x2, int y2, int attribute);
void DrawFieldFrame(Game& g, int ox, int oy, int cx, int cy);

}  // namespace qvz
