#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>

#include "platform/sdl/sdl_backend.h"

namespace qvz {

namespace {

// About 11 ms of sound per callback: a tone starts soon after it is queued.
constexpr int kAudioFrames = 512;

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
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fputs("qvz: no sound device: playing silently\n", stderr);
    return;
  }
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = kAudioFrames;
  want.callback = &SdlBackend::AudioCallback;
  want.userdata = this;
  // No changes allowed: SDL converts to whatever the device takes, so the speaker's rate holds.
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (audio_ == 0) {
    std::fputs("qvz: no sound device: playing silently\n", stderr);
    return;
  }
  SDL_PauseAudioDevice(audio_, 0);
}

void SdlBackend::AudioCallback(void* self, std::uint8_t* stream, int length) {
  auto* backend = static_cast<SdlBackend*>(self);
  backend->speaker_.Render(reinterpret_cast<float*>(stream),
                           length / static_cast<int>(sizeof(float)));
}

void SdlBackend::QueueTones(const std::vector<Tone>& tones) {
  OpenAudio();
  if (audio_ != 0) {
    speaker_.Queue(tones);
    return;
  }
  // No sound device: nothing is heard, but the tones still take their time.
  double end = std::max(silentEnd_, Monotonic());
  for (const Tone& tone : tones) end += tone.seconds + tone.gap;
  silentEnd_ = end;
}

double SdlBackend::SoundPending() {
  if (audio_ != 0) return speaker_.Pending();
  return std::max(0.0, silentEnd_ - Monotonic());
}

}  // namespace qvz
