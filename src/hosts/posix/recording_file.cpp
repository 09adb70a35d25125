/*
 * Reads and writes recordings on disk through file_io's helpers. Read turns ReadPlainFile's
 * findings into RecordingFiles' outcomes. CanWrite checks the path ahead of a game and clears
 * temporaries that killed writes to the same path left behind. Write replaces a plain file
 * atomically, but writes straight into a pipe or terminal that is already at the path.
 */
#include "hosts/posix/recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "hosts/posix/file_io.h"

namespace qvz {

namespace {

// Writes all of `bytes` to `fd`; 0 or the error.
int WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  // A write may take fewer bytes than asked, so it is called again until all are done; an
  // interrupted call is tried again.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

RecordingFiles::ReadOutcome DiskRecordings::Read(const std::string& path, std::uintmax_t limit,
                                                 std::vector<std::uint8_t>& bytes,
                                                 std::string& reason) {
  // Never waits: a FIFO or a device given as a recording is refused, not read.
  PlainFile file = ReadPlainFile(path, static_cast<std::size_t>(limit));
  switch (file.problem) {
    case PlainFile::Problem::kNone:
      bytes = std::move(file.bytes);
      return ReadOutcome::Read;
    case PlainFile::Problem::kTooLarge:
      return ReadOutcome::TooLarge;
    case PlainFile::Problem::kMissing:
    // These two give the system's error text; a link, or something that is not a plain file, falls
    // through to Why()'s wording.
    case PlainFile::Problem::kUnreadable:
      reason = std::strerror(file.error);
      return ReadOutcome::Failed;
    case PlainFile::Problem::kLink:
    case PlainFile::Problem::kNotPlain:
      break;
  }
  reason = file.Why();
  return ReadOutcome::Failed;
}

bool DiskRecordings::CanWrite(const std::string& path, std::string& reason) {
  if (!CanWriteLater(path, WriteKind::Replace, reason)) return false;
  const std::filesystem::path file(path);
  RemoveUnheldTemporaries(FolderOf(file), [name = file.filename().string()](const std::string& e) {
    return TemporaryFileOf(e) == name;
  });
  return true;
}

bool DiskRecordings::Write(const std::string& path, const std::vector<std::uint8_t>& bytes,
                           std::string& reason) {
  struct stat st {};
  // stat follows links; an existing non-regular file is opened without O_CREAT and truncated,
  // never replaced.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    int error = fd < 0 ? errno : WriteAll(fd, bytes);
    // A failed close is reported only when nothing before it failed.
    if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) reason = std::strerror(error);
    return error == 0;
  }
  const ReplaceResult result = ReplaceFile(path, 0666, [&](int fd) { return WriteAll(fd, bytes); });
  if (result.error != 0) {
    reason = std::strerror(result.error);
    return false;
  }
  return true;
}

}  // namespace qvz
