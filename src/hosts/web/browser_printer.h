// LPT1 in the browser: the print dialog. The page is laid out as the desktop's printing system
// lays out a page of plain text, and the dialog takes it or the player cancels it; either way
// the printer was ready, so the game never waits for it.
#pragma once

#include "machine/printer.h"

namespace qvz {

class BrowserPrinter : public Printer {
 public:
  std::uint8_t Status() override { return kReady; }
  bool Print(std::string_view cp437Text, std::string& error) override;

  static constexpr std::uint8_t kReady = 0x90;  // selected, not busy
};

}  // namespace qvz
