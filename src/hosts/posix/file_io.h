// The few careful steps of writing files on disk that the setup file's storage and the
// recordings share: whole writes, and a file replaced by a new one so that it is at every moment
// either the old or the new content.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace qvz {

// A file descriptor closed when it goes.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now; 0 or the error.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Writes all of `size` bytes at `offset`; 0 or the error.
int WriteAllAt(int fd, const std::uint8_t* data, size_t size, off_t offset);

// What ReplaceFile did: 0, or the error and whether the new file could be made at all.
struct ReplaceResult {
  int error = 0;
  bool made = true;
};

// Fills a new file beside `path` through `fill` (0 or the error), syncs it, renames it over
// `path` and syncs the folder. When a step fails, nothing is left beside `path` and `path` is as
// it was. The new file is named ".NAME.<16 hex digits>.tmp" at random (a name some other program
// or an earlier run left behind is never in the way) and is locked for as long as it is open, so
// that a program starting meanwhile never takes it for a leftover.
ReplaceResult ReplaceFile(const std::filesystem::path& path, mode_t mode,
                          const std::function<int(int fd)>& fill);

}  // namespace qvz
