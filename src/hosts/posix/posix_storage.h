// Files in a folder of the disk. Every replacement is atomic: the new content goes to a temporary
// file beside the old one, is synced, and is renamed over it, so that the file is at every moment
// either the old or the new content, whenever the program is killed. Two programs saving into the
// same folder take turns under the folder's lock. Links, folders, read-only files and read-only
// folders are refused with a message rather than replaced.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "machine/storage.h"

namespace qvz {

class PosixStorage : public Storage {
 public:
  explicit PosixStorage(std::filesystem::path folder) : folder_(std::move(folder)) {}

  const std::filesystem::path& Folder() const { return folder_; }
  // Where the named file is on disk, whichever case its name has there (`name` itself when there
  // is none yet).
  std::filesystem::path PathOf(std::string_view name) const;

  // Told once in a run, in one line, what keeps a file from being used: read at all, or saved.
  // For the terminal; the game shows its own words on screen.
  std::function<void(const std::string&)> report;

  std::vector<std::uint8_t> Read(std::string_view name, std::size_t limit) override;
  // Also removes what saves killed halfway left behind (temporary files no running program
  // holds), and reports a file that saves will refuse.
  bool CreateIfMissing(std::string_view name, const std::vector<std::uint8_t>& initial,
                       std::string& problem) override;
  bool Update(std::string_view name, std::size_t limit,
              const std::function<void(std::vector<std::uint8_t>&)>& edit,
              std::string& problem) override;

 private:
  void Report(const std::string& line);
  void RemoveLeftovers(std::string_view name) const;

  std::filesystem::path folder_;
  bool reported_ = false;
};

}  // namespace qvz
