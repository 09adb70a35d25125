// qvz in a web browser: the game on the page's back end, printing through the print dialog and
// keeping its setup file in the browser's database. Recording and replaying runs are left out
// here; everything else is the game of the desktop.
#include "hosts/web/browser_printer.h"
#include "hosts/web/web_backend.h"
#include "hosts/web/web_storage.h"
#include "program/program.h"
#include "state/game.h"

int main() {
  // Made once and never destroyed: the page goes on calling into the back end after main ends.
  static qvz::BrowserPrinter printer;
  static qvz::WebStorage files;
  static qvz::WebBackend backend(printer, files);
  int status = 0;
  {
    qvz::Machine m(backend);
    qvz::Game g(m);
    try {
      qvz::StartProgram(g, "");
    } catch (const qvz::ProgramEnd& end) {
      status = end.status;
    }
  }
  backend.Ended(status);
  return status;
}
