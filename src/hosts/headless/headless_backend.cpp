/*
 * Carries out the headless back end: scripted key presses held in a time-ordered multimap, a clock
 * that only WaitUntil moves forward, and a tone queue whose spans tell when the speaker falls
 * silent.
 */
#include "hosts/headless/headless_backend.h"

#include <algorithm>

namespace qvz {

HeadlessBackend::HeadlessBackend() = default;

HeadlessBackend::HeadlessBackend(Storage& files) : files_(&files) {}

void HeadlessBackend::PressAt(double at, KeyPress key) {
  scripted_.emplace(at, key);
}

void HeadlessBackend::TypeAt(double at, std::string_view text, double interval) {
  for (char c : text) {
    PressAt(at, KeyPress::Char(static_cast<std::uint8_t>(c)));
    at += interval;
  }
}

void HeadlessBackend::WaitUntil(double until) {
  if (onWait) onWait(*this);
  double target = until;
  // The clock stops at the next scripted key if that comes first and never moves back: from 5,
  // with until 10 and a key at 7, it moves to 7, so the game sees the key on time.
  if (!scripted_.empty()) target = std::min(target, scripted_.begin()->first);
  now_ = std::max(now_, target);
  // Thrown after the clock has moved, so a test stuck in waits fails instead of looping.
  if (now_ > timeLimit_) throw VirtualTimeLimit{now_};
}

void HeadlessBackend::PollInput(std::vector<KeyPress>& out) {
  while (!scripted_.empty() && scripted_.begin()->first <= now_) {
    out.push_back(scripted_.begin()->second);
    scripted_.erase(scripted_.begin());
  }
}

void HeadlessBackend::QueueTones(const std::vector<Tone>& tones) {
  while (!queued_.empty() && queued_.front().end <= now_) queued_.pop_front();
  // Spans that had ended by now were dropped just above, so a cut removes only tones still to
  // come.
  for (const Tone& t : tones) {
    if (t.IsCut()) {
      // The tones that have not begun to sound go, from the history too.
      while (!queued_.empty() && queued_.back().start >= now_) {
        queued_.pop_back();
        if (keepHistory_ && !played_.empty()) played_.pop_back();
      }
      soundEnd_ = queued_.empty() ? now_ : queued_.back().end;
      continue;
    }
    // A tone starts when the ones before it end, or now if the speaker is silent.
    const double at = std::max(now_, soundEnd_);
    if (keepHistory_) played_.push_back({at, t});
    soundEnd_ = at + t.Length();
    queued_.push_back({at, soundEnd_});
  }
}

double HeadlessBackend::SoundPending() {
  return std::max(0.0, soundEnd_ - now_);
}

bool HeadlessBackend::PrintJob(std::string_view text) {
  // A print job needs bit 0x10 of the printer status to be set; the default status 0x90 has it.
  if (!(printerStatus_ & 0x10) || printJobsFail_) return false;
  if (keepHistory_) printed_.emplace_back(text);
  return true;
}

}  // namespace qvz
