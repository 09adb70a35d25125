/*
 * Connects the replay code's file and packing interfaces to the page: each call hands a request
 * across, the page answers with a size or a negative code, and the bytes then come over in a
 * second call sized from that answer.
 */
#include "hosts/web/web_recordings.h"

#include "hosts/web/web_page.h"

namespace qvz {

namespace {

// The page's answers of qvz_recording_read besides a size.
constexpr double kReadTooLarge = -2;

// What the page last said about a failed read.
std::string PageReason() {
  // Asked first with no buffer for the reason's length, then again to copy it into a string of
  // exactly that size.
  std::string reason(static_cast<std::size_t>(qvz_recording_reason(nullptr, 0)), '\0');
  qvz_recording_reason(reason.data(), static_cast<int>(reason.size()));
  return reason;
}

}  // namespace

std::string WatchedName() {
  // The same two calls as PageReason: the length first, then the copy.
  std::string name(static_cast<std::size_t>(qvz_watched_name(nullptr, 0)), '\0');
  qvz_watched_name(name.data(), static_cast<int>(name.size()));
  return name;
}

RecordingFiles::ReadOutcome WebRecordingFiles::Read(const std::string& path, std::uintmax_t limit,
                                                    std::vector<std::uint8_t>& bytes,
                                                    std::string& reason) {
  const double size =
      qvz_recording_read(path.data(), static_cast<int>(path.size()), static_cast<double>(limit));
  // -2 is checked before the general negative test, which would otherwise report it as a failure
  // with a reason.
  if (size == kReadTooLarge) return ReadOutcome::TooLarge;
  if (size < 0) {
    reason = PageReason();
    return ReadOutcome::Failed;
  }
  // The buffer is sized to the whole recording before qvz_stream_take copies the page's result
  // into it.
  bytes.resize(static_cast<std::size_t>(size));
  qvz_stream_take(bytes.data());
  return ReadOutcome::Read;
}

bool WebRecordingFiles::CanWrite(const std::string&, std::string&) {
  return true;
}

bool WebRecordingFiles::Write(const std::string& path, const std::vector<std::uint8_t>& bytes,
                              std::string&) {
  qvz_recording_write(path.data(), static_cast<int>(path.size()), bytes.data(),
                      static_cast<double>(bytes.size()));
  return true;
}

void WebDeflate::Pack(const std::uint8_t* data, std::size_t size,
                      std::vector<std::uint8_t>& out) const {
  // The page records only where the browser packs (qvz_run_kind); nothing is appended otherwise.
  const double packed = qvz_deflate(data, static_cast<double>(size));
  if (packed < 0) return;
  // Appends after whatever out already holds rather than replacing it.
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(packed));
  qvz_stream_take(out.data() + at);
}

bool WebDeflate::Unpack(const std::uint8_t* in, std::size_t size, std::uint32_t expected,
                        std::vector<std::uint8_t>& out) const {
  const double unpacked = qvz_inflate(in, static_cast<double>(size), expected);
  // Any other answer, including -1, counts as failure, so out is only resized and filled when
  // exactly expected bytes came back.
  if (unpacked != static_cast<double>(expected)) return false;
  out.resize(expected);
  qvz_stream_take(out.data());
  return true;
}

}  // namespace qvz
