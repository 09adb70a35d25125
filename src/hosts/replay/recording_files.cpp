/*
 * Reads a recording file of at most kMaxRecordingSize bytes and decodes it, with each problem
 * phrased to follow the file's path.
 */
#include "hosts/replay/recording_files.h"

namespace qvz {

bool ReadRecording(RecordingFiles& files, const Deflate& deflate, const std::string& path,
                   Recording& out, std::string& problem) {
  std::vector<std::uint8_t> bytes;
  std::string reason;
  switch (files.Read(path, kMaxRecordingSize, bytes, reason)) {
    case RecordingFiles::ReadOutcome::Read:
      return DecodeRecording(bytes, deflate, out, problem);
    case RecordingFiles::ReadOutcome::TooLarge:
      problem = "is too large to be a qvz recording";
      return false;
    case RecordingFiles::ReadOutcome::Failed:
      // A failed read goes on to the message that carries its reason.
      break;
  }
  problem = "cannot be read (" + reason + ")";
  return false;
}

}  // namespace qvz
