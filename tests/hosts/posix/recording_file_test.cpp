// Recordings on disk: what a write killed halfway leaves beside the file is removed by the next
// recording into the same file.
#include "hosts/posix/recording_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "apps/session/session.h"
#include "hosts/headless/headless_backend.h"
#include "test_support.h"

namespace qvz {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A run recorded into `path`, ended at once.
int RecordInto(const fs::path& path, std::string& messages) {
  HeadlessBackend backend;
  backend.PressAt(1, KeyPress::Break());
  RunOptions options;
  options.recordPath = path.string();
  std::ostringstream said;
  const int status = RunProgram(backend, "", options, testing::DesktopRecordings(), said);
  messages = said.str();
  return status;
}

// A recording to replay that is no plain file is refused at once, never waited on: a FIFO with no
// writer would otherwise hold the start for good.
TEST(RecordingFileTest, AFifoOrAFolderIsRefusedWithoutWaiting) {
  testing::TempFolder folder;
  const fs::path fifo = folder.Path() / "pipe.qvzrec";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    fs::path path;
    const char* reason;
  } cases[] = {{fifo, "it is not a plain file"}, {folder.Path(), "it is a folder"}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes;
    std::string reason;
    EXPECT_EQ(DiskRecordings().Read(c.path.string(), 1 << 20, bytes, reason),
              RecordingFiles::ReadOutcome::Failed);
    EXPECT_EQ(reason, c.reason) << c.path;
  }
}

TEST(RecordingFileTest, WhatKilledWritesLeftIsRemovedByTheNextRecording) {
  testing::TempFolder folder;
  const fs::path path = folder.Path() / "game.qvzrec";
  // Writes killed at random moments, as a game killed while it writes its recording.
  const std::vector<std::uint8_t> bytes(8 << 20, 0x5a);
  std::mt19937 random(11);
  for (int round = 0; round < 12; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) {
        std::string reason;
        DiskRecordings().Write(path.string(), bytes, reason);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  const auto killed = Names(folder.Path());
  // A temporary file a running recording holds, and others that are not this file's.
  const fs::path held = folder.Path() / ".game.qvzrec.0123456789abcdef.tmp";
  const std::vector<std::string> others = {".game.qvzrec.bak", ".other.qvzrec.0123456789abcdef.tmp",
                                           "game.qvzrec.0123456789abcdef.tmp"};
  std::ofstream(held) << "being written";
  for (const auto& name : others) std::ofstream(folder.Path() / name) << "not a leftover";
  const int lock = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);

  std::string messages;
  EXPECT_EQ(RecordInto(path, messages), 0) << messages;
  std::vector<std::string> want = others;
  want.push_back(held.filename());
  want.push_back("game.qvzrec");
  std::sort(want.begin(), want.end());
  std::string after_kills;
  for (const auto& name : killed) after_kills += " " + name;
  EXPECT_EQ(Names(folder.Path()), want) << "after the kills:" << after_kills;
  ::close(lock);
}

}  // namespace
}  // namespace qvz
