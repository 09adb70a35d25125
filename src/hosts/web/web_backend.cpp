#include "hosts/web/web_backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "hosts/web/web_page.h"
#include "machine/cp437.h"

namespace qvz {

namespace {

// Sound is rendered this far ahead of what the browser is playing: enough to ride over the
// game's longest stretch without a wait (a clock tick), short enough that a tone starts soon
// after it is queued.
constexpr double kAudioAhead = 0.12;
constexpr int kAudioChunk = 1024;
// While sound is playing, a wait is cut into pieces of at most this length to render more.
constexpr double kAudioWake = 0.04;
constexpr double kPumpInterval = 0.005;
constexpr int kMaxKeysPerPoll = 64;

}  // namespace

WebBackend::WebBackend(Printer& printer, Storage& files)
    : start_(qvz_clock()),
      startTimeOfDay_(qvz_local_time_of_day()),
      rgba_(static_cast<size_t>(kScreenWidth * kScreenHeight * 4), 0),
      palette_(DefaultPalette()),
      speaker_(Speaker::kSampleRate),
      samples_(kAudioChunk),
      printer_(printer),
      files_(files) {}

void WebBackend::OpenDisplay() {
  if (displayOpen_) return;
  displayOpen_ = true;
  qvz_open_display();
}

// The page's clock, which stands still while the page is hidden: the machine is suspended then.
double WebBackend::Monotonic() {
  return (qvz_clock() - start_) / 1000.0;
}

// --- Display -----------------------------------------------------------------------------------

void WebBackend::Present(const Screen& screen, const Rect& dirty) {
  if (!displayOpen_) return;
  Rect area = ClampToScreen(dirty);
  if (screen.Palette() != palette_ || !drawn_) {
    palette_ = screen.Palette();
    drawn_ = true;
    area = Rect{0, 0, kScreenWidth - 1, kScreenHeight - 1};
  }
  if (area.Empty()) return;
  std::array<std::uint32_t, 16> colours{};
  for (size_t i = 0; i < colours.size(); ++i) {
    const std::uint8_t rgba[4] = {Component8(palette_[i].red), Component8(palette_[i].green),
                                  Component8(palette_[i].blue), 255};
    std::memcpy(&colours[i], rgba, 4);
  }
  const std::uint8_t* pixels = screen.Pixels();
  for (int y = area.y1; y <= area.y2; ++y) {
    const size_t at = static_cast<size_t>(y * kScreenWidth);
    for (int x = area.x1; x <= area.x2; ++x) {
      std::memcpy(&rgba_[4 * (at + static_cast<size_t>(x))], &colours[pixels[at + x] & 15], 4);
    }
  }
  qvz_present(rgba_.data(), area.x1, area.y1, area.x2 - area.x1 + 1, area.y2 - area.y1 + 1);
  // A recording watched "to the end" computes on without waiting: the browser still shows its
  // pictures and takes clicks now and then.
  if (qvz_busy() != 0) qvz_wait(0);
}

// --- Time and input ----------------------------------------------------------------------------

void WebBackend::WaitUntil(double until) {
  for (;;) {
    PumpAudio();
    if (qvz_keys_waiting() != 0) return;
    double left = until - Monotonic();
    if (left <= 0) return;
    if (speaker_.Pending() > 0) left = std::min(left, kAudioWake);
    // Rounded up to whole milliseconds, as the browser's timers count them, so that a wait never
    // ends a little early and comes round again at once.
    qvz_wait(std::ceil(left * 1000.0));
  }
}

void WebBackend::PollInput(std::vector<KeyPress>& out) {
  // Busy game code asks for input at every statement; sound is rendered on at most this often.
  if (const double now = Monotonic(); now - lastPump_ >= kPumpInterval) {
    lastPump_ = now;
    PumpAudio();
  }
  std::int32_t keys[2 * kMaxKeysPerPoll];
  const int count = qvz_take_keys(keys, kMaxKeysPerPoll);
  for (int i = 0; i < count; ++i) {
    const std::int32_t kind = keys[2 * i];
    const std::int32_t code = keys[2 * i + 1];
    switch (kind) {
      case kWebKeyChar:
        if (const std::uint8_t c = UnicodeToCp437(static_cast<char32_t>(code))) {
          out.push_back(KeyPress::Char(c));
        }
        break;
      case kWebKeyControl:
        out.push_back(KeyPress::Char(static_cast<std::uint8_t>(code)));
        break;
      case kWebKeyExtended:
        out.push_back(KeyPress::Extended(static_cast<std::uint8_t>(code)));
        break;
      case kWebKeyBreak:
        out.push_back(KeyPress::Break());
        break;
      default:
        break;
    }
  }
}

// --- Terminal, speaker, printer ----------------------------------------------------------------

void WebBackend::Terminal(std::string_view text) {
  qvz_terminal(text.data(), static_cast<int>(text.size()));
}

void WebBackend::QueueTones(const std::vector<Tone>& tones) {
  if (qvz_audio_ahead() >= 0) {
    speaker_.Queue(tones);
    PumpAudio();
    return;
  }
  // No sound yet: nothing is heard, but the tones still take their time.
  double end = std::max(silentEnd_, Monotonic());
  for (const Tone& tone : tones) end += tone.Length();
  silentEnd_ = end;
}

double WebBackend::SoundPending() {
  PumpAudio();
  const double silent = std::max(0.0, silentEnd_ - Monotonic());
  const double scheduled = std::max(0.0, qvz_audio_ahead());
  return silent + speaker_.Pending() + scheduled;
}

void WebBackend::PumpAudio() {
  if (speaker_.Pending() <= 0) return;
  double ahead = qvz_audio_ahead();
  if (ahead < 0) {
    // The page lost its sound (the browser suspended it): what is left is only timed.
    silentEnd_ = std::max(silentEnd_, Monotonic()) + speaker_.Pending();
    while (speaker_.Pending() > 0) speaker_.Render(samples_.data(), kAudioChunk);
    return;
  }
  while (ahead < kAudioAhead && speaker_.Pending() > 0) {
    speaker_.Render(samples_.data(), kAudioChunk);
    qvz_audio_play(samples_.data(), kAudioChunk, Speaker::kSampleRate);
    ahead += static_cast<double>(kAudioChunk) / Speaker::kSampleRate;
  }
}

bool WebBackend::PrintJob(std::string_view cp437Text) {
  std::string error;
  if (printer_.Print(cp437Text, error)) return true;
  Terminal("qvz: the page was not printed: " + error + "\n");
  return false;
}

void WebBackend::Mark(std::string_view what) {
  qvz_mark(what.data(), static_cast<int>(what.size()));
}

void WebBackend::ReadingLine(LineRead what) {
  qvz_reading_line(static_cast<int>(what));
}

void WebBackend::Ended(int status) {
  qvz_ended(status);
}

}  // namespace qvz
