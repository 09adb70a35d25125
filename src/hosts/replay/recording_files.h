// Where a host keeps its recordings: the files a run is recorded into and replayed from. The host
// answers only with the reason a step failed; the sentences around it are the replay's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/replay/deflate.h"
#include "hosts/replay/replay_format.h"

namespace qvz {

class RecordingFiles {
 public:
  virtual ~RecordingFiles() = default;

  enum class ReadOutcome { Read, TooLarge, Failed };
  // Reads the file at `path` whole into `bytes`. One larger than `limit` bytes is not read
  // (TooLarge). Failed, with the reason in `reason`, when it cannot be read.
  virtual ReadOutcome Read(const std::string& path, std::uintmax_t limit,
                           std::vector<std::uint8_t>& bytes, std::string& reason) = 0;
  // Whether a recording can be written to `path` later. False, with the reason in `reason`, when
  // it cannot. Nothing is made, and what earlier writes into `path` killed halfway left behind
  // may be cleared away.
  virtual bool CanWrite(const std::string& path, std::string& reason) = 0;
  // Writes the file whole or not at all: `path` never holds part of a recording. False, with the
  // reason in `reason`, when it cannot; then nothing is left behind.
  virtual bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     std::string& reason) = 0;
};

// Reads and unpacks the recording at `path`. False, with a sentence for the terminal in
// `problem`, for a file that cannot be read, or that DecodeRecording refuses.
bool ReadRecording(RecordingFiles& files, const Deflate& deflate, const std::string& path,
                   Recording& out, std::string& problem);

}  // namespace qvz
