/*
 * Each of the count threads loops: it claims the oldest waiting game in the store with a lease,
 * checks it in a child, stores and logs the result, then at once tries for another. When nothing
 * is waiting, it sleeps until Wake, Stop or the idle interval. Stop_ and wakes_ are shared under
 * mutex_.
 */
#include "apps/scores/checkers.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <iostream>

namespace qvz::scores {

namespace {

// How often an idle checker looks at the store for games submitted elsewhere.
constexpr auto kIdleLook = std::chrono::seconds(1);
// How long a checker rests after the store or the sandbox failed.
constexpr auto kAfterFailure = std::chrono::seconds(5);

}  // namespace

Checkers::Checkers(Store& store, Metrics& metrics, CheckLimits limits, int count)
    : store_(store), metrics_(metrics), limits_(limits) {
  // The threads start here and may claim games before the constructor returns, so store_, metrics_
  // and limits_ are set first.
  for (int i = 0; i < count; ++i) threads_.emplace_back([this] { Run(); });
}

Checkers::~Checkers() {
  Stop();
}

void Checkers::Wake() {
  {
    std::lock_guard lock(mutex_);
    ++wakes_;
  }
  wake_.notify_one();
}

void Checkers::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // Clearing the vector makes a second Stop, such as the destructor's after an explicit one, join
  // nothing.
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

std::int64_t Checkers::LeaseSeconds() const {
  // Rounded up and padded so a lease outlasts a check killed at the wall limit, e.g. wallSeconds
  // 2.5 gives 3 + 10 = 13.
  return static_cast<std::int64_t>(std::ceil(limits_.wallSeconds)) + 10;
}

void Checkers::Run() {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
      // The count is read before the claim, so a Wake arriving while the store is being looked at
      // still ends the wait below.
      seen = wakes_;
    }
    auto rest = kIdleLook;
    try {
      const std::optional<Store::Claimed> claimed =
          store_.ClaimNext(static_cast<std::int64_t>(std::time(nullptr)), LeaseSeconds());
      if (claimed) {
        const CheckResult result = CheckInChild(claimed->recording, limits_);
        store_.Finish(claimed->id, result);
        metrics_.Check(result.verdict, result.checkSeconds);
        std::cerr << "qvz-scores: game " << claimed->id
                  << " checked: " << VerdictName(result.verdict) << ", score " << result.score
                  << " (" << result.checkSeconds << " s)\n";
        // A checked game skips the wait: more may be queued.
        continue;
      }
    } catch (const std::exception& e) {
      std::cerr << "qvz-scores: a checker failed: " << e.what() << "\n";
      // A failed store or sandbox call is logged and retried after the longer rest rather than
      // ending the thread.
      rest = kAfterFailure;
    }
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, rest, [&] { return stop_ || wakes_ != seen; });
  }
}

}  // namespace qvz::scores
