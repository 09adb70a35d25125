// qvz: starts the game in a window on the desktop.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "platform/posix/posix_storage.h"
#include "platform/printer/cups_printer.h"
#include "platform/sdl/end_signals.h"
#include "platform/sdl/sdl_backend.h"
#include "program/session.h"

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  qvz::CatchEndSignals();
  int status = 1;
  try {
    // The rules page prints on the printing system's destination named by QVZ_PRINTER, or the
    // default one.
    qvz::CupsPrinter printer;
    // The setup file lives in the current folder, as the game has always kept it.
    qvz::PosixStorage files(".");
    files.report = [](const std::string& line) { std::fprintf(stderr, "qvz: %s\n", line.c_str()); };
    qvz::SdlBackend backend(printer, files);
    // QVZ_RECORD and QVZ_REPLAY make the run a recorded or a replayed one.
    status = qvz::RunProgram(backend, tail, qvz::RunOptions::FromEnvironment(), std::cerr);
  } catch (const std::exception& e) {
    // The host refused something the game cannot do without (a window that will not open).
    std::fprintf(stderr, "qvz: %s\n", e.what());
  }
  // SIGINT or SIGTERM ended the game like a closed window; now that the window is gone, the
  // program ends by the signal itself.
  if (const int signal = qvz::EndSignal()) qvz::DieOfSignal(signal);
  return status;
}
