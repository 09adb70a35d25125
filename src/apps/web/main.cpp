// qvz in a web browser: the game on the page's back end, printing through the print dialog and
// keeping its setup file in the browser's database. The run is the desktop's session: every game
// is recorded and handed to the page at its end, or the page watches a recording (web_page.h's
// RunKind). The page reads the level, the score, the lives lost, the cats trapped in the level
// and the field's cells while the game runs.
#include <emscripten/emscripten.h>

#include <sstream>

#include "apps/session/session.h"
#include "hosts/web/browser_printer.h"
#include "hosts/web/web_backend.h"
#include "hosts/web/web_page.h"
#include "hosts/web/web_recordings.h"
#include "hosts/web/web_storage.h"
#include "state/game.h"

namespace {

// The game of this run, while it runs.
const qvz::Game* shown = nullptr;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int qvz_shown_level() {
  return shown != nullptr ? shown->gs.level : 0;
}

EMSCRIPTEN_KEEPALIVE int qvz_shown_score() {
  return shown != nullptr ? shown->gs.score : 0;
}

EMSCRIPTEN_KEEPALIVE int qvz_shown_lives_lost() {
  return shown != nullptr ? shown->gs.livesLost : 0;
}

// The cats trapped in this level so far (a level ends at ten, and the count starts again).
EMSCRIPTEN_KEEPALIVE int qvz_shown_cats_trapped() {
  return shown != nullptr ? shown->gs.catsTrapped : 0;
}

// What cell (x, y) of the field holds (CellContent: empty 0, block 1, mouse 2, cat 3, cheese 4),
// for x and y 1 to 29; -1 off the field or with no game running.
EMSCRIPTEN_KEEPALIVE int qvz_shown_cell(int x, int y) {
  if (shown == nullptr || !qvz::InBoard(x) || !qvz::InBoard(y)) return -1;
  return static_cast<int>(shown->board(x, y).content);
}
}

int main() {
  // Made once and never destroyed: the page goes on calling into the back end after main ends.
  static qvz::BrowserPrinter printer;
  static qvz::WebStorage files;
  static qvz::WebBackend backend(printer, files);
  static qvz::WebRecordingFiles recordingFiles;
  static const qvz::WebDeflate deflate;
  const int kind = qvz_run_kind();
  qvz::RunOptions options;
  if (kind == qvz::kRunRecorded) options.recordPath = qvz::kPageRecording;
  if (kind == qvz::kRunWatch) options.replayPath = qvz::WatchedName();
  int level = 0;
  int score = 0;
  qvz::RunHooks hooks;
  hooks.prepare = [](qvz::Game& g) { shown = &g; };
  hooks.finished = [&](const qvz::Game& g) {
    level = g.gs.level;
    score = g.gs.score;
    shown = nullptr;
  };
  std::ostringstream messages;
  const int status =
      qvz::RunProgram(backend, "", options, {&recordingFiles, &deflate}, messages, hooks);
  shown = nullptr;
  if (!messages.str().empty()) backend.Terminal(messages.str());
  if (kind == qvz::kRunRecorded) qvz_game_over(level, score, backend.Monotonic());
  backend.Ended(status);
  return status;
}
