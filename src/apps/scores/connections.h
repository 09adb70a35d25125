// cpp-httplib's server, with its kept-alive connections waited on in one place: between two
// requests a connection rests in an epoll set watched by one thread, rather than holding a
// request thread that polls it every few milliseconds. A connection goes back to the request
// threads when its next request begins to arrive, and is closed when it has rested for the
// keep-alive time, or when too many rest at once.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace qvz::scores {

struct ConnectionLimits {
  std::chrono::seconds readTimeout{10};
  std::chrono::seconds writeTimeout{10};
  std::chrono::seconds keepAlive{5};
  std::size_t requestsPerConnection = 100;
  std::size_t mostResting = 10000;
  std::size_t threads = 64;
};

class KeepingServer : public httplib::Server {
 public:
  explicit KeepingServer(const ConnectionLimits& limits);
  ~KeepingServer() override;

  // Closes every resting connection and takes no more; call before stop().
  void StopResting();
  // Connections resting between requests now.
  std::size_t Resting() const;

 private:
  struct Connection;
  bool process_and_close_socket(socket_t sock) override;
  void Serve(Connection* connection);
  void Rest(Connection* connection);
  void Watch();
  void Close(Connection* connection);

  ConnectionLimits limits_;
  std::atomic<httplib::TaskQueue*> pool_{nullptr};
  int epoll_ = -1;
  int wake_ = -1;  // an eventfd that ends the watcher
  mutable std::mutex mutex_;
  std::unordered_map<Connection*, std::chrono::steady_clock::time_point> resting_;
  bool stopped_ = false;
  std::thread watcher_;
};

}  // namespace qvz::scores
