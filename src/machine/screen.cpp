/*
 * Holds the pixel attributes, the palette and the text grid, and tracks one dirty rectangle over
 * them: changed pixels widen it point by point, while palette changes, clears and scrolls mark the
 * whole screen. TakeDirty hands the rectangle over and empties it, so each change is reported
 * once.
 */
#include "machine/screen.h"

#include <algorithm>
#include <cstring>

namespace qvz {

void Rect::Add(const Rect& r) {
  // Skipped so that an empty rect's -1 corners do not widen this one; adding both corners covers
  // all of r.
  if (r.Empty()) return;
  Add(r.x1, r.y1);
  Add(r.x2, r.y2);
}

const std::array<PaletteEntry, 16>& DefaultPalette() {
  static const std::array<PaletteEntry, 16> palette = {{
      {0, 0, 0},
      {0, 0, 42},
      {0, 42, 0},
      {0, 42, 42},
      {42, 0, 0},
      {42, 0, 42},
      {42, 21, 0},
      {42, 42, 42},
      {21, 21, 21},
      {21, 21, 63},
      {21, 63, 21},
      {21, 63, 63},
      {63, 21, 21},
      {63, 21, 63},
      {63, 63, 21},
      {63, 63, 63},
  }};
  return palette;
}

Screen::Screen() : pixels_(static_cast<size_t>(kScreenWidth * kScreenHeight), 0) {
  palette_ = DefaultPalette();
  MarkAll();
}

void Screen::SetGlyph(int x0, int y0, const std::uint8_t* rows, int height, int foreground) {
  const auto ink = static_cast<std::uint8_t>(foreground & 15);
  // A glyph reaching off the screen goes pixel by pixel through SetPixel, which clips.
  if (x0 < 0 || y0 < 0 || x0 + 8 > kScreenWidth || y0 + height > kScreenHeight) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < 8; ++x) SetPixel(x0 + x, y0 + y, (rows[y] & (0x80 >> x)) ? ink : 0);
    }
    return;
  }
  // Wholly on the screen (text cells always are): no clipping, and the changed pixels' bounds
  // are added to what is dirty once.
  Rect changed;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* line = &pixels_[static_cast<std::size_t>((y0 + y) * kScreenWidth + x0)];
    const std::uint8_t bits = rows[y];
    for (int x = 0; x < 8; ++x) {
      const std::uint8_t a = (bits & (0x80 >> x)) ? ink : 0;
      // Unchanged pixels are not marked, so redrawing the same character leaves nothing dirty.
      if (line[x] == a) continue;
      line[x] = a;
      changed.Add(x0 + x, y0 + y);
    }
  }
  dirty_.Add(changed);
}

void Screen::SetPalette(int attribute, PaletteEntry entry) {
  auto& slot = palette_[static_cast<size_t>(attribute & 15)];
  if (slot == entry) return;
  slot = entry;
  // Every pixel of that attribute changes colour, so the whole screen is dirty.
  MarkAll();
}

void Screen::ResetPalette() {
  if (palette_ == DefaultPalette()) return;
  palette_ = DefaultPalette();
  MarkAll();
}

std::uint8_t Screen::TextChar(int row, int column) const {
  // Cells outside rows 1..30 and columns 1..80 read as 0; SetTextChar ignores them.
  if (row < 1 || row > kTextRows || column < 1 || column > kTextColumns) return 0;
  return text_[static_cast<size_t>((row - 1) * kTextColumns + (column - 1))];
}

void Screen::SetTextChar(int row, int column, std::uint8_t c) {
  if (row < 1 || row > kTextRows || column < 1 || column > kTextColumns) return;
  text_[static_cast<size_t>((row - 1) * kTextColumns + (column - 1))] = c;
}

void Screen::Clear() {
  std::fill(pixels_.begin(), pixels_.end(), 0);
  text_.fill(0);
  MarkAll();
}

void Screen::ScrollUp() {
  // One text row is 640 * 16 = 10240 pixel bytes; memmove because source and destination overlap.
  const size_t rowBytes = static_cast<size_t>(kScreenWidth * kGlyphHeight);
  std::memmove(pixels_.data(), pixels_.data() + rowBytes, pixels_.size() - rowBytes);
  std::fill(pixels_.end() - static_cast<std::ptrdiff_t>(rowBytes), pixels_.end(), 0);
  std::memmove(text_.data(), text_.data() + kTextColumns, text_.size() - kTextColumns);
  std::fill(text_.end() - kTextColumns, text_.end(), 0);
  MarkAll();
}

Rect Screen::TakeDirty() {
  Rect r = dirty_;
  // Empty again until the next change.
  dirty_ = Rect{};
  return r;
}

void Screen::MarkAll() {
  dirty_ = Rect{0, 0, kScreenWidth - 1, kScreenHeight - 1};
}

}  // namespace qvz
