/*
 * Ends a game: EndGame turns off the key traps, offers high-score entry when the score beats entry
 * 5 of the loaded table, then clears the screen, draws GAME OVER, waits two seconds and ends the
 * program. DrawGameOver builds the two words from block sprites pasted at cells, playing tunes 10
 * to 14 between letters when sound is on.
 */
#include "program/end_game.h"

#include "rules/tunes.h"
#include "screens/high_scores.h"
#include "state/game.h"

namespace qvz {

namespace {

class Painter {
 public:
  explicit Painter(Game& g) : g_(g) {}
  // Xor paste: a cell pasted an even number of times comes out blank. (4,14) in the G is pasted
  // three times and so stays drawn.
  void operator()(int c, int r) { PasteAtCell(g_, c, r, g_.sprites.block, PasteMode::Xor); }
  void Tune(int n) {
    if (g_.gs.soundOn) PlayTune(g_.m, n);
  }

 private:
  Game& g_;
};

}  // namespace

void DrawGameOver(Game& g) {
  Painter paste(g);
  // G
  for (int c = 4; c <= 7; ++c) paste(c, 10), paste(c, 14);
  // GAME fills rows 10 to 14; OVER fills rows 18 to 22.
  for (int r = 11; r <= 14; ++r) paste(4, r);
  paste(4, 14);
  paste(6, 12), paste(7, 12), paste(7, 13);
  paste.Tune(10);
  // A
  for (int r = 10; r <= 14; ++r) paste(10, r), paste(13, r);
  for (int c = 11; c <= 12; ++c) paste(c, 10), paste(c, 12);
  paste.Tune(11);
  // M
  for (int r = 10; r <= 14; ++r) paste(16, r), paste(20, r);
  paste(17, 11), paste(19, 11), paste(18, 12);
  paste.Tune(12);
  // E
  for (int c = 23; c <= 26; ++c) {
    paste(c, 10), paste(c, 14);
    if (c != 26) paste(c, 12);
  }
  paste(23, 11), paste(23, 13);
  paste.Tune(13);
  // O
  for (int r = 18; r <= 22; ++r) paste(4, r), paste(7, r);
  for (int c = 5; c <= 6; ++c) paste(c, 18), paste(c, 22);
  // V
  for (int r = 19; r <= 20; ++r) paste(11, r), paste(13, r), paste(12, r + 2);
  paste(10, 18), paste(14, 18);
  paste.Tune(14);
  // E
  paste(17, 19), paste(17, 21);
  for (int c = 17; c <= 20; ++c) {
    paste(c, 18), paste(c, 22);
    if (c != 20) paste(c, 20);
  }
  // R
  for (int r = 18; r <= 22; ++r) {
    paste(23, r);
    if (r < 21) paste(26, r);
  }
  paste(25, 21), paste(26, 22);
  for (int c = 24; c <= 25; ++c) paste(c, 18), paste(c, 20);
}

void EndGame(Game& g) {
  Machine& m = g.m;
  // Done first, so that arrows, F1, F11 and F12 can no longer move the mouse, re-enter EndGame or
  // pause during the ending.
  for (TrapKey k : {TrapKey::F1, TrapKey::Up, TrapKey::Left, TrapKey::Right, TrapKey::Down,
                    TrapKey::F11, TrapKey::F12}) {
    m.TrapOff(k);
  }
  g.setup.LoadHighScores(g.highScores);
  // Entry 5 must exist in the table loaded just above.
  if (g.gs.score > g.highScores[5].score) EnterHighScore(g);
  m.ClearScreen();
  DrawGameOver(g);
  m.WaitSeconds(2);
  m.EndProgram();
}

}  // namespace qvz
