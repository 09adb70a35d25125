// What checking a game costs: each recording replayed by the score server's checker, in this
// process (the replay alone) and in the checker's sandboxed child (as the server does it, with
// the start of a process and its namespaces), CPU seconds each.
//
//   qvz_scores_checks QVZ-SCORES-PROGRAM OUT-FOLDER [RECORDING...]
//
// First records two games of the tests' bot into OUT-FOLDER: bot-long.qvzrec (the bot plays until
// its fifth life is lost) and one-hour.qvzrec (the same game, paused with F12 a minute in until
// it has lasted an hour). Prints "name value" lines per recording: the verdict, the length of play,
// CPU ms a check in-process and in the child, and the checks a core does in a second.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "apps/scores/checker.h"
#include "apps/scores/sandbox.h"
#include "apps/session/session.h"
#include "bot.h"
#include "hosts/posix/posix_storage.h"
#include "hosts/posix/recording_file.h"
#include "hosts/replay/zlib_deflate.h"

namespace {

namespace fs = std::filesystem;
using namespace qvz;

double ProcessCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double ChildrenCpu() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A game of the bot, recorded into `path`; answers the virtual seconds it lasted.
// With `pauseSeconds`, the player pauses (F12) a minute into the game for that long.
double RecordBotGame(const fs::path& path, double pauseSeconds, std::uint32_t seed) {
  const fs::path folder = path.parent_path() / (path.stem().string() + "-game");
  fs::remove_all(folder);
  fs::create_directories(folder);
  PosixStorage files(folder);
  HeadlessBackend backend(files);
  backend.SetKeepHistory(false);
  backend.SetTimeLimit(3 * 3600.0);
  std::unique_ptr<testing::Bot> bot;
  RunOptions options;
  options.recordPath = path.string();
  static DiskRecordings disk;
  static const ZlibDeflate deflate;
  std::ostringstream messages;
  if (pauseSeconds > 0) {
    backend.PressAt(60, KeyPress::Extended(scan::kF12));
    backend.TypeAt(60 + pauseSeconds, "x");
  }
  RunHooks hooks;
  hooks.prepare = [&](Game& g) {
    bot = std::make_unique<testing::Bot>(g, backend, seed);
    bot->Attach();
  };
  RunProgram(backend, "", options, Recordings{&disk, &deflate}, messages, hooks);
  fs::remove_all(folder);
  return backend.Now();
}

std::vector<std::uint8_t> Read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void Measure(const fs::path& path, const std::string& program) {
  const std::vector<std::uint8_t> file = Read(path);
  std::string name = path.stem().string();
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  // In this process: the replay alone, as often as fits in about two seconds.
  scores::CheckResult result;
  int runs = 0;
  const double start = ProcessCpu();
  do {
    result = scores::CheckRecording(file);
    ++runs;
  } while (ProcessCpu() - start < 2 && runs < 1000);
  const double inProcess = (ProcessCpu() - start) / runs;
  // In the sandboxed child, as the server checks: a few times.
  const int childRuns = std::max(3, std::min(runs, 30));
  const double childStart = ChildrenCpu();
  const double ownStart = ProcessCpu();
  for (int i = 0; i < childRuns; ++i) scores::CheckInChild(file, scores::CheckLimits{}, program);
  const double inChild = (ChildrenCpu() - childStart + ProcessCpu() - ownStart) / childRuns;
  std::printf("check_%s_verdict %s\n", name.c_str(), scores::VerdictName(result.verdict));
  std::printf("check_%s_level %d\n", name.c_str(), result.level);
  std::printf("check_%s_play_s %.0f\n", name.c_str(), result.playSeconds);
  std::printf("check_%s_bytes %zu\n", name.c_str(), file.size());
  std::printf("check_%s_cpu_ms %.2f\n", name.c_str(), inProcess * 1000);
  std::printf("check_%s_child_cpu_ms %.2f\n", name.c_str(), inChild * 1000);
  std::printf("check_%s_per_core_s %.1f\n", name.c_str(), 1 / inChild);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: qvz_scores_checks QVZ-SCORES-PROGRAM OUT-FOLDER [RECORDING...]\n");
    return 2;
  }
  const std::string program = argv[1];
  const fs::path out = argv[2];
  fs::create_directories(out);
  const double played = RecordBotGame(out / "bot-long.qvzrec", 0, 3);
  const double hour = RecordBotGame(out / "one-hour.qvzrec", 3600 - played, 3);
  std::fprintf(stderr, "recorded: a game of %.0f s, and the same with a pause to %.0f s\n", played,
               hour);
  std::vector<fs::path> files(argv + 3, argv + argc);
  files.push_back(out / "bot-long.qvzrec");
  files.push_back(out / "one-hour.qvzrec");
  for (const fs::path& file : files) Measure(file, program);
  return 0;
}
