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

// Entries of the queue that a list of tones takes: those that take time.
int EntriesOf(const std::vector<Tone>& tones) {
  return static_cast<int>(
      std::count_if(tones.begin(), tones.end(), [](const Tone& t) { return t.Length() > 0; }));
}

}  // namespace

Machine::Machine(Backend& backend) : backend_(backend) {}

// --- Speaker and printer -----------------------------------------------------------------------

bool Machine::PlayMusic(std::string_view text, const SoundFit& fit) {
  Check();
  bool foreground = false;
  // The settings the string makes apply whether or not its tones are queued.
  const std::vector<Tone> tones = music_.Play(text, foreground);
  if (!foreground) return QueueBackground(tones, fit);
  HandOver(tones);
  while (backend_.SoundPending() > 0) {
    Present();
    backend_.WaitUntil(backend_.Monotonic() + std::min(backend_.SoundPending(), 0.05));
    Check();
  }
  return true;
}

bool Machine::SoundTone(double frequency, double ticks) {
  Check();
  return QueueBackground({Tone{frequency, ticks / kTicksPerSecond, 0}}, {});
}

bool Machine::SoundFits(int entries, double startWithin) {
  if (FitsAsSeen(entries, startWithin)) return true;
  UpdateSound();
  return FitsAsSeen(entries, startWithin);
}

bool Machine::SoundEntryStarted(std::uint64_t number) {
  if (number >= soundQueued_) return false;
  const auto waits = [&] {
    for (std::size_t i = 0; i < sounding_.size(); ++i) {
      if (sounding_[i].number == number) return i > 0 || frontPlayed_ <= kSoundSlack;
    }
    return false;  // ended or dropped
  };
  if (!waits()) return true;
  UpdateSound();
  return !waits();
}

bool Machine::FitsAsSeen(int entries, double startWithin) const {
  // Time since the last look has only played more, so what was queued then starts no later.
  return SoundWaiting() + entries <= kSoundQueueEntries &&
         soundingSeconds_ - frontPlayed_ <= startWithin + kSoundSlack;
}

int Machine::SoundWaiting() const {
  const bool frontSounds = !sounding_.empty() && frontPlayed_ > kSoundSlack;
  return static_cast<int>(sounding_.size()) - (frontSounds ? 1 : 0);
}

void Machine::UpdateSound() {
  double played = soundingSeconds_ - backend_.SoundPending();
  while (!sounding_.empty() && sounding_.front().tone.Length() <= played + kSoundSlack) {
    played -= sounding_.front().tone.Length();
    soundingSeconds_ -= sounding_.front().tone.Length();
    sounding_.pop_front();
  }
  if (sounding_.empty()) soundingSeconds_ = 0;
  frontPlayed_ = sounding_.empty() ? 0 : std::max(0.0, played);
}

// The back end is asked only when the queue as last seen has too little room or starts too late:
// sound played into a queue with room costs no question at all.
bool Machine::QueueBackground(const std::vector<Tone>& tones, const SoundFit& fit) {
  const int entries = EntriesOf(tones);
  if (entries > 0 && !SoundFits(entries, fit.startWithin)) {
    if (!fit.cutBefore) return false;
    CutSound(*fit.cutBefore);
    if (!FitsAsSeen(entries, fit.startWithin)) return false;
  }
  HandOver(tones);
  return true;
}

void Machine::HandOver(const std::vector<Tone>& tones) {
  if (tones.empty()) return;
  backend_.QueueTones(tones);
  for (const Tone& t : tones) {
    if (t.Length() <= 0) continue;  // takes no time and no room
    sounding_.push_back({soundQueued_++, t});
    soundingSeconds_ += t.Length();
  }
}

// Called right after a look at the back end (SoundFits answered no), so the entry sounding is
// known.
void Machine::CutSound(std::uint64_t before) {
  const bool frontSounds = !sounding_.empty() && frontPlayed_ > kSoundSlack;
  std::deque<SoundEntry> kept;
  std::vector<Tone> again{Tone::Cut()};
  for (std::size_t i = 0; i < sounding_.size(); ++i) {
    const SoundEntry& e = sounding_[i];
    if (i == 0 && frontSounds) {
      kept.push_back(e);
    } else if (e.number >= before) {
      kept.push_back(e);
      again.push_back(e.tone);
    }
  }
  if (kept.size() == sounding_.size()) return;  // nothing to drop
  backend_.QueueTones(again);
  if (!frontSounds) frontPlayed_ = 0;
  sounding_ = std::move(kept);
  soundingSeconds_ = 0;
  for (const SoundEntry& e : sounding_) soundingSeconds_ += e.tone.Length();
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
