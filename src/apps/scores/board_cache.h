// The board's answers, kept for a moment. The first pages of the board are read far more often
// than they change: an answer is kept until a check finishes in this process, or for at most
// `most` (for checks finished by other processes on the same database), whichever comes first.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qvz::scores {

class BoardCache {
 public:
  explicit BoardCache(std::chrono::milliseconds most, std::size_t entries = 256);

  // The answer kept for `key` when it was made at `version` and is young enough.
  std::shared_ptr<const std::string> Find(const std::string& key, std::uint64_t version) const;
  // Keeps `answer`, made from what the store held at `version` (read before the store was).
  void Keep(const std::string& key, std::uint64_t version,
            std::shared_ptr<const std::string> answer);

 private:
  struct Entry {
    std::uint64_t version;
    std::chrono::steady_clock::time_point made;
    std::shared_ptr<const std::string> answer;
  };
  const std::chrono::milliseconds most_;
  const std::size_t entries_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> kept_;
};

}  // namespace qvz::scores
