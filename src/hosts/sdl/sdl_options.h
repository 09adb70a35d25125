// How the SDL back end's window, sound and timing trace are set up.
#pragma once

#include <filesystem>
#include <string>

namespace qvz {

struct SdlOptions {
  // The window opens at `scale` window pixels per game pixel (a whole number), or when that is 0
  // at the largest size that fits the desktop.
  int scale = 0;
  // Whether the picture is only ever scaled by whole factors, centred in the window, rather than
  // filling the window (at 4:3, sharply scaled); with it, the window opens at the largest whole
  // factor that fits.
  bool wholeScaling = false;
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

}  // namespace qvz
