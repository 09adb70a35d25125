// Taking a submitted game: the name it is given, the per-address limit, the body's hash, the
// store's queue. Shared by the API (POST /api/games) and the upload form (POST /games).
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "apps/scores/store.h"

namespace qvz::scores {

inline constexpr std::size_t kMaxRecordingBytes = std::size_t{1} << 20;

// Whether `name` may be shown: 1 to 15 characters of UTF-8, none of them a control character.
bool ValidName(const std::string& name);

// The SHA-256 of `bytes`, in lower-case hex.
std::string Sha256Hex(const std::vector<std::uint8_t>& bytes);

// So many submissions a minute from one address, in bursts of as many.
class RateLimiter {
 public:
  explicit RateLimiter(int perMinute) : perMinute_(perMinute) {}
  // True when `address` may submit now; else the seconds until it may, in `retryAfter`.
  bool Take(const std::string& address, int& retryAfter);

 private:
  struct Bucket {
    double tokens = 0;
    std::chrono::steady_clock::time_point at;
  };
  const int perMinute_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

struct SubmitAnswer {
  int status = 202;  // 202, or 400, 413, 429, 503 with `problem`
  std::int64_t id = 0;
  std::string state = "queued";
  int retryAfter = 0;  // seconds, with 429 and 503
  std::string problem;
};

// Takes a game submitted from `address` with `name` ("" for none given).
SubmitAnswer SubmitGame(Store& store, RateLimiter& limiter, std::int64_t queueLimit,
                        const std::string& address, const std::string& name,
                        std::vector<std::uint8_t> recording);

}  // namespace qvz::scores
