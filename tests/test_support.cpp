/*
 * Supports the tests: scratch folders, a forked child that reports back through a pipe, ways for
 * that child to drop root or mount a 16 KiB tmpfs, and a fixture game on the headless machine. A
 * test that changes process-wide state runs it inside InChild, which returns the child's text.
 * GameTest builds its members in declaration order (folder, disk, backend, machine, game), and its
 * helpers set up a level-1 board that ExpectInvariants then checks.
 */
#include "test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <fstream>
#include <vector>

#include "hosts/posix/recording_file.h"
#include "hosts/replay/zlib_deflate.h"
#include "program/program.h"
#include "state/sprites.h"

namespace qvz::testing {

TempFolder::TempFolder() {
  static std::atomic<int> counter{0};
  // The pid keeps parallel test processes apart, and the shared counter keeps folders within one
  // process apart.
  path_ = std::filesystem::temp_directory_path() /
          ("qvz-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  // A folder left behind by an earlier process with the same pid would otherwise leak its files
  // into this test.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // This restores owner rights first, so a test that made the folder unreadable cannot stop
  // remove_all; the error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string InChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string said;
    try {
      said = body();
    } catch (const std::exception& e) {
      said = e.what();
    }
    // _exit skips the parent's atexit handlers and stdio flushes; status 3 marks a failed write.
    if (!said.empty() && ::write(fds[1], said.data(), said.size()) < 0) ::_exit(3);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string said;
  char buffer[256];
  // The read reaches EOF only because the parent closed its write end above; with that end open it
  // would block forever.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal or exiting non-zero still returns what it managed to send, with
  // this note appended.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) said += " (the child did not finish)";
  return said;
}

bool RunAsNobody() {
  constexpr uid_t kNobody = 65534;
  // The group calls must come before setuid, because once root is given up the groups can no
  // longer change.
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 &&
         ::geteuid() == kNobody;
}

bool MountTinyFileSystem(const std::filesystem::path& folder) {
  // As root a plain mount namespace suffices; otherwise a user namespace maps the caller to root
  // inside it, and setgroups must be denied before gid_map can be written.
  if (::unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  // Making all mounts private keeps the tmpfs from propagating to the host's namespace.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k") == 0;
}

bool AsUnprivilegedUser() {
  if (::geteuid() != 0) return true;
  constexpr uid_t kNobody = 65534;
  // The setres calls replace the saved IDs too, so the child cannot regain root.
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0;
}

void FillUp(const std::filesystem::path& folder) {
  const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::vector<char> block(512, 'f');
  // Full blocks go first, then single bytes until even one byte fails, so no partial block stays
  // free.
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

Recordings DesktopRecordings() {
  // These are statics so the pointers in the returned Recordings stay valid after the call.
  static DiskRecordings files;
  static const ZlibDeflate deflate;
  return Recordings{&files, &deflate};
}

std::string TextAt(const Machine& m, int row, int column, int length) {
  std::string s;
  for (int i = 0; i < length; ++i) {
    const std::uint8_t c = m.GetScreen().TextChar(row, column + i);
    s += c ? static_cast<char>(c) : ' ';
  }
  return s;
}

KeyPress Up() {
  return KeyPress::Extended(scan::kUp);
}
KeyPress Down() {
  return KeyPress::Extended(scan::kDown);
}
KeyPress Left() {
  return KeyPress::Extended(scan::kLeft);
}
KeyPress Right() {
  return KeyPress::Extended(scan::kRight);
}
KeyPress F1() {
  return KeyPress::Extended(scan::kF1);
}
KeyPress F11() {
  return KeyPress::Extended(scan::kF11);
}
KeyPress F12() {
  return KeyPress::Extended(scan::kF12);
}

GameTest::GameTest() {
  backend.SetTimeLimit(6 * 3600.0);
  g.gs.level = 1;
  g.gs.speed = 10;
  g.fieldOrigin = {80, 12};
  g.fieldCorner = {530, 462};
  SetUpKeyTraps(g);
}

void GameTest::StartGraphics() {
  m.SetGraphicsMode();
  ResetMoveQueue(g.queue);
  LoadGraphicsSet(g);
}

void GameTest::EmptyBoard(int mx, int my) {
  StartGraphics();
  m.ClearScreen();
  DrawFieldFrame(g, 80, 12, 530, 462);
  // The frame is drawn first; the cells are then cleared, and only the mouse is placed.
  for (auto& cell : g.board.cells) cell.content = CellContent::Empty;
  g.gs.mouseX = static_cast<std::int16_t>(mx);
  g.gs.mouseY = static_cast<std::int16_t>(my);
  PlaceMouse(g, mx, my);
}

void GameTest::PutCat(int k, int x, int y) {
  g.gs.catX[static_cast<size_t>(k)] = static_cast<std::int16_t>(x);
  g.gs.catY[static_cast<size_t>(k)] = static_cast<std::int16_t>(y);
  PlaceCat(g, x, y);
  // k is a slot from 1 to 10, and each call adds one cat, so PutCat must not be called twice for
  // the same slot.
  ++g.gs.catsOnBoard;
}

void GameTest::PutBlock(int x, int y) {
  PlaceBlock(g, x, y);
}

void GameTest::ExpectInvariants() {
  const GameState& gs = g.gs;
  int mice = 0, cats = 0;
  for (int i = 0; i <= 30; ++i) {
    for (int j = 0; j <= 30; ++j) {
      const CellContent c = g.board(i, j).content;
      // Cells in rows and columns 0 to 30 that lie outside the board must stay Empty.
      if (!InBoard(i) || !InBoard(j)) {
        EXPECT_EQ(c, CellContent::Empty) << i << "," << j;
      }
      mice += c == CellContent::Mouse;
      cats += c == CellContent::Cat;
    }
  }
  // The mouse checks are skipped while a new level is due.
  if (gs.level >= 1 && gs.newLevelDue == 0) {
    EXPECT_EQ(mice, 1);
    EXPECT_EQ(g.board(gs.mouseX, gs.mouseY).content, CellContent::Mouse);
  }
  int slots = 0;
  for (int k = 1; k <= 10; ++k) {
    const auto s = static_cast<size_t>(k);
    // A zero x marks a free slot, and the number of filled slots must equal the number of Cat
    // cells.
    if (gs.catX[s] == 0) continue;
    ++slots;
    EXPECT_EQ(g.board(gs.catX[s], gs.catY[s]).content, CellContent::Cat) << "slot " << k;
  }
  EXPECT_EQ(slots, cats);
  EXPECT_GE(gs.catsTrapped, 0);
  EXPECT_LE(gs.catsTrapped + gs.catsOnBoard, 10);
  EXPECT_GE(gs.livesLost, 0);
  EXPECT_GE(gs.score, 0);
  EXPECT_GE(g.queue.count, 0);
  EXPECT_LE(g.queue.count, 30);
}

std::vector<std::uint8_t> GameTest::FileBytes() const {
  std::ifstream in(SetupPath(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace qvz::testing
