#include "apps/scores/sandbox.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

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

// The environment the child starts with: none at all.
char** ChildEnvironment() {
#if defined(__SANITIZE_ADDRESS__)
  // The leak check at the end needs files, which the child may not open.
  static char detectLeaks[] = "ASAN_OPTIONS=detect_leaks=0";
  static char* environment[] = {detectLeaks, nullptr};
#else
  static char* environment[] = {nullptr};
#endif
  return environment;
}

// Starts `program` as the child `option` names (the process's own pid and the limits follow it,
// then `arguments`), its standard input and output the pipes' ends `in` and `out`, its errors
// going nowhere. posix_spawn copies nothing of this process (the kernel shares its memory until
// the exec): a fork would copy the page tables of every request thread's stack.
pid_t Spawn(const std::string& program, const char* option, std::vector<std::string> arguments,
            int in, int out, const CheckLimits& limits) {
  std::vector<std::string> words = {"qvz-scores", option, std::to_string(getpid()),
                                    std::to_string(limits.cpuSeconds),
                                    std::to_string(limits.memoryBytes)};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, in, 0);
  posix_spawn_file_actions_adddup2(&files, out, 1);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  // The server's signals as the system starts them: none blocked, none ignored.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, ours;
  sigemptyset(&none);
  sigemptyset(&ours);
  for (const int signal : {SIGPIPE, SIGTERM, SIGINT}) sigaddset(&ours, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &ours);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int failed =
      posix_spawn(&pid, program.c_str(), &files, &attributes, argv.data(), ChildEnvironment());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  return failed ? -1 : pid;
}

// Starts the child `option` names in the sandbox, hands it `input` and waits for it to end,
// killing it at the wall-clock limit.
Finished RunChild(const std::string& program, const char* option,
                  std::vector<std::string> arguments, const std::vector<std::uint8_t>& input,
                  const CheckLimits& limits) {
  // A child that ends before it has read its input must not end this process with SIGPIPE.
  static const bool ignorePipe = (std::signal(SIGPIPE, SIG_IGN), true);
  (void)ignorePipe;
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]);
    throw std::runtime_error("cannot make a pipe");
  }
  const pid_t pid = Spawn(program, option, std::move(arguments), in[0], out[1], limits);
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

template <typename Number>
bool ReadNumber(const std::string& text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// The child's first act: it shuts itself in before it looks at anything it was sent. The first
// three of `arguments` are the server's pid and the limits on CPU seconds and memory bytes.
bool ShutIn(const std::vector<std::string>& arguments) {
  pid_t parent = 0;
  rlim_t cpuSeconds = 0, memoryBytes = 0;
  if (arguments.size() < 3 || !ReadNumber(arguments[0], parent) ||
      !ReadNumber(arguments[1], cpuSeconds) || !ReadNumber(arguments[2], memoryBytes)) {
    return false;
  }
  // The child ends with the server, also when the server ended before this line.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) return false;
  // Nothing of the server's stays open here: its database, its clients' sockets.
  if (close_range(3, ~0U, 0) != 0) {
    rlimit open{};
    getrlimit(RLIMIT_NOFILE, &open);
    for (rlim_t fd = 3; fd < open.rlim_cur && fd < (rlim_t{1} << 20); ++fd) {
      close(static_cast<int>(fd));
    }
  }
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  const rlimit cpu{cpuSeconds, cpuSeconds + 1};
  setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves terabytes of address space: a checking build goes without.
  SetLimit(RLIMIT_AS, memoryBytes);
#endif
  SetLimit(RLIMIT_FSIZE, 0);
  SetLimit(RLIMIT_CORE, 0);
  return true;
}

std::string Outcome(int result) {
  return result == 0 ? "ok" : std::strerror(errno);
}

}  // namespace

CheckResult CheckInChild(const std::vector<std::uint8_t>& recording, const CheckLimits& limits,
                         const std::string& program) {
  const Finished f = RunChild(program, kCheckChildOption, {}, recording, limits);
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
      RunChild(program, kSandboxProbeOption, {std::to_string(port), path}, {}, CheckLimits{});
  if (WIFEXITED(f.status) && WEXITSTATUS(f.status) == kNoSandbox) {
    throw std::runtime_error("the checker's child could not be set up (user namespaces?)");
  }
  return f.output;
}

int CheckChildMain(const std::vector<std::string>& arguments) {
  if (arguments.size() != 3 || !ShutIn(arguments)) return kNoSandbox;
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
  if (arguments.size() != 5 || !ShutIn(arguments)) return kNoSandbox;
  // Nothing the server had open came along.
  int inherited = 0;
  for (int fd = 3; fd < 4096; ++fd) inherited += fcntl(fd, F_GETFD) >= 0 ? 1 : 0;
  std::string report = "inherited " + std::to_string(inherited) + "\n";
  // The network first, with files still allowed: the namespace alone has to keep it out.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(std::stoi(arguments[3])));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int connected = s < 0 ? -1 : connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  report += "connect " + Outcome(connected) + "\n";
  if (s >= 0) close(s);
  NoMoreFiles();
  const int fd = open(arguments[4].c_str(), O_RDONLY);
  report += "open " + Outcome(fd < 0 ? -1 : 0) + "\n";
  WriteAll(report);
  return 0;
}

}  // namespace qvz::scores
