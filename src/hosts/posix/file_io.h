// The few careful steps of writing files on disk that the setup file's storage, the recordings
// and the screenshots share: whole writes, a file replaced by a new one so that it is at every
// moment either the old or the new content (or a new file that is whole or not there at all), the
// removal of what such a write killed halfway left behind, and a look at whether a file can be
// written before the run that writes it.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

// The folder `path` is in ("." for a bare name).
std::filesystem::path FolderOf(const std::filesystem::path& path);

// Writes all of `size` bytes at `offset`; 0 or the error.
int WriteAllAt(int fd, const std::uint8_t* data, size_t size, off_t offset);

// What ReplaceFile did: 0, or the error and whether the new file could be made at all.
struct ReplaceResult {
  int error = 0;
  bool made = true;
};

// What ReplaceFile does when there is a file at `path` already.
enum class IfPresent {
  Replace,  // the new file takes its place
  Fail,     // it stays, and ReplaceFile fails with EEXIST: a new file never overwrites one
};

// Fills a new file beside `path` through `fill` (0 or the error), syncs it, renames it over
// `path` and syncs the folder. When a step fails, nothing is left beside `path` and `path` is as
// it was. The new file is named ".NAME.<16 hex digits>.tmp" at random (a name some other program
// or an earlier run left behind is never in the way) and is locked for as long as it is open, so
// that a program starting meanwhile never takes it for a leftover.
ReplaceResult ReplaceFile(const std::filesystem::path& path, mode_t mode,
                          const std::function<int(int fd)>& fill,
                          IfPresent ifPresent = IfPresent::Replace);

// NAME, when `entry` is named as ReplaceFile names its temporary files (".NAME.<16 hex
// digits>.tmp").
std::optional<std::string_view> TemporaryFileOf(std::string_view entry);

// Removes the files of `folder` that `ours` takes for temporary files of ReplaceFile killed
// halfway: only those no program holds the lock of (one that is writing holds it).
void RemoveUnheldTemporaries(const std::filesystem::path& folder,
                             const std::function<bool(const std::string& entry)>& ours);

// How a file is to be written.
enum class WriteKind {
  Replace,  // by ReplaceFile
  Append,   // opened for appending, and made under its own name when it is missing
};

// Whether `path` can be written later, looked at without touching it: false, with the reason in
// `reason`, when it cannot. A folder at `path` will not do; something there that is no plain file
// (a pipe, a terminal) is written into as it is and must take writes, as must a plain file there
// that is appended to. Otherwise a temporary file is made beside `path` and removed again: the
// folder must be there and take new files, under a name that fits.
bool CanWriteLater(const std::filesystem::path& path, WriteKind kind, std::string& reason);

}  // namespace qvz
