// Recordings as files on disk.
#pragma once

#include "hosts/replay/recording_files.h"

namespace qvz {

class DiskRecordings : public RecordingFiles {
 public:
  ReadOutcome Read(const std::string& path, std::uintmax_t limit, std::vector<std::uint8_t>& bytes,
                   std::string& reason) override;
  // The folder of `path` must take new files, under the name of Write's temporary file (which is
  // made and removed to see); a folder at `path` itself will not do. Then removes the temporary
  // files that writes into `path` killed halfway left beside it, unless a running program holds
  // them.
  bool CanWrite(const std::string& path, std::string& reason) override;
  // Into a new file beside `path`, synced and then renamed over it, so that `path` never holds
  // part of a recording (nor an empty file while a game is being recorded). Something other than
  // a plain file at `path` (a pipe, a terminal) is written into directly.
  bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes,
             std::string& reason) override;
};

}  // namespace qvz
