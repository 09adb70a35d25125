#include "machine/screen.h"

#include <algorithm>
#include <cstring>

namespace qvz {

void Rect::Add(int x, int y) {
  if (Empty()) {
    x1 = x2 = x;
    y1 = y2 = y;
    return;
  }
  x1 = std::min(x1, x);
  y1 = std::min(y1, y);
  x2 = std::max(x2, x);
  y2 = std::max(y2, y);
}

void Rect::Add(const Rect& r) {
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

std::uint8_t Screen::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
  return pixels_[static_cast<size_t>(y * kScreenWidth + x)];
}

void Screen::SetPixel(int x, int y, int attribute) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
  auto& p = pixels_[static_cast<size_t>(y * kScreenWidth + x)];
  const auto a = static_cast<std::uint8_t>(attribute & 15);
  if (p == a) return;
  p = a;
  dirty_.Add(x, y);
}

void Screen::SetPalette(int attribute, PaletteEntry entry) {
  auto& slot = palette_[static_cast<size_t>(attribute & 15)];
  if (slot == entry) return;
  slot = entry;
  MarkAll();
}

void Screen::ResetPalette() {
  if (palette_ == DefaultPalette()) return;
  palette_ = DefaultPalette();
  MarkAll();
}

std::uint8_t Screen::TextChar(int row, int column) const {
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
  const size_t rowBytes = static_cast<size_t>(kScreenWidth * kGlyphHeight);
  std::memmove(pixels_.data(), pixels_.data() + rowBytes, pixels_.size() - rowBytes);
  std::fill(pixels_.end() - static_cast<std::ptrdiff_t>(rowBytes), pixels_.end(), 0);
  std::memmove(text_.data(), text_.data() + kTextColumns, text_.size() - kTextColumns);
  std::fill(text_.end() - kTextColumns, text_.end(), 0);
  MarkAll();
}

Rect Screen::TakeDirty() {
  Rect r = dirty_;
  dirty_ = Rect{};
  return r;
}

void Screen::MarkAll() {
  dirty_ = Rect{0, 0, kScreenWidth - 1, kScreenHeight - 1};
}

}  // namespace qvz
