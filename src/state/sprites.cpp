/*
 * Turns the setup file's pictures into piece sprites. Each picture is drawn on screen at the
 * top-left corner and captured, and then the saved colours are put in force.
 */
#include "state/sprites.h"

#include "state/game.h"

namespace qvz {

Image& Sprites::ForDrawing(int d) {
  switch (d) {
    case 1:
      return mouse;
    case 2:
      return cat;
    case 3:
      return cheese;
    case 4:
      return block;
    // Any number other than 1..4 gives the caught mouse.
    default:
      return caught;
  }
}

bool SavedColourApplies(std::int32_t value) {
  // 4144959 is 63 * 65536 + 63 * 256 + 63, the largest value whose three low bytes are each 63.
  if (value < 0 || value >= 4144960) return false;
  const auto u = static_cast<std::uint32_t>(value);
  return (u & 0xFF) <= 63 && ((u >> 8) & 0xFF) <= 63 && ((u >> 16) & 0xFF) <= 63;
}

namespace {

void PlotPicture(Machine& m, const Picture& picture) {
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 15; ++x) m.PlotPixel(x, y, picture[static_cast<size_t>(15 * y + x)] & 15);
  }
}

}  // namespace

void LoadGraphicsSet(Game& g) {
  Machine& m = g.m;
  // Nothing drawn while the pictures are built can be seen.
  for (int a = 1; a <= 15; ++a) m.SetPaletteEntry(a, 0);
  for (int x = 0; x <= 14; ++x) {
    for (int y = 0; y <= 14; ++y) m.PlotPixel(x, y, 6);
  }
  m.CaptureImage(0, 0, 14, 14, g.sprites.empty);

  std::string problem;
  // A setup file that cannot be written is noted, not fatal: ReadAll then supplies delivered bytes
  // for whatever is missing.
  if (!g.setup.EnsureExists(problem)) g.fileProblem = problem;
  const std::vector<std::uint8_t> file = g.setup.ReadAll();  // one opening for all reads
  for (int d = 1; d <= 5; ++d) {
    PlotPicture(m, PictureFromBytes(file, d));
    m.CaptureImage(0, 0, 14, 14, g.sprites.ForDrawing(d));
  }
  m.ResetPalette();
  for (int a = 0; a <= 15; ++a) {
    const std::int32_t v = ColourFromBytes(file, a);
    if (SavedColourApplies(v)) m.SetPaletteEntry(a, v);
  }
}

}  // namespace qvz
