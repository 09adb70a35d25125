// Pixels, lines, fills, images and the palette.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "machine/machine.h"

namespace qvz {

// Off-screen points are dropped and the attribute keeps only its low four bits, both by
// Screen::SetPixel.
void Machine::PlotPixel(int x, int y, int attribute) {
  screen_.SetPixel(x, y, attribute);
}

int Machine::ReadPixel(int x, int y) {
  return screen_.Pixel(x, y);
}

void Machine::DrawLine(int x1, int y1, int x2, int y2, int attribute) {
  Check();
  // Bresenham: every pixel of the line, both ends included.
  const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  // dy is kept negative so that err = dx + dy weighs both axes; from (0,0) to (3,1): dx 3, dy -1,
  // err 2, and the pixels plotted are (0,0), (1,0), (2,1), (3,1).
  const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  // At most 4 * (640 + 480) = 4480 steps, so a line with far-off ends cannot run on unbounded.
  for (int steps = 0; steps <= 4 * (kScreenWidth + kScreenHeight); ++steps) {
    screen_.SetPixel(x1, y1, attribute);
    if (x1 == x2 && y1 == y2) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
    if (x1 < -kScreenWidth || x1 > 2 * kScreenWidth || y1 < -kScreenHeight ||
        y1 > 2 * kScreenHeight) {
      break;  // nothing more of it can be on the screen
    }
  }
}

void Machine::FloodFill(int x, int y, int paint, int border) {
  Check();
  // Masked like the stored pixels, so the border test compares values 0..15.
  paint &= 15;
  border &= 15;
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
  // Fills the area around (x, y) bounded by the border attribute, row span by row span.
  std::vector<std::uint8_t> seen(static_cast<size_t>(kScreenWidth * kScreenHeight), 0);
  std::vector<std::pair<int, int>> stack{{x, y}};
  auto fillable = [&](int px, int py) {
    // Whether a pixel is filled is read from seen, not from its colour: without seen, painted
    // pixels would stay fillable (they are not the border) and the loop would never end.
    return !seen[static_cast<size_t>(py * kScreenWidth + px)] && screen_.Pixel(px, py) != border;
  };
  while (!stack.empty()) {
    auto [sx, sy] = stack.back();
    stack.pop_back();
    // A seed may already lie in a span filled after it was pushed.
    if (!fillable(sx, sy)) continue;
    int left = sx, right = sx;
    while (left > 0 && fillable(left - 1, sy)) --left;
    while (right < kScreenWidth - 1 && fillable(right + 1, sy)) ++right;
    for (int px = left; px <= right; ++px) {
      seen[static_cast<size_t>(sy * kScreenWidth + px)] = 1;
      screen_.SetPixel(px, sy, paint);
    }
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny >= kScreenHeight) continue;
      for (int px = left; px <= right; ++px) {
        // One seed per run of fillable pixels beside the span: the run's leftmost pixel within the
        // span.
        if (fillable(px, ny) && (px == left || !fillable(px - 1, ny))) stack.emplace_back(px, ny);
      }
    }
  }
}

void Machine::CaptureImage(int x1, int y1, int x2, int y2, Image& buffer) {
  // Corners may come in any order: (10,5)-(7,6) gives x 7..10, a 4 x 2 image; off-screen pixels
  // are captured as 0.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  buffer.width = x2 - x1 + 1;
  buffer.height = y2 - y1 + 1;
  buffer.pixels.assign(static_cast<size_t>(buffer.width * buffer.height), 0);
  for (int y = 0; y < buffer.height; ++y) {
    for (int x = 0; x < buffer.width; ++x) {
      buffer.pixels[static_cast<size_t>(y * buffer.width + x)] = screen_.Pixel(x1 + x, y1 + y);
    }
  }
}

void Machine::PasteImage(int x, int y, const Image& buffer, PasteMode mode) {
  Check();
  for (int py = 0; py < buffer.height; ++py) {
    for (int px = 0; px < buffer.width; ++px) {
      const int a = buffer.At(px, py);
      const int sx = x + px, sy = y + py;
      // Pasting the same image twice with Xor at the same place restores the screen; any other
      // mode writes the image's attributes.
      screen_.SetPixel(sx, sy, mode == PasteMode::Xor ? (screen_.Pixel(sx, sy) ^ a) : a);
    }
  }
}

void Machine::SetPaletteEntry(int attribute, std::int32_t colour) {
  // Red is taken from bits 0..5, green from 8..13 and blue from 16..21, other bits ignored:
  // 0x003F0015 gives red 21, green 0, blue 63.
  const auto component = [colour](int shift) {
    return static_cast<std::uint8_t>((static_cast<std::uint32_t>(colour) >> shift) & 63);
  };
  screen_.SetPalette(attribute, {component(0), component(8), component(16)});
}

void Machine::ResetPalette() {
  screen_.ResetPalette();
}

}  // namespace qvz
