/*
 * Converts the game's code page 437 text to UTF-8 and hands it to the page's print dialog, always
 * reporting the job as printed.
 */
#include "hosts/web/browser_printer.h"

#include "hosts/web/web_page.h"
#include "machine/page_text.h"

namespace qvz {

bool BrowserPrinter::Print(std::string_view cp437Text, std::string& /*error*/) {
  const std::string text = PageTextUtf8(cp437Text);
  qvz_print(text.data(), static_cast<int>(text.size()));
  return true;
}

}  // namespace qvz
