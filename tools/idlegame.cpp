// Records a long run for the score server's tests: the game starts play, is paused at once (F12)
// and stays paused, its status line blinking, for the given number of virtual hours; then
// Ctrl+Break ends it. Its check takes long enough to be caught
// in the middle (the test of a server killed during a check).
//
//   idlegame FILE HOURS
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "apps/session/session.h"
#include "hosts/headless/headless_backend.h"
#include "hosts/posix/recording_file.h"
#include "hosts/replay/zlib_deflate.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: idlegame FILE HOURS\n";
    return 2;
  }
  const double seconds = std::atof(argv[2]) * 3600;
  qvz::HeadlessBackend backend;
  backend.SetKeepHistory(false);
  backend.SetTimeLimit(seconds + 60);
  backend.TypeAt(1.5, "5");
  backend.PressAt(3, qvz::KeyPress::Extended(qvz::scan::kF12));
  backend.PressAt(seconds, qvz::KeyPress::Break());
  qvz::DiskRecordings files;
  const qvz::ZlibDeflate deflate;
  qvz::RunOptions options;
  options.recordPath = argv[1];
  return qvz::RunProgram(backend, "", options, qvz::Recordings{&files, &deflate}, std::cerr);
}
