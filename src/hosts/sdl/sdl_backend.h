// The machine on a Linux desktop: an SDL2 window shows the screen, the keyboard comes from its
// key events and gamepads, the speaker plays through an SDL audio callback. One file per concern:
// sdl_video.cpp (window and presents), sdl_input.cpp (time, waits, key events and gamepads),
// gamepad.cpp (which key a gamepad's button gives), sdl_audio.cpp,
// sdl_screenshot.cpp (Print Screen, Ctrl+F5), sdl_trace.cpp (the timing trace), sdl_backend.cpp
// (the rest).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hosts/sdl/gamepad.h"
#include "machine/backend.h"
#include "machine/printer.h"
#include "machine/screen.h"
#include "machine/speaker.h"

// SDL stays out of the files that include this one.
union SDL_Event;
struct SDL_KeyboardEvent;
struct _SDL_GameController;  // SDL_GameController
struct SDL_WindowEvent;
struct SDL_Rect;
struct SDL_Surface;
struct SDL_Window;

namespace qvz {

// How the window, the sound and the timing trace are set up.
struct SdlOptions {
  int scale = 0;  // the window's pixels per game pixel; 0: the largest that fits the desktop
  bool fullscreen = false;
  int volume = 100;       // 0 to 100; 100 is the speaker's full level
  std::string tracePath;  // empty: no timing trace
  std::filesystem::path screenshotFolder = ".";
  // The environment's DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER: which desktop to look for, and
  // what to say when none answers.
  std::string display;
  std::string waylandDisplay;
  std::string videoDriver;
};

class SdlBackend : public Backend {
 public:
  // The rules page goes to `printer`; the setup file lives in `files`.
  SdlBackend(Printer& printer, Storage& files, SdlOptions options = {});
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  bool DisplayAvailable() override;
  void OpenDisplay() override;
  // Why no display could be had, with what to do about it (one line); empty while there was
  // no need for one or it opened.
  const std::string& DisplayProblem() const { return displayProblem_; }

  double Monotonic() override;
  double StartTimeOfDay() override { return startTimeOfDay_; }
  void WaitUntil(double until) override;
  void PollInput(std::vector<KeyPress>& out) override;

  void Present(const Screen& screen, const Rect& dirty) override;

  void Terminal(std::string_view text) override;

  void QueueTones(const std::vector<Tone>& tones) override;
  double SoundPending() override;

  std::uint8_t PrinterStatus() override { return printer_.Status(); }
  bool PrintJob(std::string_view cp437Text) override;

  Storage& Files() override { return files_; }
  void Mark(std::string_view what) override { Trace(what); }

 private:
  // Where the 640 x 480 picture lies in the window: its scale and top-left corner.
  struct Layout {
    int scale = 1;
    int left = 0;
    int top = 0;
  };

  // Key presses found in the events go to pending_, where they also end a wait.
  void HandleEvent(const SDL_Event& event);
  void HandleKeyDown(const SDL_KeyboardEvent& key);
  void HandleText(const char* utf8);
  void HandleWindowEvent(const SDL_WindowEvent& window);
  // Gamepads come and go at any time; each one plugged in is opened.
  void HandlePadEvent(const SDL_Event& event);
  void OpenGamepads();
  void CloseGamepads();
  // Repeats of a held gamepad direction that are due.
  void DeliverPadRepeats();
  void Deliver(KeyPress press);

  void ToggleFullscreen();
  // Print Screen or Ctrl+F5: the game's screen as a PNG in the screenshot folder, its path on
  // standard output. The game never sees the key.
  void TakeScreenshot();
  Layout CurrentLayout(const SDL_Surface* surface) const;
  // Draws part of the picture into the window surface; answers the window rectangle drawn.
  SDL_Rect Blit(SDL_Surface* surface, const Layout& layout, const Rect& area);
  void Repaint();

  // Starts SDL's audio, so that a device can be opened when sound comes; opens none.
  void OpenAudio();
  // Opens the audio device if it is closed; false when there is none to be had. Called with
  // audioMutex_ held.
  bool OpenAudioDevice();
  // The audio keeper's thread: closes the device after a second with nothing to play, and opens
  // it afresh when a new device does not start the queued sound.
  void KeepAudio();
  // Stops the keeper and closes the device; at the end of the run.
  void CloseAudio();
  // With a trace file (--trace FILE), timing lines go to FILE, for measuring start-up, latency,
  // pace and drawing cost (bench/trace_summary.py reads them); times are seconds of Monotonic():
  //   start EPOCH                 the moment Monotonic() is 0, in seconds since 1970
  //   key TIME                    a key press taken from the desktop
  //   present TIME CPU-MS WxH     a present, its CPU cost and the size of the area shown
  //   wait FROM TO                a sleep of WaitUntil
  //   trap|turn|move|menu TIME    the game's moments (Backend::Mark)
  //   onset QUEUED RENDERED       sound queued while the speaker was silent, and the moment its
  //                               first samples were handed to the device
  //   restart TIME                a new audio device that did not start the sound replaced
  void Trace(std::string_view what);
  // WaitUntil without its trace line.
  void SleepUntil(double until);

  static void AudioCallback(void* self, std::uint8_t* stream, int length);

  SdlOptions options_;
  std::chrono::steady_clock::time_point start_;
  double startTimeOfDay_ = 0;

  bool videoTried_ = false;
  bool videoReady_ = false;
  std::string displayProblem_;
  SDL_Window* window_ = nullptr;

  // The game's screen, as last handed to Present: what a screenshot saves.
  const Screen* screen_ = nullptr;
  // The last picture shown, kept for repainting after an expose or a resize.
  std::vector<std::uint8_t> attributes_;
  std::array<PaletteEntry, 16> palette_{};

  std::vector<KeyPress> pending_;
  // The character a keypad key already delivered, whose text event is to be dropped.
  char swallowText_ = 0;
  double lastPump_ = -1;

  bool padsReady_ = false;
  std::map<std::int32_t, _SDL_GameController*> pads_;  // by SDL_JoystickID
  PadKeys padKeys_;

  Speaker speaker_;
  bool audioTried_ = false;
  bool audioReady_ = false;   // SDL's audio is up
  bool audioFailed_ = false;  // no device could be opened: tones are only timed
  // With no audio device the tones are only timed: when the last queued one would end.
  double silentEnd_ = 0;
  // The device is opened by the game's thread when sound is queued (about a millisecond) and
  // closed by the keeper after a second of silence (tens of milliseconds, off the game's path).
  // audio_ and the keeper's state are guarded by audioMutex_; tones are queued under it too, so
  // the keeper never closes a device that has sound to play.
  std::mutex audioMutex_;
  std::condition_variable audioWake_;
  std::thread audioKeeper_;
  bool audioQuit_ = false;
  std::uint32_t audio_ = 0;  // SDL_AudioDeviceID, 0 while closed
  // When audio_ was opened, whether it has rendered queued sound yet, and how often it has been
  // opened afresh for sound that did not start (see KeepAudio).
  std::chrono::steady_clock::time_point openedAt_;
  std::atomic<bool> deviceRendered_{false};
  int restarts_ = 0;
  // For the trace: when sound was queued into a silent speaker, until its first sample is
  // rendered (negative when nothing is on its way).
  std::atomic<double> onsetQueued_{-1};

  std::FILE* trace_ = nullptr;

  Printer& printer_;
  Storage& files_;
};

}  // namespace qvz
