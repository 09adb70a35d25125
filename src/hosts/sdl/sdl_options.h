// How the SDL back end's window, sound and timing trace are set up.
#pragma once

#include <filesystem>
#include <string>

namespace qvz {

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

}  // namespace qvz
