// LPT1 on a Linux desktop: the printer is a destination of the desktop's printing system (CUPS),
// or a file that collects the pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvz {

class CupsPrinter {
 public:
  // The destination named by QVZ_PRINTER: see the other constructor.
  CupsPrinter();
  // "NAME" or "NAME/INSTANCE" for a CUPS destination, "file:PATH" for a file the pages are
  // appended to, empty for the user's default destination (which honours LPDEST and PRINTER).
  explicit CupsPrinter(std::string destination);

  // The status byte of the BIOS printer service: 0x90 (selected, not busy) when a page sent now
  // would be taken, 0x08 (I/O error, not selected) otherwise. Asked afresh on every call, so a
  // printer that comes back is seen at once.
  std::uint8_t Status();

  // Sends a page of code page 437 text with CR LF line ends as one job of UTF-8 plain text.
  // On failure answers false and says why in `error`.
  bool Print(std::string_view cp437Text, std::string& error);

 private:
  bool IsFile() const;
  std::string FilePath() const;

  std::string destination_;
};

}  // namespace qvz
