#include "apps/scores/board_cache.h"

#include <utility>

namespace qvz::scores {

BoardCache::BoardCache(std::chrono::milliseconds most, std::size_t entries)
    : most_(most), entries_(entries) {}

std::shared_ptr<const std::string> BoardCache::Find(const std::string& key,
                                                    std::uint64_t version) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = kept_.find(key);
  if (it == kept_.end() || it->second.version != version ||
      std::chrono::steady_clock::now() - it->second.made >= most_) {
    return nullptr;
  }
  return it->second.answer;
}

void BoardCache::Keep(const std::string& key, std::uint64_t version,
                      std::shared_ptr<const std::string> answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Pages far down the board are rarely asked twice: rather than track which to drop, all go
  // when the map is full.
  if (kept_.size() >= entries_ && kept_.find(key) == kept_.end()) kept_.clear();
  kept_[key] = Entry{version, std::chrono::steady_clock::now(), std::move(answer)};
}

}  // namespace qvz::scores
