#include "load_requests.h"

#include <cstdio>
#include <stdexcept>

#include "hosts/replay/replay_format.h"
#include "hosts/replay/zlib_deflate.h"

namespace qvz::bench {

RequestMaker::RequestMaker(const std::vector<std::vector<std::uint8_t>>& recordings, int addresses)
    : recordings_(recordings), addresses_(addresses) {}

// The game ignores blanks before its command line: a copy with one more blank there is another
// file that plays the very same game.
std::string RequestMaker::Variant() {
  const ZlibDeflate deflate;
  const std::vector<std::uint8_t>& file =
      recordings_[static_cast<std::size_t>(made_) % recordings_.size()];
  Recording recording;
  std::string problem;
  if (!DecodeRecording(file, deflate, recording, problem)) throw std::runtime_error(problem);
  recording.commandTail.insert(0, static_cast<std::size_t>(made_ + 1), ' ');
  ++made_;
  const std::vector<std::uint8_t> bytes = EncodeRecording(recording, deflate);
  return {bytes.begin(), bytes.end()};
}

void RequestMaker::Prepare(int count) {
  for (int i = 0; i < count; ++i) spare_.push_back(Variant());
}

std::string RequestMaker::Make(Kind kind, int slot) {
  const std::string host = "Host: 127.0.0.1\r\n";
  switch (kind) {
    case Kind::Submit: {
      // A body the server did not take may be sent again: it is still a game it does not know.
      if (spare_.empty()) spare_.push_back(Variant());
      if (sending_.size() <= static_cast<std::size_t>(slot)) sending_.resize(slot + 1);
      std::string& body = sending_[static_cast<std::size_t>(slot)];
      body = std::move(spare_.back());
      spare_.pop_back();
      return "POST /api/games?name=load" + std::to_string(slot) + " HTTP/1.1\r\n" + host +
             "Content-Type: application/octet-stream\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    case Kind::Read:
      return "GET /api/leaderboard HTTP/1.1\r\n" + host + "\r\n";
    case Kind::Lookup:
      return "GET /api/games/" + std::to_string(taken_[next_++]) + " HTTP/1.1\r\n" + host + "\r\n";
  }
  return "";
}

std::uint32_t RequestMaker::SourceAddress(Kind kind, int slot) const {
  // 127.0.0.2 ... for the submitters, one each up to `addresses`; 127.1.x.y for the readers, so
  // that the loopback's ports last through a long run.
  if (kind == Kind::Submit) return 0x7F000002u + static_cast<std::uint32_t>(slot % addresses_);
  if (kind == Kind::Read) return 0x7F010000u + static_cast<std::uint32_t>(slot + 1);
  return 0x7F000001u;
}

void RequestMaker::Answered(Kind kind, int slot, int status, const std::string& body) {
  if (kind == Kind::Submit && (status == 429 || status == 503)) {
    spare_.push_back(std::move(sending_[static_cast<std::size_t>(slot)]));
  }
  if (kind == Kind::Submit && status == 202) {
    long long id = 0;
    const std::size_t at = body.find("\"id\"");
    if (at != std::string::npos && std::sscanf(body.c_str() + at, "\"id\": %lld", &id) == 1) {
      taken_.push_back(id);
    } else {
      ++lost_;  // taken, but the answer named no game
    }
  }
  if (kind == Kind::Lookup && status != 200) ++lost_;
}

}  // namespace qvz::bench
