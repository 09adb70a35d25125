// The setup file when saving goes wrong: a read-only file or folder, a folder or a link in its
// place, a full disk, a file-size limit, and two instances of the game saving at once. Each
// failure is a one-line message and leaves the file as it was, with no stray file beside it.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "hosts/posix/posix_storage.h"
#include "state/files/setup_file.h"
#include "test_support.h"

namespace qvz {
namespace {

namespace fs = std::filesystem;

// The setup file in a folder of the disk.
struct OnDisk {
  explicit OnDisk(const fs::path& folder) : storage(folder), file(storage) {}
  PosixStorage storage;
  SetupFile file;
};
using testing::FillUp;
using testing::InChild;
using testing::MountTinyFileSystem;
using testing::TempFolder;

std::vector<std::uint8_t> Bytes(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return {};
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct Failure {
  const char* what;
  // Sets up the folder (with the delivered file in it) so that saving fails; false when this
  // system cannot. Runs in a child process.
  std::function<bool(const fs::path& folder)> arrange;
  const char* says;  // part of the message
};

const Failure kFailures[] = {
    {"read-only file",
     [](const fs::path& f) { return ::chmod((f / "QVZSETUP.DAT").c_str(), 0444) == 0; },
     "read-only"},
    {"read-only folder", [](const fs::path& f) { return ::chmod(f.c_str(), 0555) == 0; },
     "read-only"},
    // Its bytes cannot be kept; root reads it anyway.
    {"unreadable file",
     [](const fs::path& f) {
       return ::geteuid() != 0 && ::chmod((f / "QVZSETUP.DAT").c_str(), 0200) == 0;
     },
     "cannot be read"},
    {"folder in its place",
     [](const fs::path& f) {
       fs::remove(f / "QVZSETUP.DAT");
       return fs::create_directory(f / "QVZSETUP.DAT");
     },
     "not a plain file"},
    {"link to elsewhere",
     [](const fs::path& f) {
       fs::rename(f / "QVZSETUP.DAT", f / "elsewhere");
       fs::create_symlink(f / "elsewhere", f / "QVZSETUP.DAT");
       return true;
     },
     "link"},
    {"full disk",
     [](const fs::path& f) {
       if (!MountTinyFileSystem(f)) return false;
       std::string problem;
       if (!OnDisk(f).file.EnsureExists(problem)) return false;
       FillUp(f);
       return true;
     },
     "No space left"},
    {"file-size limit",
     [](const fs::path&) {
       std::signal(SIGXFSZ, SIG_IGN);
       const rlimit limit{1000, 1000};
       return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
     },
     "too large"},
};

// Each save on its own, as the colour menu, the pixel editor and the high-score entry make it.
const std::pair<const char*, std::function<bool(SetupFile&, std::string&)>> kSaves[] = {
    {"colour", [](SetupFile& f, std::string& p) { return f.SaveColour(4, 63, p); }},
    {"picture",
     [](SetupFile& f, std::string& p) {
       Picture pic;
       pic.fill(9);
       return f.SavePicture(5, pic, p);
     }},
    {"high scores",
     [](SetupFile& f, std::string& p) {
       HighScoreTable t;
       t[1].name = "Intruder       ";
       return f.SaveHighScores(t, p);
     }},
};

// What went wrong with one kind of failure, or "skipped" when this system cannot arrange it.
std::string TryFailure(const Failure& failure) {
  TempFolder folder;
  const fs::path f = folder.Path();
  std::string problem;
  if (!OnDisk(f).file.EnsureExists(problem)) return "no setup file: " + problem;
  return InChild([&]() -> std::string {
    if (!failure.arrange(f)) return "skipped";
    const fs::path file = f / "QVZSETUP.DAT";
    const auto before = Bytes(file);
    const auto names = Names(f);
    std::string wrong;
    for (const auto& [what, save] : kSaves) {
      std::string p;
      OnDisk disk(f);
      if (save(disk.file, p)) {
        wrong += std::string(what) + " saved; ";
        continue;
      }
      if (p.find(failure.says) == std::string::npos || p.size() >= 80 ||
          p.find('\n') != std::string::npos) {
        wrong += std::string(what) + " said \"" + p + "\"; ";
      }
      if (Bytes(file) != before) wrong += std::string(what) + " changed the file; ";
      if (Names(f) != names) wrong += std::string(what) + " left a file behind; ";
    }
    return wrong;
  });
}

TEST(SetupFileSafetyTest, EachFailedSaveSaysSoInOneLineAndKeepsTheFile) {
  for (const Failure& failure : kFailures) {
    const std::string wrong = TryFailure(failure);
    if (wrong == "skipped") {
      std::printf("%s: cannot be arranged here, not tried\n", failure.what);
      continue;
    }
    EXPECT_EQ(wrong, "") << failure.what;
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// Anyone may hand a player a setup file of any length. A save keeps every byte beyond the game's
// own, and reading a sparse file of 16 GiB (no disk space, and far more than the memory a run
// may take) costs no more than reading the delivered one.
TEST(SetupFileSafetyTest, AFileOfAnyLengthIsReadByItsHeadAndKeptWhole) {
  TempFolder folder;
  OnDisk disk(folder.Path());
  SetupFile& file = disk.file;
  std::vector<std::uint8_t> bytes = DeliveredSetupFile();
  for (int i = 0; i < (1 << 20) + 77; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 31 + 7));
  {
    std::ofstream out(disk.storage.PathOf(kSetupFileName), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::string problem;
  ASSERT_TRUE(file.SaveColour(4, 0x3F0000, problem)) << problem;
  std::vector<std::uint8_t> want = bytes;
  want[kPaletteOffset + 16] = 0;
  want[kPaletteOffset + 17] = 0;
  want[kPaletteOffset + 18] = 0x3F;
  want[kPaletteOffset + 19] = 0;
  EXPECT_EQ(Bytes(disk.storage.PathOf(kSetupFileName)), want);

  if (kAddressSanitizer) return;  // its allocator would not keep to the limit below
  ASSERT_EQ(::truncate(disk.storage.PathOf(kSetupFileName).c_str(), off_t{16} << 30), 0);
  EXPECT_EQ(InChild([&]() -> std::string {
              const rlimit limit{1u << 30, 1u << 30};
              if (::setrlimit(RLIMIT_AS, &limit) != 0) return "no limit";
              HighScoreTable t;
              file.LoadHighScores(t);
              return t[1].score == 60 && file.ReadSavedColour(4) == 0x3F0000 ? "" : "wrong values";
            }),
            "");
}

// Two instances of the game save different fields at the same moment, again and again, while a
// third reads the file: every read sees a whole file, and in the end both last saves are there.
TEST(SetupFileSafetyTest, TwoInstancesSavingAtOnceLoseNothing) {
  TempFolder folder;
  OnDisk disk(folder.Path());
  SetupFile& file = disk.file;
  std::string problem;
  ASSERT_TRUE(file.EnsureExists(problem));
  constexpr int kRounds = 150;
  const Picture delivered5 = PictureFromBytes(DeliveredSetupFile(), 5);
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const auto waitForGo = [&] {
    char c;
    ::close(go[1]);
    return ::read(go[0], &c, 1) == 0;
  };
  std::vector<pid_t> children;
  const auto spawn = [&](const std::function<std::string()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::string said = waitForGo() ? body() : "no start";
      std::fprintf(stderr, "%s", said.c_str());
      ::_exit(said.empty() ? 0 : 1);
    }
    children.push_back(pid);
  };
  spawn([&] {
    std::string p;
    for (int i = 1; i <= kRounds; ++i) {
      if (!file.SaveColour(4, i, p)) break;
    }
    return p;
  });
  spawn([&] {
    std::string p;
    Picture pic;
    for (int i = 1; i <= kRounds; ++i) {
      pic.fill(static_cast<std::int16_t>(i));
      if (!file.SavePicture(5, pic, p)) break;
    }
    return p;
  });
  spawn([&]() -> std::string {
    for (int i = 0; i < 4 * kRounds; ++i) {
      const auto bytes = Bytes(disk.storage.PathOf(kSetupFileName));
      if (bytes.size() != DeliveredSetupFile().size()) {
        return "read " + std::to_string(bytes.size()) + " bytes\n";
      }
      const Picture pic = PictureFromBytes(bytes, 5);
      if (pic != delivered5 &&
          std::any_of(pic.begin(), pic.end(), [&](auto v) { return v != pic[0]; })) {
        return "read a picture half saved\n";
      }
    }
    return "";
  });
  ::close(go[0]);
  ::close(go[1]);  // all start now
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
  }
  EXPECT_EQ(file.ReadSavedColour(4), kRounds);
  Picture want;
  want.fill(kRounds);
  EXPECT_EQ(file.ReadPicture(5), want);
  EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"QVZSETUP.DAT"});
}

}  // namespace
}  // namespace qvz
