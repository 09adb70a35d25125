// Draws the desktop icon at one size from the delivered mouse picture: each of its 15 x 15 pixels
// as a square of whole pixels (nearest-neighbour scaling by the largest whole factor that fits),
// in the delivered colours, centred, the field's background left transparent.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/posix/png_file.h"
#include "state/files/setup_file.h"

int main(int argc, char** argv) {
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < 15 || size > 1024) {
    std::fprintf(stderr, "usage: iconmake SIZE OUTPUT.png   (SIZE 15..1024 pixels)\n");
    return 2;
  }
  constexpr int kPicture = 15;
  constexpr int kBackground = 6;  // the field's colour in the delivered pictures
  const int scale = size / kPicture;
  const int margin = (size - kPicture * scale) / 2;
  const auto& file = qvz::DeliveredSetupFile();
  const qvz::Picture mouse = qvz::PictureFromBytes(file, 1);
  std::vector<std::uint8_t> rgba(static_cast<size_t>(size * size * 4), 0);
  for (int y = 0; y < kPicture * scale; ++y) {
    for (int x = 0; x < kPicture * scale; ++x) {
      const int a = mouse[static_cast<size_t>(kPicture * (y / scale) + x / scale)] & 15;
      if (a == kBackground) continue;
      const auto v = static_cast<std::uint32_t>(qvz::ColourFromBytes(file, a));
      const size_t i = static_cast<size_t>(4 * ((y + margin) * size + x + margin));
      rgba[i] = qvz::Component8(v & 63);
      rgba[i + 1] = qvz::Component8((v >> 8) & 63);
      rgba[i + 2] = qvz::Component8((v >> 16) & 63);
      rgba[i + 3] = 255;
    }
  }
  std::remove(argv[2]);
  std::string error;
  if (!qvz::WritePng(argv[2], size, size, rgba, error)) {
    std::fprintf(stderr, "iconmake: %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  return 0;
}
