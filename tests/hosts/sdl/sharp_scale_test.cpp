// The sharp scaler: whole factors repeat pixels, other sizes keep every column as wide as the
// next with at most one mixed window pixel at an edge, and drawing only what changed gives the
// same window as drawing it all.
#include "hosts/sdl/sharp_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace qvz {
namespace {

TEST(SharpScale, WholeFactorsRepeatEachPixel) {
  for (const int k : {1, 2, 3}) {
    const std::vector<ScaleStep> steps = ScaleSteps(640, 640 * k);
    for (int o = 0; o < 640 * k; ++o) {
      EXPECT_EQ(steps[o].first, o / k) << "factor " << k << ", pixel " << o;
      EXPECT_EQ(steps[o].weight, 256) << "factor " << k << ", pixel " << o;
    }
  }
}

// The laptop's 800 rows, a 1366 x 768 screen's 1024 columns, a few odd sizes, both axes.
TEST(SharpScale, EveryGamePixelEquallyWideAndEdgesOnePixelAtMost) {
  for (const auto& [game, shown] : std::vector<std::pair<int, int>>{{640, 1066},
                                                                    {480, 800},
                                                                    {640, 1024},
                                                                    {480, 768},
                                                                    {640, 1366},
                                                                    {640, 853},
                                                                    {480, 481},
                                                                    {640, 2555}}) {
    const std::vector<ScaleStep> steps = ScaleSteps(game, shown);
    std::vector<double> width(static_cast<size_t>(game), 0);
    std::vector<int> mixedAfter(static_cast<size_t>(game), 0);
    for (const ScaleStep& s : steps) {
      width[s.first] += s.weight / 256.0;
      if (s.weight < 256) {
        ASSERT_LT(s.first + 1, game);
        width[s.first + 1] += (256 - s.weight) / 256.0;
        ++mixedAfter[s.first];
      }
    }
    const double exact = static_cast<double>(shown) / game;
    for (int p = 0; p < game; ++p) {
      EXPECT_NEAR(width[p], exact, 1.0 / 256) << game << " -> " << shown << ", pixel " << p;
      EXPECT_LE(mixedAfter[p], 1) << game << " -> " << shown << ", pixel " << p;
    }
  }
}

TEST(SharpScale, MixIsByteByByte) {
  std::mt19937 random(7);
  for (int i = 0; i < 1000; ++i) {
    const std::uint32_t a = random();
    const std::uint32_t b = random();
    const std::uint32_t w = random() % 257;
    std::uint32_t want = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const std::uint32_t x = (a >> shift) & 255;
      const std::uint32_t y = (b >> shift) & 255;
      want |= ((x * w + y * (256 - w)) >> 8) << shift;
    }
    EXPECT_EQ(MixPixels(a, b, w), want) << std::hex << a << " " << b << " " << w;
  }
}

class SharpScalerDraw : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kUntouched = 0xDEADBEEF;

  void Lay(int width, int height) {
    scaler_.Resize(width, height);
    window_.assign(static_cast<size_t>(width * height), kUntouched);
  }
  void Draw(const PixelSpan& span) {
    const size_t corner = static_cast<size_t>(span.y1 * scaler_.Width() + span.x1);
    scaler_.Draw(attributes_.data(), colours_, span,
                 reinterpret_cast<std::uint8_t*>(window_.data() + corner),
                 scaler_.Width() * static_cast<int>(sizeof(std::uint32_t)));
  }
  void DrawAll() { Draw({0, 0, scaler_.Width() - 1, scaler_.Height() - 1}); }
  std::uint32_t At(int x, int y) const {
    return window_[static_cast<size_t>(y * scaler_.Width() + x)];
  }

  SharpScaler scaler_;
  std::vector<std::uint8_t> attributes_ = std::vector<std::uint8_t>(640 * 480, 0);
  SharpScaler::Colours colours_{0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00};
  std::vector<std::uint32_t> window_;
};

// One white game pixel on black at 1066 x 800 shows in at most 3 x 3 window pixels (its 1.67 x
// 1.67 and the one mixed pixel at each edge), with as much white as it covers, and nothing is
// drawn beyond the span that covers it.
TEST_F(SharpScalerDraw, OnePixelStaysSharp) {
  Lay(1066, 800);
  attributes_[100 * 640 + 200] = 1;
  const Rect area{200, 100, 200, 100};
  const PixelSpan span = scaler_.Covering(area);
  Draw(span);
  for (int y = 0; y < 800; ++y) {
    for (int x = 0; x < 1066; ++x) {
      const bool inside = x >= span.x1 && x <= span.x2 && y >= span.y1 && y <= span.y2;
      if (!inside) {
        ASSERT_EQ(At(x, y), kUntouched) << x << "," << y;
      }
    }
  }
  EXPECT_LE(span.x2 - span.x1 + 1, 3);  // 1.67 pixels wide: at most two mixed, one whole
  EXPECT_LE(span.y2 - span.y1 + 1, 3);
  // The white spread over the span is as much as one game pixel covers: 1066 / 640 x 800 / 480.
  double white = 0;
  for (int y = span.y1; y <= span.y2; ++y) {
    for (int x = span.x1; x <= span.x2; ++x) {
      EXPECT_NE(At(x, y), 0u) << "a black pixel in the span of the white one at " << x << "," << y;
      white += (At(x, y) & 255) / 255.0;
    }
  }
  EXPECT_NEAR(white, 1066.0 / 640 * 800 / 480, 0.05);
}

// Drawing the span of a changed area over the old window gives the window drawn whole.
TEST_F(SharpScalerDraw, DrawingWhatChangedEqualsDrawingAll) {
  std::mt19937 random(3);
  for (const auto& [w, h] :
       std::vector<std::pair<int, int>>{{1066, 800}, {1280, 960}, {700, 525}}) {
    for (auto& a : attributes_) a = random() % 4;
    Lay(w, h);
    DrawAll();
    const Rect area{290, 237, 319, 251};
    for (int y = area.y1; y <= area.y2; ++y) {
      for (int x = area.x1; x <= area.x2; ++x) attributes_[y * 640 + x] = random() % 4;
    }
    Draw(scaler_.Covering(area));
    const std::vector<std::uint32_t> partly = window_;
    DrawAll();
    EXPECT_EQ(partly, window_) << w << "x" << h;
  }
}

}  // namespace
}  // namespace qvz
