// Shared pieces of the fuzz targets: a scratch folder for setup files, reading the fuzzer's bytes,
// key presses from bytes, and the game's invariants checked at every wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/headless/headless_backend.h"
#include "state/game.h"

namespace qvz::fuzz {

// A folder of this process, in memory where the system offers it (saves sync to disk otherwise),
// removed at exit.
const std::filesystem::path& ScratchFolder();

void WriteFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);

// Reports a broken expectation and aborts, which the fuzzer records as a crash.
[[noreturn]] void Fault(const std::string& what);
inline void Expect(bool ok, const std::string& what) {
  if (!ok) Fault(what);
}

// The fuzzer's bytes, taken one by one; zeros once they run out.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  std::uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string_view Rest() {
    std::string_view rest(reinterpret_cast<const char*>(data_) + pos_, size_ - pos_);
    pos_ = size_;
    return rest;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A key of the game's keyboard for a byte: digits, letters the menus know, Enter, Backspace,
// the arrows and function keys, other extended keys, and (for 255 only) Ctrl+Break.
KeyPress KeyForByte(std::uint8_t b);

// From now on, every wait of the game at rest checks the invariants and that the game has
// reported no problem.
void CheckInvariantsAtEveryWait(Game& g, HeadlessBackend& backend);

}  // namespace qvz::fuzz
