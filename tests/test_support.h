// Shared fixtures of the tests: a game on the headless machine, with its setup file in a fresh
// folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/session/session.h"
#include "hosts/headless/headless_backend.h"
#include "hosts/posix/posix_storage.h"
#include "machine/machine.h"
#include "state/game.h"

namespace qvz::testing {

// A fresh temporary folder, removed again at the end of the test.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs `body` in a child process, which may change what a test must not (its mount namespace,
// its limits); answers what the child wrote to its pipe, or why it did not finish.
std::string InChild(const std::function<std::string()>& body);

// Gives up root for the rest of a child of InChild: it goes on as nobody, whom the permission bits
// bind as they bind a player (root reads a file of mode 000). True when it runs unprivileged.
bool RunAsNobody();

// A private mount namespace with a tiny file system (16 KiB) on `folder`; false where the system
// allows no such thing (no root, no user namespaces). Only for a child of InChild.
bool MountTinyFileSystem(const std::filesystem::path& folder);

// In a child of InChild: the rest of the child runs as the user nobody when the tests run as root
// (as CI does), who reads and writes whatever the access rights say; false when it cannot.
bool AsUnprivilegedUser();

// Fills the file system of `folder` to the last byte.
void FillUp(const std::filesystem::path& folder);

// The desktop's recordings: files on disk, their records packed by zlib.
Recordings DesktopRecordings();

// Characters of the text grid from (row, column) on, `length` of them; never-written cells
// read as blanks.
std::string TextAt(const Machine& m, int row, int column, int length);

// Key presses for an arrow or function key.
KeyPress Up();
KeyPress Down();
KeyPress Left();
KeyPress Right();
KeyPress F1();
KeyPress F11();
KeyPress F12();

class GameTest : public ::testing::Test {
 protected:
  GameTest();
  // Graphics mode and sprites as at start-up, without the menu.
  void StartGraphics();
  // An empty board at level 1 (no blocks, no cats, mouse at (mx, my)), drawn.
  void EmptyBoard(int mx, int my);
  void PutCat(int k, int x, int y);
  void PutBlock(int x, int y);
  // Every invariant of the board: the mouse cell, cat slots against Cat cells, counters.
  void ExpectInvariants();
  std::vector<std::uint8_t> FileBytes() const;
  // The setup file on disk, in the test's folder.
  std::filesystem::path SetupPath() const { return disk.PathOf(kSetupFileName); }

  TempFolder folder;
  PosixStorage disk{folder.Path()};
  HeadlessBackend backend{disk};
  Machine m{backend};
  Game g{m};
};

}  // namespace qvz::testing
