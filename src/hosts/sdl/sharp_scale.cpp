#include "hosts/sdl/sharp_scale.h"

#include <algorithm>
#include <cstring>

namespace qvz {

std::vector<ScaleStep> ScaleSteps(int game, int shown) {
  std::vector<ScaleStep> steps(static_cast<size_t>(std::max(shown, 0)));
  const std::int64_t g = game;
  const std::int64_t s = shown;
  for (std::int64_t o = 0; o < s; ++o) {
    // Window pixel o covers game pixels from o * g / s to (o + 1) * g / s.
    const std::int64_t from = o * g;
    const std::int64_t first = from / s;
    const std::int64_t last = (from + g - 1) / s;
    ScaleStep& step = steps[static_cast<size_t>(o)];
    if (last == first) {
      step = {static_cast<std::int32_t>(first), 256};
    } else if (last == first + 1) {
      // The part of the window pixel that lies on the first game pixel, in 256ths.
      const std::int64_t weight = ((first + 1) * s - from) * 512 / g;
      const std::int64_t rounded = (weight + 1) / 2;
      if (rounded <= 0) {
        step = {static_cast<std::int32_t>(last), 256};
      } else {
        step = {static_cast<std::int32_t>(first),
                static_cast<std::int32_t>(std::min<std::int64_t>(rounded, 256))};
      }
    } else {
      // A window smaller than the game's screen: the game pixel under the window pixel's middle.
      step = {static_cast<std::int32_t>((2 * from + g) / (2 * s)), 256};
    }
  }
  return steps;
}

namespace {

// The last game pixel a step reads.
std::int32_t LastRead(const ScaleStep& step) {
  return step.first + (step.weight < 256 ? 1 : 0);
}

// The window pixels of `steps` that read a game pixel from `from` to `to`.
void StepsReading(const std::vector<ScaleStep>& steps, int from, int to, int& first, int& last) {
  const auto begin = std::partition_point(
      steps.begin(), steps.end(), [from](const ScaleStep& s) { return LastRead(s) < from; });
  const auto end =
      std::partition_point(begin, steps.end(), [to](const ScaleStep& s) { return s.first <= to; });
  first = static_cast<int>(begin - steps.begin());
  last = static_cast<int>(end - steps.begin()) - 1;
}

}  // namespace

void SharpScaler::Resize(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == Width() && height == Height()) return;
  columns_ = ScaleSteps(kScreenWidth, width);
  rows_ = ScaleSteps(kScreenHeight, height);
}

PixelSpan SharpScaler::Covering(const Rect& area) const {
  PixelSpan span;
  if (area.Empty()) return span;
  StepsReading(columns_, area.x1, area.x2, span.x1, span.x2);
  StepsReading(rows_, area.y1, area.y2, span.y1, span.y2);
  return span;
}

void SharpScaler::Widen(const std::uint8_t* attributes, const Colours& colours,
                        const PixelSpan& span, int row, std::uint32_t* out) const {
  const std::uint8_t* in = attributes + static_cast<ptrdiff_t>(row) * kScreenWidth;
  for (int x = span.x1; x <= span.x2; ++x) {
    const ScaleStep& step = columns_[static_cast<size_t>(x)];
    const std::uint8_t a = in[step.first] & 15;
    std::uint32_t colour = colours[a];
    if (step.weight < 256) {
      const std::uint8_t b = in[step.first + 1] & 15;
      if (b != a) colour = MixPixels(colour, colours[b], static_cast<std::uint32_t>(step.weight));
    }
    *out++ = colour;
  }
}

void SharpScaler::Draw(const std::uint8_t* attributes, const Colours& colours,
                       const PixelSpan& span, std::uint8_t* pixels, int pitch) {
  if (span.Empty()) return;
  const size_t width = static_cast<size_t>(span.x2 - span.x1 + 1);
  int held[2] = {-1, -1};
  // Game row `row` widened, in one of the two lines, keeping the line that holds `keep`.
  const auto line = [&](int row, int keep) -> const std::uint32_t* {
    for (int k = 0; k < 2; ++k) {
      if (held[k] == row) return lines_[k].data();
    }
    const int k = held[0] == keep ? 1 : 0;
    lines_[k].resize(width);
    Widen(attributes, colours, span, row, lines_[k].data());
    held[k] = row;
    return lines_[k].data();
  };
  for (int y = span.y1; y <= span.y2; ++y) {
    const ScaleStep& step = rows_[static_cast<size_t>(y)];
    auto* out =
        reinterpret_cast<std::uint32_t*>(pixels + static_cast<ptrdiff_t>(y - span.y1) * pitch);
    const std::uint32_t* a = line(step.first, -1);
    if (step.weight == 256) {
      std::memcpy(out, a, width * sizeof(std::uint32_t));
      continue;
    }
    const std::uint32_t* b = line(step.first + 1, step.first);
    const auto weight = static_cast<std::uint32_t>(step.weight);
    for (size_t x = 0; x < width; ++x) out[x] = a[x] == b[x] ? a[x] : MixPixels(a[x], b[x], weight);
  }
}

}  // namespace qvz
