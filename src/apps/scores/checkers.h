// The checkers: threads that take the oldest game waiting in the store, check it in a child
// (sandbox.h) and store what it found. A game taken but never finished (its checker or the whole
// server was killed) is taken again once its lease has run out.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/scores/metrics.h"
#include "apps/scores/sandbox.h"
#include "apps/scores/store.h"

namespace qvz::scores {

class Checkers {
 public:
  Checkers(Store& store, Metrics& metrics, CheckLimits limits, int count);
  ~Checkers();  // Stop
  Checkers(const Checkers&) = delete;
  Checkers& operator=(const Checkers&) = delete;

  // A game was submitted here: a waiting checker looks at once rather than at its next round.
  void Wake();
  // Lets the checks in progress finish, then ends the threads.
  void Stop();

  // How long a claim holds before another checker may take the game: longer than any check.
  std::int64_t LeaseSeconds() const;

 private:
  void Run();

  Store& store_;
  Metrics& metrics_;
  const CheckLimits limits_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::uint64_t wakes_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace qvz::scores
