#include "state/files/setup_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace qvz {

namespace {

constexpr const char* kFileName = "QVZSETUP.DAT";

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

std::int16_t ReadInt16(const std::vector<std::uint8_t>& b, int offset) {
  return static_cast<std::int16_t>(b[static_cast<size_t>(offset)] |
                                   (b[static_cast<size_t>(offset + 1)] << 8));
}

void WriteInt16(std::vector<std::uint8_t>& b, int offset, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  b[static_cast<size_t>(offset)] = static_cast<std::uint8_t>(u & 0xFF);
  b[static_cast<size_t>(offset + 1)] = static_cast<std::uint8_t>(u >> 8);
}

std::string Problem(const char* what, int error) {
  return std::string("Could not save ") + kFileName + ": " + what +
         (error ? std::string(" (") + std::strerror(error) + ")" : std::string());
}

// Writes all of `data` to `fd`; 0 or the error.
int WriteAll(int fd, const std::uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Copies what `from` holds beyond `offset` to `fd`, a piece at a time, however long it is; 0 or
// the error.
int CopyTail(const std::filesystem::path& from, off_t offset, int fd) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno == ENOENT ? 0 : errno;
  std::vector<std::uint8_t> piece(1 << 16);
  int error = 0;
  for (;;) {
    const ssize_t n = ::pread(in, piece.data(), piece.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : 0;
      break;
    }
    offset += n;
    if ((error = WriteAll(fd, piece.data(), static_cast<size_t>(n))) != 0) break;
  }
  ::close(in);
  return error;
}

// Writes `data`, followed by what the file `tailOf` (if any) holds beyond that length, to a new
// file beside `path` and renames it over `path`, so that the file on disk is at every moment
// either the old one or the new one.
bool ReplaceAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& data,
                       mode_t mode, std::string& problem,
                       const std::filesystem::path& tailOf = {}) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path tmp =
      path.parent_path() /
      (".QVZSETUP.DAT." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".tmp");
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    problem = Problem("cannot write in this folder", errno);
    return false;
  }
  int error = WriteAll(fd, data.data(), data.size());
  if (!error && !tailOf.empty()) error = CopyTail(tailOf, static_cast<off_t>(data.size()), fd);
  if (!error && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && std::rename(tmp.c_str(), path.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(tmp.c_str());
    problem = Problem("write failed", error);
    return false;
  }
  const int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

// A folder without any write permission is taken as the owner meant it, even by a user the
// system would let write there anyway.
bool FolderWritable(const std::filesystem::path& path, std::string& problem) {
  struct stat st {};
  if (::stat(FolderOf(path).c_str(), &st) == 0 && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) {
    problem = Problem("the folder is read-only", 0);
    return false;
  }
  return true;
}

// Two instances of the game saving at once take turns: each reads, changes and replaces the file
// while it holds the lock of the file's folder, so that neither puts back bytes the other has
// just changed. A save takes milliseconds; one that waits far longer goes ahead without the lock
// (an instance stopped halfway must not hold up the others for good), still replacing the file
// whole.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& path)
      : fd_(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    for (int tries = 0; fd_ >= 0 && tries < kTries; ++tries) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR)) return;
      ::usleep(kPauseMicroseconds);
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // which lets go of the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  static constexpr int kTries = 300;
  static constexpr useconds_t kPauseMicroseconds = 10000;
  int fd_;
};

// At most the first `limit` bytes of the file. The game reads nothing beyond its own fields, and
// a file may be of any length (a sparse one of many gigabytes costs its maker nothing): the rest
// is only ever copied along by a save, a piece at a time.
std::vector<std::uint8_t> ReadFileHead(const std::filesystem::path& path, size_t limit) {
  std::vector<std::uint8_t> bytes;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return bytes;
  std::ifstream in(path, std::ios::binary);
  if (!in) return bytes;
  bytes.resize(limit);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

}  // namespace

int PictureOffset(int d) {
  return d == 5 ? 2003 : kPictureSize * (d - 1);
}

std::filesystem::path SetupFile::Path(const std::string& name) const {
  std::error_code ec;
  std::filesystem::path found;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (!SameNameIgnoringCase(entry, name)) continue;
    if (entry == kFileName) return it->path();  // the usual spelling wins a tie
    if (found.empty() || entry < found.filename().string()) found = it->path();
  }
  return found.empty() ? folder / kFileName : found;
}

bool SetupFile::EnsureExists(std::string& problem) const {
  if (!journal) return EnsureOnDisk(problem);
  return journal->Write([this](std::string& p) { return EnsureOnDisk(p); }, problem);
}

bool SetupFile::EnsureOnDisk(std::string& problem) const {
  const auto path = Path();
  FolderLock lock(path);
  std::error_code ec;
  if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) {
    return true;
  }
  if (!FolderWritable(path, problem)) return false;
  return ReplaceAtomically(path, DeliveredSetupFile(), 0644, problem);
}

std::vector<std::uint8_t> SetupFile::ReadAll() const {
  if (!journal) return ReadFromDisk();
  return journal->Read([this] { return ReadFromDisk(); });
}

std::vector<std::uint8_t> SetupFile::ReadFromDisk() const {
  const auto& delivered = DeliveredSetupFile();
  std::vector<std::uint8_t> bytes = ReadFileHead(Path(), delivered.size());
  if (bytes.size() < delivered.size()) {
    bytes.insert(bytes.end(), delivered.begin() + static_cast<std::ptrdiff_t>(bytes.size()),
                 delivered.end());
  }
  return bytes;
}

bool SetupFile::WriteField(int offset, const std::vector<std::uint8_t>& field,
                           std::string& problem) const {
  if (!journal) return WriteOnDisk(offset, field, problem);
  return journal->Write([&](std::string& p) { return WriteOnDisk(offset, field, p); }, problem);
}

bool SetupFile::WriteOnDisk(int offset, const std::vector<std::uint8_t>& field,
                            std::string& problem) const {
  const auto path = Path();
  FolderLock lock(path);
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  mode_t mode = 0644;
  switch (status.type()) {
    case std::filesystem::file_type::not_found:
      break;
    case std::filesystem::file_type::regular: {
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
      if (!(mode & S_IWUSR)) {
        problem = Problem("the file is read-only", 0);
        return false;
      }
      // Saving would put the delivered bytes in place of the ones it cannot read.
      if (::access(path.c_str(), R_OK) != 0) {
        problem = Problem("the file cannot be read", errno);
        return false;
      }
      break;
    }
    case std::filesystem::file_type::symlink:
      problem = Problem("it is a link to another file", 0);
      return false;
    default:
      problem = Problem("it is not a plain file", 0);
      return false;
  }
  if (!FolderWritable(path, problem)) return false;
  std::vector<std::uint8_t> bytes = ReadFromDisk();
  std::copy(field.begin(), field.end(), bytes.begin() + offset);
  return ReplaceAtomically(path, bytes, mode, problem, path);
}

Picture PictureFromBytes(const std::vector<std::uint8_t>& file, int d) {
  Picture p{};
  const int base = PictureOffset(d);
  for (int i = 0; i < 225; ++i) p[static_cast<size_t>(i)] = ReadInt16(file, base + 2 * i);
  return p;
}

std::int32_t ColourFromBytes(const std::vector<std::uint8_t>& file, int a) {
  const int base = kPaletteOffset + 4 * a;
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | file[static_cast<size_t>(base + i)];
  return static_cast<std::int32_t>(v);
}

void HighScoresFromBytes(const std::vector<std::uint8_t>& file, HighScoreTable& table) {
  for (int i = 1; i <= 5; ++i) {
    const int base = kHighScoreOffset + kHighScoreEntrySize * (i - 1);
    auto& e = table[static_cast<size_t>(i)];
    e.name.assign(file.begin() + base, file.begin() + base + kNameWidth);
    e.comment.assign(file.begin() + base + kNameWidth,
                     file.begin() + base + kNameWidth + kCommentWidth);
    e.score = ReadInt16(file, base + 25);
  }
}

void SetupFile::LoadHighScores(HighScoreTable& table) const {
  HighScoresFromBytes(ReadAll(), table);
}

bool SetupFile::SaveHighScores(const HighScoreTable& table, std::string& problem) const {
  std::vector<std::uint8_t> field(5 * kHighScoreEntrySize, ' ');
  for (int i = 1; i <= 5; ++i) {
    const auto& e = table[static_cast<size_t>(i)];
    const int base = kHighScoreEntrySize * (i - 1);
    for (int k = 0; k < kNameWidth; ++k) {
      field[static_cast<size_t>(base + k)] =
          static_cast<std::uint8_t>(k < static_cast<int>(e.name.size()) ? e.name[k] : ' ');
    }
    for (int k = 0; k < kCommentWidth; ++k) {
      field[static_cast<size_t>(base + kNameWidth + k)] =
          static_cast<std::uint8_t>(k < static_cast<int>(e.comment.size()) ? e.comment[k] : ' ');
    }
    WriteInt16(field, base + 25, e.score);
  }
  return WriteField(kHighScoreOffset, field, problem);
}

Picture SetupFile::ReadPicture(int d) const {
  return PictureFromBytes(ReadAll(), d);
}

bool SetupFile::SavePicture(int d, const Picture& picture, std::string& problem) const {
  std::vector<std::uint8_t> field(kPictureSize);
  for (int i = 0; i < 225; ++i) WriteInt16(field, 2 * i, picture[static_cast<size_t>(i)]);
  return WriteField(PictureOffset(d), field, problem);
}

std::int32_t SetupFile::ReadSavedColour(int a) const {
  return ColourFromBytes(ReadAll(), a);
}

bool SetupFile::SaveColour(int a, std::int32_t value, std::string& problem) const {
  std::vector<std::uint8_t> field(4);
  const auto u = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) field[static_cast<size_t>(i)] = (u >> (8 * i)) & 0xFF;
  return WriteField(kPaletteOffset + 4 * a, field, problem);
}

}  // namespace qvz
