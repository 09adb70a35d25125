// The machine's construction, the speaker, the printer and the end of the program; the rest
// lives in machine_text.cpp, machine_raster.cpp, machine_keys.cpp and machine_clock.cpp.
#include "machine/machine.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qvz {

int RoundToInt(double value) {
  return static_cast<int>(std::nearbyint(value));
}

namespace {

// Slack when the back end's answer is matched against the lengths queued: a sound card rounds
// every entry to whole samples, and a recorded answer is rounded to microseconds.
constexpr double kSoundSlack = 1e-4;
// The shortest wait for room in the queue, so that a queue that has not moved on yet is not
// asked again at once.
constexpr double kMinSoundWait = 0.001;

}  // namespace

Machine::Machine(Backend& backend) : backend_(backend) {}

// --- Speaker and printer -----------------------------------------------------------------------

void Machine::PlayMusic(std::string_view text) {
  Check();
  bool foreground = false;
  const std::vector<Tone> tones = music_.Play(text, foreground);
  QueueSound(tones);
  if (!foreground) return;
  while (backend_.SoundPending() > 0) {
    Present();
    backend_.WaitUntil(backend_.Monotonic() + std::min(backend_.SoundPending(), 0.05));
    Check();
  }
}

void Machine::SoundTone(double frequency, double ticks) {
  Check();
  QueueSound({Tone{frequency, ticks / kTicksPerSecond, 0}});
}

bool Machine::SoundRoom(int entries) {
  if (SoundWaiting() + entries <= kSoundQueueEntries) return true;
  UpdateSound();
  return SoundWaiting() + entries <= kSoundQueueEntries;
}

bool Machine::SoundEntryStarted(std::uint64_t number) {
  const auto known = [&] {
    return number < soundEnded_ ||
           (number == soundEnded_ && !sounding_.empty() && frontPlayed_ > kSoundSlack);
  };
  if (known()) return true;
  if (number >= soundQueued_) return false;
  UpdateSound();
  return known();
}

int Machine::SoundWaiting() const {
  const bool frontSounds = !sounding_.empty() && frontPlayed_ > kSoundSlack;
  return static_cast<int>(sounding_.size()) - (frontSounds ? 1 : 0);
}

void Machine::UpdateSound() {
  double played = soundingSeconds_ - backend_.SoundPending();
  while (!sounding_.empty() && sounding_.front() <= played + kSoundSlack) {
    played -= sounding_.front();
    soundingSeconds_ -= sounding_.front();
    sounding_.pop_front();
    ++soundEnded_;
  }
  if (sounding_.empty()) soundingSeconds_ = 0;
  frontPlayed_ = sounding_.empty() ? 0 : std::max(0.0, played);
}

// The back end is asked only when the queue as last seen has too little room: tones played into
// a queue with room cost no question at all.
void Machine::QueueSound(const std::vector<Tone>& tones) {
  std::size_t next = 0;
  while (next < tones.size()) {
    const auto left = static_cast<int>(std::min<std::size_t>(tones.size() - next, 1u << 20));
    if (SoundWaiting() + left > kSoundQueueEntries) UpdateSound();
    const int room = kSoundQueueEntries - SoundWaiting();
    if (room <= 0) {
      // Full: wait until the oldest entry has ended (or a key comes), keeping the statement
      // boundaries running.
      Present();
      const double rest = sounding_.front() - frontPlayed_;
      backend_.WaitUntil(backend_.Monotonic() + std::max(rest, kMinSoundWait));
      Check();
      continue;
    }
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(room), tones.size() - next);
    const auto first = tones.begin() + static_cast<std::ptrdiff_t>(next);
    if (next == 0 && count == tones.size()) {
      backend_.QueueTones(tones);
    } else {
      backend_.QueueTones(std::vector<Tone>(first, first + static_cast<std::ptrdiff_t>(count)));
    }
    for (auto it = first; it != first + static_cast<std::ptrdiff_t>(count); ++it) {
      const double seconds = it->Length();
      if (seconds <= 0) continue;  // takes no time and no room
      sounding_.push_back(seconds);
      soundingSeconds_ += seconds;
      ++soundQueued_;
    }
    next += count;
  }
}

void Machine::PrintToPrinter(std::string_view text, Ending ending) {
  printJob_ += text;
  if (ending == Ending::Newline) printJob_ += "\r\n";
}

bool Machine::EndPrintJob() {
  const bool ok = backend_.PrintJob(printJob_);
  printJob_.clear();
  return ok;
}

void Machine::EndProgram(int status) {
  Present();
  throw ProgramEnd{status};
}

std::optional<int> RunToEnd(const std::function<void()>& part) {
  try {
    part();
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  return std::nullopt;
}

}  // namespace qvz
