// A back end without a display: a virtual clock that moves only when the game waits, key presses
// scripted at virtual times, and everything the game shows, plays and prints kept for inspection.
// A whole game runs in it in a fraction of a second, the same way every time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "machine/backend.h"
#include "machine/memory_storage.h"

namespace qvz {

struct PlayedTone {
  double start = 0;  // virtual seconds
  Tone tone;
};

// Raised when a game in the headless back end waits past its time limit: a test that would
// otherwise hang fails instead.
struct VirtualTimeLimit {
  double at = 0;
};

class HeadlessBackend : public Backend {
 public:
  // Files in memory, or in `files` (a folder of a test, say).
  HeadlessBackend();
  explicit HeadlessBackend(Storage& files);

  // --- Set-up for a test -----------------------------------------------------------------------
  void SetStartTimeOfDay(double seconds) { startTimeOfDay_ = seconds; }
  void SetDisplayAvailable(bool available) { displayAvailable_ = available; }
  void SetTimeLimit(double seconds) { timeLimit_ = seconds; }
  void SetPrinterStatus(std::uint8_t status) { printerStatus_ = status; }
  // Makes the next print jobs fail although the printer reports itself ready.
  void SetPrintJobsFail(bool fail) { printJobsFail_ = fail; }
  // Whether the terminal's text, the tones and the printed pages are kept for inspection (they
  // are by default). A fast replay looks only at how the game ends and keeps none of them, so
  // that however long it runs, its memory stays the same.
  void SetKeepHistory(bool keep) { keepHistory_ = keep; }

  // Key presses delivered once the virtual clock reaches `at` (in order of time, then of call).
  void PressAt(double at, KeyPress key);
  // Ordinary characters typed at `at`, one every `interval` seconds.
  void TypeAt(double at, std::string_view text, double interval = 0.01);
  // Called at the start of every wait, before the clock moves: a test's player can look at the
  // screen there and press keys (PressAt with Now()).
  std::function<void(HeadlessBackend&)> onWait;

  // --- What happened ---------------------------------------------------------------------------
  double Now() const { return now_; }
  bool DisplayOpened() const { return displayOpened_; }
  const std::string& TerminalText() const { return terminal_; }
  // The tones the speaker was given, each at its start; those a cut dropped before they began
  // to sound are gone.
  const std::vector<PlayedTone>& Played() const { return played_; }
  const std::vector<std::string>& PrintedJobs() const { return printed_; }
  int PresentCount() const { return presents_; }
  size_t PendingKeys() const { return scripted_.size(); }
  // The line hints, in order (ReadingLine).
  const std::vector<LineRead>& LineHints() const { return lineHints_; }

  // --- Backend ---------------------------------------------------------------------------------
  bool DisplayAvailable() override { return displayAvailable_; }
  void OpenDisplay() override { displayOpened_ = true; }
  double Monotonic() override { return now_; }
  double StartTimeOfDay() override { return startTimeOfDay_; }
  void WaitUntil(double until) override;
  void PollInput(std::vector<KeyPress>& out) override;
  void Present(const Screen&, const Rect&) override { ++presents_; }
  void Terminal(std::string_view text) override {
    if (keepHistory_) terminal_ += text;
  }
  void QueueTones(const std::vector<Tone>& tones) override;
  double SoundPending() override;
  std::uint8_t PrinterStatus() override { return printerStatus_; }
  bool PrintJob(std::string_view text) override;
  Storage& Files() override { return *files_; }
  void ReadingLine(LineRead what) override {
    if (keepHistory_) lineHints_.push_back(what);
  }

 private:
  MemoryStorage memory_;
  Storage* files_ = &memory_;
  double now_ = 0;
  double startTimeOfDay_ = 12 * 3600.0;
  double timeLimit_ = 24 * 3600.0;
  bool displayAvailable_ = true;
  bool displayOpened_ = false;
  bool keepHistory_ = true;
  std::multimap<double, KeyPress> scripted_;
  std::string terminal_;
  std::vector<PlayedTone> played_;
  // The tones queued that had not ended at the last QueueTones, each from its start to its end.
  struct Span {
    double start = 0;
    double end = 0;
  };
  std::deque<Span> queued_;
  double soundEnd_ = 0;
  std::uint8_t printerStatus_ = 0x90;
  bool printJobsFail_ = false;
  std::vector<std::string> printed_;
  int presents_ = 0;
  std::vector<LineRead> lineHints_;
};

}  // namespace qvz
