// The game's picture at any size of the window, kept sharp. Scaling by a whole factor repeats
// each game pixel k x k times; at any other size, repeating pixels makes some columns and rows
// one window pixel wider than their neighbours, and smoothing the whole picture blurs every
// edge. Here each window pixel takes the colours of the game pixels it covers, each in
// proportion to the part of the window pixel it covers: what pre-scaling by a large whole factor
// and then filtering linearly down to the window gives, computed directly. So every game column
// is exactly as wide as every other, an edge between two game pixels is at most one window pixel
// of mixed colour, and at a whole factor the picture is the plain repeated one.
//
// The scaler knows nothing of SDL: it writes 32-bit pixels, mixing the four bytes of each alike,
// so any byte order of the colours works.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/screen.h"

namespace qvz {

// A rectangle of window pixels, relative to the picture's top-left corner; inclusive.
struct PixelSpan {
  int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
  bool Empty() const { return x2 < x1 || y2 < y1; }
};

// Where one window pixel of a row or column takes its colour: game pixel `first` alone
// (weight 256), or mixed with the next one in the proportion weight : 256 - weight.
struct ScaleStep {
  std::int32_t first = 0;
  std::int32_t weight = 256;
};

// The steps of one axis: `shown` window pixels from `game` game pixels.
std::vector<ScaleStep> ScaleSteps(int game, int shown);

// Mixes two pixels byte by byte: weight / 256 of `a`, the rest of `b`.
inline std::uint32_t MixPixels(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  const std::uint32_t rest = 256 - weight;
  const std::uint32_t even = (((a & 0x00FF00FFu) * weight + (b & 0x00FF00FFu) * rest) >> 8);
  const std::uint32_t odd = ((a >> 8) & 0x00FF00FFu) * weight + ((b >> 8) & 0x00FF00FFu) * rest;
  return (even & 0x00FF00FFu) | (odd & 0xFF00FF00u);
}

class SharpScaler {
 public:
  using Colours = std::array<std::uint32_t, 16>;

  // Lays the game's screen out as `width` x `height` window pixels (at least 1 x 1); the steps
  // are kept until the size changes.
  void Resize(int width, int height);
  int Width() const { return static_cast<int>(columns_.size()); }
  int Height() const { return static_cast<int>(rows_.size()); }

  // The window pixels whose colour depends on the game pixels of `area`.
  PixelSpan Covering(const Rect& area) const;

  // Draws the window pixels of `span` from the 640 x 480 `attributes` through `colours` into
  // `pixels`, where the span's top-left pixel goes; each row is `pitch` bytes on from the one
  // above.
  void Draw(const std::uint8_t* attributes, const Colours& colours, const PixelSpan& span,
            std::uint8_t* pixels, int pitch);

 private:
  // Game pixel `row`'s line of window pixels from column span.x1 to span.x2.
  void Widen(const std::uint8_t* attributes, const Colours& colours, const PixelSpan& span, int row,
             std::uint32_t* out) const;

  std::vector<ScaleStep> columns_;
  std::vector<ScaleStep> rows_;
  // The first and last window pixel each game column and row shows in.
  std::vector<std::int32_t> columnFrom_, columnTo_, rowFrom_, rowTo_;
  // Two widened game rows, which the window rows between them mix.
  std::vector<std::uint32_t> lines_[2];
};

}  // namespace qvz
