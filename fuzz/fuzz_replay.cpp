// A recording from the fuzzer, replayed headless and as fast as it goes: the whole game runs on
// what the records answer, so every answer is fuzzed (the clock, keys, the display, the printer,
// the speaker, the setup file's bytes and the outcome of its saves), not only the container. The
// replay must end in one line on the terminal, a refusal or a mismatch (status 2) or a replay that
// ended as recorded, and must never touch the disk; nothing may crash or hang.
//
// Input: a whole recording file (starting with its magic), or the records as they are unpacked
// (the command line, then the records) with an ending of status 0, score 0 and hash 0. The corpus
// holds the unpacked records of short games, so that mutations land inside well-formed records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "apps/session/session.h"
#include "hosts/headless/headless_backend.h"
#include "hosts/posix/posix_storage.h"
#include "hosts/replay/replay_format.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qvz;
  using namespace qvz::fuzz;
  const std::vector<std::uint8_t> input(data, data + size);
  Recording recording;
  std::string problem;
  if (size >= kRecordingMagic.size() &&
      std::equal(kRecordingMagic.begin(), kRecordingMagic.end(), data)) {
    if (!DecodeRecording(input, recording, problem)) {
      Expect(!problem.empty(), "a refused recording without a reason");
      return 0;
    }
  } else {
    RecordReader r(data, size);
    std::uint64_t tailSize = 0;
    const std::uint8_t* tail = nullptr;
    if (!r.Number(tailSize) || !r.Bytes(tailSize, tail)) return 0;
    recording.commandTail.assign(reinterpret_cast<const char*>(tail), tailSize);
    recording.body.assign(data + r.Position(), data + size);
  }

  // The window's files are a folder of the disk, which a replay must never touch.
  PosixStorage files(ScratchFolder());
  HeadlessBackend window(files);
  std::ostringstream messages;
  const int status = ReplayRecording(window, std::move(recording), "fuzzed.qvzrec", true, messages);
  const std::string said = messages.str();
  Expect(said.starts_with("qvz: ") && std::count(said.begin(), said.end(), '\n') == 1 &&
             said.ends_with("\n"),
         "not one line on the terminal: " + said);
  Expect(status == kReplayFailedStatus || said.find("ended as recorded") != std::string::npos,
         "status " + std::to_string(status) + " for: " + said);
  Expect(std::filesystem::is_empty(ScratchFolder()), "the replay wrote to the disk");
  Expect(!window.DisplayOpened() && window.PresentCount() == 0, "the replay used the window");
  return 0;
}
