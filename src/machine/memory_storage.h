// Files kept in memory: what the headless back end gives a game unless a test hands it a folder
// on disk. Names are told apart without regard to case, as on the disk.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "machine/storage.h"

namespace qvz {

class MemoryStorage : public Storage {
 public:
  std::vector<std::uint8_t> Read(std::string_view name, std::size_t limit) override;
  bool CreateIfMissing(std::string_view name, const std::vector<std::uint8_t>& initial,
                       std::string& problem) override;
  bool Update(std::string_view name, std::size_t limit,
              const std::function<void(std::vector<std::uint8_t>&)>& edit,
              std::string& problem) override;

  // The whole named file, or nullptr when there is none.
  const std::vector<std::uint8_t>* Find(std::string_view name) const;

 private:
  static std::string Key(std::string_view name);
  std::map<std::string, std::vector<std::uint8_t>> files_;
};

}  // namespace qvz
