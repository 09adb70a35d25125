// A load generator for qvz-scores on the loopback: submitters post distinct recordings from
// several 127.x addresses (each its own, as the per-address limit sees them), readers fetch the
// leaderboard, each a fixed number of requests at a time, for a fixed time. Then every game the
// server took (202) is looked up again: a game it took and no longer knows is a game lost.
//
//   qvz_scores_load --port P [--seconds 60] [--submitters 50] [--readers 200]
//                   [--addresses 50] [--new-connections] RECORDING...
//
// Prints "name value" lines: requests a second, p50 and p99 latency in ms, the answers by
// status, failures (no answer, a broken one, or none in 10 s), games lost, and the CPU the
// generator itself used (so that it is seen not to be the bottleneck). One thread, one epoll
// loop, non-blocking sockets. Readers keep their connection open from one request to the next,
// as browsers do, until the server closes it (--new-connections: one request a connection);
// submitters open one for each submission.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "load_requests.h"

namespace {

using Clock = std::chrono::steady_clock;
using qvz::bench::Kind;

constexpr double kTimeout = 10;

struct Request {
  Kind kind = Kind::Read;
  int slot = 0;
  bool again = false;  // the answer is in and the connection stays open for the next
  int fd = -1;
  std::string out;
  std::size_t sent = 0;
  std::string in;
  Clock::time_point start;
};

struct Tally {
  std::vector<double> millis;  // of every answered request
  std::map<int, long> statuses;
  long failures = 0;
};

class Loop {
 public:
  Loop(int port, qvz::bench::RequestMaker& maker, bool keepAlive)
      : port_(port), maker_(maker), keepAlive_(keepAlive) {
    epoll_ = epoll_create1(0);
  }
  ~Loop() { close(epoll_); }

  // Keeps `counts[kind]` requests of each kind going until `seconds` have passed (or, with
  // `seconds` 0, until the maker has none left), then waits for those in flight.
  void Run(const std::map<Kind, int>& counts, double seconds) {
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    auto more = [&] { return seconds > 0 ? Clock::now() < end : maker_.HasMore(); };
    for (const auto& [kind, count] : counts) {
      for (int slot = 0; slot < count && more(); ++slot) Start(kind, slot);
    }
    std::vector<epoll_event> events(256);
    while (!open_.empty()) {
      const int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 100);
      for (int i = 0; i < n; ++i) {
        auto* request = static_cast<Request*>(events[static_cast<std::size_t>(i)].data.ptr);
        if (Step(*request)) continue;
        if (request->again && more()) {
          Again(*request);
          continue;
        }
        const Kind kind = request->kind;
        const int slot = request->slot;
        Close(request);
        if (more()) Start(kind, slot);
      }
      ExpireSlow(more);
    }
  }

  std::map<Kind, Tally> tallies;

 private:
  void Start(Kind kind, int slot) {
    auto* request = new Request;
    request->kind = kind;
    request->slot = slot;
    request->out = maker_.Make(kind, slot);
    request->start = Clock::now();
    request->fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const int one = 1;
    setsockopt(request->fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(maker_.SourceAddress(kind, slot));
    bind(request->fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port_));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(request->fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    Watch(*request, EPOLL_CTL_ADD);
    open_.push_back(request);
  }

  // The next request on the same connection.
  void Again(Request& r) {
    r.again = false;
    r.out = maker_.Make(r.kind, r.slot);
    r.sent = 0;
    r.in.clear();
    r.start = Clock::now();
    Watch(r, EPOLL_CTL_MOD);
  }

  // Waits for the socket to take the request, then only for the answer: a socket that is
  // always writable would wake every turn of the loop.
  void Watch(Request& r, int op) {
    epoll_event event{};
    event.events = (r.sent < r.out.size() ? EPOLLOUT : 0u) | EPOLLIN | EPOLLRDHUP;
    event.data.ptr = &r;
    epoll_ctl(epoll_, op, r.fd, &event);
  }

  // Sends what is left to send and reads what came; false once the request is over.
  bool Step(Request& r) {
    if (r.sent < r.out.size()) {
      while (r.sent < r.out.size()) {
        const ssize_t n = send(r.fd, r.out.data() + r.sent, r.out.size() - r.sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINPROGRESS)) break;
        if (n <= 0) return Fail(r);
        r.sent += static_cast<std::size_t>(n);
      }
      if (r.sent == r.out.size()) Watch(r, EPOLL_CTL_MOD);
    }
    char buffer[16384];
    for (;;) {
      const ssize_t n = recv(r.fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EAGAIN) return true;
      if (n < 0) return Fail(r);
      if (n == 0) {
        Done(r);
        r.again = false;  // the server closed the connection
        return false;
      }
      r.in.append(buffer, static_cast<std::size_t>(n));
      if (Complete(r.in)) return Done(r);
    }
  }

  // Whether the whole answer is in: its headers and as many bytes as they announce. The client
  // closes first, so that the loopback's closed connections wait out their time on its side,
  // where new connections know to avoid them.
  static bool Complete(const std::string& in) {
    const std::size_t end = in.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::string head = in.substr(0, end);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = head.find("\r\ncontent-length:");
    if (at == std::string::npos) return false;
    const std::size_t length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
    return in.size() >= end + 4 + length;
  }

  bool Done(Request& r) {
    int status = 0;
    if (std::sscanf(r.in.c_str(), "HTTP/1.%*d %d", &status) != 1) return Fail(r);
    const std::size_t head = r.in.find("\r\n\r\n");
    std::string lower = r.in.substr(0, head);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r.again = keepAlive_ && r.kind == Kind::Read &&
              lower.find("\r\nconnection: close") == std::string::npos;
    Tally& tally = tallies[r.kind];
    tally.millis.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - r.start).count());
    ++tally.statuses[status];
    const std::size_t body = r.in.find("\r\n\r\n");
    maker_.Answered(r.kind, r.slot, status, body == std::string::npos ? "" : r.in.substr(body + 4));
    return false;
  }

  bool Fail(Request& r) {
    r.again = false;
    ++tallies[r.kind].failures;
    maker_.Answered(r.kind, r.slot, 0, "");
    return false;
  }

  void Close(Request* request) {
    close(request->fd);
    open_.erase(std::find(open_.begin(), open_.end(), request));
    delete request;
  }

  template <typename More>
  void ExpireSlow(More& more) {
    const Clock::time_point now = Clock::now();
    for (std::size_t i = 0; i < open_.size();) {
      Request* r = open_[i];
      if (std::chrono::duration<double>(now - r->start).count() < kTimeout) {
        ++i;
        continue;
      }
      Fail(*r);
      const Kind kind = r->kind;
      const int slot = r->slot;
      Close(r);
      if (more()) Start(kind, slot);
    }
  }

  int port_;
  qvz::bench::RequestMaker& maker_;
  bool keepAlive_;
  int epoll_;
  std::vector<Request*> open_;
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0, submitters = 50, readers = 200, addresses = 50;
  double seconds = 60;
  bool keepAlive = true;
  std::vector<std::vector<std::uint8_t>> recordings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (arg == "--port")
      port = std::stoi(value());
    else if (arg == "--seconds")
      seconds = std::stod(value());
    else if (arg == "--submitters")
      submitters = std::stoi(value());
    else if (arg == "--readers")
      readers = std::stoi(value());
    else if (arg == "--addresses")
      addresses = std::stoi(value());
    else if (arg == "--new-connections")
      keepAlive = false;
    else {
      std::ifstream file(arg, std::ios::binary);
      recordings.emplace_back(std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>());
    }
  }
  if (port == 0 || recordings.empty()) {
    std::cerr << "usage: qvz_scores_load --port P [--seconds S] [--submitters N] [--readers N] "
                 "[--addresses N] [--new-connections] RECORDING...\n";
    return 2;
  }
  qvz::bench::RequestMaker maker(recordings, addresses);
  // The first minute's worth of games the per-address limit lets in at once, and some more.
  maker.Prepare(addresses * 40);
  Loop loop(port, maker, keepAlive);
  const double cpuBefore = CpuSeconds();
  const Clock::time_point start = Clock::now();
  loop.Run({{Kind::Submit, submitters}, {Kind::Read, readers}}, seconds);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = CpuSeconds() - cpuBefore;

  for (const auto& [kind, tally] : loop.tallies) {
    const std::string name = kind == Kind::Submit ? "submit" : "board";
    long answered = 0;
    for (const auto& [status, count] : tally.statuses) {
      answered += count;
      std::printf("%s_status_%d %ld\n", name.c_str(), status, count);
    }
    std::printf("%s_per_s %.1f\n", name.c_str(), static_cast<double>(answered) / wall);
    std::printf("%s_p50_ms %.2f\n", name.c_str(), Percentile(tally.millis, 0.5));
    std::printf("%s_p99_ms %.2f\n", name.c_str(), Percentile(tally.millis, 0.99));
    std::printf("%s_failures %ld\n", name.c_str(), tally.failures);
  }
  std::printf("load_seconds %.1f\n", wall);
  std::printf("load_generator_cpu_share %.3f\n", cpu / wall);

  // Every game the server took, looked up again.
  maker.StartLookups();
  Loop lookups(port, maker, false);
  lookups.Run({{Kind::Lookup, 50}}, 0);
  for (const auto& [status, count] : lookups.tallies[Kind::Lookup].statuses) {
    std::printf("lookup_status_%d %ld\n", status, count);
  }
  std::printf("lookup_failures %ld\n", lookups.tallies[Kind::Lookup].failures);
  std::printf("games_taken %zu\n", maker.Taken());
  std::printf("games_lost %ld\n", maker.Lost());
  return 0;
}
