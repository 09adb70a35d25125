// The SDL back end's window: the game's 640 x 480 screen filling it at 4:3, sharply scaled
// (sharp_scale.h), or scaled by whole factors and centred; in a window or fullscreen, with or
// without a window manager; and Print Screen's screenshots of it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/sdl/sdl_options.h"
#include "hosts/sdl/sdl_trace.h"
#include "hosts/sdl/sharp_scale.h"
#include "machine/screen.h"

// SDL stays out of the files that include this one.
struct SDL_Rect;
struct SDL_Surface;
struct SDL_Window;

namespace qvz {

class SdlVideo {
 public:
  SdlVideo(SdlOptions options, SdlTrace& trace);
  ~SdlVideo();
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;

  // Whether a desktop answers: SDL's video is started at the first question.
  bool Available();
  // Whether Available was asked: SDL is then to be shut down at the end.
  bool Started() const { return tried_; }
  // Whether SDL's video is up: its events can be waited for.
  bool Ready() const { return ready_; }
  // Why no display could be had, with what to do about it (one line); empty while there was no
  // need for one or it opened.
  const std::string& Problem() const { return problem_; }
  // Opens the window; true when it opened now, false when it was open already or no desktop
  // answers. Throws when SDL cannot make the window.
  bool Open();
  void Close();

  void Present(const Screen& screen, const Rect& dirty);
  // Draws the whole window anew from the last picture: after an expose, a resize or a change
  // between window and fullscreen.
  void Repaint();
  // Alt+Enter: between a window and the whole screen.
  void ToggleFullscreen();
  // Print Screen or Ctrl+F5: the game's screen as a PNG in the screenshot folder, its path on
  // standard output.
  void TakeScreenshot();

 private:
  // Where the 640 x 480 picture lies in the window: its size and top-left corner, and its whole
  // factor, or 0 when the sharp scaler draws it.
  struct Layout {
    int scale = 1;
    int left = 0;
    int top = 0;
    int width = kScreenWidth;
    int height = kScreenHeight;
  };

  Layout CurrentLayout(const SDL_Surface* surface) const;
  // Draws part of the picture into the window surface; answers the window rectangle drawn.
  SDL_Rect Blit(SDL_Surface* surface, const Layout& layout, const Rect& area);
  SDL_Rect BlitWhole(SDL_Surface* surface, const Layout& layout, const Rect& area);
  SDL_Rect BlitSharp(SDL_Surface* surface, const Layout& layout, const Rect& area);
  // The whole screen, asked of the window manager; without one, nobody would act on that, so the
  // window is first given the screen's size and corner itself.
  void EnterFullscreen();

  SdlOptions options_;
  SdlTrace& trace_;
  bool tried_ = false;
  bool ready_ = false;
  std::string problem_;
  SDL_Window* window_ = nullptr;
  // The window's place and size to come back to from fullscreen.
  int windowedX_ = 0, windowedY_ = 0, windowedWidth_ = 0, windowedHeight_ = 0;
  SharpScaler scaler_;
  // For a window surface of fewer or more than 32 bits a pixel: the sharp scaler's pixels, then
  // converted.
  std::vector<std::uint32_t> staging_;
  // The game's screen, as last handed to Present: what a screenshot saves.
  const Screen* screen_ = nullptr;
  // The last picture shown, kept for repainting after an expose or a resize.
  std::vector<std::uint8_t> attributes_;
  std::array<PaletteEntry, 16> palette_{};
  // Whether the window has been painted whole since it opened.
  bool painted_ = false;
};

}  // namespace qvz
