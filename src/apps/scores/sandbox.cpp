#include "apps/scores/sandbox.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <new>
#include <stdexcept>

#include "apps/scores/checker.h"
#include "hosts/replay/replay_format.h"

namespace qvz::scores {

namespace {

// The child's exit statuses beside 0 (a result written).
constexpr int kOutOfMemory = 3;
constexpr int kNoSandbox = 120;

// A recording larger than this cannot have come through the server's body limit.
constexpr std::size_t kMaxInput = std::size_t{1} << 20;

struct Finished {
  int status = 0;  // as waitpid gives it
  bool timedOut = false;
  double cpuSeconds = 0;
  std::string output;
};

void SetLimit(int resource, rlim_t value) {
  const rlimit limit{value, value};
  setrlimit(resource, &limit);
}

// Between fork and exec: only calls that are safe in the child of a threaded process.
[[noreturn]] void StartChild(pid_t parent, const char* program, char* const argv[], int in, int out,
                             const CheckLimits& limits) {
  // The child ends with the server, also when the server ended before this line.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(kNoSandbox);
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(kNoSandbox);
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, 2) < 0) _exit(kNoSandbox);
  // Nothing of the server's goes along: its database, its clients' sockets.
  if (close_range(3, ~0U, 0) != 0) {
    rlimit open{};
    getrlimit(RLIMIT_NOFILE, &open);
    for (rlim_t fd = 3; fd < open.rlim_cur && fd < (rlim_t{1} << 20); ++fd) {
      close(static_cast<int>(fd));
    }
  }
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) _exit(kNoSandbox);
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(kNoSandbox);
  const rlimit cpu{static_cast<rlim_t>(limits.cpuSeconds),
                   static_cast<rlim_t>(limits.cpuSeconds + 1)};
  setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves terabytes of address space: a checking build goes without.
  SetLimit(RLIMIT_AS, limits.memoryBytes);
#endif
  SetLimit(RLIMIT_FSIZE, 0);
  SetLimit(RLIMIT_CORE, 0);
#if defined(__SANITIZE_ADDRESS__)
  // The leak check at the end needs files, which the child may not open.
  char detectLeaks[] = "ASAN_OPTIONS=detect_leaks=0";
  char* const environment[] = {detectLeaks, nullptr};
#else
  char* const environment[] = {nullptr};
#endif
  execve(program, argv, environment);
  _exit(kNoSandbox);
}

// Starts `program` with `arguments` in the sandbox, hands it `input` and waits for it to end,
// killing it at the wall-clock limit.
Finished RunChild(const std::string& program, std::vector<std::string> arguments,
                  const std::vector<std::uint8_t>& input, const CheckLimits& limits) {
  // A child that ends before it has read its input must not end this process with SIGPIPE.
  static const bool ignorePipe = (std::signal(SIGPIPE, SIG_IGN), true);
  (void)ignorePipe;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("qvz-scores"));
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]);
    throw std::runtime_error("cannot make a pipe");
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) StartChild(parent, program.c_str(), argv.data(), in[0], out[1], limits);
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]), close(out[0]);
    throw std::runtime_error("cannot start the checker's child");
  }
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(limits.wallSeconds));
  Finished f;
  std::size_t written = 0;
  int toChild = in[1];
  if (input.empty()) close(toChild), toChild = -1;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      f.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {toChild, POLLOUT, 0}};
    if (poll(fds, toChild < 0 ? 1 : 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
      break;
    }
    if (toChild >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(toChild, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN) written = input.size();
      if (written == input.size()) close(toChild), toChild = -1;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      if (f.output.size() < 65536) f.output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  if (toChild >= 0) close(toChild);
  close(out[0]);
  rusage usage{};
  while (wait4(pid, &f.status, 0, &usage) < 0 && errno == EINTR) {
  }
  f.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return f;
}

void WriteAll(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(1, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// In the child, before it looks at anything it was sent: no more files of any kind. A checking
// build goes without: its sanitizers make pipes to look at memory.
void NoMoreFiles() {
#if !defined(__SANITIZE_ADDRESS__)
  SetLimit(RLIMIT_NOFILE, 0);
#endif
}

std::string Outcome(int result) {
  return result == 0 ? "ok" : std::strerror(errno);
}

}  // namespace

CheckResult CheckInChild(const std::vector<std::uint8_t>& recording, const CheckLimits& limits,
                         const std::string& program) {
  const Finished f = RunChild(program, {kCheckChildOption}, recording, limits);
  CheckResult r;
  r.checkSeconds = f.cpuSeconds;
  if (WIFEXITED(f.status) && WEXITSTATUS(f.status) == kNoSandbox) {
    throw std::runtime_error("the checker's child could not be set up (user namespaces?)");
  }
  const bool overCpu =
      WIFSIGNALED(f.status) &&
      (WTERMSIG(f.status) == SIGXCPU ||
       (WTERMSIG(f.status) == SIGKILL && !f.timedOut && f.cpuSeconds >= limits.cpuSeconds));
  if (f.timedOut) {
    r.verdict = Verdict::OverLimit;
    r.reason = "the replay went over the time limit";
  } else if (overCpu) {
    r.verdict = Verdict::OverLimit;
    r.reason = "the replay went over the CPU time limit";
  } else if (WIFEXITED(f.status) && WEXITSTATUS(f.status) == kOutOfMemory) {
    r.verdict = Verdict::OverLimit;
    r.reason = "the replay went over the memory limit";
  } else if (!WIFEXITED(f.status) || WEXITSTATUS(f.status) != 0 || !DecodeResult(f.output, r)) {
    r.verdict = Verdict::Damaged;
    r.reason = WIFSIGNALED(f.status)
                   ? "the replay broke down (signal " + std::to_string(WTERMSIG(f.status)) + ")"
                   : "the replay broke down";
  }
  r.checkSeconds = f.cpuSeconds;
  return r;
}

std::string ProbeSandbox(int port, const std::string& path, const std::string& program) {
  const Finished f =
      RunChild(program, {kSandboxProbeOption, std::to_string(port), path}, {}, CheckLimits{});
  if (WIFEXITED(f.status) && WEXITSTATUS(f.status) == kNoSandbox) {
    throw std::runtime_error("the checker's child could not be set up (user namespaces?)");
  }
  return f.output;
}

int CheckChildMain() {
  NoMoreFiles();
  try {
    std::vector<std::uint8_t> recording;
    std::uint8_t buffer[65536];
    for (;;) {
      const ssize_t n = read(0, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      recording.insert(recording.end(), buffer, buffer + n);
      if (recording.size() > kMaxInput) break;
    }
    CheckResult r;
    if (recording.size() > kMaxInput) {
      r.verdict = Verdict::Damaged;
      r.reason = "the recording is larger than any the server takes";
    } else {
      r = CheckRecording(recording);
    }
    WriteAll(EncodeResult(r));
    return 0;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

int SandboxProbeMain(const std::vector<std::string>& arguments) {
  if (arguments.size() != 2) return 1;
  // Nothing the server had open came along.
  int inherited = 0;
  for (int fd = 3; fd < 4096; ++fd) inherited += fcntl(fd, F_GETFD) >= 0 ? 1 : 0;
  std::string report = "inherited " + std::to_string(inherited) + "\n";
  // The network first, with files still allowed: the namespace alone has to keep it out.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(std::stoi(arguments[0])));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int connected = s < 0 ? -1 : connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  report += "connect " + Outcome(connected) + "\n";
  if (s >= 0) close(s);
  NoMoreFiles();
  const int fd = open(arguments[1].c_str(), O_RDONLY);
  report += "open " + Outcome(fd < 0 ? -1 : 0) + "\n";
  WriteAll(report);
  return 0;
}

}  // namespace qvz::scores
