#include "hosts/posix/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qvz {

namespace {

// A new temporary file beside `path`, locked for as long as it is open so that a program
// starting meanwhile never takes it for a leftover. Its name is random: a name some other
// program or an earlier run left behind is never in the way.
int CreateTemporary(const std::filesystem::path& path, mode_t mode, std::filesystem::path& tmp) {
  for (int tries = 0; tries < 100; ++tries) {
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, 0) != sizeof random) {
      random = static_cast<std::uint64_t>(::getpid()) * 1000003u + static_cast<unsigned>(tries);
    }
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random));
    tmp = path.parent_path() / ("." + path.filename().string() + suffix);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      ::flock(fd, LOCK_EX);
      // A program sweeping leftovers between the open and the lock took the file for one and
      // removed it: then another name.
      struct stat mine {};
      struct stat named {};
      if (::fstat(fd, &mine) == 0 && ::lstat(tmp.c_str(), &named) == 0 &&
          mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
        return fd;
      }
      ::close(fd);
      continue;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

void SyncFolder(const std::filesystem::path& folder) {
  const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

// Gives the temporary file `tmp` the name `path`; 0 or the error.
int PutInPlace(const std::filesystem::path& tmp, const std::filesystem::path& path,
               IfPresent ifPresent) {
  if (ifPresent == IfPresent::Replace) {
    return std::rename(tmp.c_str(), path.c_str()) == 0 ? 0 : errno;
  }
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot rename so: a second name, which is never made over a file, and
  // then the temporary name goes.
  if (::link(tmp.c_str(), path.c_str()) != 0) return errno;
  ::unlink(tmp.c_str());
  return 0;
}

// Makes the temporary file ReplaceFile would make for `path`, and removes it again; 0 or the
// error.
int TryTemporary(const std::filesystem::path& path) {
  std::filesystem::path tmp;
  const int raw = CreateTemporary(path, 0600, tmp);
  if (raw < 0) return errno;
  const Fd fd(raw);
  ::unlink(tmp.c_str());
  return 0;
}

}  // namespace

std::string PlainFile::Why() const {
  switch (problem) {
    case Problem::kNone:
      return "";
    case Problem::kMissing:
      return "there is no such file";
    case Problem::kLink:
      return "it is a link to another file";
    case Problem::kNotPlain:
      return S_ISDIR(mode) ? "it is a folder" : "it is not a plain file";
    case Problem::kTooLarge:
      return "it is too large (" + std::to_string(size) + " bytes)";
    case Problem::kUnreadable:
      return std::string("it cannot be read (") + std::strerror(error) + ")";
  }
  return "";
}

PlainFile ReadPlainFile(const std::filesystem::path& path, std::size_t limit, Links links,
                        Longer longer) {
  PlainFile file;
  const int flags =
      O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == Links::kRefuse ? O_NOFOLLOW : 0);
  const Fd fd(::open(path.c_str(), flags));
  if (fd.get() < 0) {
    file.error = errno;
    struct stat st {};
    if (file.error == ENOENT) {
      file.problem = PlainFile::Problem::kMissing;
    } else if (file.error == ELOOP && links == Links::kRefuse && ::lstat(path.c_str(), &st) == 0 &&
               S_ISLNK(st.st_mode)) {
      file.problem = PlainFile::Problem::kLink;
    } else {
      file.problem = PlainFile::Problem::kUnreadable;
    }
    return file;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    file.error = errno;
    file.problem = PlainFile::Problem::kUnreadable;
    return file;
  }
  file.mode = st.st_mode;
  file.size = st.st_size;
  if (!S_ISREG(st.st_mode)) {
    file.problem = PlainFile::Problem::kNotPlain;
    return file;
  }
  const bool headOnly = longer == Longer::kHeadOnly;
  if (!headOnly && static_cast<std::uintmax_t>(st.st_size) > limit) {
    file.problem = PlainFile::Problem::kTooLarge;
    return file;
  }
  // One byte more than the limit tells a file that grew meanwhile.
  file.bytes = ReadHead(fd.get(), headOnly ? limit : limit + 1);
  if (file.bytes.size() > limit) {
    file.size = static_cast<off_t>(file.bytes.size());
    file.bytes.clear();
    file.problem = PlainFile::Problem::kTooLarge;
  }
  return file;
}

std::vector<std::uint8_t> ReadHead(int fd, std::size_t limit) {
  // The buffer grows with what the file holds, not with the limit.
  std::vector<std::uint8_t> bytes;
  size_t done = 0;
  while (done < limit) {
    bytes.resize(std::min(limit, std::max<size_t>(2 * done, 4096)));
    const ssize_t n =
        ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

bool MeantWritable(const std::filesystem::path& folder) {
  struct stat st {};
  return ::stat(folder.c_str(), &st) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

// Writes all of `size` bytes at `offset`; 0 or the error.
int WriteAllAt(int fd, const std::uint8_t* data, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

ReplaceResult ReplaceFile(const std::filesystem::path& path, mode_t mode,
                          const std::function<int(int fd)>& fill, IfPresent ifPresent) {
  std::filesystem::path tmp;
  const int raw = CreateTemporary(path, mode, tmp);
  if (raw < 0) return {errno, false};
  Fd fd(raw);
  int error = fill(fd.get());
  if (!error && ::fsync(fd.get()) != 0) error = errno;
  if (!error) error = PutInPlace(tmp, path, ifPresent);
  if (const int closed = fd.Close(); !error) error = closed;
  if (error) {
    ::unlink(tmp.c_str());
    return {error, true};
  }
  SyncFolder(FolderOf(path));
  return {};
}

std::optional<std::string_view> TemporaryFileOf(std::string_view entry) {
  constexpr std::string_view kEnd = ".tmp";
  constexpr std::size_t kDigits = 16;
  constexpr std::size_t kTail = 1 + kDigits + kEnd.size();  // ".<16 hex digits>.tmp"
  if (entry.size() <= 1 + kTail || entry[0] != '.' || !entry.ends_with(kEnd) ||
      entry[entry.size() - kTail] != '.') {
    return std::nullopt;
  }
  const std::string_view digits = entry.substr(entry.size() - kTail + 1, kDigits);
  if (!std::all_of(digits.begin(), digits.end(),
                   [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
    return std::nullopt;
  }
  return entry.substr(1, entry.size() - 1 - kTail);
}

void RemoveUnheldTemporaries(const std::filesystem::path& folder,
                             const std::function<bool(const std::string& entry)>& ours) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (!ours(entry) || !it->is_regular_file(ec)) continue;
    const Fd fd(::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    // A program that is writing it holds its lock.
    if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) ::unlink(it->path().c_str());
  }
}

bool CanWriteLater(const std::filesystem::path& path, WriteKind kind, std::string& reason) {
  struct stat st {};
  const bool there = ::stat(path.c_str(), &st) == 0;
  if (there && S_ISDIR(st.st_mode)) {
    reason = "it is a folder";
    return false;
  }
  int error = 0;
  if (there && (!S_ISREG(st.st_mode) || kind == WriteKind::Append)) {
    error = ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
  } else if (kind == WriteKind::Replace) {
    error = TryTemporary(path);
  } else {
    // Made under its own name, which the temporary file's would not show to be too long.
    const long longest = ::pathconf(FolderOf(path).c_str(), _PC_NAME_MAX);
    error = longest > 0 && path.filename().string().size() > static_cast<std::size_t>(longest)
                ? ENAMETOOLONG
                : TryTemporary(FolderOf(path) / "qvz");
  }
  if (error != 0) reason = std::strerror(error);
  return error == 0;
}

}  // namespace qvz
