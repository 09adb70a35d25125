// LPT1 as the host offers it. The program chooses the printer where it starts and hands it to the
// back end that reports its status and sends it the pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvz {

class Printer {
 public:
  virtual ~Printer() = default;

  // The status byte of the BIOS printer service: 0x90 (selected, not busy) when a page sent now
  // would be taken, 0x08 (I/O error, not selected) otherwise. Asked afresh on every call, so a
  // printer that comes back is seen at once.
  virtual std::uint8_t Status() = 0;

  // Sends a page of code page 437 text with CR LF line ends as one job. On failure answers false
  // and says why in `error`.
  virtual bool Print(std::string_view cp437Text, std::string& error) = 0;
};

}  // namespace qvz
