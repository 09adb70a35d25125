/*
 * The score server's HTTP side: HttpServer owns an Impl that joins the store, metrics, submit rate
 * limiter, site, leaderboard cache and the keep-alive HTTP server. The constructor sets body
 * limits, timing and logging and then registers every route, so a caller builds it, calls Bind,
 * then Serve, and may call Stop from elsewhere. Board requests are answered from the cache while
 * the count of finished checks is unchanged, and are otherwise read from the store and kept.
 * Submissions go through SubmitGame, and the `submitted` callback fires only for an answer that
 * queued a game.
 */
#include "apps/scores/server.h"

#include <httplib.h>

#include <chrono>
#include <iostream>
#include <sstream>

#include "apps/scores/board_cache.h"
#include "apps/scores/connections.h"
#include "apps/scores/listen_queue.h"
#include "apps/scores/pages.h"
#include "apps/scores/site.h"
#include "apps/scores/submit.h"

namespace qvz::scores {

namespace {

// The pages' policy: no script at all, style from the server, forms posted back to it.
constexpr const char* kPagePolicy =
    "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
    "base-uri 'none'; frame-ancestors 'none'";

// Request threads work only while a request is read and answered: between requests a kept-alive
// connection rests in the keeper's epoll set. A client that sends its request slowly holds a
// thread up to the read timeout, so there are many of them: an idle one costs no CPU.
ConnectionLimits Limits() {
  ConnectionLimits limits;
  limits.readTimeout = std::chrono::seconds(10);
  limits.writeTimeout = std::chrono::seconds(10);
  limits.keepAlive = std::chrono::seconds(5);
  limits.requestsPerConnection = 100;
  limits.mostResting = 10000;
  limits.threads = 256;
  return limits;
}

// The default rows per board page, and the most a query may ask for; the 200 is also written into
// the 400 answer's text, so change both together.
constexpr std::int64_t kPerPage = 50;
constexpr std::int64_t kMostPerPage = 200;

// Set by the pre-routing handler and read by the logger. Both run on the thread that handles the
// request, so each thread sees its own request's start.
thread_local std::chrono::steady_clock::time_point requestStart;

// Every HTML answer, error pages included, carries the policy and nosniff. The shared-pointer form
// lets a cached board page be handed out as it is.
void SetPage(httplib::Response& res, const std::shared_ptr<const std::string>& html,
             int status = 200) {
  res.status = status;
  res.set_header("Content-Security-Policy", kPagePolicy);
  res.set_header("X-Content-Type-Options", "nosniff");
  SetBody(res, html, "text/html; charset=utf-8");
}
void SetPage(httplib::Response& res, std::string html, int status = 200) {
  SetPage(res, std::make_shared<const std::string>(std::move(html)), status);
}

// JSON answers say no-cache, so clients must revalidate before reusing one.
void SetJson(httplib::Response& res, const std::shared_ptr<const std::string>& json,
             int status = 200) {
  res.status = status;
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Cache-Control", "no-cache");
  SetBody(res, json, "application/json");
}
void SetJson(httplib::Response& res, std::string json, int status = 200) {
  SetJson(res, std::make_shared<const std::string>(std::move(json)), status);
}

// How long a board page may be answered from memory when the checks that changed it ran in
// another process (a --checker-only one, or another machine's).
constexpr std::chrono::milliseconds kBoardKept{1000};

// A whole number from a query, or `fallback` when it is missing; nothing when it is not one.
std::optional<std::int64_t> QueryNumber(const httplib::Request& req, const char* key,
                                        std::int64_t fallback, std::int64_t low,
                                        std::int64_t high) {
  // The fallback is returned without a range check. A present value must be entirely digits within
  // [low, high]: "3x" stops at used=1 of 2 and gives nothing; "0" for page is below 1 and gives
  // nothing; stoll throws on non-numbers and overflow, which is caught.
  if (!req.has_param(key)) return fallback;
  const std::string text = req.get_param_value(key);
  try {
    std::size_t used = 0;
    const long long value = std::stoll(text, &used);
    if (used != text.size() || value < low || value > high) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// matches[1] is the route's (\d+) group, so only digits arrive; stoll fails only when the number
// overflows a long long, and that reads as no such game.
std::optional<std::int64_t> PathId(const httplib::Request& req) {
  try {
    return std::stoll(req.matches[1]);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// Members are built in the order declared. `options` is a reference, so the ServerOptions passed
// in must outlive the server.
struct HttpServer::Impl {
  Impl(Store& s, Metrics& m, const ServerOptions& o, std::function<void()> w)
      : store(s),
        metrics(m),
        options(o),
        submitted(std::move(w)),
        limiter(o.submitsPerMinute),
        site(o.site),
        board(kBoardKept),
        server(Limits()) {}

  void Routes();
  void Leaderboard(const httplib::Request& req, httplib::Response& res, bool json);
  void Game(const httplib::Request& req, httplib::Response& res, bool json);
  SubmitAnswer Take(const httplib::Request& req, const std::string& name, const std::string& body);

  Store& store;
  Metrics& metrics;
  const ServerOptions& options;
  std::function<void()> submitted;
  RateLimiter limiter;
  Site site;
  BoardCache board;
  KeepingServer server;
  // Stays 0 until Bind succeeds.
  int port = 0;
};

HttpServer::HttpServer(Store& store, Metrics& metrics, const ServerOptions& options,
                       std::function<void()> submitted)
    : impl_(std::make_unique<Impl>(store, metrics, options, std::move(submitted))) {
  httplib::Server& s = impl_->server;
  // A larger body never reaches a handler; httplib answers 413, and the error handler below gives
  // it its text.
  s.set_payload_max_length(kMaxRecordingBytes);
  // Answers go out at once, not after the client's delayed acknowledgement (some 40 ms).
  s.set_tcp_nodelay(true);
  // Returning Unhandled lets routing go on as usual; the handler only stamps the start time.
  s.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    requestStart = std::chrono::steady_clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Counts every answer in the metrics under its route and status. The line is built whole and
  // written with one call, which keeps lines from different threads from mixing mid-line. The time
  // is cut to microseconds: 12.3456789 ms becomes 12345, then 12.345.
  s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    impl_->metrics.Request(RouteOf(req.method, req.path), res.status);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requestStart)
            .count();
    std::ostringstream line;
    line << req.remote_addr << " " << req.method << " " << req.path << " " << res.status << " "
         << res.body.size() << " " << static_cast<long>(ms * 1000) / 1000.0 << "ms\n";
    std::cerr << line.str();
  });
  impl_->Routes();
}

HttpServer::~HttpServer() = default;

bool HttpServer::Bind() {
  // Port 0 asks for any free port; bind_to_any_port returns it, or -1 on failure, so either branch
  // leaves `port` above 0 only on success.
  if (impl_->options.listenPort == 0) {
    impl_->port = impl_->server.bind_to_any_port(impl_->options.listenHost);
  } else if (impl_->server.bind_to_port(impl_->options.listenHost, impl_->options.listenPort)) {
    impl_->port = impl_->options.listenPort;
  }
  if (impl_->port > 0) {
    // Called only after a successful bind, with the port actually bound.
    WidenListenQueue(impl_->port);
    return true;
  }
  std::cerr << "qvz-scores: cannot listen on " << impl_->options.listenHost << ":"
            << impl_->options.listenPort << "\n";
  return false;
}

int HttpServer::Port() const {
  return impl_->port;
}
void HttpServer::Serve() {
  impl_->server.listen_after_bind();
}
void HttpServer::Stop() {
  // The keeper's resting connections are dealt with before httplib's own stop.
  impl_->server.StopResting();
  impl_->server.stop();
}

SubmitAnswer HttpServer::Impl::Take(const httplib::Request& req, const std::string& name,
                                    const std::string& body) {
  // The body is copied into bytes. A 202 with any other state does not wake the checker.
  SubmitAnswer a = SubmitGame(store, limiter, options.queueLimit, req.remote_addr, name,
                              std::vector<std::uint8_t>(body.begin(), body.end()));
  if (a.status == 202 && a.state == "queued") submitted();
  return a;
}

void HttpServer::Impl::Leaderboard(const httplib::Request& req, httplib::Response& res, bool json) {
  // Each bad parameter gives a 400 in the format the route serves, JSON or HTML.
  const auto speed = QueryNumber(req, "speed", 0, 0, 10);
  const auto page = QueryNumber(req, "page", 1, 1, 1000000);
  const auto perPage = QueryNumber(req, "per_page", kPerPage, 1, kMostPerPage);
  if (!speed || !page || !perPage) {
    const std::string problem = "speed is 0 to 10, page from 1, per_page 1 to 200";
    if (json) return SetJson(res, "{\"error\": " + Json(problem) + "}\n", 400);
    return SetPage(res, MessagePage("Not a board", problem), 400);
  }
  // For example "json 3 2 50". With `version` the number of checks done, a kept answer is used
  // only while that number is unchanged.
  const std::string key = std::string(json ? "json " : "page ") + std::to_string(*speed) + " " +
                          std::to_string(*page) + " " + std::to_string(*perPage);
  const std::uint64_t version = metrics.ChecksDone();
  if (auto kept = board.Find(key, version)) {
    return json ? SetJson(res, kept) : SetPage(res, kept);
  }
  BoardView v;
  v.speed = static_cast<std::int32_t>(*speed);
  v.page = *page;
  v.perPage = *perPage;
  v.watchable = site.Served();
  // One extra row is asked for to learn whether a next page exists. Page 3 at 50 a page reads from
  // offset 100 with a limit of 51. If 51 come back, `more` is set and the 51st is dropped.
  v.rows = store.Leaderboard(v.speed, (v.page - 1) * v.perPage, v.perPage + 1);
  v.more = static_cast<std::int64_t>(v.rows.size()) > v.perPage;
  if (v.more) v.rows.pop_back();
  auto answer = std::make_shared<const std::string>(json ? LeaderboardJson(v) : LeaderboardPage(v));
  board.Keep(key, version, answer);
  return json ? SetJson(res, answer) : SetPage(res, answer);
}

void HttpServer::Impl::Game(const httplib::Request& req, httplib::Response& res, bool json) {
  const std::optional<std::int64_t> id = PathId(req);
  // An unparseable id and an unknown game both end in the same 404.
  const std::optional<GameRow> game = id ? store.Game(*id) : std::nullopt;
  if (!game) {
    if (json) return SetJson(res, "{\"error\": \"no such game\"}\n", 404);
    return SetPage(res, MessagePage("No such game", "There is no game by that number."), 404);
  }
  if (json) return SetJson(res, GameJson(*game));
  SetPage(res, GamePage(*game, site.Served()));
}

void HttpServer::Impl::Routes() {
  server.Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok", "text/plain");
  });
  server.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
    SetBody(res, metrics.Render(store.QueueDepth(), server.Resting()), "text/plain; version=0.0.4");
  });
  server.Get("/style.css", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "max-age=3600");
    SetBody(res, StyleSheet(), "text/css; charset=utf-8");
  });
  server.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
    Leaderboard(req, res, false);
  });
  server.Get("/api/leaderboard", [this](const httplib::Request& req, httplib::Response& res) {
    Leaderboard(req, res, true);
  });
  server.Get(R"(/api/games/(\d+))",
             [this](const httplib::Request& req, httplib::Response& res) { Game(req, res, true); });
  server.Get(R"(/games/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
    Game(req, res, false);
  });
  server.Get(R"(/api/games/(\d+)/recording)",
             [this](const httplib::Request& req, httplib::Response& res) {
               const std::optional<std::int64_t> id = PathId(req);
               // The stored bytes go out unchanged as a download named, for example,
               // game-7.qvzrec.
               const auto bytes = id ? store.Recording(*id) : std::nullopt;
               if (!bytes) return SetJson(res, "{\"error\": \"no such game\"}\n", 404);
               res.set_header("Content-Disposition",
                              "attachment; filename=\"game-" + std::to_string(*id) + ".qvzrec\"");
               res.set_header("X-Content-Type-Options", "nosniff");
               SetBody(res, std::string(bytes->begin(), bytes->end()), "application/octet-stream");
             });
  server.Post("/api/games", [this](const httplib::Request& req, httplib::Response& res) {
    // The API takes the raw body as the recording and the name from a request parameter, which is
    // empty when absent.
    const SubmitAnswer a =
        Take(req, req.has_param("name") ? req.get_param_value("name") : "", req.body);
    // Retry-After goes out with whatever status SubmitGame chose, refusals included.
    if (a.retryAfter > 0) res.set_header("Retry-After", std::to_string(a.retryAfter));
    if (a.status != 202) return SetJson(res, "{\"error\": " + Json(a.problem) + "}\n", a.status);
    // Location points at the HTML page of the game, not its JSON.
    res.set_header("Location", "/games/" + std::to_string(a.id));
    SetJson(res, "{\"id\": " + std::to_string(a.id) + ", \"state\": \"" + a.state + "\"}\n", 202);
  });
  server.Post("/games", [this](const httplib::Request& req, httplib::Response& res) {
    // The form route needs a multipart post with a "recording" part. On success a 303 sends the
    // browser to the game's page with a GET, so a reload does not post again.
    if (!req.is_multipart_form_data() || !req.has_file("recording")) {
      return SetPage(res, MessagePage("Not submitted", "Choose a recording to submit."), 400);
    }
    const std::string name = req.has_file("name") ? req.get_file_value("name").content : "";
    const SubmitAnswer a = Take(req, name, req.get_file_value("recording").content);
    if (a.retryAfter > 0) res.set_header("Retry-After", std::to_string(a.retryAfter));
    if (a.status != 202) return SetPage(res, MessagePage("Not submitted", a.problem), a.status);
    res.set_redirect("/games/" + std::to_string(a.id), 303);
  });
  site.Register(server);
  // Only bodies still empty are filled, so the JSON and HTML 404s and 400s that handlers wrote
  // themselves are kept.
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    const std::string text = res.status == 413   ? "a recording may be at most 1 MiB"
                             : res.status == 404 ? "not found"
                                                 : "the request was not understood";
    res.set_content(text + "\n", "text/plain; charset=utf-8");
  });
  // A thrown std::exception is logged to stderr, and anything else passes silently. Either way the
  // client gets a plain 500 that shows nothing of the error.
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, const std::exception_ptr& e) {
        try {
          std::rethrow_exception(e);
        } catch (const std::exception& error) {
          std::cerr << "qvz-scores: " << error.what() << "\n";
        } catch (...) {
        }
        res.status = 500;
        res.set_content("the server failed; try again later\n", "text/plain; charset=utf-8");
      });
}

}  // namespace qvz::scores
