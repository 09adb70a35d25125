/*
 * Keeps HTTP connections open between requests without a pool thread per idle connection. Serve
 * answers requests on a pool thread while the next one is already waiting, then Rest parks the
 * connection in resting_ and arms a one-shot epoll watch. The single Watch thread hands
 * connections that become readable back to the pool, and every 500 ms closes those resting longer
 * than keepAlive. A Connection is held by exactly one of a pool thread in Serve or resting_, and
 * Close deletes it.
 */
#include "apps/scores/connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <vector>

namespace qvz::scores {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `sock` is ready for `events`, for at most `limit`; false on a timeout or an error.
bool WaitFor(int sock, short events, std::chrono::milliseconds limit) {
  // The deadline is fixed once, so retries after EINTR do not lengthen the whole wait.
  const Clock::time_point end = Clock::now() + limit;
  for (;;) {
    pollfd p{sock, events, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    // A spent or zero limit becomes a poll of 0 ms, a mere check of readiness.
    const int n = poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

void Address(int sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int got = peer ? getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                       : getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
  // On failure ip and port keep whatever they held.
  if (got != 0) return;
  std::array<char, INET6_ADDRSTRLEN> text{};
  if (address.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &in.sin_addr, text.data(), text.size());
    port = ntohs(in.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& in = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &in.sin6_addr, text.data(), text.size());
    port = ntohs(in.sin6_port);
  }
  // For any other family text stays empty, so ip becomes empty and port is untouched.
  ip = text.data();
}

// A connection's socket as cpp-httplib reads and writes it, with a buffer of its own that
// outlives each request: bytes of the next request read along with this one are kept.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int sock, const ConnectionLimits& limits) : sock_(sock), limits_(limits) {
    Address(sock, true, remoteIp_, remotePort_);
  }

  bool Buffered() const { return at_ < end_; }

  bool is_readable() const override { return Buffered() || WaitFor(sock_, POLLIN, ReadLimit()); }
  bool is_writable() const override { return WaitFor(sock_, POLLOUT, WriteLimit()); }

  ssize_t read(char* ptr, size_t size) override {
    if (!Buffered()) {
      if (!Fill()) return -1;
      // recv gives 0 when the peer shut its side, which Fill reports as success with an empty
      // buffer.
      if (!Buffered()) return 0;  // the client closed its side
    }
    // For example, with 100 bytes buffered and size 40, 40 are copied and the other 60 stay for
    // the next read or the next request.
    const std::size_t n = std::min(size, end_ - at_);
    std::memcpy(ptr, buffer_.data() + at_, n);
    at_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    for (;;) {
      // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE, and MSG_DONTWAIT bounds any wait
      // by the write timeout through is_writable.
      const ssize_t n = send(sock_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno != EAGAIN || !is_writable()) return -1;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = remoteIp_;
    port = remotePort_;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    Address(sock_, false, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  std::chrono::milliseconds ReadLimit() const { return limits_.readTimeout; }
  std::chrono::milliseconds WriteLimit() const { return limits_.writeTimeout; }

  // Reads what has come, waiting for it up to the read timeout; false on a timeout or error.
  bool Fill() {
    // Fill is only called with the buffer used up, so resetting discards nothing.
    at_ = end_ = 0;
    for (;;) {
      const ssize_t n = recv(sock_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
      if (n >= 0) {
        end_ = static_cast<std::size_t>(n);
        return true;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN || !WaitFor(sock_, POLLIN, ReadLimit())) return false;
    }
  }

  int sock_;
  // A reference to the server's limits, not a copy.
  const ConnectionLimits& limits_;
  std::string remoteIp_;
  int remotePort_ = 0;
  std::array<char, 16384> buffer_{};
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

}  // namespace

struct KeepingServer::Connection {
  Connection(int s, const ConnectionLimits& limits) : sock(s), stream(s, limits) {}
  int sock;
  ConnectionStream stream;
  // Zero means the socket was never registered with epoll, which Rest relies on.
  std::size_t requests = 0;
};

KeepingServer::KeepingServer(const ConnectionLimits& limits) : limits_(limits) {
  new_task_queue = [this] {
    // The pool is remembered so Watch can send woken connections to the same threads.
    auto* pool = new httplib::ThreadPool(limits_.threads);
    pool_ = pool;
    return pool;
  };
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event event{};
  event.events = EPOLLIN;
  // A null pointer marks the eventfd, which Watch skips.
  event.data.ptr = nullptr;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
  watcher_ = std::thread([this] { Watch(); });
}

KeepingServer::~KeepingServer() {
  StopResting();
  close(wake_);
  close(epoll_);
}

void KeepingServer::StopResting() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the first call does the work; later calls, including the destructor's, return at once.
    if (stopped_) return;
    stopped_ = true;
  }
  const std::uint64_t one = 1;
  // Writing to the eventfd ends the watcher's epoll_wait at once.
  [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
  if (watcher_.joinable()) watcher_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  // With the watcher joined and stopped_ set, Rest closes new arrivals itself, so resting_ can be
  // emptied here.
  for (const auto& [connection, since] : resting_) Close(connection);
  resting_.clear();
}

std::size_t KeepingServer::Resting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return resting_.size();
}

bool KeepingServer::process_and_close_socket(socket_t sock) {
  // The socket stays open after this returns; Close shuts it once the connection is done.
  Serve(new Connection(sock, limits_));
  return true;
}

// Answers requests for as long as the next one is already there; then the connection rests.
void KeepingServer::Serve(Connection* c) {
  try {
    for (;;) {
      if (!c->stream.Buffered() && !WaitFor(c->sock, POLLIN, std::chrono::milliseconds(0))) {
        return Rest(c);
      }
      // With requestsPerConnection 100, the 100th request is answered as the last and the
      // connection then closed.
      const bool last = ++c->requests >= limits_.requestsPerConnection;
      bool closed = false;
      const bool answered = process_request(c->stream, last, closed, nullptr);
      if (!answered || closed || last) return Close(c);
    }
  } catch (const std::exception&) {
    // The handlers' own failures are answered with a 500 inside; what reaches here (memory
    // running out while a request is read) ends this connection, not the server.
    Close(c);
  }
}

void KeepingServer::Rest(Connection* c) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Beyond mostResting, an idle connection is closed rather than kept.
  if (stopped_ || resting_.size() >= limits_.mostResting) return Close(c);
  epoll_event event{};
  event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  event.data.ptr = c;
  // EPOLLONESHOT disarms the socket after one event but leaves it registered, so later rests
  // modify it; if that fails, adding is tried.
  const int op = c->requests == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
  if (epoll_ctl(epoll_, op, c->sock, &event) != 0 &&
      (op == EPOLL_CTL_ADD || epoll_ctl(epoll_, EPOLL_CTL_ADD, c->sock, &event) != 0)) {
    return Close(c);
  }
  resting_.emplace(c, Clock::now());
}

// The one thread that waits on every resting connection.
void KeepingServer::Watch() {
  std::vector<epoll_event> events(256);
  Clock::time_point lastSweep = Clock::now();
  for (;;) {
    // The 500 ms timeout lets the sweep and stopped_ be checked when nothing arrives.
    const int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 500);
    std::vector<Connection*> ready;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopped_) return;
      for (int i = 0; i < n; ++i) {
        auto* c = static_cast<Connection*>(events[static_cast<std::size_t>(i)].data.ptr);
        // Only a connection still in resting_ is handed on, so one already closed or already taken
        // is never served twice.
        if (c != nullptr && resting_.erase(c) == 1) ready.push_back(c);
      }
      const Clock::time_point now = Clock::now();
      if (now - lastSweep >= std::chrono::milliseconds(500)) {
        lastSweep = now;
        for (auto it = resting_.begin(); it != resting_.end();) {
          // With keepAlive 5 s, a connection resting 5.2 s is closed at the next sweep.
          if (now - it->second < limits_.keepAlive) {
            ++it;
            continue;
          }
          Close(it->first);
          it = resting_.erase(it);
        }
      }
    }
    // Serve runs on the pool outside the lock, so slow requests never hold up the watcher.
    for (Connection* c : ready) pool_.load()->enqueue([this, c] { Serve(c); });
  }
}

void KeepingServer::Close(Connection* c) {
  // Shutdown ends the exchange for the peer before the descriptor is released.
  shutdown(c->sock, SHUT_RDWR);
  close(c->sock);
  delete c;
}

}  // namespace qvz::scores
