// qvz: starts the game in a window on the desktop.
#include <cstdio>
#include <exception>
#include <string>

#include "frame/game.h"
#include "frame/program.h"
#include "platform/sdl/sdl_backend.h"

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  try {
    qvz::SdlBackend backend;
    qvz::Machine machine(backend);
    qvz::Game game(machine);
    qvz::StartProgram(game, tail);
  } catch (const qvz::ProgramEnd& end) {
    return end.status;
  } catch (const std::exception& e) {
    // The host refused something the game cannot do without (a window that will not open).
    std::fprintf(stderr, "qvz: %s\n", e.what());
    return 1;
  }
}
