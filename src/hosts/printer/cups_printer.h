// LPT1 on a Linux desktop: the printer is a destination of the desktop's printing system (CUPS),
// or a file that collects the pages, or, when none is named and the printing system has no
// default, a folder where each page is saved as a file of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "machine/printer.h"

namespace qvz {

// The name libcups 2 is installed under.
inline constexpr const char* kCupsSoname = "libcups.so.2";

class CupsPrinter : public Printer {
 public:
  // "NAME" or "NAME/INSTANCE" for a CUPS destination, "file:PATH" for a file the pages are
  // appended to, empty for the user's default destination (which honours LPDEST and PRINTER).
  // Why the printer is not ready goes to `messages` (the terminal unless a test says otherwise).
  // The printing system's library is `library`, loaded when a destination is first asked about
  // (never for a file).
  CupsPrinter(std::string destination, std::ostream& messages, std::string library = kCupsSoname);
  explicit CupsPrinter(std::string destination = "");

  // Not ready when there is no such destination, it is stopped or refuses jobs, or (for a file)
  // its folder is missing, it cannot be written or its disk is full. The first check that finds
  // the printer not ready for a reason says the reason in one line; it is not said again until
  // the reason changes or the printer was ready in between.
  std::uint8_t Status() override;
  // Sends the page as one job of UTF-8 plain text.
  bool Print(std::string_view cp437Text, std::string& error) override;

  // For a printer with no destination named (neither here nor in LPDEST or PRINTER): while the
  // printing system has no default destination (none set, none running, or its library missing),
  // LPT1 is a file and always ready. Each page is then saved as a new file in `folder`
  // (page_file.h), the text a file destination gets, and `notices` says where
  // ("qvz: rules page saved as PATH").
  void SaveWithoutDefault(std::filesystem::path folder, std::ostream& notices);

 private:
  bool IsFile() const;
  std::string FilePath() const;
  // Saves the page in the page folder and says where.
  bool SavePage(const std::string& text, std::string& error);
  // Why the printer is not ready now; empty when it is.
  std::string WhyNotReady();

  std::string destination_;
  std::ostream* messages_;
  std::string library_;
  std::string told_;  // the reason last said, until the printer is ready again
  std::optional<std::filesystem::path> pageFolder_;
  std::ostream* notices_ = nullptr;
};

}  // namespace qvz
