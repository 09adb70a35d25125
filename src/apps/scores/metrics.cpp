/*
 * Counts what the server does and writes it out as Prometheus text. Request and Check add, under
 * one mutex, to maps keyed by route and status, by verdict name and by CPU-time bound. Render
 * prints those maps in a fixed order, with the two gauges the caller passes in. RouteOf turns a
 * request path into the route name the counters use.
 */
#include "apps/scores/metrics.h"

#include <regex>
#include <sstream>

namespace qvz::scores {

namespace {

// Bucket bounds in seconds, ascending; Render writes one bucket line for each.
constexpr double kBounds[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 30};

}  // namespace

void Metrics::Request(const std::string& route, int status) {
  std::lock_guard lock(mutex_);
  ++requests_[{route, status}];
}

void Metrics::Check(Verdict verdict, double cpuSeconds) {
  // Counted atomically and before the lock, so ChecksDone can be read without taking mutex_.
  checksDone_.fetch_add(1, std::memory_order_release);
  std::lock_guard lock(mutex_);
  ++checks_[VerdictName(verdict)];
  for (double bound : kBounds) {
    // Buckets are cumulative: a check of 0.3 s adds to the 0.5, 1, 2, 5, 10 and 30 buckets. A
    // check over 30 s only reaches +Inf, which is checkCount_.
    if (cpuSeconds <= bound) ++buckets_[bound];
  }
  checkSum_ += cpuSeconds;
  ++checkCount_;
}

std::string Metrics::Render(std::int64_t queueDepth, std::size_t restingConnections) const {
  std::lock_guard lock(mutex_);
  std::ostringstream out;
  out << "# HELP qvz_scores_requests_total HTTP requests answered, by route and status.\n"
      << "# TYPE qvz_scores_requests_total counter\n";
  for (const auto& [key, count] : requests_) {
    out << "qvz_scores_requests_total{route=\"" << key.first << "\",status=\"" << key.second
        << "\"} " << count << "\n";
  }
  out << "# HELP qvz_scores_checks_total Games checked, by verdict.\n"
      << "# TYPE qvz_scores_checks_total counter\n";
  // Every verdict gets a line, 0 when none was seen, so each series exists from the first scrape.
  for (Verdict v : {Verdict::Accepted, Verdict::Damaged, Verdict::OtherVersion,
                    Verdict::NotAsRecorded, Verdict::NoGameEnd, Verdict::OverLimit}) {
    const auto found = checks_.find(VerdictName(v));
    out << "qvz_scores_checks_total{verdict=\"" << VerdictName(v) << "\"} "
        << (found == checks_.end() ? 0 : found->second) << "\n";
  }
  out << "# HELP qvz_scores_check_seconds CPU time of a check.\n"
      << "# TYPE qvz_scores_check_seconds histogram\n";
  for (double bound : kBounds) {
    const auto found = buckets_.find(bound);
    out << "qvz_scores_check_seconds_bucket{le=\"" << bound << "\"} "
        << (found == buckets_.end() ? 0 : found->second) << "\n";
  }
  out << "qvz_scores_check_seconds_bucket{le=\"+Inf\"} " << checkCount_ << "\n"
      << "qvz_scores_check_seconds_sum " << checkSum_ << "\n"
      << "qvz_scores_check_seconds_count " << checkCount_ << "\n"
      << "# HELP qvz_scores_queue_depth Games waiting to be checked or being checked.\n"
      << "# TYPE qvz_scores_queue_depth gauge\n"
      << "qvz_scores_queue_depth " << queueDepth << "\n"
      << "# HELP qvz_scores_connections_resting Kept-alive connections waiting for a request.\n"
      << "# TYPE qvz_scores_connections_resting gauge\n"
      << "qvz_scores_connections_resting " << restingConnections << "\n";
  return out.str();
}

std::string RouteOf(const std::string& method, const std::string& path) {
  static const std::regex game(R"(/(api/)?games/\d+)");
  static const std::regex recording(R"(/api/games/\d+/recording)");
  std::string route = "other";
  // Any path starting with /play counts as /play/, and an unknown path becomes "other", so ids and
  // odd paths do not add labels. For example, GET /api/games/42/recording gives "GET
  // /api/games/{id}/recording".
  if (path.rfind("/play", 0) == 0) {
    route = "/play/";
  } else if (std::regex_match(path, recording)) {
    route = "/api/games/{id}/recording";
  } else if (std::regex_match(path, game)) {
    route = path.rfind("/api/", 0) == 0 ? "/api/games/{id}" : "/games/{id}";
  } else {
    for (const char* known :
         {"/", "/api/games", "/api/leaderboard", "/games", "/healthz", "/metrics", "/style.css"}) {
      if (path == known) route = path;
    }
  }
  return method + " " + route;
}

}  // namespace qvz::scores
