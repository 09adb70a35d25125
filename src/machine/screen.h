// The VGA screen: 640 x 480 pixels of attributes 0..15, a 16-entry palette, and the 80 x 30 text
// grid that lies over the same pixels.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvz {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kTextRows = 30;
inline constexpr int kTextColumns = 80;
inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

struct Rect {
  int x1 = 0, y1 = 0, x2 = -1, y2 = -1;  // inclusive; empty when x2 < x1
  bool Empty() const { return x2 < x1 || y2 < y1; }
  // Every pixel the screen draws passes here: kept inline.
  void Add(int x, int y) {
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
  void Add(const Rect& r);
};

struct PaletteEntry {
  std::uint8_t red = 0, green = 0, blue = 0;  // 0..63 each
  bool operator==(const PaletteEntry&) const = default;
};

// A captured rectangle of attributes.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // row by row
  std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
  bool operator==(const Image&) const = default;
};

class Screen {
 public:
  Screen();

  std::uint8_t Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
    return pixels_[static_cast<std::size_t>(y * kScreenWidth + x)];
  }
  // Clipped; the attribute is taken modulo 16.
  void SetPixel(int x, int y, int attribute) {
    if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
    auto& p = pixels_[static_cast<std::size_t>(y * kScreenWidth + x)];
    const auto a = static_cast<std::uint8_t>(attribute & 15);
    if (p == a) return;
    p = a;
    dirty_.Add(x, y);
  }
  const std::uint8_t* Pixels() const { return pixels_.data(); }
  // An 8-pixel-wide glyph of `height` rows with its top left at (x0, y0): a set bit (bit 7 the
  // leftmost) in `foreground`, a clear one in attribute 0. The same as a SetPixel for each pixel.
  void SetGlyph(int x0, int y0, const std::uint8_t* rows, int height, int foreground);

  const std::array<PaletteEntry, 16>& Palette() const { return palette_; }
  void SetPalette(int attribute, PaletteEntry entry);
  void ResetPalette();

  // The character last written to a text cell (0 where nothing was written since the clear).
  std::uint8_t TextChar(int row, int column) const;
  void SetTextChar(int row, int column, std::uint8_t c);

  void Clear();
  // Moves the whole screen, pixels and characters, up by one text row.
  void ScrollUp();

  // What changed since the last TakeDirty.
  Rect TakeDirty();
  void MarkAll();
  bool IsDirty() const { return !dirty_.Empty(); }

 private:
  std::vector<std::uint8_t> pixels_;
  std::array<PaletteEntry, 16> palette_{};
  std::array<std::uint8_t, kTextRows * kTextColumns> text_{};
  Rect dirty_;
};

// The 16 standard VGA colours, components 0..63.
const std::array<PaletteEntry, 16>& DefaultPalette();

// A palette component 0..63 as an 8-bit value over the full 0..255 range, so that 63 is full
// brightness.
inline std::uint8_t Component8(std::uint8_t c) {
  c &= 63;
  return static_cast<std::uint8_t>((c << 2) | (c >> 4));
}

// `r` cut to the screen's 640 x 480 pixels.
inline Rect ClampToScreen(const Rect& r) {
  return Rect{std::max(r.x1, 0), std::max(r.y1, 0), std::min(r.x2, kScreenWidth - 1),
              std::min(r.y2, kScreenHeight - 1)};
}

// The 8 x 16 glyph of a code page 437 character: 16 rows, bit 7 the leftmost pixel.
const std::uint8_t* Glyph(std::uint8_t code);

}  // namespace qvz
