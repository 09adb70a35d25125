// The setup file's side of a recorded or replayed run. A recording lets every read and save reach
// the disk and notes what it answered; a replay answers the same again and leaves the disk alone,
// so that the replayed game sees the file its recording saw and stores nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvz {

class FileJournal {
 public:
  virtual ~FileJournal() = default;
  // The bytes of a read; `disk` does the read where the disk is to be used.
  virtual std::vector<std::uint8_t> Read(
      const std::function<std::vector<std::uint8_t>()>& disk) = 0;
  // Whether a save succeeded, and the problem when it did not; `disk` does the save.
  virtual bool Write(const std::function<bool(std::string&)>& disk, std::string& problem) = 0;
};

}  // namespace qvz
