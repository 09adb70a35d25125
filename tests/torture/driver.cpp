// The program the crash-consistency test (tests/torture/torture.py) kills: the game on the headless
// machine, its setup file on disk in FOLDER, saving through the very code the screens save with.
//
//   qvz_torture start FOLDER          starts the game (the delivered setup file is made when there
//                                     is none) and ends it at the options menu with Ctrl+Break
//   qvz_torture colour FOLDER FIRST COUNT
//                                     saves COUNT colours of attribute 9, save k (from FIRST on)
//                                     the value k
//   qvz_torture scores FOLDER FIRST COUNT
//                                     saves COUNT high-score tables, save k as ScoresFor(k)
//
// Standard output tells each save as it goes: "saving K" before it starts, then "ok K" when it
// succeeded or "failed K PROBLEM": what the test reads to find a save that was lost, and whether
// its kill came in the middle of a save.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hosts/headless/headless_backend.h"
#include "hosts/posix/posix_storage.h"
#include "program/program.h"
#include "state/game.h"

namespace {

using namespace qvz;

// The table of save k: entry i named "torture k.i", with the comment "save i" and k + i points.
HighScoreTable ScoresFor(int k) {
  HighScoreTable table;
  for (int i = 1; i <= 5; ++i) {
    std::string name = "torture " + std::to_string(k) + "." + std::to_string(i);
    std::string comment = "save " + std::to_string(i);
    name.resize(kNameWidth, ' ');
    comment.resize(kCommentWidth, ' ');
    table[static_cast<std::size_t>(i)] = {name, comment,
                                          static_cast<std::int16_t>((k + i) % 30000)};
  }
  return table;
}

void Told(bool ok, int k, const std::string& problem) {
  if (ok) {
    std::printf("ok %d\n", k);
  } else {
    std::printf("failed %d %s\n", k, problem.c_str());
  }
  std::fflush(stdout);
}

int Usage() {
  std::fprintf(stderr,
               "usage: qvz_torture start FOLDER | colour FOLDER FIRST COUNT | scores FOLDER FIRST "
               "COUNT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mode = argv[1];
  PosixStorage files(argv[2]);
  HeadlessBackend backend(files);
  backend.SetKeepHistory(false);
  Machine m(backend);
  Game g(m);
  if (mode == "start") {
    backend.PressAt(1, KeyPress::Break());
    RunToEnd([&] { StartProgram(g, ""); });
    if (!g.fileProblem.empty()) {
      std::printf("failed 0 %s\n", g.fileProblem.c_str());
      return 1;
    }
    std::printf("ok 0\n");
    return 0;
  }
  if (argc < 5) return Usage();
  const int first = std::atoi(argv[3]);
  const int count = std::atoi(argv[4]);
  std::string problem;
  for (int k = first; k < first + count; ++k) {
    std::printf("saving %d\n", k);
    std::fflush(stdout);
    if (mode == "colour") {
      Told(g.setup.SaveColour(9, k, problem), k, problem);
    } else if (mode == "scores") {
      Told(g.setup.SaveHighScores(ScoresFor(k), problem), k, problem);
    } else {
      return Usage();
    }
  }
  return 0;
}
