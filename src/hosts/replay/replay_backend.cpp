/*
 * Replays a recording by answering each Backend and Storage question with the next record of
 * body_, read through reader_. A record of another kind throws ReplayMismatch, and one that breaks
 * a range rule calls Damaged, which throws too. The clock and the time of day are recorded as
 * changes and file reads as patches, so clock_, timeOfDay_ and file_ carry over from record to
 * record. Once PollInput hands the player's stop to the game, Live() turns true and the recording
 * is no longer read.
 */
#include "hosts/replay/replay_backend.h"

#include <algorithm>

namespace qvz {

namespace {

// No setup file is anywhere near this long; a larger size means a damaged record.
constexpr std::uint64_t kMaxFileSize = 16u << 20;
// Times beyond a hundred days mean a damaged record (and keep the sums far from overflowing).
constexpr std::int64_t kMaxMicros = 100LL * 86400 * 1000000;
constexpr std::int64_t kLastMicroOfDay = 86401LL * 1000000 - 1;
// Far more key presses than a keyboard delivers between two looks of the game, and far more text
// than a save's one-line problem: more means a damaged record (and would cost memory for
// nothing).
constexpr std::uint64_t kMaxKeysAtOnce = 4096;
constexpr std::uint64_t kMaxProblemLength = 1024;

// Names what a record holds, for the mismatch messages; an Answer argument whose low two bits are
// 3 has no AnswerKind and names an unknown question.
const char* Describe(RecordTag tag, std::uint64_t argument) {
  switch (tag) {
    case RecordTag::Clock:
      return "the clock";
    case RecordTag::NoKeys:
    case RecordTag::Keys:
      return "the keyboard";
    case RecordTag::TimeOfDay:
      return "the time of day";
    case RecordTag::Sound:
      return "the speaker";
    case RecordTag::Answer:
      switch (static_cast<AnswerKind>(argument & 3)) {
        case AnswerKind::Display:
          return "the display";
        case AnswerKind::Printer:
          return "the printer's status";
        case AnswerKind::PrintJob:
          return "a print job";
      }
      return "an unknown question";
    case RecordTag::FileRead:
      return "a read of the setup file";
    case RecordTag::FileWrite:
      return "a save of the setup file";
  }
  return "an unknown question";
}

}  // namespace

// reader_ points into body_, which is declared before it and is const, so the buffer exists before
// reader_ is built and never moves while reader_ walks it.
ReplayBackend::ReplayBackend(Backend& inner, std::vector<std::uint8_t> records, ReplayPace pace)
    : inner_(inner), body_(std::move(records)), reader_(body_.data(), body_.size()), pace_(pace) {}

void ReplayBackend::Damaged(const char* why) const {
  throw ReplayMismatch{"the recording is damaged at byte " + std::to_string(reader_.Position()) +
                       " of its records" + (why != nullptr ? std::string(": ") + why : "")};
}

// Bounding each step keeps both operands within a hundred days, so the sum cannot overflow: micros
// 1,000,000 and zigzagDelta 3 give a delta of -2 and a sum of 999,998.
std::int64_t ReplayBackend::Add(std::int64_t micros, std::uint64_t zigzagDelta) const {
  const std::int64_t delta = RecordReader::UnZigZag(zigzagDelta);
  if (delta > kMaxMicros || delta < -kMaxMicros) Damaged();
  const std::int64_t sum = micros + delta;
  if (sum > kMaxMicros || sum < -kMaxMicros) Damaged();
  return sum;
}

std::uint64_t ReplayBackend::Number() {
  std::uint64_t value = 0;
  if (!reader_.Number(value)) Damaged();
  return value;
}

// The count is checked against what is left while still 64 bits wide, so the cast to size_t cannot
// wrap.
const std::uint8_t* ReplayBackend::Bytes(std::uint64_t count) {
  const std::uint8_t* at = nullptr;
  if (count > reader_.Left() || !reader_.Bytes(static_cast<std::size_t>(count), at)) Damaged();
  return at;
}

// A first number of 82 splits into tag 2 (Keys) and argument 10. While emptyPolls_ is above zero
// the recording still owes the game empty keyboard polls, so any other question is a mismatch.
std::uint64_t ReplayBackend::Expect(RecordTag tag, const char* asked) {
  const std::string where = " (record at byte " + std::to_string(reader_.Position()) + ")";
  if (emptyPolls_ > 0) {
    throw ReplayMismatch{std::string("the game asked for ") + asked +
                         " where the recording has the keyboard" + where};
  }
  if (reader_.AtEnd()) {
    throw ReplayMismatch{std::string("the game asked for ") + asked +
                         " after the end of the recording"};
  }
  const std::uint64_t first = Number();
  const auto found = static_cast<RecordTag>(first & 7);
  const std::uint64_t argument = first >> 3;
  if (found != tag) {
    throw ReplayMismatch{std::string("the game asked for ") + asked + " where the recording has " +
                         Describe(found, argument) + where};
  }
  return argument;
}

// The argument's low two bits pick the kind and the rest is the answer: argument 9 is a printer
// status of 2.
unsigned ReplayBackend::ExpectAnswer(AnswerKind kind, const char* asked) {
  const std::size_t at = reader_.Position();
  const std::uint64_t argument = Expect(RecordTag::Answer, asked);
  if (static_cast<AnswerKind>(argument & 3) != kind) {
    throw ReplayMismatch{std::string("the game asked for ") + asked + " where the recording has " +
                         Describe(RecordTag::Answer, argument) + " (record at byte " +
                         std::to_string(at) + ")"};
  }
  return static_cast<unsigned>(argument >> 2);
}

void ReplayBackend::TakePlayerKeys() {
  std::vector<KeyPress> keys;
  inner_.PollInput(keys);
  for (const KeyPress& key : keys) {
    const bool stops = key.kind == KeyPress::Kind::Break || key.kind == KeyPress::Kind::Quit;
    if (stops && !stop_) stop_ = key;
  }
}

// The first call ties the first recorded time to the inner clock's now: asked 2.0 at inner time
// 100.0, offset_ becomes 98.0, and a later 2.5 waits until inner time 100.5. Keys are taken before
// each wait, so a stop ends the waiting.
void ReplayBackend::PaceTo(double seconds) {
  if (pace_ != ReplayPace::Recorded) return;
  if (!paceStarted_) {
    paceStarted_ = true;
    offset_ = inner_.Monotonic() - seconds;
  }
  for (;;) {
    TakePlayerKeys();
    if (stop_ || inner_.Monotonic() - offset_ >= seconds) return;
    inner_.WaitUntil(offset_ + seconds);
  }
}

bool ReplayBackend::DisplayAvailable() {
  if (Live()) return true;
  return ExpectAnswer(AnswerKind::Display, "the display") != 0;
}

void ReplayBackend::OpenDisplay() {
  if (pace_ == ReplayPace::Recorded && !inner_.DisplayAvailable()) {
    inner_.Terminal("qvz: no display to show the replay in; it runs unseen\n");
  }
  inner_.OpenDisplay();
}

double ReplayBackend::Monotonic() {
  // After the stop the clock follows the inner clock on from the last recorded value and never
  // goes back; in a fast replay pacing never started, so it stays where the recording left it.
  if (Live()) {
    if (paceStarted_)
      clock_ = std::max(clock_, static_cast<std::int64_t>((inner_.Monotonic() - offset_) * 1e6));
    return MicrosToSeconds(clock_);
  }
  const std::int64_t now = Add(clock_, Expect(RecordTag::Clock, "the clock"));
  // The clock is a steady one: no game ever saw it go back.
  if (now < clock_) Damaged("the clock goes back");
  clock_ = now;
  const double seconds = MicrosToSeconds(clock_);
  PaceTo(seconds);
  return seconds;
}

double ReplayBackend::StartTimeOfDay() {
  if (!Live()) {
    timeOfDay_ = Add(timeOfDay_, Expect(RecordTag::TimeOfDay, "the time of day"));
    // From midnight to the end of the day, a leap second included.
    if (timeOfDay_ < 0 || timeOfDay_ > kLastMicroOfDay) Damaged("no time of day");
  }
  return MicrosToSeconds(timeOfDay_);
}

void ReplayBackend::PollInput(std::vector<KeyPress>& out) {
  // The player's keys are looked at first, so a stop cuts even a run of empty polls short; handing
  // it over makes Live() true, so it is delivered once.
  TakePlayerKeys();
  if (Live()) return;
  if (stop_) {
    out.push_back(*stop_);
    stopDelivered_ = true;
    return;
  }
  if (emptyPolls_ > 0) {
    --emptyPolls_;
    return;
  }
  if (reader_.AtEnd()) {
    throw ReplayMismatch{"the game asked for the keyboard after the end of the recording"};
  }
  // A NoKeys record of count n answers this poll and n - 1 later ones; a NoKeys of count 0 falls
  // through to the mismatch below.
  const std::uint64_t first = Number();
  const auto tag = static_cast<RecordTag>(first & 7);
  const std::uint64_t count = first >> 3;
  if (tag == RecordTag::NoKeys && count > 0) {
    emptyPolls_ = count - 1;
    return;
  }
  if (tag != RecordTag::Keys) {
    throw ReplayMismatch{std::string("the game asked for the keyboard where the recording has ") +
                         Describe(tag, count)};
  }
  if (count > kMaxKeysAtOnce) Damaged("more key presses at once than a keyboard gives");
  if (count == 0 || count > reader_.Left()) Damaged();
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t key = Number();
    // A key number holds its kind in the low two bits and its code above them: 261 is kind 1 with
    // code 65.
    if ((key >> 2) > 255) Damaged();
    out.push_back(
        KeyPress{static_cast<KeyPress::Kind>(key & 3), static_cast<std::uint8_t>(key >> 2)});
  }
}

double ReplayBackend::SoundPending() {
  if (Live()) return 0;
  const std::uint64_t micros = Expect(RecordTag::Sound, "the speaker");
  if (micros > static_cast<std::uint64_t>(kMaxMicros)) Damaged();
  return MicrosToSeconds(static_cast<std::int64_t>(micros));
}

std::uint8_t ReplayBackend::PrinterStatus() {
  if (Live()) return 0;
  return static_cast<std::uint8_t>(ExpectAnswer(AnswerKind::Printer, "the printer's status"));
}

bool ReplayBackend::PrintJob(std::string_view) {
  if (Live()) return false;
  return ExpectAnswer(AnswerKind::PrintJob, "a print job") != 0;
}

std::vector<std::uint8_t> ReplayBackend::Read(std::string_view, std::size_t limit) {
  if (Live()) return file_;
  // Runs of gap, length and bytes patch file_; bytes in the gaps keep what the previous read left
  // there, and zero beyond its old size. A size of 10 with one run of gap 4 and length 3 replaces
  // bytes 4 to 6.
  const std::uint64_t runs = Expect(RecordTag::FileRead, "a read of the setup file");
  const std::uint64_t size = Number();
  // A read answers at most what was asked for.
  if (size > limit || size > kMaxFileSize || runs > reader_.Left()) Damaged();
  file_.resize(static_cast<std::size_t>(size));
  std::uint64_t at = 0;
  for (std::uint64_t i = 0; i < runs; ++i) {
    const std::uint64_t gap = Number();
    if (gap > size - at) Damaged();
    at += gap;
    const std::uint64_t length = Number();
    if (length > size - at) Damaged();
    std::copy_n(Bytes(length), length, file_.begin() + static_cast<std::ptrdiff_t>(at));
    at += length;
  }
  return file_;
}

bool ReplayBackend::CreateIfMissing(std::string_view, const std::vector<std::uint8_t>&,
                                    std::string& problem) {
  return Saved(problem);
}

// The edit is never called; only the recorded outcome is returned.
bool ReplayBackend::Update(std::string_view, std::size_t,
                           const std::function<void(std::vector<std::uint8_t>&)>&,
                           std::string& problem) {
  return Saved(problem);
}

// An outcome of 0 is a successful save; any other n is followed by n - 1 bytes of problem text, so
// 6 brings five bytes.
bool ReplayBackend::Saved(std::string& problem) {
  if (Live()) return true;
  const std::uint64_t outcome = Expect(RecordTag::FileWrite, "a save of the setup file");
  if (outcome == 0) return true;
  if (outcome - 1 > kMaxProblemLength) Damaged("a save's problem longer than any");
  const std::uint8_t* text = Bytes(outcome - 1);
  problem.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(outcome - 1));
  return false;
}

}  // namespace qvz
