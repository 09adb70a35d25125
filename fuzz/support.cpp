/*
 * Shared helpers for the fuzz targets: a scratch folder for each process, whole-file reads and
 * writes, a fault that aborts, a mapping from bytes to keys, and a wait hook that checks the game.
 * ScratchFolder makes its folder on first use and arranges its removal at exit.
 * CheckInvariantsAtEveryWait replaces the backend's onWait, so it must run before the game starts.
 */
#include "support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "invariants.h"

namespace qvz::fuzz {

namespace {

std::filesystem::path MakeScratchFolder() {
  std::error_code ec;
  // Memory-backed storage when present; otherwise the system's temporary directory.
  std::filesystem::path base = "/dev/shm";
  if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
  // The process id keeps parallel fuzzing processes apart.
  const auto folder = base / ("qvz-fuzz-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

void RemoveScratchFolder() {
  std::error_code ec;
  std::filesystem::remove_all(ScratchFolder(), ec);
}

}  // namespace

const std::filesystem::path& ScratchFolder() {
  // Made once; the removal is registered only after the folder exists.
  static const std::filesystem::path folder = [] {
    auto f = MakeScratchFolder();
    std::atexit(RemoveScratchFolder);
    return f;
  }();
  return folder;
}

void WriteFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Fault(const std::string& what) {
  std::fprintf(stderr, "qvz fuzz: %s\n", what.c_str());
  std::abort();
}

KeyPress KeyForByte(std::uint8_t b) {
  // Repeated Enter and Backspace make those keys likelier. Bytes 0–25 are these characters, 26–41
  // the extended codes, 42–137 arrows, 138–254 other characters, and 255 is Break.
  static constexpr std::string_view kChars = "0123456789aAnNyYpPxX \r\r\r\b\b";
  static constexpr std::uint8_t kExtended[] = {scan::kUp, scan::kDown, scan::kLeft, scan::kRight,
                                               scan::kUp, scan::kDown, scan::kLeft, scan::kRight,
                                               scan::kF1, scan::kF11,  scan::kF12,  71,
                                               83,        60,          1,           0};
  if (b == 255) return KeyPress::Break();
  if (b < kChars.size()) return KeyPress::Char(static_cast<std::uint8_t>(kChars[b]));
  b = static_cast<std::uint8_t>(b - kChars.size());
  if (b < std::size(kExtended)) return KeyPress::Extended(kExtended[b]);
  b = static_cast<std::uint8_t>(b - std::size(kExtended));
  // The rest: arrows again, so that play gets its share, then any character at all.
  if (b < 96) return KeyPress::Extended(kExtended[b % 4]);
  // Byte 140 gives b = 2, so character 14; larger products wrap modulo 256.
  return KeyPress::Char(static_cast<std::uint8_t>(b * 7));
}

void CheckInvariantsAtEveryWait(Game& g, HeadlessBackend& backend) {
  backend.onWait = [&g, probe = std::uint32_t{12345}](HeadlessBackend&) mutable {
    // A fixed seed gives every run the same sequence of probes.
    probe = probe * 1664525u + 1013904223u;
    if (testing::AtRest(g)) {
      const std::string broken = testing::BrokenInvariant(g, probe);
      Expect(broken.empty(), "invariant: " + broken);
    }
    const Screen& screen = g.m.GetScreen();
    // Row 1 is matched only in columns 1–3 and 7.
    Expect(!(screen.TextChar(1, 1) == 'P' && screen.TextChar(1, 2) == 'R' &&
             screen.TextChar(1, 3) == 'O' && screen.TextChar(1, 7) == 'M'),
           "the game reported a problem");
  };
}

}  // namespace qvz::fuzz
