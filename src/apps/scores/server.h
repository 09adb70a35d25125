// The score server's HTTP side: the API, the leaderboard's pages, the game's site, /healthz and
// /metrics, with the limits that keep it up under abuse (body size, per-address submissions,
// the queue, slow clients), one line on standard error per request.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "apps/scores/metrics.h"
#include "apps/scores/options.h"
#include "apps/scores/store.h"

namespace qvz::scores {

class HttpServer {
 public:
  // `submitted` is called after each new game, to wake a checker.
  HttpServer(Store& store, Metrics& metrics, const ServerOptions& options,
             std::function<void()> submitted);
  ~HttpServer();

  // Binds the address of the options; false (with the reason on standard error) when it cannot.
  bool Bind();
  // The port bound (the options' one, or the one chosen for port 0).
  int Port() const;
  // Serves until Stop; safe to call Stop from another thread.
  void Serve();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qvz::scores
