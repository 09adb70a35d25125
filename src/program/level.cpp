/*
 * Lays out a level: clears the board and screen, draws the frame, places blocks from the level's
 * Layout, places the mouse and releases the first cat. Tunes 4 to 7 are played between these
 * steps. A level above 10 ends the game instead. Every tune gets the same queue position, taken
 * before the first one, so the set-up's music can cut only music queued before it.
 */
#include "program/level.h"

#include "program/end_game.h"
#include "rules/cats/timing.h"
#include "rules/tunes.h"
#include "state/game.h"
#include "state/status.h"

namespace qvz {

namespace {

// A level's blocks: a square from squareFrom to squareTo on both axes, optional bars, and
// randomTries random placements.
struct Layout {
  int squareFrom = 0, squareTo = -1;  // the square of blocks, empty when to < from
  bool bars = false;                  // columns 5 and 25, rows 11..19
  int randomTries = 0;
  bool tuneBeforeRandom = false;
};

// Level 1 gives a 21 by 21 square (441 blocks). Levels past 7 get (11 - level) * 20 tries: 60 at
// level 8, 20 at level 10.
Layout LayoutFor(int level) {
  switch (level) {
    case 1:
      return {5, 25, false, 0, false};
    case 2:
      return {8, 22, false, 0, false};
    case 3:
      return {11, 19, true, 0, false};
    case 4:
      return {11, 19, false, 0, false};
    case 5:
      return {13, 17, false, 100, true};
    case 6:
      return {14, 18, false, 80, true};
    case 7:
      return {0, -1, false, 80, false};
    default:
      return {0, -1, false, (11 - level) * 20, false};
  }
}

// At level 3, the square covers 11..19 and the bars add columns 5 and 25 over rows 11..19.
bool InLayout(const Layout& layout, int i, int j) {
  const auto in = [](int v, int from, int to) { return v >= from && v <= to; };
  if (in(i, layout.squareFrom, layout.squareTo) && in(j, layout.squareFrom, layout.squareTo)) {
    return true;
  }
  return layout.bars && (i == 5 || i == 25) && in(j, 11, 19);
}

// A set-up's tune that finds no room in the speaker's queue drops the earlier music that has not
// begun to sound (the tone sounding ends first), never the set-up's own: the new level's music
// plays, and play never waits for it.
void Tune(Game& g, int n, std::uint64_t firstEntry) {
  if (g.gs.soundOn) PlayTune(g.m, n, SoundFit::CuttingBefore(firstEntry));
}

// A try that lands outside 2..28 or on a taken cell places nothing and is not repeated, so no more
// blocks are placed than there are tries.
void RandomTry(Game& g) {
  const int x = static_cast<int>(g.m.RandomUnit() * 30);
  const int y = static_cast<int>(g.m.RandomUnit() * 30);
  if (x >= 2 && x <= 28 && y >= 2 && y <= 28 && IsEmpty(g, x, y)) PlaceBlock(g, x, y);
}

}  // namespace

void LevelSetUp(Game& g, Point origin, Point corner) {
  GameState& gs = g.gs;
  // EndGame does not return, so no level above 10 is laid out.
  if (gs.level > 10) EndGame(g);
  g.m.ClearScreen();
  const std::uint64_t music = g.m.SoundEntriesQueued();  // the entry the set-up's music begins at
  Tune(g, 4, music);
  for (int k = 1; k <= 10; ++k)
    gs.catX[static_cast<size_t>(k)] = gs.catY[static_cast<size_t>(k)] = 0;
  for (int i = 0; i <= 30; ++i) {
    for (int j = 0; j <= 30; ++j) g.board(i, j).content = CellContent::Empty;
  }
  g.m.ClearScreen();
  DrawFieldFrame(g, origin.x, origin.y, corner.x, corner.y);
  Tune(g, 5, music);

  const Layout layout = LayoutFor(gs.level);
  if (layout.squareTo >= layout.squareFrom || layout.bars) {
    for (int i = 0; i <= 30; ++i) {
      for (int j = 0; j <= 30; ++j) {
        // Screen positions are set only on level 1, 15 pixels per cell. With origin (80,12), cell
        // (2,3) is at (110,57). Later levels keep these values.
        if (gs.level == 1) {
          g.board(i, j).x = static_cast<std::int16_t>(origin.x + 15 * i);
          g.board(i, j).y = static_cast<std::int16_t>(origin.y + 15 * j);
        }
        if (InLayout(layout, i, j)) {
          PlaceBlock(g, i, j);
        } else {
          g.board(i, j).content = CellContent::Empty;
        }
      }
    }
  }
  // Tune 6 comes before the random blocks on levels 5 and 6, and after them from level 7 on.
  if (layout.randomTries == 0 || layout.tuneBeforeRandom) Tune(g, 6, music);
  for (int t = 0; t < layout.randomTries; ++t) RandomTry(g);
  if (layout.randomTries > 0 && !layout.tuneBeforeRandom) Tune(g, 6, music);

  if (gs.level <= 7) {
    gs.mouseX = gs.mouseY = 15;
  } else {
    // From level 8 on, the mouse's cell comes from RandomUnit() * 20 + 1, cut to a whole number.
    gs.mouseX = static_cast<std::int16_t>(g.m.RandomUnit() * 20 + 1);
    gs.mouseY = static_cast<std::int16_t>(g.m.RandomUnit() * 20 + 1);
  }
  PlaceMouse(g, gs.mouseX, gs.mouseY);
  ReleaseCat(g, gs.eventClock);
  Tune(g, 7, music);
  // Cleared so that MainLoopPass does not lay out the same level again.
  gs.newLevelDue = 0;
  DrawStatusLabels(g);
  DrawStatusValues(g);
}

}  // namespace qvz
