#include "hosts/printer/cups_printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <utility>

#include "hosts/printer/cups_library.h"
#include "hosts/printer/page_file.h"
#include "machine/page_text.h"

namespace qvz {

namespace {

constexpr std::uint8_t kReady = 0x90;     // selected, not busy
constexpr std::uint8_t kNotReady = 0x08;  // I/O error, not selected
constexpr std::string_view kFilePrefix = "file:";
constexpr const char* kJobTitle = "qvz rules";
// A page of the rules takes about 6 KB of UTF-8; a disk with less room than this is full.
constexpr unsigned long long kRoomForAPage = 16 * 1024;

struct DestFree {
  const CupsLibrary* cups;
  void operator()(cups_dest_t* dest) const { cups->freeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

// A server that asks for a password gets none: the game has no way to ask the player, and
// libcups would otherwise prompt on the terminal and stop the game.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

// The destination with its current state, or null when the server is unreachable or does not
// know it. An empty name asks for the user's default destination.
Dest FindDest(const CupsLibrary& cups, const std::string& destination) {
  cups.setPasswordCB2(&NoPassword, nullptr);
  const size_t slash = destination.find('/');
  const std::string name = destination.substr(0, slash);
  const std::string instance = slash == std::string::npos ? "" : destination.substr(slash + 1);
  return Dest(cups.getNamedDest(CUPS_HTTP_DEFAULT, name.empty() ? nullptr : name.c_str(),
                                instance.empty() ? nullptr : instance.c_str()),
              DestFree{&cups});
}

// Why a destination found does not take jobs now: it is stopped or refuses jobs; empty when it
// takes them. What the server does not say counts as fine: a printer found on the network may
// come without these attributes, and a job to it would show soon enough whether it takes one.
std::string WhyNoJobs(const CupsLibrary& cups, const cups_dest_t& dest) {
  const char* accepting =
      cups.getOption("printer-is-accepting-jobs", dest.num_options, dest.options);
  const char* state = cups.getOption("printer-state", dest.num_options, dest.options);
  const char* message = cups.getOption("printer-state-message", dest.num_options, dest.options);
  const std::string said =
      message != nullptr && *message != '\0' ? std::string(" (") + message + ")" : "";
  if (accepting != nullptr && std::strcmp(accepting, "true") != 0) {
    return std::string(dest.name) + " does not accept jobs" + said;
  }
  if (state != nullptr && std::atoi(state) == IPP_PSTATE_STOPPED) {
    return std::string(dest.name) + " is stopped" + said;
  }
  return "";
}

// Why no destination was found, with what the printing system said.
std::string WhyNoDest(const CupsLibrary& cups, const std::string& destination) {
  std::string why = destination.empty() ? "there is no default printer"
                                        : "there is no printer named " + destination;
  if (cups.lastError() != IPP_STATUS_OK) why += std::string(" (") + cups.lastErrorString() + ")";
  return why;
}

// The destination with its current state, or none with the reason in `why`: the printing
// system's library cannot be loaded, its server does not answer, or it knows no such destination
// (for an empty name: no default).
struct Found {
  const CupsLibrary* cups = nullptr;
  Dest dest;
};
Found FindDestination(const std::string& library, const std::string& destination,
                      std::string& why) {
  Found found;
  found.cups = LoadCupsLibrary(library, why);
  if (found.cups == nullptr) return found;
  found.dest = FindDest(*found.cups, destination);
  if (found.dest == nullptr) why = WhyNoDest(*found.cups, destination);
  return found;
}

int OpenForAppend(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

bool AppendToFile(const std::string& path, const std::string& text, std::string& error) {
  const int fd = OpenForAppend(path);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// One job, one document, sent as it is: no banner, no filter options.
bool SendJob(const CupsLibrary& cups, const char* queue, const std::string& text,
             std::string& error) {
  const int job = cups.createJob(CUPS_HTTP_DEFAULT, queue, kJobTitle, 0, nullptr);
  if (job == 0) {
    error = cups.lastErrorString();
    return false;
  }
  const bool written =
      cups.startDocument(CUPS_HTTP_DEFAULT, queue, job, kJobTitle, CUPS_FORMAT_TEXT, 1) ==
          HTTP_STATUS_CONTINUE &&
      cups.writeRequestData(CUPS_HTTP_DEFAULT, text.data(), text.size()) == HTTP_STATUS_CONTINUE;
  const std::string writeError = written ? "" : cups.lastErrorString();
  // The document is finished even after a failed write: that reads the server's answer and
  // leaves the connection fit for the next request.
  const bool finished = cups.finishDocument(CUPS_HTTP_DEFAULT, queue) == IPP_STATUS_OK;
  if (written && finished) return true;
  error = written ? cups.lastErrorString() : writeError;
  cups.cancelJob2(CUPS_HTTP_DEFAULT, queue, job, 0);
  return false;
}

}  // namespace

CupsPrinter::CupsPrinter(std::string destination, std::ostream& messages, std::string library)
    : destination_(std::move(destination)), messages_(&messages), library_(std::move(library)) {}

CupsPrinter::CupsPrinter(std::string destination)
    : CupsPrinter(std::move(destination), std::cerr) {}

bool CupsPrinter::IsFile() const {
  return destination_.starts_with(kFilePrefix);
}

std::string CupsPrinter::FilePath() const {
  return destination_.substr(kFilePrefix.size());
}

std::string CupsPrinter::WhyNotReady() {
  if (IsFile()) {
    const std::string path = FilePath();
    const int fd = OpenForAppend(path);
    if (fd < 0) {
      const int error = errno;
      const std::filesystem::path folder = std::filesystem::path(path).parent_path();
      std::error_code ec;
      if (error == ENOENT && !folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        return "the folder " + folder.string() + " does not exist";
      }
      return path + ": " + std::strerror(error);
    }
    // A full disk would take part of the page and no more. (Only a plain file fills a disk.)
    struct stat st {};
    struct statvfs fs {};
    std::string why;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fstatvfs(fd, &fs) == 0) {
      const unsigned long long blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
      if (blocks * fs.f_frsize < kRoomForAPage) why = "the disk holding " + path + " is full";
    }
    ::close(fd);
    return why;
  }
  std::string why;
  const Found found = FindDestination(library_, destination_, why);
  if (found.dest == nullptr) return pageFolder_ ? "" : why;
  return WhyNoJobs(*found.cups, *found.dest);
}

std::uint8_t CupsPrinter::Status() {
  const std::string why = WhyNotReady();
  if (why.empty()) {
    told_.clear();
    return kReady;
  }
  // The screen says only that the printer is not ready, and says it again at every check; the
  // terminal gets the reason, once until it changes.
  if (why != told_) {
    *messages_ << "qvz: the printer is not ready: " << why << std::endl;
    told_ = why;
  }
  return kNotReady;
}

bool CupsPrinter::Print(std::string_view cp437Text, std::string& error) {
  const std::string text = PageTextUtf8(cp437Text);
  if (IsFile()) return AppendToFile(FilePath(), text, error);
  std::string why;
  const Found found = FindDestination(library_, destination_, why);
  if (found.dest == nullptr) {
    if (pageFolder_) return SavePage(text, error);
    error = why;
    return false;
  }
  return SendJob(*found.cups, found.dest->name, text, error);
}

void CupsPrinter::SaveWithoutDefault(std::filesystem::path folder, std::ostream& notices) {
  if (!destination_.empty()) return;
  pageFolder_ = std::move(folder);
  notices_ = &notices;
}

bool CupsPrinter::SavePage(const std::string& text, std::string& error) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // A folder of the desktop's pictures folder is made with the first file it gets.
  std::error_code ec;
  std::filesystem::create_directories(*pageFolder_, ec);
  const std::filesystem::path path = SavePageFile(*pageFolder_, local, text, error);
  if (path.empty()) return false;
  // The whole path, so that a player who started the game from a menu can find the page.
  std::filesystem::path shown = std::filesystem::absolute(path, ec).lexically_normal();
  if (ec) shown = path;
  *notices_ << "qvz: rules page saved as " << shown.string() << std::endl;
  return true;
}

}  // namespace qvz
