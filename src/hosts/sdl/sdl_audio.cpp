#include "hosts/sdl/sdl_audio.h"

#include <SDL.h>
#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace qvz {

namespace {

// About 11 ms of sound per callback: a tone starts soon after it is queued.
constexpr int kAudioFrames = 512;
// The device is closed after this long with nothing to play: an open device costs a wake-up of
// SDL's audio thread every callback, and a sound server's work for each, even while silent.
constexpr auto kIdleClose = std::chrono::milliseconds(1000);
// How often the keeper looks at the speaker while the device is open.
constexpr auto kKeeperLook = std::chrono::milliseconds(100);
// A new device that has not asked for the queued sound by then is opened afresh, at most
// kMaxRestarts times (see AwaitFirstSamples).
constexpr auto kFirstSamplesDue = std::chrono::milliseconds(8);
constexpr int kMaxRestarts = 3;

// The volume as a gain of the speaker's level: loudness follows the square of it, so that the
// steps of the setting sound about even.
double VolumeGain(int volume) {
  const double v = std::clamp(volume, 0, 100) / 100.0;
  return v * v;
}

// ALSA reports every step of a failed device search on standard error (eight lines when there is
// no sound card at all). SDL loads the library itself; a silent error handler set here, in the
// same loaded library, keeps those lines off the terminal: the game says it in one.
extern "C" void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (alsa == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  const auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set != nullptr) set(&IgnoreAlsaError);
  // The library stays loaded: its handler is in use for as long as the program runs.
}

// Closes devices without holding `lock`: closing blocks until the device's thread lets go.
void CloseWithout(std::unique_lock<std::mutex>& lock,
                  const std::vector<SDL_AudioDeviceID>& devices) {
  lock.unlock();
  for (const SDL_AudioDeviceID device : devices) SDL_CloseAudioDevice(device);
  lock.lock();
}

}  // namespace

// What the keeper's thread carries from one look to the next.
struct SdlAudio::KeeperState {
  // Devices replaced by fresh ones (see AwaitFirstSamples), closed once the sound flows.
  std::vector<Device> setAside;
  // Whether the speaker had nothing to play at the last look, and since when.
  bool quiet = false;
  Time quietSince;
};

SdlAudio::SdlAudio(int volume, const SdlClock& clock, SdlTrace& trace)
    : clock_(clock), trace_(trace), gain_(VolumeGain(volume)) {}

// The callback renders from speaker_: the device goes before the speaker does.
SdlAudio::~SdlAudio() {
  Close();
}

void SdlAudio::Start() {
  if (tried_) return;
  tried_ = true;
  speaker_.emplace(Speaker::kSampleRate, gain_);
  SilenceAlsa();
  ready_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (!ready_) std::fputs("qvz: no sound device: playing silently\n", stderr);
}

bool SdlAudio::OpenDevice() {
  if (device_ != 0) return true;
  SDL_AudioSpec want{};
  want.freq = Speaker::kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = kAudioFrames;
  want.callback = &SdlAudio::Render;
  want.userdata = this;
  // No changes allowed: SDL converts to whatever the device takes, so the speaker's rate holds.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device_ == 0) return false;
  rendered_ = false;  // before the callback can run
  openedAt_ = std::chrono::steady_clock::now();
  SDL_PauseAudioDevice(device_, 0);
  if (keeperThread_.joinable()) {
    wake_.notify_all();
  } else {
    keeperThread_ = std::thread([this] { Keep(); });
  }
  return true;
}

void SdlAudio::Keep() {
  pthread_setname_np(pthread_self(), "qvz-audio-keep");
  std::unique_lock lock(mutex_);
  KeeperState keeper;
  while (!quit_) {
    const Time now = std::chrono::steady_clock::now();
    if (!closing_.empty()) {
      CloseWithout(lock, std::exchange(closing_, {}));
    } else if (Starting()) {
      AwaitFirstSamples(lock, now, keeper);
    } else if (!keeper.setAside.empty()) {
      CloseWithout(lock, std::exchange(keeper.setAside, {}));
    } else if (device_ == 0) {
      wake_.wait(lock);
      keeper.quiet = false;
    } else if (!CloseWhenIdle(lock, now, keeper)) {
      wake_.wait_for(lock, kKeeperLook);
    }
  }
  keeper.setAside.insert(keeper.setAside.end(), closing_.begin(), closing_.end());
  closing_.clear();
  CloseWithout(lock, keeper.setAside);
}

bool SdlAudio::Starting() const {
  return device_ != 0 && !rendered_ && restarts_ < kMaxRestarts && speaker_->Pending() > 0;
}

// SDL starts a device paused, and its audio thread hands the device silence until it is
// unpaused. When that thread wins the race with the unpausing, a sound server whose sink was idle
// takes the silence and asks for the next samples only when the sink next wakes (a null sink:
// up to two seconds). So a device that has not asked for the queued sound soon after opening is
// paused, set aside and replaced by a fresh one; the set-aside ones are closed once the sound
// flows.
void SdlAudio::AwaitFirstSamples(std::unique_lock<std::mutex>& lock, Time now,
                                 KeeperState& keeper) {
  if (now - openedAt_ < kFirstSamplesDue) {
    wake_.wait_until(lock, openedAt_ + kFirstSamplesDue);
    return;
  }
  ReplaceStalledDevice(keeper);
}

void SdlAudio::ReplaceStalledDevice(KeeperState& keeper) {
  const Device stalled = device_;
  trace_.Moment("restart");
  SDL_PauseAudioDevice(stalled, 1);
  device_ = 0;
  ++restarts_;
  if (OpenDevice()) {
    keeper.setAside.push_back(stalled);
    return;
  }
  // No fresh device to be had: the stalled one plays on, and is not replaced again.
  SDL_PauseAudioDevice(stalled, 0);
  device_ = stalled;
  restarts_ = kMaxRestarts;
}

bool SdlAudio::CloseWhenIdle(std::unique_lock<std::mutex>& lock, Time now, KeeperState& keeper) {
  if (speaker_->Pending() > 0) {
    keeper.quiet = false;
    return false;
  }
  if (!keeper.quiet) {
    keeper.quiet = true;
    keeper.quietSince = now;
    return false;
  }
  if (now - keeper.quietSince < kIdleClose) return false;
  // Paused first, under the lock: its callback never runs again, and sound queued from now on
  // opens a new device. The slow close then happens without the lock.
  const Device device = device_;
  SDL_PauseAudioDevice(device, 1);
  device_ = 0;
  keeper.quiet = false;
  CloseWithout(lock, {device});
  return true;
}

void SdlAudio::Close() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (keeperThread_.joinable()) keeperThread_.join();
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void SdlAudio::Render(void* self, std::uint8_t* stream, int length) {
  auto* audio = static_cast<SdlAudio*>(self);
  const int played = audio->speaker_->Render(reinterpret_cast<float*>(stream),
                                             length / static_cast<int>(sizeof(float)));
  if (played > 0 && !audio->rendered_.load(std::memory_order_relaxed)) audio->rendered_ = true;
  if (played > 0 && audio->onsetQueued_.load(std::memory_order_relaxed) >= 0) {
    const double queued = audio->onsetQueued_.exchange(-1);
    if (queued >= 0) audio->trace_.Span("onset", queued, audio->clock_.Seconds());
  }
}

void SdlAudio::QueueTones(const std::vector<Tone>& tones) {
  const double queuedAt = trace_.On() ? clock_.Seconds() : -1;
  Start();
  if (ready_ && !failed_) {
    std::lock_guard lock(mutex_);
    // Queued before the device opens, so that its first samples are the tones' own.
    if (queuedAt >= 0 && speaker_->Pending() == 0) onsetQueued_ = queuedAt;
    speaker_->Queue(tones);
    // While suspended the tones wait in the speaker for the device to open on resuming.
    if (suspended_) return;
    if (device_ == 0) restarts_ = 0;
    if (OpenDevice()) return;
    // No device to be had: the tones are only timed.
    std::fputs("qvz: no sound device: playing silently\n", stderr);
    speaker_->Clear();
    onsetQueued_ = -1;
    failed_ = true;
  }
  // No sound device: nothing is heard, but the tones still take their time.
  double end = std::max(silentEnd_, clock_.Seconds());
  for (const Tone& tone : tones) end += tone.Length();
  silentEnd_ = end;
}

void SdlAudio::Suspend() {
  std::lock_guard lock(mutex_);
  if (suspended_) return;
  suspended_ = true;
  if (device_ == 0) return;
  // Paused under the lock, as when closing after silence: the callback never runs again, so the
  // speaker keeps what it has not played. The slow close is the keeper's.
  SDL_PauseAudioDevice(device_, 1);
  closing_.push_back(device_);
  device_ = 0;
  wake_.notify_all();
}

void SdlAudio::Resume() {
  std::lock_guard lock(mutex_);
  if (!suspended_) return;
  suspended_ = false;
  if (!speaker_ || speaker_->Pending() <= 0) return;
  restarts_ = 0;
  if (OpenDevice()) return;
  // No device to be had now: what was left is only timed.
  std::fputs("qvz: no sound device: playing silently\n", stderr);
  silentEnd_ = clock_.Seconds() + speaker_->Pending();
  speaker_->Clear();
  onsetQueued_ = -1;
  failed_ = true;
}

double SdlAudio::SoundPending() {
  if (ready_ && !failed_) return speaker_->Pending();
  return std::max(0.0, silentEnd_ - clock_.Seconds());
}

}  // namespace qvz
