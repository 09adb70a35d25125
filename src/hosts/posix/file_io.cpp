#include "hosts/posix/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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
      return fd;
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

}  // namespace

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
                          const std::function<int(int fd)>& fill) {
  std::filesystem::path tmp;
  const int raw = CreateTemporary(path, mode, tmp);
  if (raw < 0) return {errno, false};
  Fd fd(raw);
  int error = fill(fd.get());
  if (!error && ::fsync(fd.get()) != 0) error = errno;
  if (!error && std::rename(tmp.c_str(), path.c_str()) != 0) error = errno;
  if (const int closed = fd.Close(); !error) error = closed;
  if (error) {
    ::unlink(tmp.c_str());
    return {error, true};
  }
  SyncFolder(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
  return {};
}

}  // namespace qvz
