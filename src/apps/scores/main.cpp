// qvz-scores: the score server. See qvz-scores(8) and docs/scores.md.
#include <signal.h>
#include <sys/resource.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apps/scores/checkers.h"
#include "apps/scores/options.h"
#include "apps/scores/sandbox.h"
#include "apps/scores/server.h"
#include "apps/scores/store.h"

namespace {

using namespace qvz::scores;

std::unique_ptr<Store> OpenStore(const ServerOptions& o) {
  if (o.database.empty()) return OpenSqliteStore(o.dataDir);
  if (o.database.rfind("postgresql://", 0) == 0 || o.database.rfind("postgres://", 0) == 0) {
    return OpenPostgresStore(o.database);
  }
  throw std::runtime_error("--database takes a postgresql:// address");
}

// The checkers refuse to start where their child would not be shut in.
void CheckSandbox() {
  // The probe's report is read as text. The child must not report `connect ok` or, outside
  // sanitizer builds, `open ok`, and must report `inherited 0`. The report must also hold a
  // `connect ` line at all, so an empty or cut-short report also counts as not shut in.
  const std::string report = ProbeSandbox(9, "/proc/self/exe");
#if defined(__SANITIZE_ADDRESS__)
  const bool opens = false;  // a checking build's child may open files
#else
  const bool opens = report.find("open ok") != std::string::npos;
#endif
  if (report.find("connect ok") != std::string::npos || opens ||
      report.find("inherited 0\n") == std::string::npos ||
      report.find("connect ") == std::string::npos) {
    throw std::runtime_error("the checker's child is not shut in: " + report);
  }
}

// Waits for SIGTERM or SIGINT (blocked in every thread), then calls `stop`.
std::thread StopOnSignal(sigset_t signals, std::function<void()> stop) {
  return std::thread([signals, stop = std::move(stop)] {
    int signal = 0;
    sigwait(&signals, &signal);
    stop();
  });
}

// Every kept-alive connection is an open file: take all the files the system allows, as
// servers do, rather than the 1,024 a login shell's soft limit gives.
void OpenFilesUpToTheHardLimit() {
  rlimit files{};
  // Nothing changes when the limits cannot be read or the soft limit already equals the hard one.
  // A failing setrlimit is ignored, and the server runs on the old limit.
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= files.rlim_max) return;
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
}

int Serve(const ServerOptions& o) {
  OpenFilesUpToTheHardLimit();
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // The signals are blocked before any other thread exists, so every thread made later inherits
  // the mask. Only a sigwait, in the waiter or in the checker-only branch, takes them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // A write to a client that hung up then fails with an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  const std::unique_ptr<Store> store = OpenStore(o);
  store->Migrate();
  if (o.checkers > 0) CheckSandbox();
  Metrics metrics;
  CheckLimits limits;
  limits.cpuSeconds = o.checkSeconds;
  limits.wallSeconds = o.checkSeconds;
  Checkers checkers(*store, metrics, limits, o.checkers);
  if (o.checkerOnly) {
    std::cerr << "qvz-scores: checking games with " << o.checkers << " checker(s)\n";
    int signal = 0;
    sigwait(&signals, &signal);
    checkers.Stop();
    return 0;
  }
  HttpServer server(*store, metrics, o, [&checkers] { checkers.Wake(); });
  if (!server.Bind()) return 1;
  const std::string host =
      o.listenHost.find(':') != std::string::npos ? "[" + o.listenHost + "]" : o.listenHost;
  std::cerr << "qvz-scores: serving on http://" << host << ":" << server.Port() << "/\n";
  bool signalled = false;
  std::thread waiter = StopOnSignal(signals, [&] {
    signalled = true;
    server.Stop();
  });
  server.Serve();
  // When Serve returned without a signal, the process signals itself so that the waiter's sigwait
  // returns and join does not block forever.
  if (!signalled) kill(getpid(), SIGTERM);
  waiter.join();
  checkers.Stop();
  std::cerr << "qvz-scores: stopped\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // The check child and the sandbox probe are this same program, started with a marker as the
  // first argument; they skip option parsing.
  if (!arguments.empty() && arguments[0] == kCheckChildOption) {
    return CheckChildMain({arguments.begin() + 1, arguments.end()});
  }
  if (!arguments.empty() && arguments[0] == kSandboxProbeOption) {
    return SandboxProbeMain({arguments.begin() + 1, arguments.end()});
  }
  ServerOptions options;
  std::string problem;
  if (!ParseOptions(arguments, options, problem)) {
    std::cerr << "qvz-scores: " << problem << "\nTry qvz-scores --help.\n";
    return 2;
  }
  if (options.help) {
    std::cout << HelpText();
    return 0;
  }
  if (options.version) {
    std::cout << "qvz-scores " << QVZ_VERSION << "\n";
    return 0;
  }
  try {
    return Serve(options);
  } catch (const std::exception& e) {
    std::cerr << "qvz-scores: " << e.what() << "\n";
    return 1;
  }
}
