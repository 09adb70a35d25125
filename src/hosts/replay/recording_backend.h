// Records a run: wraps the real back end and notes, in call order, every answer the game gets
// that the game itself does not determine (time, keys, the display check, the speaker's queue,
// the printer, the setup file). Replayed with the same answers, the game does the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/replay/replay_format.h"
#include "machine/backend.h"

namespace qvz {

class RecordingBackend : public Backend, public Storage {
 public:
  explicit RecordingBackend(Backend& inner) : inner_(inner) {}

  void SetCommandTail(std::string tail) { commandTail_ = std::move(tail); }
  // The recording so far, ended the way the run ended.
  Recording Finish(const RunEnding& ending);

  bool DisplayAvailable() override;
  void OpenDisplay() override { inner_.OpenDisplay(); }
  // Whole microseconds, rounded up: the recorded run sees the values its replay will see, and
  // never a time before the one it waited for.
  double Monotonic() override;
  double StartTimeOfDay() override;
  void WaitUntil(double until) override { inner_.WaitUntil(until); }
  void PollInput(std::vector<KeyPress>& out) override;
  void Present(const Screen& screen, const Rect& dirty) override { inner_.Present(screen, dirty); }
  void Terminal(std::string_view text) override { inner_.Terminal(text); }
  void QueueTones(const std::vector<Tone>& tones) override { inner_.QueueTones(tones); }
  double SoundPending() override;
  std::uint8_t PrinterStatus() override;
  bool PrintJob(std::string_view cp437Text) override;
  void Mark(std::string_view what) override { inner_.Mark(what); }
  void ReadingLine(LineRead what) override { inner_.ReadingLine(what); }

  // The files are the inner back end's; every read and the outcome of every save are noted.
  Storage& Files() override { return *this; }
  std::vector<std::uint8_t> Read(std::string_view name, std::size_t limit) override;
  bool CreateIfMissing(std::string_view name, const std::vector<std::uint8_t>& initial,
                       std::string& problem) override;
  bool Update(std::string_view name, std::size_t limit,
              const std::function<void(std::vector<std::uint8_t>&)>& edit,
              std::string& problem) override;

 private:
  // The writer, with any run of empty key polls written out before the next record.
  RecordWriter& Next();
  void Answer(AnswerKind kind, unsigned value);
  bool NoteSave(bool ok, const std::string& problem);

  Backend& inner_;
  std::string commandTail_;
  RecordWriter writer_;
  std::uint64_t emptyPolls_ = 0;
  std::int64_t clock_ = 0;
  std::int64_t timeOfDay_ = 0;
  // The setup file as last read: a read is recorded as what changed since.
  std::vector<std::uint8_t> file_;
};

}  // namespace qvz
