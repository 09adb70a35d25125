// The few careful steps with files on disk that the setup file's storage, the desktop's first
// start, the recordings and the screenshots share: reading a plain file without ever waiting,
// whole writes, a file replaced by a new one so that it is at every moment either the old or the
// new content (or a new file that is whole or not there at all), the removal of what such a write
// killed halfway left behind, and a look at whether a file can be written before the run that
// writes it.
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
#include <vector>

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

// What ReadPlainFile found: the bytes, or why there are none.
struct PlainFile {
  enum class Problem {
    kNone,
    kMissing,     // there is no such file
    kLink,        // a link, where links are refused
    kNotPlain,    // a folder, a FIFO, a device, a socket
    kTooLarge,    // longer than the limit, where longer files are refused
    kUnreadable,  // the system would not open or read it: `error` says why
  };
  Problem problem = Problem::kNone;
  int error = 0;
  std::vector<std::uint8_t> bytes;
  mode_t mode = 0;  // the file's type and permission bits (0 when it could not be opened)
  off_t size = 0;   // the file's length
  // What kept the file from being read, for a line to the player: "it is a folder", "it cannot
  // be read (Permission denied)", ...
  std::string Why() const;
};

enum class Links { kFollow, kRefuse };
enum class Longer { kRefuse, kHeadOnly };

// Reads a plain file of at most `limit` bytes, never waiting: opened without blocking (a FIFO or a
// device in its place opens at once, and is refused; a terminal never becomes the program's), only
// a regular file is read, and never more than `limit` bytes of it. A longer file is refused, or
// with Longer::kHeadOnly its first `limit` bytes are read. With Links::kRefuse a link in the
// file's place is refused rather than followed.
PlainFile ReadPlainFile(const std::filesystem::path& path, std::size_t limit,
                        Links links = Links::kFollow, Longer longer = Longer::kRefuse);

// At most the first `limit` bytes of `fd`, from its start.
std::vector<std::uint8_t> ReadHead(int fd, std::size_t limit);

// Whether `folder` has any write permission bit: a folder without one is taken as its owner meant
// it, even by a user the system would let write there anyway (root).
bool MeantWritable(const std::filesystem::path& folder);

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
