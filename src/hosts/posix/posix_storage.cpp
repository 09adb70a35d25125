#include "hosts/posix/posix_storage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hosts/posix/file_io.h"

namespace qvz {

namespace {

std::string Problem(std::string_view name, const char* what, int error) {
  return SaveProblem(name, what) +
         (error ? std::string(" (") + std::strerror(error) + ")" : std::string());
}

// The stretches of data of `fd` from `from` to `size`, holes left out (the whole range where the
// file system cannot tell).
template <typename Visit>
int ForEachData(int fd, off_t from, off_t size, Visit visit) {
  off_t pos = from;
  while (pos < size) {
    off_t data = ::lseek(fd, pos, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) return 0;  // only a hole up to the end
      data = pos;
    }
    if (data >= size) return 0;
    off_t hole = ::lseek(fd, data, SEEK_HOLE);
    if (hole < 0 || hole > size) hole = size;
    if (const int error = visit(data, hole)) return error;
    pos = hole;
  }
  return 0;
}

// Copies what `in` holds from `from` on into `out` at the same offsets, writing no holes, and
// gives `out` the length of `in`; 0 or the error.
int CopyTail(int in, off_t from, off_t size, int out) {
  std::vector<std::uint8_t> piece(1 << 16);
  const int error = ForEachData(in, from, size, [&](off_t begin, off_t end) {
    for (off_t at = begin; at < end;) {
      const size_t want = static_cast<size_t>(std::min<off_t>(end - at, piece.size()));
      const ssize_t n = ::pread(in, piece.data(), want, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return 0;  // the file grew shorter meanwhile
      if (const int e = WriteAllAt(out, piece.data(), static_cast<size_t>(n), at)) return e;
      at += n;
    }
    return 0;
  });
  if (error) return error;
  return ::ftruncate(out, size) == 0 ? 0 : errno;
}

// How many bytes of data (holes left out) `fd` holds from `from` to `size`.
long long DataBytes(int fd, off_t from, off_t size) {
  long long total = 0;
  ForEachData(fd, from, size, [&](off_t begin, off_t end) {
    total += end - begin;
    return 0;
  });
  return total;
}

bool IsTemporaryOf(const std::string& entry, std::string_view name) {
  // "." NAME "." ... ".tmp", NAME in any case.
  return entry.size() > name.size() + 6 && entry[0] == '.' &&
         SameNameIgnoringCase(std::string_view(entry).substr(1, name.size()), name) &&
         entry[name.size() + 1] == '.' && entry.ends_with(".tmp");
}

// A folder without any write permission is taken as the owner meant it, even by a user the
// system would let write there anyway.
bool FolderWritable(const std::filesystem::path& folder, std::string_view name,
                    std::string& problem) {
  if (!MeantWritable(folder)) {
    problem = Problem(name, "the folder is read-only", 0);
    return false;
  }
  return true;
}

// Two programs saving at once take turns: each reads, changes and replaces the file while it
// holds the lock of the file's folder, so that neither puts back bytes the other has just
// changed. A save takes milliseconds; one that waits far longer goes ahead without the lock (a
// program stopped halfway must not hold up the others for good), still replacing the file whole.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    for (int tries = 0; fd_.get() >= 0 && tries < kTries; ++tries) {
      if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR)) {
        return;
      }
      ::usleep(kPauseMicroseconds);
    }
  }

 private:
  static constexpr int kTries = 300;
  static constexpr useconds_t kPauseMicroseconds = 10000;
  Fd fd_;  // closing it lets go of the lock
};

// Whether a save may replace the file at `path`; the file's mode when it may (0644 for a new one).
bool MayReplace(const std::filesystem::path& path, const std::filesystem::path& folder,
                std::string_view name, mode_t& mode, std::string& problem) {
  std::error_code ec;
  mode = 0644;
  switch (std::filesystem::symlink_status(path, ec).type()) {
    case std::filesystem::file_type::not_found:
      break;
    case std::filesystem::file_type::regular: {
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
      if (!(mode & S_IWUSR)) {
        problem = Problem(name, "the file is read-only", 0);
        return false;
      }
      // Saving would put other bytes in place of the ones it cannot read.
      if (::access(path.c_str(), R_OK) != 0) {
        problem = Problem(name, "the file cannot be read", errno);
        return false;
      }
      break;
    }
    case std::filesystem::file_type::symlink:
      problem = Problem(name, "it is a link to another file", 0);
      return false;
    default:
      problem = Problem(name, "it is not a plain file", 0);
      return false;
  }
  return FolderWritable(folder, name, problem);
}

// ReplaceFile with the game's words for what went wrong.
bool ReplaceWith(const std::filesystem::path& path, mode_t mode, std::string_view name,
                 const std::function<int(int fd)>& fill, std::string& problem) {
  const ReplaceResult result = ReplaceFile(path, mode, fill);
  if (result.error == 0) return true;
  problem =
      Problem(name, result.made ? "write failed" : "cannot write in this folder", result.error);
  return false;
}

}  // namespace

std::filesystem::path PosixStorage::PathOf(std::string_view name) const {
  std::error_code ec;
  std::filesystem::path found;
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (!SameNameIgnoringCase(entry, name)) continue;
    if (entry == name) return it->path();  // the spelling asked for wins a tie
    if (found.empty() || entry < found.filename().string()) found = it->path();
  }
  return found.empty() ? folder_ / name : found;
}

void PosixStorage::Report(const std::string& line) {
  if (reported_ || !report) return;
  reported_ = true;
  report(line);
}

std::vector<std::uint8_t> PosixStorage::Read(std::string_view name, std::size_t limit) {
  // At most the first `limit` bytes: a file may be of any length (a sparse one of many gigabytes
  // costs its maker nothing), and the rest is only ever copied along by a save.
  const std::filesystem::path path = PathOf(name);
  PlainFile file = ReadPlainFile(path, limit, Links::kFollow, Longer::kHeadOnly);
  if (file.problem == PlainFile::Problem::kNotPlain) {
    Report(path.string() + " is not a plain file and cannot be read");
  } else if (file.problem == PlainFile::Problem::kUnreadable) {
    Report(path.string() + " cannot be read (" + std::strerror(file.error) + ")");
  }
  return std::move(file.bytes);
}

void PosixStorage::RemoveLeftovers(std::string_view name) const {
  RemoveUnheldTemporaries(folder_,
                          [name](const std::string& entry) { return IsTemporaryOf(entry, name); });
}

bool PosixStorage::CreateIfMissing(std::string_view name, const std::vector<std::uint8_t>& initial,
                                   std::string& problem) {
  const FolderLock lock(folder_);
  RemoveLeftovers(name);
  const std::filesystem::path path = PathOf(name);
  std::error_code ec;
  mode_t mode = 0644;
  const bool exists =
      std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
  if (!MayReplace(path, folder_, name, mode, problem)) {
    Report(path.string() + " cannot be saved: " + problem.substr(problem.find(": ") + 2));
    if (exists) {
      problem.clear();
      return true;
    }
    return false;
  }
  if (exists) return true;
  return ReplaceWith(
      path, mode, name, [&](int fd) { return WriteAllAt(fd, initial.data(), initial.size(), 0); },
      problem);
}

bool PosixStorage::Update(std::string_view name, std::size_t limit,
                          const std::function<void(std::vector<std::uint8_t>&)>& edit,
                          std::string& problem) {
  const FolderLock lock(folder_);
  const std::filesystem::path path = PathOf(name);
  mode_t mode = 0644;
  if (!MayReplace(path, folder_, name, mode, problem)) return false;

  // The old file, kept open: its bytes beyond `limit` go along into the new one.
  const Fd old(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (old.get() < 0 && errno != ENOENT) {
    problem = Problem(name, "the file cannot be read", errno);
    return false;
  }
  off_t size = 0;
  if (old.get() >= 0) {
    struct stat st {};
    if (::fstat(old.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      problem = Problem(name, "it is not a plain file", 0);
      return false;
    }
    size = st.st_size;
    if (size > static_cast<off_t>(limit) &&
        DataBytes(old.get(), static_cast<off_t>(limit), size) > kMaxKeptBytes) {
      problem = Problem(name, kFarTooLarge, 0);
      return false;
    }
  }
  std::vector<std::uint8_t> head;
  if (old.get() >= 0) head = ReadHead(old.get(), limit);
  edit(head);
  // The bytes beyond `limit` stay where they are.
  head.resize(size > static_cast<off_t>(limit) ? limit : std::min(head.size(), limit));

  return ReplaceWith(
      path, mode, name,
      [&](int fd) {
        int error = WriteAllAt(fd, head.data(), head.size(), 0);
        if (!error && size > static_cast<off_t>(head.size())) {
          error = CopyTail(old.get(), static_cast<off_t>(head.size()), size, fd);
        }
        return error;
      },
      problem);
}

}  // namespace qvz
