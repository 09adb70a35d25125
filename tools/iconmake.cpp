// Draws the desktop icon from the delivered mouse picture: each pixel as a 4 x 4 square in the
// delivered colours, the field's background left transparent.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/png_file.h"
#include "state/files/setup_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: iconmake OUTPUT.png\n");
    return 2;
  }
  constexpr int kScale = 4, kSize = 64, kMargin = (kSize - 15 * kScale) / 2;
  const auto& file = qvz::DeliveredSetupFile();
  const qvz::Picture mouse = qvz::PictureFromBytes(file, 1);
  std::vector<std::uint8_t> rgba(static_cast<size_t>(kSize * kSize * 4), 0);
  for (int y = 0; y < 15 * kScale; ++y) {
    for (int x = 0; x < 15 * kScale; ++x) {
      const int a = mouse[static_cast<size_t>(15 * (y / kScale) + x / kScale)] & 15;
      if (a == 6) continue;
      const auto v = static_cast<std::uint32_t>(qvz::ColourFromBytes(file, a));
      const size_t i = static_cast<size_t>(4 * ((y + kMargin) * kSize + x + kMargin));
      rgba[i] = qvz::Component8(v & 63);
      rgba[i + 1] = qvz::Component8((v >> 8) & 63);
      rgba[i + 2] = qvz::Component8((v >> 16) & 63);
      rgba[i + 3] = 255;
    }
  }
  std::remove(argv[1]);
  std::string error;
  if (!qvz::WritePng(argv[1], kSize, kSize, rgba, error)) {
    std::fprintf(stderr, "iconmake: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
