#include "hosts/printer/page_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hosts/posix/file_io.h"

namespace qvz {

namespace {

// Far more pages than anyone prints in one second; past it, something else is wrong.
constexpr int kMaxPerSecond = 1000;

// A new, empty file in `folder` under a name of its own; its descriptor, or -1 with errno set.
int CreateTemporary(const std::filesystem::path& folder, std::filesystem::path& tmp) {
  for (int n = 0; n < 100; ++n) {
    tmp = folder / (".qvz-rules-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp");
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Gives the file `tmp` the name `path` unless a file has that name already: 0, or the error
// (EEXIST when the name is taken).
int NameWithoutReplacing(const std::filesystem::path& tmp, const std::filesystem::path& path) {
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot rename without replacing: a second link, then the first goes.
  if (::link(tmp.c_str(), path.c_str()) != 0) return errno;
  ::unlink(tmp.c_str());
  return 0;
}

}  // namespace

std::string PageFileName(const std::tm& when, int number) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when);
  std::string name = std::string("qvz-rules-") + stamp;
  if (number > 1) {
    name += '-';
    name += std::to_string(number);
  }
  return name + ".txt";
}

std::filesystem::path SavePageFile(const std::filesystem::path& folder, const std::tm& when,
                                   std::string_view text, std::string& error) {
  std::filesystem::path tmp;
  Fd fd(CreateTemporary(folder, tmp));
  if (fd.get() < 0) {
    error = folder.string() + ": " + std::strerror(errno);
    return {};
  }
  int failed =
      WriteAllAt(fd.get(), reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), 0);
  if (failed == 0 && ::fsync(fd.get()) != 0) failed = errno;
  if (const int closed = fd.Close(); failed == 0) failed = closed;
  if (failed != 0) {
    ::unlink(tmp.c_str());
    error = tmp.string() + ": " + std::strerror(failed);
    return {};
  }
  for (int number = 1; number <= kMaxPerSecond; ++number) {
    std::filesystem::path path = folder / PageFileName(when, number);
    failed = NameWithoutReplacing(tmp, path);
    if (failed == 0) {
      const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (dir.get() >= 0) ::fsync(dir.get());
      return path;
    }
    if (failed != EEXIST) {
      ::unlink(tmp.c_str());
      error = path.string() + ": " + std::strerror(failed);
      return {};
    }
  }
  ::unlink(tmp.c_str());
  error = "no free name left for this second in " + folder.string();
  return {};
}

}  // namespace qvz
