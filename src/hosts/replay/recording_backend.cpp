/*
 * Forwards each call to the inner back end and writes its answer through writer_ as a tagged
 * record, in call order. Each record goes through Next(), which first writes the count of empty
 * key polls as one NoKeys record. Clock and time of day are stored as zigzagged microsecond deltas
 * from the previous value. Setup-file reads are stored as the runs that changed since the last
 * read, and saves as their outcome only.
 */
#include "hosts/replay/recording_backend.h"

#include <algorithm>
#include <cmath>

namespace qvz {

namespace {

// Equal stretches shorter than this do not split a changed run: a run costs two numbers.
constexpr std::size_t kMinGap = 3;

struct Run {
  std::size_t start = 0;
  std::size_t end = 0;  // one past
};

// The stretches in which `now` differs from `before` (bytes past the end of `before` differ).
std::vector<Run> ChangedRuns(const std::vector<std::uint8_t>& before,
                             const std::vector<std::uint8_t>& now) {
  std::vector<Run> runs;
  const auto differs = [&](std::size_t i) { return i >= before.size() || before[i] != now[i]; };
  for (std::size_t i = 0; i < now.size();) {
    if (!differs(i)) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < now.size() && differs(end)) ++end;
    // Equal stretches shorter than kMinGap join the previous run: before {1,2,3,4,5,6} and now
    // {1,9,3,4,9,6,7} give [1,2), then [4,5) after a gap of 2, merged to [1,5), then [6,7), merged
    // to [1,7).
    if (!runs.empty() && i - runs.back().end < kMinGap) {
      runs.back().end = end;
    } else {
      runs.push_back({i, end});
    }
    i = end;
  }
  return runs;
}

}  // namespace

RecordWriter& RecordingBackend::Next() {
  if (emptyPolls_ > 0) {
    writer_.Record(RecordTag::NoKeys, emptyPolls_);
    emptyPolls_ = 0;
  }
  return writer_;
}

Recording RecordingBackend::Finish(const RunEnding& ending) {
  // Writes out empty polls still counted, so they are in the recording.
  Next();
  return Recording{commandTail_, writer_.Out(), ending, std::string(ProgramVersion())};
}

void RecordingBackend::Answer(AnswerKind kind, unsigned value) {
  // The value sits above the two low bits, which carry the kind.
  Next().Record(RecordTag::Answer,
                (static_cast<std::uint64_t>(value) << 2) | static_cast<std::uint64_t>(kind));
}

bool RecordingBackend::DisplayAvailable() {
  const bool available = inner_.DisplayAvailable();
  Answer(AnswerKind::Display, available ? 1 : 0);
  return available;
}

double RecordingBackend::Monotonic() {
  // Rounded up to whole microseconds and returned in that form, so 1.0000004 s becomes 1000001 µs;
  // the delta may be negative, which ZigZag folds into an unsigned number.
  const auto micros = static_cast<std::int64_t>(std::ceil(inner_.Monotonic() * 1e6));
  Next().Record(RecordTag::Clock, RecordWriter::ZigZag(micros - clock_));
  clock_ = micros;
  return MicrosToSeconds(micros);
}

double RecordingBackend::StartTimeOfDay() {
  // Rounded to the nearest microsecond, unlike Monotonic, and recorded as a delta from the
  // previous answer.
  const std::int64_t micros = std::llround(inner_.StartTimeOfDay() * 1e6);
  Next().Record(RecordTag::TimeOfDay, RecordWriter::ZigZag(micros - timeOfDay_));
  timeOfDay_ = micros;
  return MicrosToSeconds(micros);
}

void RecordingBackend::PollInput(std::vector<KeyPress>& out) {
  const std::size_t before = out.size();
  inner_.PollInput(out);
  // A poll that adds nothing is only counted; Next() writes the count before the next record.
  if (out.size() == before) {
    ++emptyPolls_;
    return;
  }
  RecordWriter& w = Next();
  // The number of new keys, then each key as its code shifted left two bits with its kind below.
  w.Record(RecordTag::Keys, out.size() - before);
  for (std::size_t i = before; i < out.size(); ++i) {
    w.Number(static_cast<std::uint64_t>(out[i].code) << 2 |
             static_cast<std::uint64_t>(out[i].kind));
  }
}

double RecordingBackend::SoundPending() {
  const double pending = std::max(0.0, inner_.SoundPending());
  // Rounded up, so that sound still playing is never answered as done.
  const auto micros = static_cast<std::int64_t>(std::ceil(pending * 1e6));
  Next().Record(RecordTag::Sound, static_cast<std::uint64_t>(micros));
  return MicrosToSeconds(micros);
}

std::uint8_t RecordingBackend::PrinterStatus() {
  const std::uint8_t status = inner_.PrinterStatus();
  Answer(AnswerKind::Printer, status);
  return status;
}

bool RecordingBackend::PrintJob(std::string_view cp437Text) {
  const bool ok = inner_.PrintJob(cp437Text);
  Answer(AnswerKind::PrintJob, ok ? 1 : 0);
  return ok;
}

std::vector<std::uint8_t> RecordingBackend::Read(std::string_view name, std::size_t limit) {
  std::vector<std::uint8_t> bytes = inner_.Files().Read(name, limit);
  const std::vector<Run> runs = ChangedRuns(file_, bytes);
  RecordWriter& w = Next();
  // The run count, the full length, then per run its distance from the previous run's end, its
  // length and its bytes. The first read compares against an empty file_, so a nonempty file goes
  // as one run.
  w.Record(RecordTag::FileRead, runs.size());
  w.Number(bytes.size());
  std::size_t at = 0;
  for (const Run& run : runs) {
    w.Number(run.start - at);
    w.Number(run.end - run.start);
    w.Bytes(bytes.data() + run.start, run.end - run.start);
    at = run.end;
  }
  file_ = bytes;
  return bytes;
}

bool RecordingBackend::CreateIfMissing(std::string_view name,
                                       const std::vector<std::uint8_t>& initial,
                                       std::string& problem) {
  return NoteSave(inner_.Files().CreateIfMissing(name, initial, problem), problem);
}

bool RecordingBackend::Update(std::string_view name, std::size_t limit,
                              const std::function<void(std::vector<std::uint8_t>&)>& edit,
                              std::string& problem) {
  return NoteSave(inner_.Files().Update(name, limit, edit, problem), problem);
}

bool RecordingBackend::NoteSave(bool ok, const std::string& problem) {
  RecordWriter& w = Next();
  if (ok) {
    w.Record(RecordTag::FileWrite, 0);
  } else {
    // Success is 0; a failure records the problem's length plus one, so a failure with an empty
    // problem still differs from success.
    w.Record(RecordTag::FileWrite, problem.size() + 1);
    w.Bytes(reinterpret_cast<const std::uint8_t*>(problem.data()), problem.size());
  }
  return ok;
}

}  // namespace qvz
