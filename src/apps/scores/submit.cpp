/*
 * Checks and takes one submitted game recording. SubmitGame first refuses an oversized body, a
 * malformed name or an empty body, and only then asks the per-address RateLimiter, so a refused
 * request costs no token. After that it hashes the recording with Sha256Hex, hands it to the
 * store, and sets the answer's status from the store's outcome. ValidName decodes UTF-8 by hand
 * and counts characters. RateLimiter keeps one token bucket per address behind a mutex, so
 * concurrent calls share one limiter.
 */
#include "apps/scores/submit.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "apps/scores/migrations.h"

namespace qvz::scores {

namespace {

// The seconds a client is asked to wait when the queue is full.
constexpr int kQueueFullRetry = 30;

}  // namespace

bool ValidName(const std::string& name) {
  int characters = 0;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    // The lead byte gives the sequence length: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx three
    // and 11110xxx four; any other lead byte gives 0 and fails, including a stray continuation
    // byte.
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > name.size()) return false;
    // Masks off the length marker; for length 2 the mask is 0x7F >> 2 = 0x1F, which keeps the five
    // payload bits.
    char32_t u = length == 1 ? c : c & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(name[i + static_cast<std::size_t>(k)]);
      if ((next >> 6) != 2) return false;
      u = (u << 6) | (next & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (a two-byte sequence decoding below 0x80, say), values past the
    // Unicode range and surrogate code points.
    if (u < least[length] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return false;
    // C0 and C1 controls, DEL and the line and paragraph separators are refused, so only printable
    // characters are counted.
    if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0x2028 || u == 0x2029) return false;
    i += static_cast<std::size_t>(length);
    ++characters;
  }
  // Counts code points, not bytes, so a 15-character name may take up to 60 bytes.
  return characters >= 1 && characters <= 15;
}

std::string Sha256Hex(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  static const char hex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

bool RateLimiter::Take(const std::string& address, int& retryAfter) {
  const auto now = std::chrono::steady_clock::now();
  // The refill rate: with perMinute_ 6, one token comes back every 10 seconds.
  const double perSecond = perMinute_ / 60.0;
  std::lock_guard lock(mutex_);
  if (buckets_.size() > 100000) {
    // Forget the addresses whose buckets have filled up again: they start full anyway.
    std::erase_if(buckets_, [&](const auto& entry) {
      const double idle = std::chrono::duration<double>(now - entry.second.at).count();
      return entry.second.tokens + idle * perSecond >= perMinute_;
    });
  }
  // A new address starts with a full bucket, so it may send perMinute_ submissions at once.
  auto [it, added] = buckets_.try_emplace(address, Bucket{static_cast<double>(perMinute_), now});
  Bucket& b = it->second;
  const double idle = std::chrono::duration<double>(now - b.at).count();
  // Refills by the idle time since the last call, capped at a full bucket.
  b.tokens = std::min<double>(perMinute_, b.tokens + idle * perSecond);
  b.at = now;
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return true;
  }
  // Seconds until one whole token: with perMinute_ 6 and 0.4 tokens left, (1 - 0.4) / 0.1 = 6. The
  // answer is at least 1, so a client is never told to retry at once.
  retryAfter = std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / perSecond)));
  return false;
}

SubmitAnswer SubmitGame(Store& store, RateLimiter& limiter, std::int64_t queueLimit,
                        const std::string& address, const std::string& name,
                        std::vector<std::uint8_t> recording) {
  SubmitAnswer a;
  // Every check runs before the limiter, so a refused body never uses up the address's allowance.
  if (recording.size() > kMaxRecordingBytes) {
    a.status = 413;
    a.problem = "a recording may be at most 1 MiB";
    return a;
  }
  // An empty name means none was given and is allowed.
  if (!name.empty() && !ValidName(name)) {
    a.status = 400;
    a.problem = "a name has 1 to 15 printable characters";
    return a;
  }
  if (recording.empty()) {
    a.status = 400;
    a.problem = "no recording was sent";
    return a;
  }
  if (!limiter.Take(address, a.retryAfter)) {
    a.status = 429;
    a.problem = "too many submissions from this address; try again later";
    return a;
  }
  Submission s;
  // The hash is taken before the recording is moved into the submission.
  s.hash = Sha256Hex(recording);
  s.recording = std::move(recording);
  s.givenName = name;
  s.address = address;
  s.now = static_cast<std::int64_t>(std::time(nullptr));
  // a.id goes to the store, and in the Known case it is the key the stored game is looked up by. A
  // New game keeps the default status 202 and state "queued".
  switch (store.Submit(s, queueLimit, a.id)) {
    case Store::SubmitOutcome::New:
      break;
    case Store::SubmitOutcome::Known:
      // A game seen before answers with its current state; if its row cannot be read, the state
      // stays "queued".
      if (const std::optional<GameRow> row = store.Game(a.id)) {
        a.state = GameStateName(row->state);
      }
      break;
    case Store::SubmitOutcome::QueueFull:
      a.status = 503;
      a.retryAfter = kQueueFullRetry;
      a.problem = "too many games wait to be checked; try again later";
      break;
  }
  return a;
}

}  // namespace qvz::scores
