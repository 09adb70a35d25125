/*
 * Carries out one run of the game in one of three ways chosen by RunProgram: plain, recorded or
 * replayed. All three go through Play, which builds a Machine and a Game on the given back end and
 * fills in a RunEnding. Recording wraps the back end in a RecordingBackend and writes the encoded
 * file only after the run. Replaying wraps either the window or a HeadlessBackend that keeps no
 * history in a ReplayBackend, then compares the replay's ending with the recorded one. Each
 * refusal or mismatch is reported on `messages` and answered with kReplayFailedStatus.
 */
#include "apps/session/session.h"

#include <optional>
#include <ostream>

#include "hosts/headless/headless_backend.h"
#include "hosts/replay/recording_backend.h"
#include "hosts/replay/replay_backend.h"
#include "program/program.h"
#include "state/game.h"

namespace qvz {

namespace {

// Runs the game to its end; `ending` says how it ended.
int Play(Backend& backend, const std::string& commandTail, const RunHooks& hooks,
         RunEnding& ending) {
  Machine m(backend);
  Game g(m);
  if (hooks.prepare) hooks.prepare(g);
  // When RunToEnd yields no status, `ending` is left as the caller made it and the finished hook
  // is not called.
  if (const std::optional<int> status = RunToEnd([&] { StartProgram(g, commandTail); })) {
    ending = RunEnding{*status, g.gs.score, ScreenHash(m.GetScreen())};
    if (hooks.finished) hooks.finished(g);
  }
  return ending.status;
}

int Record(Backend& backend, const std::string& commandTail, const RunOptions& options,
           const Recordings& recordings, std::ostream& messages, const RunHooks& hooks) {
  const std::string& path = options.recordPath;
  // Looked at before the run, so that a path that cannot be written is said at once; the file
  // itself is written only once the run has ended, whole or not at all.
  std::string problem;
  if (!recordings.files->CanWrite(path, problem)) {
    messages << "qvz: cannot record into " << path << " (" << problem << ")\n";
    return kReplayFailedStatus;
  }
  RecordingBackend recorder(backend);
  recorder.SetCommandTail(commandTail);
  RunEnding ending;
  const int status = Play(recorder, commandTail, hooks, ending);
  // The ending is handed to the recorder, so the file carries the score, status and screen hash
  // that a later replay is checked against.
  const std::vector<std::uint8_t> file =
      EncodeRecording(recorder.Finish(ending), *recordings.deflate);
  // The game's status is answered only once the file is written; a failed write answers
  // kReplayFailedStatus instead.
  if (!recordings.files->Write(path, file, problem)) {
    messages << "qvz: the recording " << path << " could not be written (" << problem
             << "); nothing was recorded\n";
    return kReplayFailedStatus;
  }
  return status;
}

// What differs between how the replay ended and how the recording did; empty when nothing.
std::string Differences(const RunEnding& replayed, const RunEnding& recorded) {
  std::string text;
  // Joins items with ", ": a score of 120 against a recorded 150, plus a different screen, gives
  // "score 120 (recorded 150), another final screen".
  const auto add = [&text](const std::string& item) { text += (text.empty() ? "" : ", ") + item; };
  if (replayed.score != recorded.score) {
    add("score " + std::to_string(replayed.score) + " (recorded " + std::to_string(recorded.score) +
        ")");
  }
  if (replayed.status != recorded.status) {
    add("exit status " + std::to_string(replayed.status) + " (recorded " +
        std::to_string(recorded.status) + ")");
  }
  if (replayed.screenHash != recorded.screenHash) add("another final screen");
  return text;
}

// Why a replay may differ: the recording was made by another version of the program. Empty when
// the recording names none (format 1) or this very version.
std::string OtherVersion(const std::string& recordedBy) {
  // The text is appended to the failure messages, so it starts with "; ".
  if (recordedBy.empty() || recordedBy == ProgramVersion()) return "";
  return "; it was recorded by qvz " + recordedBy + ", this is qvz " +
         std::string(ProgramVersion());
}

int Replay(Backend& window, const RunOptions& options, const Recordings& recordings,
           std::ostream& messages, const RunHooks& hooks) {
  Recording recording;
  std::string problem;
  if (!ReadRecording(*recordings.files, *recordings.deflate, options.replayPath, recording,
                     problem)) {
    messages << "qvz: " << options.replayPath << " " << problem << "; nothing was replayed\n";
    return kReplayFailedStatus;
  }
  // Reading and replaying are split, so a recording already in memory can go straight to
  // ReplayRecording.
  return ReplayRecording(window, std::move(recording), options.replayPath, options.fast, messages,
                         hooks);
}

}  // namespace

int ReplayRecording(Backend& window, Recording recording, const std::string& path, bool fast,
                    std::ostream& messages, const RunHooks& hooks) {
  HeadlessBackend headless;
  // Keeps none of the terminal text, tones or pages, so a long fast replay does not grow in
  // memory.
  headless.SetKeepHistory(false);
  // The recorded ending is copied before the recording's body is moved into the replay backend.
  const RunEnding recorded = recording.ending;
  const std::string otherVersion = OtherVersion(recording.programVersion);
  ReplayBackend replay(fast ? static_cast<Backend&>(headless) : window, std::move(recording.body),
                       fast ? ReplayPace::Fast : ReplayPace::Recorded);
  RunEnding ending;
  int status = 0;
  // A ReplayMismatch thrown from inside the run ends the replay at once and is reported with its
  // message.
  try {
    status = Play(replay, recording.commandTail, hooks, ending);
  } catch (const ReplayMismatch& mismatch) {
    messages << "qvz: the replay of " << path
             << " went another way than its recording: " << mismatch.message << otherVersion
             << "\n";
    return kReplayFailedStatus;
  }
  // The checks run in this order: a replay the player stopped is not judged and keeps the game's
  // status; one that ran out before its recording is refused; only a complete replay is compared.
  if (replay.StoppedByPlayer()) {
    messages << "qvz: the replay of " << path << " was stopped\n";
    return status;
  }
  if (!replay.Finished()) {
    messages << "qvz: the replay of " << path << " ended before its recording did" << otherVersion
             << "\n";
    return kReplayFailedStatus;
  }
  // Score, exit status and final screen hash are all compared.
  const std::string differences = Differences(ending, recorded);
  if (!differences.empty()) {
    messages << "qvz: the replay of " << path << " did not end as recorded: " << differences
             << otherVersion << "\n";
    return kReplayFailedStatus;
  }
  messages << "qvz: the replay of " << path << " ended as recorded (score " << ending.score
           << ")\n";
  return status;
}

int RunProgram(Backend& backend, const std::string& commandTail, const RunOptions& options,
               const Recordings& recordings, std::ostream& messages, const RunHooks& hooks) {
  // Each refusal is made before any run starts.
  const bool recordOrReplay = !options.recordPath.empty() || !options.replayPath.empty();
  if (!options.recordPath.empty() && !options.replayPath.empty()) {
    messages << "qvz: a run is either recorded or replayed, not both\n";
    return kReplayFailedStatus;
  }
  // Recording and replaying both need the file access and the deflate codec.
  if (recordOrReplay && (recordings.files == nullptr || recordings.deflate == nullptr)) {
    messages << "qvz: runs are neither recorded nor replayed here\n";
    return kReplayFailedStatus;
  }
  if (!options.replayPath.empty()) return Replay(backend, options, recordings, messages, hooks);
  if (!options.recordPath.empty()) {
    return Record(backend, commandTail, options, recordings, messages, hooks);
  }
  RunEnding ending;
  // A plain run's ending is not used.
  return Play(backend, commandTail, hooks, ending);
}

}  // namespace qvz
