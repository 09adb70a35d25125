// The score server's connections: kept-alive ones rest without holding a request thread, bytes
// of the next request read along with this one are kept, and resting ones are closed in time.
// Also the board's answers kept in memory.
#include "apps/scores/connections.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "apps/scores/board_cache.h"

namespace qvz::scores {
namespace {

class Served {
 public:
  explicit Served(ConnectionLimits limits) : server(limits) {
    server.Get("/n", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::to_string(++answered), "text/plain");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
  }
  ~Served() {
    server.StopResting();
    server.stop();
    thread.join();
  }

  int Connect() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    return fd;
  }

  KeepingServer server;
  std::atomic<int> answered{0};
  int port = 0;
  std::thread thread;
};

const std::string kAsk = "GET /n HTTP/1.1\r\nHost: x\r\n\r\n";

void Send(int fd, const std::string& text) {
  ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// How many whole answers (headers and the body their length announces) `in` holds.
int Answers(const std::string& in) {
  int answers = 0;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = in.find("\r\n\r\n", at);
    if (end == std::string::npos) return answers;
    const std::size_t length = in.find("Content-Length: ", at);
    const std::size_t body = length < end ? std::stoul(in.substr(length + 16)) : 0;
    if (in.size() < end + 4 + body) return answers;
    ++answers;
    at = end + 4 + body;
  }
}

// Reads until `answers` whole answers are in, the server closes, or 10 s pass.
std::string Read(int fd, int answers) {
  std::string in;
  while (Answers(in) < answers) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) return in;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return in;
    in.append(buffer, static_cast<std::size_t>(n));
  }
  return in;
}

bool ClosedByServer(int fd) {
  pollfd p{fd, POLLIN, 0};
  char byte = 0;
  return poll(&p, 1, 10000) == 1 && recv(fd, &byte, 1, 0) == 0;
}

TEST(KeepingServerTest, RestingConnectionsHoldNoRequestThread) {
  ConnectionLimits limits;
  limits.threads = 2;
  limits.keepAlive = std::chrono::seconds(30);  // longer than Read waits
  Served s(limits);
  std::vector<int> open;
  for (int i = 0; i < 8; ++i) {
    open.push_back(s.Connect());
    Send(open.back(), kAsk);
    EXPECT_NE(Read(open.back(), 1).find("200 OK"), std::string::npos) << "connection " << i;
  }
  // Each connection is still open and answers again on the same socket.
  for (int fd : open) {
    Send(fd, kAsk);
    EXPECT_NE(Read(fd, 1).find("200 OK"), std::string::npos);
  }
  EXPECT_EQ(s.answered, 16);
  for (int fd : open) close(fd);
}

TEST(KeepingServerTest, RequestsSentTogetherAreEachAnswered) {
  Served s(ConnectionLimits{});
  const int fd = s.Connect();
  Send(fd, kAsk + kAsk + kAsk);
  const std::string in = Read(fd, 3);
  EXPECT_NE(in.find("\r\n\r\n1"), std::string::npos);
  EXPECT_NE(in.find("\r\n\r\n3"), std::string::npos);
  close(fd);
}

TEST(KeepingServerTest, ConnectionsAreClosedAfterTheirLastRequestOrTheirRest) {
  ConnectionLimits limits;
  limits.requestsPerConnection = 2;
  limits.keepAlive = std::chrono::seconds(1);
  Served s(limits);
  const int twice = s.Connect();
  Send(twice, kAsk);
  EXPECT_EQ(Read(twice, 1).find("Connection: close"), std::string::npos);
  Send(twice, kAsk);
  EXPECT_NE(Read(twice, 1).find("Connection: close"), std::string::npos);
  EXPECT_TRUE(ClosedByServer(twice));
  close(twice);
  // A connection that asks nothing more is closed once it has rested for the keep-alive time.
  const int idle = s.Connect();
  Send(idle, kAsk);
  Read(idle, 1);
  EXPECT_TRUE(ClosedByServer(idle));
  EXPECT_EQ(s.server.Resting(), 0U);
  close(idle);
  // So is one that never asks.
  const int silent = s.Connect();
  EXPECT_TRUE(ClosedByServer(silent));
  close(silent);
}

TEST(KeepingServerTest, StoppingClosesRestingConnections) {
  auto s = std::make_unique<Served>(ConnectionLimits{});
  const int fd = s->Connect();
  Send(fd, kAsk);
  Read(fd, 1);
  while (s->server.Resting() == 0) std::this_thread::yield();
  s.reset();
  EXPECT_TRUE(ClosedByServer(fd));
  close(fd);
}

TEST(BoardCacheTest, AnAnswerIsKeptUntilAChecksEndsOrItsTimeIsUp) {
  BoardCache cache(std::chrono::milliseconds(200), 2);
  cache.Keep("a", 1, std::make_shared<const std::string>("board a"));
  ASSERT_NE(cache.Find("a", 1), nullptr);
  EXPECT_EQ(*cache.Find("a", 1), "board a");
  EXPECT_EQ(cache.Find("a", 2), nullptr) << "a check finished since";
  EXPECT_EQ(cache.Find("b", 1), nullptr);
  cache.Keep("b", 1, std::make_shared<const std::string>("board b"));
  cache.Keep("c", 1, std::make_shared<const std::string>("board c"));
  EXPECT_EQ(cache.Find("a", 1), nullptr) << "a full cache starts again";
  EXPECT_NE(cache.Find("c", 1), nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_EQ(cache.Find("c", 1), nullptr) << "kept too long";
}

}  // namespace
}  // namespace qvz::scores
