// The page's recordings: the games it records are handed to the page, which keeps them in memory
// and the browser's database ("My games"); the one it watches comes from the page (a file the
// player opened, a game of "My games", or one fetched from the site). Their records are packed by
// the browser's own zlib stream (CompressionStream and DecompressionStream, 'deflate').
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/replay/deflate.h"
#include "hosts/replay/recording_files.h"

namespace qvz {

// The name a recording made in the page goes by; the page keeps one per run.
inline constexpr const char* kPageRecording = "game.qvzrec";

// The name of the recording the page watches (a file's name, or the address it comes from).
std::string WatchedName();

class WebRecordingFiles : public RecordingFiles {
 public:
  // `path` names what the page is asked for: the recording to watch.
  ReadOutcome Read(const std::string& path, std::uintmax_t limit, std::vector<std::uint8_t>& bytes,
                   std::string& reason) override;
  // The page keeps whatever the run records: it can always take it.
  bool CanWrite(const std::string& path, std::string& reason) override;
  bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes,
             std::string& reason) override;
};

// The browser's streams are asynchronous: the game's thread waits for them as it waits for time.
class WebDeflate : public Deflate {
 public:
  void Pack(const std::uint8_t* data, std::size_t size,
            std::vector<std::uint8_t>& out) const override;
  bool Unpack(const std::uint8_t* in, std::size_t size, std::uint32_t expected,
              std::vector<std::uint8_t>& out) const override;
};

}  // namespace qvz
