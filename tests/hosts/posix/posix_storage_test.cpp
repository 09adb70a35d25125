// The setup file on disk: what saves killed halfway leave behind, files far longer than a setup
// file, and a file saves will refuse, told at start.
#include "hosts/posix/posix_storage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "state/files/setup_file.h"
#include "test_support.h"

namespace qvz {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

void Touch(const fs::path& path) {
  std::ofstream(path) << "left";
}

class PosixStorageTest : public ::testing::Test {
 protected:
  fs::path File() const { return storage.PathOf(kSetupFileName); }
  void WriteDelivered() {
    std::ofstream out(File(), std::ios::binary);
    const auto& bytes = DeliveredSetupFile();
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  TempFolder folder;
  PosixStorage storage{folder.Path()};
  SetupFile file{storage};
  std::string problem;
};

// Temporary files no running program holds are removed at the next start, in any case of the
// name and of either naming; one a running save holds stays, and so does anything else.
TEST_F(PosixStorageTest, LeftoversNoProgramHoldsAreRemovedAtStart) {
  WriteDelivered();
  const fs::path f = folder.Path();
  for (const char* name : {".QVZSETUP.DAT.1234.0.tmp", ".qvzsetup.dat.0123456789abcdef.tmp",
                           ".QVZSETUP.DAT.held.tmp", ".QVZSETUP.DAT.bak", "QVZSETUP.DAT.1.tmp"}) {
    Touch(f / name);
  }
  const int held = ::open((f / ".QVZSETUP.DAT.held.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  ASSERT_TRUE(file.EnsureExists(problem)) << problem;
  EXPECT_FALSE(fs::exists(f / ".QVZSETUP.DAT.1234.0.tmp"));
  EXPECT_FALSE(fs::exists(f / ".qvzsetup.dat.0123456789abcdef.tmp"));
  EXPECT_TRUE(fs::exists(f / ".QVZSETUP.DAT.held.tmp"));
  EXPECT_TRUE(fs::exists(f / ".QVZSETUP.DAT.bak"));
  EXPECT_TRUE(fs::exists(f / "QVZSETUP.DAT.1.tmp"));
  ::close(held);
}

// Leftovers named as this very process would once have named its temporary files (a game in a
// container is always process 1) are no obstacle to a save, and a save leaves nothing behind.
TEST_F(PosixStorageTest, LeftoversNeverFailASave) {
  WriteDelivered();
  for (int n = 0; n < 10; ++n) {
    Touch(folder.Path() /
          (".QVZSETUP.DAT." + std::to_string(::getpid()) + "." + std::to_string(n) + ".tmp"));
  }
  const auto before = std::distance(fs::directory_iterator(folder.Path()), {});
  ASSERT_TRUE(file.SaveColour(2, 0x010203, problem)) << problem;
  EXPECT_EQ(file.ReadSavedColour(2), 0x010203);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), {}), before);
}

// A sparse file of a gigabyte with a few bytes of its own far out: the save keeps those bytes
// and the file's length, and writes no holes.
TEST_F(PosixStorageTest, ASparseFileStaysSparse) {
  WriteDelivered();
  const off_t far = off_t{1} << 30;
  {
    const int fd = ::open(File().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_EQ(::pwrite(fd, "tail!", 5, far), 5);
    ::close(fd);
  }
  ASSERT_TRUE(file.SaveColour(4, 0x3F0000, problem)) << problem;
  struct stat st {};
  ASSERT_EQ(::stat(File().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, far + 5);
  EXPECT_LT(st.st_blocks * 512, 1 << 20);
  char tail[5] = {};
  const int fd = ::open(File().c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(::pread(fd, tail, 5, far), 5);
  ::close(fd);
  EXPECT_EQ(std::string(tail, 5), "tail!");
  EXPECT_EQ(file.ReadSavedColour(4), 0x3F0000);
}

// More data beyond the game's bytes than a save should copy along: refused, file unchanged.
TEST_F(PosixStorageTest, AFileFarLargerThanASetupFileIsNotSavedOver) {
  std::vector<std::uint8_t> bytes = DeliveredSetupFile();
  bytes.resize(bytes.size() + kMaxKeptBytes + 1, 0xAB);
  {
    std::ofstream out(File(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  EXPECT_FALSE(file.SaveColour(4, 0, problem));
  EXPECT_NE(problem.find("far larger than a setup file"), std::string::npos) << problem;
  std::ifstream in(File(), std::ios::binary);
  EXPECT_TRUE(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}) == bytes);
}

// A setup file saves will refuse is named at start, once, in one line.
TEST_F(PosixStorageTest, AFileSavesWillRefuseIsToldOnceAtStart) {
  struct Case {
    const char* what;
    void (*arrange)(const fs::path& file);
    const char* says;
  };
  const Case cases[] = {
      {"read-only", [](const fs::path& f) { ::chmod(f.c_str(), 0444); }, "read-only"},
      {"folder",
       [](const fs::path& f) {
         fs::remove(f);
         fs::create_directory(f);
       },
       "not a plain file"},
      {"link",
       [](const fs::path& f) {
         fs::rename(f, f.parent_path() / "elsewhere");
         fs::create_symlink(f.parent_path() / "elsewhere", f);
       },
       "link"},
  };
  for (const Case& c : cases) {
    TempFolder place;
    PosixStorage disk(place.Path());
    std::vector<std::string> told;
    disk.report = [&](const std::string& line) { told.push_back(line); };
    SetupFile setup(disk);
    ASSERT_TRUE(setup.EnsureExists(problem)) << problem;
    c.arrange(disk.PathOf(kSetupFileName));
    ASSERT_TRUE(setup.EnsureExists(problem)) << c.what << ": " << problem;
    setup.ReadAll();
    std::string saved;
    EXPECT_FALSE(setup.SaveColour(1, 0, saved)) << c.what;
    ASSERT_EQ(told.size(), 1u) << c.what;
    EXPECT_NE(told[0].find(c.says), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(disk.PathOf(kSetupFileName).string()), std::string::npos) << told[0];
    EXPECT_EQ(told[0].find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace qvz
