// qvz: starts the game in a window on the desktop.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "apps/desktop/compose_cache.h"
#include "apps/desktop/folders.h"
#include "apps/desktop/settings.h"
#include "apps/session/session.h"
#include "hosts/posix/posix_storage.h"
#include "hosts/posix/recording_file.h"
#include "hosts/printer/cups_printer.h"
#include "hosts/replay/zlib_deflate.h"
#include "hosts/sdl/end_signals.h"
#include "hosts/sdl/sdl_backend.h"
#include "state/files/setup_file.h"

namespace {

qvz::SdlOptions WindowOptions(const qvz::Settings& s) {
  qvz::SdlOptions options;
  options.scale = s.scale;
  options.wholeScaling = s.wholeScaling;
  options.fullscreen = s.fullscreen;
  options.volume = s.volume;
  options.tracePath = s.trace;
  if (!s.screenshotDir.empty()) options.screenshotFolder = s.screenshotDir;
  options.display = s.display;
  options.waylandDisplay = s.waylandDisplay;
  options.videoDriver = s.videoDriver;
  return options;
}

// Where the setup file and screenshots go. With --desktop the data folder is the desktop's: it is
// made on the first start, and a setup file that earlier menu starts left in the home folder is
// copied into it. `setupFileTold` is set when a line has already said what is wrong with the data
// folder's setup file.
qvz::Folders ChooseFolders(const qvz::Settings& s, bool& setupFileTold) {
  qvz::DesktopPlaces places;
  if (s.desktop) places = qvz::ReadDesktopPlaces(qvz::SystemEnvironment());
  std::string problem;
  qvz::Folders folders =
      qvz::ChooseFolders({s.dataDir, s.screenshotDir, s.desktop}, places, problem);
  if (!problem.empty()) std::fprintf(stderr, "qvz: %s\n", problem.c_str());
  if (!folders.desktopData) return folders;
  if (!qvz::MakeDataFolder(folders.data, problem)) {
    std::fprintf(stderr, "qvz: %s\n", problem.c_str());
    return folders;
  }
  const qvz::OldSetupCopy copy =
      qvz::CopyOldSetupFile(qvz::PosixStorage(places.home).PathOf(qvz::kSetupFileName),
                            qvz::PosixStorage(folders.data).PathOf(qvz::kSetupFileName));
  if (!copy.line.empty())
    std::fprintf(copy.failed ? stderr : stdout, "qvz: %s\n", copy.line.c_str());
  std::fflush(stdout);
  setupFileTold = copy.namesDataFile;
  return folders;
}

qvz::RunOptions RunOptions(const qvz::Settings& s) {
  qvz::RunOptions options;
  options.recordPath = s.record;
  options.replayPath = s.replay;
  options.fast = s.replayFast;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const qvz::CommandLine command = qvz::ReadCommandLine(
      std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), qvz::SystemEnvironment());
  switch (command.action) {
    case qvz::CommandLine::Action::Help:
      std::fputs(qvz::HelpText().c_str(), stdout);
      return 0;
    case qvz::CommandLine::Action::Version:
      std::fputs(qvz::VersionText().c_str(), stdout);
      return 0;
    case qvz::CommandLine::Action::Refuse:
      std::fprintf(stderr, "%s\n", command.problem.c_str());
      return qvz::kUsageStatus;
    case qvz::CommandLine::Action::Run:
      break;
  }
  // Xlib's parse of the compose table is the longest step before the window shows: from the
  // second start on it is read from the cache.
  qvz::UseComposeCache(qvz::SystemEnvironment(), ::geteuid() == 0);
  qvz::Settings settings = command.settings;
  bool setupFileTold = false;
  const qvz::Folders folders = ChooseFolders(settings, setupFileTold);
  settings.dataDir = folders.data.string();
  settings.screenshotDir = folders.screenshots.string();

  qvz::CatchEndSignals();
  int status = 1;
  try {
    qvz::CupsPrinter printer(settings.printer);
    // With no printer named and none set as the default, the rules page goes where screenshots go.
    if (!settings.printerNamed) {
      printer.SaveWithoutDefault(settings.screenshotDir.empty() ? "." : settings.screenshotDir,
                                 std::cout);
    }
    qvz::PosixStorage files(settings.dataDir.empty() ? "." : settings.dataDir);
    // Once is enough: the storage's own line would say again what the copy's line said.
    if (!setupFileTold) {
      files.report = [](const std::string& line) {
        std::fprintf(stderr, "qvz: %s\n", line.c_str());
      };
    }
    qvz::SdlBackend backend(printer, files, WindowOptions(settings));
    qvz::DiskRecordings recordingFiles;
    qvz::ZlibDeflate deflate;
    status = qvz::RunProgram(backend, command.commandTail, RunOptions(settings),
                             {&recordingFiles, &deflate}, std::cerr);
    // The game's own words for a missing display say nothing of the cause: this line does.
    if (!backend.DisplayProblem().empty()) {
      std::fprintf(stderr, "%s\n", backend.DisplayProblem().c_str());
    }
  } catch (const std::exception& e) {
    // The host refused something the game cannot do without (a window that will not open).
    std::fprintf(stderr, "qvz: %s\n", e.what());
  }
  // SIGINT or SIGTERM ended the game like a closed window; now that the window is gone, the
  // program ends by the signal itself.
  if (const int signal = qvz::EndSignal()) qvz::DieOfSignal(signal);
  return status;
}
