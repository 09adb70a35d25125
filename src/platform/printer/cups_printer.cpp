#include "platform/printer/cups_printer.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/printer/page_text.h"

namespace qvz {

namespace {

constexpr std::uint8_t kReady = 0x90;     // selected, not busy
constexpr std::uint8_t kNotReady = 0x08;  // I/O error, not selected
constexpr std::string_view kFilePrefix = "file:";
constexpr const char* kJobTitle = "qvz rules";

struct DestFree {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

// A server that asks for a password gets none: the game has no way to ask the player, and
// libcups would otherwise prompt on the terminal and stop the game.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

// The destination with its current state, or null when the server is unreachable or does not
// know it. An empty name asks for the user's default destination.
Dest FindDest(const std::string& destination) {
  cupsSetPasswordCB2(&NoPassword, nullptr);
  const size_t slash = destination.find('/');
  const std::string name = destination.substr(0, slash);
  const std::string instance = slash == std::string::npos ? "" : destination.substr(slash + 1);
  return Dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.empty() ? nullptr : name.c_str(),
                               instance.empty() ? nullptr : instance.c_str()));
}

// A queue that is stopped or refuses jobs is not ready. What the server does not say counts as
// fine: a printer found on the network may come without these attributes, and a job to it would
// show soon enough whether it takes one.
bool TakesJobs(const cups_dest_t& dest) {
  const char* accepting =
      cupsGetOption("printer-is-accepting-jobs", dest.num_options, dest.options);
  const char* state = cupsGetOption("printer-state", dest.num_options, dest.options);
  if (accepting != nullptr && std::strcmp(accepting, "true") != 0) return false;
  return state == nullptr || std::atoi(state) != IPP_PSTATE_STOPPED;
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
bool SendJob(const char* queue, const std::string& text, std::string& error) {
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue, kJobTitle, 0, nullptr);
  if (job == 0) {
    error = cupsLastErrorString();
    return false;
  }
  const bool written =
      cupsStartDocument(CUPS_HTTP_DEFAULT, queue, job, kJobTitle, CUPS_FORMAT_TEXT, 1) ==
          HTTP_STATUS_CONTINUE &&
      cupsWriteRequestData(CUPS_HTTP_DEFAULT, text.data(), text.size()) == HTTP_STATUS_CONTINUE;
  const std::string writeError = written ? "" : cupsLastErrorString();
  // The document is finished even after a failed write: that reads the server's answer and
  // leaves the connection fit for the next request.
  const bool finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, queue) == IPP_STATUS_OK;
  if (written && finished) return true;
  error = written ? cupsLastErrorString() : writeError;
  cupsCancelJob2(CUPS_HTTP_DEFAULT, queue, job, 0);
  return false;
}

}  // namespace

CupsPrinter::CupsPrinter(std::string destination) : destination_(std::move(destination)) {}

bool CupsPrinter::IsFile() const {
  return destination_.starts_with(kFilePrefix);
}

std::string CupsPrinter::FilePath() const {
  return destination_.substr(kFilePrefix.size());
}

std::uint8_t CupsPrinter::Status() {
  if (IsFile()) {
    const int fd = OpenForAppend(FilePath());
    if (fd < 0) return kNotReady;
    ::close(fd);
    return kReady;
  }
  const Dest dest = FindDest(destination_);
  return dest != nullptr && TakesJobs(*dest) ? kReady : kNotReady;
}

bool CupsPrinter::Print(std::string_view cp437Text, std::string& error) {
  const std::string text = PageTextUtf8(cp437Text);
  if (IsFile()) return AppendToFile(FilePath(), text, error);
  const Dest dest = FindDest(destination_);
  if (dest == nullptr) {
    error = destination_.empty() ? "no default printer" : "no printer named " + destination_;
    if (cupsLastError() != IPP_STATUS_OK) error += std::string(": ") + cupsLastErrorString();
    return false;
  }
  return SendJob(dest->name, text, error);
}

}  // namespace qvz
