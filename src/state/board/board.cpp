/*
 * Holds the grid of cells, each with its content and the pixel corner where its sprite goes. The
 * Place and Clear helpers set a cell's content and paste the matching sprite in one step, which
 * keeps screen and board in step. PasteAtCell draws without changing the content.
 */
#include "state/board/board.h"

#include "state/game.h"

namespace qvz {

Board::Board() {
  for (int i = 0; i < kBoardSize; ++i) {
    for (int j = 0; j < kBoardSize; ++j) {
      Cell& cell = cells[static_cast<size_t>(i * kBoardSize + j)];
      // Cells sit 15 pixels apart, the sprite's size: cell (0, 0) is at (80, 12) and cell (30, 30)
      // at (530, 462).
      cell.x = static_cast<std::int16_t>(80 + 15 * i);
      cell.y = static_cast<std::int16_t>(12 + 15 * j);
    }
  }
}

Cell& Board::operator()(int i, int j) {
  if (i < 0 || j < 0 || i >= kBoardSize || j >= kBoardSize) {
    // The spare cell is reset on every out-of-range access, so whatever a caller wrote to it is
    // gone by the next one.
    spare_ = Cell{};
    return spare_;
  }
  return cells[static_cast<size_t>(i * kBoardSize + j)];
}

const Cell& Board::operator()(int i, int j) const {
  static const Cell kOutside{};
  if (i < 0 || j < 0 || i >= kBoardSize || j >= kBoardSize) return kOutside;
  return cells[static_cast<size_t>(i * kBoardSize + j)];
}

namespace {

void SetCell(Game& g, int i, int j, CellContent content, const Image& sprite) {
  Cell& cell = g.board(i, j);
  cell.content = content;
  g.m.PasteImage(cell.x, cell.y, sprite, PasteMode::Overwrite);
}

}  // namespace

void ClearCell(Game& g, int i, int j) {
  SetCell(g, i, j, CellContent::Empty, g.sprites.empty);
}
void PlaceBlock(Game& g, int i, int j) {
  SetCell(g, i, j, CellContent::Block, g.sprites.block);
}
void PlaceMouse(Game& g, int i, int j) {
  SetCell(g, i, j, CellContent::Mouse, g.sprites.mouse);
}
void PlaceCat(Game& g, int i, int j) {
  SetCell(g, i, j, CellContent::Cat, g.sprites.cat);
}

void PasteAtCell(Game& g, int i, int j, const Image& sprite, PasteMode mode) {
  const Cell& cell = g.board(i, j);
  g.m.PasteImage(cell.x, cell.y, sprite, mode);
}

bool IsEmpty(const Game& g, int i, int j) {
  return g.board(i, j).content == CellContent::Empty;
}

// Rows and columns 0 and 30 are the border; only 1..29 are the field.
bool InBoard(int v) {
  return v >= 1 && v <= 29;
}

void DrawRectangle(Game& g, int x1, int y1, int x2, int y2, int attribute) {
  g.m.DrawLine(x1, y1, x2, y1, attribute);
  g.m.DrawLine(x2, y1, x2, y2, attribute);
  g.m.DrawLine(x2, y2, x1, y2, attribute);
  g.m.DrawLine(x1, y2, x1, y1, attribute);
}

void DrawFieldFrame(Game& g, int ox, int oy, int cx, int cy) {
  DrawRectangle(g, ox + 15, oy + 15, cx, cy, 6);
  // Fills from 5 pixels inside the rectangle's top-left corner, with the field's attribute 6.
  g.m.FloodFill(ox + 20, oy + 20, 6, 6);
}

}  // namespace qvz
