// LPT1 on a Linux desktop: the printer is a destination of the desktop's printing system (CUPS),
// or a file that collects the pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/printer.h"

namespace qvz {

class CupsPrinter : public Printer {
 public:
  // "NAME" or "NAME/INSTANCE" for a CUPS destination, "file:PATH" for a file the pages are
  // appended to, empty for the user's default destination (which honours LPDEST and PRINTER).
  explicit CupsPrinter(std::string destination = "");

  std::uint8_t Status() override;
  // Sends the page as one job of UTF-8 plain text.
  bool Print(std::string_view cp437Text, std::string& error) override;

 private:
  bool IsFile() const;
  std::string FilePath() const;

  std::string destination_;
};

}  // namespace qvz
