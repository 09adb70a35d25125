// The server's counters in Prometheus' text format (/metrics): requests by route and status,
// checks by verdict, the time checks take, the queue's depth.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "apps/scores/store.h"

namespace qvz::scores {

class Metrics {
 public:
  void Request(const std::string& route, int status);
  void Check(Verdict verdict, double cpuSeconds);
  // Checks finished in this process so far: the board may have changed when this grows.
  std::uint64_t ChecksDone() const { return checksDone_.load(std::memory_order_acquire); }
  // The whole text; the gauges are read by the caller at the moment of the scrape.
  std::string Render(std::int64_t queueDepth, std::size_t restingConnections) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, int>, std::uint64_t> requests_;
  std::map<std::string, std::uint64_t> checks_;
  std::map<double, std::uint64_t> buckets_;  // check CPU seconds <= bound
  double checkSum_ = 0;
  std::uint64_t checkCount_ = 0;
  std::atomic<std::uint64_t> checksDone_{0};
};

// The route a path belongs to, as the request counters name it (ids and file names left out).
std::string RouteOf(const std::string& method, const std::string& path);

}  // namespace qvz::scores
