// The game's files in the browser: a folder of the module's in-memory file system that the page
// fills from the browser's database (IndexedDB) before the game starts. Every change is made in
// the other tabs' turn, on what the database holds at its start, and stored in the database (the
// one file it changed, nothing else) before it counts as made; while one tab changes a file, the
// game in another tab waits for its turn and then works on what the first one stored.
#pragma once

#include <string>

#include "machine/storage.h"

namespace qvz {

class WebStorage : public Storage {
 public:
  // The folder the page mounted over the database.
  static constexpr const char* kFolder = "/qvz";

  explicit WebStorage(std::string folder = kFolder) : folder_(std::move(folder)) {}

  std::vector<std::uint8_t> Read(std::string_view name, std::size_t limit) override;
  bool CreateIfMissing(std::string_view name, const std::vector<std::uint8_t>& initial,
                       std::string& problem) override;
  bool Update(std::string_view name, std::size_t limit,
              const std::function<void(std::vector<std::uint8_t>&)>& edit,
              std::string& problem) override;

 private:
  // The file's path: an existing file whose name differs only in case, else the name as given.
  std::string PathOf(std::string_view name) const;

  std::string folder_;
};

}  // namespace qvz
