// Replays a recorded run: answers the game's questions from the recording, in the same order, and
// hands what the game shows and plays to an inner back end (the window, or a headless one for
// replays as fast as the machine allows). The player's keys are ignored, except Ctrl+Break and
// closing the window, which stop the replay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/replay/replay_format.h"
#include "machine/backend.h"

namespace qvz {

// Thrown when the game asks for something other than what the recording holds next, or for more
// than it holds: the replay went another way. Only the code that runs the replay catches it.
struct ReplayMismatch {
  std::string message;
};

enum class ReplayPace {
  Recorded,  // the game waits as long as it waited when it was recorded
  Fast,      // no waiting at all
};

class ReplayBackend : public Backend, public Storage {
 public:
  // `records` is the recording's body, handed over (a long recording's records are kept once).
  ReplayBackend(Backend& inner, std::vector<std::uint8_t> records, ReplayPace pace);

  // Every record was answered and none is left.
  bool Finished() const { return !stop_ && emptyPolls_ == 0 && reader_.AtEnd(); }
  // The player ended the replay (Ctrl+Break or the window closed).
  bool StoppedByPlayer() const { return stop_.has_value(); }

  bool DisplayAvailable() override;
  void OpenDisplay() override;
  double Monotonic() override;
  double StartTimeOfDay() override;
  // The recorded answers of the clock set the pace (see Monotonic); nothing to wait for here.
  void WaitUntil(double) override {}
  void PollInput(std::vector<KeyPress>& out) override;
  void Present(const Screen& screen, const Rect& dirty) override { inner_.Present(screen, dirty); }
  void Terminal(std::string_view text) override { inner_.Terminal(text); }
  void QueueTones(const std::vector<Tone>& tones) override { inner_.QueueTones(tones); }
  double SoundPending() override;
  std::uint8_t PrinterStatus() override;
  // Answers as the recorded job did; nothing is printed again.
  bool PrintJob(std::string_view cp437Text) override;
  void Mark(std::string_view what) override { inner_.Mark(what); }
  void ReadingLine(LineRead what) override { inner_.ReadingLine(what); }

  // The files answer as they answered the recorded run; nothing reaches the disk.
  Storage& Files() override { return *this; }
  std::vector<std::uint8_t> Read(std::string_view name, std::size_t limit) override;
  bool CreateIfMissing(std::string_view name, const std::vector<std::uint8_t>& initial,
                       std::string& problem) override;
  bool Update(std::string_view name, std::size_t limit,
              const std::function<void(std::vector<std::uint8_t>&)>& edit,
              std::string& problem) override;

 private:
  // The next record's argument, which must be of kind `tag`; `asked` names the question.
  std::uint64_t Expect(RecordTag tag, const char* asked);
  unsigned ExpectAnswer(AnswerKind kind, const char* asked);
  // The recorded outcome of a save.
  bool Saved(std::string& problem);
  std::uint64_t Number();
  // A time in microseconds moved on by a recorded difference.
  std::int64_t Add(std::int64_t micros, std::uint64_t zigzagDelta) const;
  const std::uint8_t* Bytes(std::uint64_t count);
  // Ends the replay: the record just read cannot be right (`why` says how, where it helps).
  [[noreturn]] void Damaged(const char* why = nullptr) const;
  // Waits until as much time has passed since the replay's start as had in the recorded run.
  void PaceTo(double seconds);
  // Looks at the player's keys: Ctrl+Break and closing the window stop the replay.
  void TakePlayerKeys();
  // After the player stopped the replay, the recording is no longer consulted.
  bool Live() const { return stopDelivered_; }

  Backend& inner_;
  const std::vector<std::uint8_t> body_;
  RecordReader reader_;
  const ReplayPace pace_;
  std::uint64_t emptyPolls_ = 0;
  std::int64_t clock_ = 0;
  std::int64_t timeOfDay_ = 0;
  std::vector<std::uint8_t> file_;
  bool paceStarted_ = false;
  double offset_ = 0;  // inner clock minus recorded clock
  std::optional<KeyPress> stop_;
  bool stopDelivered_ = false;
};

}  // namespace qvz
