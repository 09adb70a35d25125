// Reading a plain file without ever waiting (ReadPlainFile): what the setup file's storage, the
// desktop's first start and user-dirs.dirs read through, whatever stands in the file's place.
#include "hosts/posix/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "test_support.h"

namespace qvz {
namespace {

namespace fs = std::filesystem;
using Problem = PlainFile::Problem;

// What ReadPlainFile found, in one string: "PROBLEM BYTES why", or the bytes read.
std::string Found(const PlainFile& f) {
  // Yields the bytes themselves on success. Otherwise it yields the problem's number, the count of
  // bytes kept and Why(). For example, "4 0 it is too large (7 bytes)" means problem 4 with
  // nothing kept.
  if (f.problem == Problem::kNone) return std::string(f.bytes.begin(), f.bytes.end());
  return std::to_string(static_cast<int>(f.problem)) + " " + std::to_string(f.bytes.size()) + " " +
         f.Why();
}

TEST(ReadPlainFileTest, OnlyAPlainFileWithinTheLimitIsReadAndNothingWaits) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& file, const fs::path& folder)> make;
    Links links;
    Longer longer;
    std::string found;
  } cases[] = {
      {"a plain file", [](auto& f, auto&) { std::ofstream(f) << "abcde"; }, Links::kFollow,
       Longer::kRefuse, "abcde"},
      {"longer, refused", [](auto& f, auto&) { std::ofstream(f) << "abcdefg"; }, Links::kFollow,
       Longer::kRefuse, "4 0 it is too large (7 bytes)"},
      {"longer, its head", [](auto& f, auto&) { std::ofstream(f) << "abcdefg"; }, Links::kFollow,
       Longer::kHeadOnly, "abcdef"},
      {"sparse and far longer, refused unread",
       [](auto& f, auto&) {
         std::ofstream(f) << "a";
         // Grows the file to 2^40 bytes without writing them. The case expects the size from the
         // file's metadata in the message and nothing read.
         fs::resize_file(f, 1ull << 40);
       },
       Links::kFollow, Longer::kRefuse, "4 0 it is too large (1099511627776 bytes)"},
      {"a link, followed",
       [](auto& f, auto& d) {
         std::ofstream(d / "real") << "xyz";
         // The link is the file under test, and "real" is its target in the same folder.
         fs::create_symlink(d / "real", f);
       },
       Links::kFollow, Longer::kRefuse, "xyz"},
      {"a link, refused",
       [](auto& f, auto& d) {
         std::ofstream(d / "real") << "xyz";
         fs::create_symlink(d / "real", f);
       },
       Links::kRefuse, Longer::kRefuse, "2 0 it is a link to another file"},
      {"a link to nothing, refused", [](auto& f, auto& d) { fs::create_symlink(d / "gone", f); },
       Links::kRefuse, Longer::kRefuse, "2 0 it is a link to another file"},
      {"missing", [](auto&, auto&) {}, Links::kFollow, Longer::kRefuse,
       "1 0 there is no such file"},
      {"a folder", [](auto& f, auto&) { fs::create_directory(f); }, Links::kFollow, Longer::kRefuse,
       "3 0 it is a folder"},
      {"a FIFO no one writes", [](auto& f, auto&) { ::mkfifo(f.c_str(), 0644); }, Links::kFollow,
       Longer::kHeadOnly, "3 0 it is not a plain file"},
      {"a device", [](auto& f, auto&) { fs::create_symlink("/dev/zero", f); }, Links::kFollow,
       Longer::kHeadOnly, "3 0 it is not a plain file"},
      {"unreadable",
       [](auto& f, auto&) {
         std::ofstream(f) << "secret";
         // With no permission bits, only a process that ignores them, such as root, could read the
         // file.
         fs::permissions(f, fs::perms::none);
       },
       Links::kFollow, Longer::kRefuse, "5 0 it cannot be read (Permission denied)"},
  };
  // Each case runs in a child process. If a read blocks, as on a FIFO with no writer, SIGALRM's
  // default action ends the child after 10 seconds instead of hanging the test.
  for (const Case& c : cases) {
    // As nobody, whom the permission bits bind, and stopped should anything wait.
    const std::string found = testing::InChild([&]() -> std::string {
      ::alarm(10);
      // If the child stays root, this string matches no expected result and the case fails.
      if (!testing::RunAsNobody()) return "cannot give up root";
      testing::TempFolder folder;
      const fs::path file = folder.Path() / "file";
      c.make(file, folder.Path());
      // The limit is 6 bytes. The 7-byte file is refused under kRefuse, and under kHeadOnly its
      // first 6 bytes "abcdef" are kept.
      return Found(ReadPlainFile(file, 6, c.links, c.longer));
    });
    EXPECT_EQ(found, c.found) << c.what;
  }
}

TEST(ReadPlainFileTest, ItTellsTheFilesMode) {
  testing::TempFolder folder;
  const fs::path file = folder.Path() / "file";
  std::ofstream(file) << "x";
  fs::permissions(file, fs::perms(0640));
  const PlainFile f = ReadPlainFile(file, 1);
  EXPECT_EQ(f.problem, Problem::kNone);
  EXPECT_TRUE(S_ISREG(f.mode));
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
  EXPECT_EQ(f.mode & 07777, 0640u);
  EXPECT_EQ(f.size, 1);
}

}  // namespace
}  // namespace qvz
