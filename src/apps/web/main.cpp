// qvz in a web browser: the game on the page's back end, printing through the print dialog and
// keeping its setup file in the browser's database. The run is the desktop's session, but the
// page has no recordings yet: it passes none, and asks for no run to be recorded or replayed.
#include <iostream>

#include "apps/session/session.h"
#include "hosts/web/browser_printer.h"
#include "hosts/web/web_backend.h"
#include "hosts/web/web_storage.h"

int main() {
  // Made once and never destroyed: the page goes on calling into the back end after main ends.
  static qvz::BrowserPrinter printer;
  static qvz::WebStorage files;
  static qvz::WebBackend backend(printer, files);
  const int status = qvz::RunProgram(backend, "", qvz::RunOptions{}, qvz::Recordings{}, std::cerr);
  backend.Ended(status);
  return status;
}
