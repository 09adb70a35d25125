// The speaker through SDL's audio. SDL's audio is started soon after the window opens (see
// SdlBackend), or by the first tone if that comes sooner, but opens no device: the first tone
// opens one (about a millisecond, on the game's thread), and a keeper thread closes it
// again after a second with nothing to play (tens of milliseconds, off the game's path). Without a
// device the tones are only timed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "hosts/sdl/sdl_clock.h"
#include "hosts/sdl/sdl_trace.h"
#include "machine/backend.h"
#include "machine/speaker.h"

namespace qvz {

class SdlAudio {
 public:
  // `volume` from 0 to 100; 100 is the speaker's full level.
  SdlAudio(int volume, const SdlClock& clock, SdlTrace& trace);
  ~SdlAudio();
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Starts SDL's audio, so that a device can be opened when sound comes; opens none.
  void Start();
  // Whether Start was called: SDL is then to be shut down at the end.
  bool Started() const { return tried_; }
  // Stops the keeper and closes the device; at the end of the run.
  void Close();

  void QueueTones(const std::vector<Tone>& tones);
  double SoundPending();

  // The machine's power suspended and back: the speaker falls silent where it is, keeping what
  // it has yet to play, and the device is closed; on resuming, what was left plays on.
  void Suspend();
  void Resume();

 private:
  using Device = std::uint32_t;  // SDL_AudioDeviceID, 0 for none
  using Time = std::chrono::steady_clock::time_point;
  struct KeeperState;

  // Opens the audio device if it is closed; false when there is none to be had. Called with
  // mutex_ held.
  bool OpenDevice();
  // The keeper's thread, and the steps of its loop, each called with mutex_ held.
  void Keep();
  // Whether a fresh device has yet to ask for the sound queued for it.
  bool Starting() const;
  // Waits for a fresh device's first samples; replaces it when they are overdue.
  void AwaitFirstSamples(std::unique_lock<std::mutex>& lock, Time now, KeeperState& keeper);
  void ReplaceStalledDevice(KeeperState& keeper);
  // Closes the device after a second with nothing to play; false while that is not due.
  bool CloseWhenIdle(std::unique_lock<std::mutex>& lock, Time now, KeeperState& keeper);

  static void Render(void* self, std::uint8_t* stream, int length);

  const SdlClock& clock_;
  SdlTrace& trace_;
  const double gain_;
  // Made by Start: its queue takes some 400 KB, which the window need not wait for.
  std::optional<Speaker> speaker_;
  bool tried_ = false;
  bool ready_ = false;   // SDL's audio is up
  bool failed_ = false;  // no device could be opened: tones are only timed
  // With no audio device the tones are only timed: when the last queued one would end.
  double silentEnd_ = 0;
  // device_ and the keeper's state are guarded by mutex_; tones are queued under it too, so the
  // keeper never closes a device that has sound to play.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread keeperThread_;
  bool quit_ = false;
  bool suspended_ = false;
  Device device_ = 0;
  // Devices let go of while suspending, for the keeper to close.
  std::vector<Device> closing_;
  // When device_ was opened, whether it has rendered queued sound yet, and how often it has been
  // opened afresh for sound that did not start (see AwaitFirstSamples).
  Time openedAt_;
  std::atomic<bool> rendered_{false};
  int restarts_ = 0;
  // For the trace: when sound was queued into a silent speaker, until its first sample is
  // rendered (negative when nothing is on its way).
  std::atomic<double> onsetQueued_{-1};
};

}  // namespace qvz
