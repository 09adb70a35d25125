#include <SDL.h>
#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "hosts/sdl/sdl_backend.h"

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
// kMaxRestarts times (see KeepAudio).
constexpr auto kFirstSamplesDue = std::chrono::milliseconds(8);
constexpr int kMaxRestarts = 3;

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

}  // namespace

void SdlBackend::OpenAudio() {
  if (audioTried_) return;
  audioTried_ = true;
  SilenceAlsa();
  audioReady_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (!audioReady_) std::fputs("qvz: no sound device: playing silently\n", stderr);
}

bool SdlBackend::OpenAudioDevice() {
  if (audio_ != 0) return true;
  SDL_AudioSpec want{};
  want.freq = Speaker::kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = kAudioFrames;
  want.callback = &SdlBackend::AudioCallback;
  want.userdata = this;
  // No changes allowed: SDL converts to whatever the device takes, so the speaker's rate holds.
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (audio_ == 0) return false;
  deviceRendered_ = false;  // before the callback can run
  openedAt_ = std::chrono::steady_clock::now();
  SDL_PauseAudioDevice(audio_, 0);
  if (audioKeeper_.joinable()) {
    audioWake_.notify_all();
  } else {
    audioKeeper_ = std::thread([this] { KeepAudio(); });
  }
  return true;
}

// SDL starts a device paused, and its audio thread hands the device silence until it is
// unpaused. When that thread wins the race with the unpausing, a sound server whose sink was idle
// takes the silence and asks for the next samples only when the sink next wakes (a null sink:
// up to two seconds). So a device that has not asked for the queued sound soon after opening is
// paused, set aside and replaced by a fresh one; the set-aside ones are closed once the sound
// flows. Closing blocks until the device's thread lets go, which is why it happens here.
void SdlBackend::KeepAudio() {
  pthread_setname_np(pthread_self(), "qvz-audio-keep");
  std::unique_lock lock(audioMutex_);
  bool quiet = false;
  auto quietSince = std::chrono::steady_clock::now();
  std::vector<SDL_AudioDeviceID> setAside;
  while (!audioQuit_) {
    const auto now = std::chrono::steady_clock::now();
    const bool starting =
        audio_ != 0 && !deviceRendered_ && restarts_ < kMaxRestarts && speaker_.Pending() > 0;
    if (starting && now - openedAt_ >= kFirstSamplesDue) {
      const SDL_AudioDeviceID stalled = audio_;
      trace_.Moment("restart");
      SDL_PauseAudioDevice(stalled, 1);
      audio_ = 0;
      ++restarts_;
      if (OpenAudioDevice()) {
        setAside.push_back(stalled);
      } else {
        SDL_PauseAudioDevice(stalled, 0);
        audio_ = stalled;
        restarts_ = kMaxRestarts;
      }
      continue;
    }
    if (!starting && !setAside.empty()) {
      const std::vector<SDL_AudioDeviceID> devices = std::exchange(setAside, {});
      lock.unlock();
      for (const SDL_AudioDeviceID device : devices) SDL_CloseAudioDevice(device);
      lock.lock();
      continue;
    }
    if (audio_ == 0) {
      audioWake_.wait(lock);
      quiet = false;
      continue;
    }
    if (starting) {
      audioWake_.wait_until(lock, openedAt_ + kFirstSamplesDue);
      continue;
    }
    if (speaker_.Pending() > 0) {
      quiet = false;
    } else if (!quiet) {
      quiet = true;
      quietSince = now;
    } else if (now - quietSince >= kIdleClose) {
      // Paused first, under the lock: its callback never runs again, and sound queued from now
      // on opens a new device. The slow close then happens without the lock.
      const SDL_AudioDeviceID device = audio_;
      SDL_PauseAudioDevice(device, 1);
      audio_ = 0;
      quiet = false;
      lock.unlock();
      SDL_CloseAudioDevice(device);
      lock.lock();
      continue;
    }
    audioWake_.wait_for(lock, kKeeperLook);
  }
  lock.unlock();
  for (const SDL_AudioDeviceID device : setAside) SDL_CloseAudioDevice(device);
}

void SdlBackend::CloseAudio() {
  {
    std::lock_guard lock(audioMutex_);
    audioQuit_ = true;
  }
  audioWake_.notify_all();
  if (audioKeeper_.joinable()) audioKeeper_.join();
  if (audio_ != 0) SDL_CloseAudioDevice(audio_);
  audio_ = 0;
}

void SdlBackend::AudioCallback(void* self, std::uint8_t* stream, int length) {
  auto* backend = static_cast<SdlBackend*>(self);
  const int played = backend->speaker_.Render(reinterpret_cast<float*>(stream),
                                              length / static_cast<int>(sizeof(float)));
  if (played > 0 && !backend->deviceRendered_.load(std::memory_order_relaxed)) {
    backend->deviceRendered_ = true;
  }
  if (played > 0 && backend->onsetQueued_.load(std::memory_order_relaxed) >= 0) {
    const double queued = backend->onsetQueued_.exchange(-1);
    if (queued >= 0) backend->trace_.Span("onset", queued, backend->Monotonic());
  }
}

void SdlBackend::QueueTones(const std::vector<Tone>& tones) {
  const double queuedAt = trace_.On() ? Monotonic() : -1;
  OpenAudio();
  if (audioReady_ && !audioFailed_) {
    std::lock_guard lock(audioMutex_);
    // Queued before the device opens, so that its first samples are the tones' own.
    if (queuedAt >= 0 && speaker_.Pending() == 0) onsetQueued_ = queuedAt;
    speaker_.Queue(tones);
    if (audio_ == 0) restarts_ = 0;
    if (OpenAudioDevice()) return;
    // No device to be had: the tones are only timed.
    std::fputs("qvz: no sound device: playing silently\n", stderr);
    speaker_.Clear();
    onsetQueued_ = -1;
    audioFailed_ = true;
  }
  // No sound device: nothing is heard, but the tones still take their time.
  double end = std::max(silentEnd_, Monotonic());
  for (const Tone& tone : tones) end += tone.seconds + tone.gap;
  silentEnd_ = end;
}

double SdlBackend::SoundPending() {
  if (audioReady_ && !audioFailed_) return speaker_.Pending();
  return std::max(0.0, silentEnd_ - Monotonic());
}

}  // namespace qvz
