#include "hosts/sdl/sdl_video.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <utility>

namespace qvz {

namespace {

// Room left for the window's title bar and frame when the scale is chosen to fit the desktop.
constexpr int kDecorationAllowance = 48;
constexpr int kMaxScale = 16;

// The desktop's usable size, less room for the window's title bar and frame; false when SDL
// cannot say.
bool RoomOnDesktop(SDL_Rect& usable, int& width, int& height) {
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return false;
  width = usable.w;
  height = usable.h - kDecorationAllowance;
  return true;
}

// The largest whole factor at which the window fits in `width` x `height` (at least 1).
int WholeScaleWithin(int width, int height) {
  return std::clamp(std::min(width / kScreenWidth, height / kScreenHeight), 1, kMaxScale);
}

// The largest 4:3 size within `width` x `height`.
void FourByThreeWithin(int width, int height, int& w, int& h) {
  if (width * kScreenHeight >= height * kScreenWidth) {
    h = height;
    w = height * kScreenWidth / kScreenHeight;
  } else {
    w = width;
    h = width * kScreenHeight / kScreenWidth;
  }
}

// SDL falls back to drivers that draw nowhere when no desktop can be reached; those count as
// no display, unless asked for by name through SDL_VIDEODRIVER.
bool ShowsOnScreen(const char* driver, const std::string& wanted) {
  if (driver == nullptr) return false;
  const std::string_view name(driver);
  if (name != "offscreen" && name != "dummy" && name != "evdev") return true;
  return name == wanted;
}

// Why no desktop answered, and what to do about it.
std::string WhyNoDisplay(const SdlOptions& options) {
  if (!options.videoDriver.empty()) {
    return "qvz: no display: SDL_VIDEODRIVER=" + options.videoDriver +
           " found no screen to draw on (" + SDL_GetError() +
           "); unset SDL_VIDEODRIVER or name another driver";
  }
  if (options.display.empty() && options.waylandDisplay.empty()) {
    return "qvz: no display: DISPLAY is not set; start qvz from a desktop session, or set DISPLAY "
           "to a running X server (for example DISPLAY=:0)";
  }
  std::string which;
  if (!options.waylandDisplay.empty()) which = "WAYLAND_DISPLAY=" + options.waylandDisplay;
  if (!options.display.empty()) {
    which += (which.empty() ? "" : " or ") + std::string("DISPLAY=") + options.display;
  }
  return "qvz: no display: cannot connect to " + which +
         "; check that the desktop is running and that this user may use it (for X: XAUTHORITY, "
         "xhost)";
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

using Palette32 = std::array<Uint32, 16>;
using WidenRow = void (*)(const std::uint8_t* in, int count, const Palette32& colours, int scale,
                          Uint8* out);

// One row of attributes as pixels of `Bytes` bytes, each pixel repeated `scale` times. A pixel
// value's low bytes are the ones that lie in memory, as SDL stores pixels narrower than 32 bits.
// `Scale` fixes the scale at compile time for the common cases (0: taken from `scale`).
template <int Bytes, int Scale>
void Widen(const std::uint8_t* in, int count, const Palette32& colours, int scale, Uint8* out) {
  constexpr int kSkip = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 4 - Bytes : 0;
  const int repeat = Scale > 0 ? Scale : scale;
  for (int x = 0; x < count; ++x) {
    const Uint32 value = colours[in[x] & 15];
    const auto* bytes = reinterpret_cast<const Uint8*>(&value) + kSkip;
    for (int k = 0; k < repeat; ++k, out += Bytes) std::memcpy(out, bytes, Bytes);
  }
}

WidenRow WidenFor(int bytesPerPixel, int scale) {
  switch (bytesPerPixel) {
    case 4:
      if (scale == 1) return &Widen<4, 1>;
      if (scale == 2) return &Widen<4, 2>;
      if (scale == 3) return &Widen<4, 3>;
      return &Widen<4, 0>;
    case 3:
      return &Widen<3, 0>;
    case 2:
      return &Widen<2, 0>;
    default:
      return &Widen<1, 0>;
  }
}

}  // namespace

SdlVideo::SdlVideo(SdlOptions options, SdlTrace& trace)
    : options_(std::move(options)),
      trace_(trace),
      attributes_(static_cast<size_t>(kScreenWidth * kScreenHeight), 0),
      palette_(DefaultPalette()) {}

SdlVideo::~SdlVideo() {
  Close();
}

bool SdlVideo::Available() {
  if (!tried_) {
    tried_ = true;
    // The window surface is shown as it is; letting SDL route it through a GL texture would
    // bring in the whole GL stack for nothing.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A Wayland desktop names itself in WAYLAND_DISPLAY to the programs it starts; without it,
    // SDL's attempt at Wayland all but surely fails, and its library then prints a warning
    // about XDG_RUNTIME_DIR on the terminal.
    if (options_.videoDriver.empty() && options_.waylandDisplay.empty()) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
    }
    ready_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GetNumVideoDisplays() > 0 &&
             ShowsOnScreen(SDL_GetCurrentVideoDriver(), options_.videoDriver);
    if (!ready_) problem_ = WhyNoDisplay(options_);
  }
  return ready_;
}

bool SdlVideo::Open() {
  if (window_ != nullptr || !Available()) return false;
  SDL_Rect usable{};
  int roomWidth = 0;
  int roomHeight = 0;
  const bool known = RoomOnDesktop(usable, roomWidth, roomHeight);
  const int fits = known ? WholeScaleWithin(roomWidth, roomHeight) : 1;
  int width = kScreenWidth;
  int height = kScreenHeight;
  if (options_.scale > 0) {
    int scale = options_.scale;
    if (known && scale > fits) {
      std::fprintf(stderr,
                   "qvz: scale %d (a %dx%d window) does not fit the desktop (%dx%d); using "
                   "scale %d\n",
                   scale, kScreenWidth * scale, kScreenHeight * scale, usable.w, usable.h, fits);
      scale = fits;
    }
    width = kScreenWidth * scale;
    height = kScreenHeight * scale;
  } else if (options_.wholeScaling) {
    width = kScreenWidth * fits;
    height = kScreenHeight * fits;
  } else if (known) {
    FourByThreeWithin(std::max(roomWidth, kScreenWidth), std::max(roomHeight, kScreenHeight), width,
                      height);
  }
  windowedWidth_ = width;
  windowedHeight_ = height;
  windowedX_ = windowedY_ = SDL_WINDOWPOS_CENTERED;
  // Fullscreen from the start: the window is laid out for the screen before it is first shown.
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (options_.fullscreen) flags |= SDL_WINDOW_HIDDEN;
  window_ =
      SDL_CreateWindow("qvz", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (window_ == nullptr)
    throw std::runtime_error(std::string("cannot open the window: ") + SDL_GetError());
  SDL_SetWindowMinimumSize(window_, kScreenWidth, kScreenHeight);
  // Events the game has no use for would only wake its waits.
  for (const Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL,
                            SDL_KEYUP, SDL_TEXTEDITING}) {
    SDL_EventState(type, SDL_IGNORE);
  }
  SDL_StartTextInput();
  if (options_.fullscreen) {
    EnterFullscreen();
    SDL_ShowWindow(window_);
  }
  // The window is painted with the first picture: painting it black now would only make the
  // first present wait for a picture nobody sees.
  painted_ = false;
  return true;
}

void SdlVideo::Close() {
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  window_ = nullptr;
}

void SdlVideo::Present(const Screen& screen, const Rect& dirty) {
  if (window_ == nullptr) return;
  screen_ = &screen;
  const double cpuBefore = trace_.On() ? ThreadCpuSeconds() : 0;
  Rect area = ClampToScreen(dirty);
  if (screen.Palette() != palette_) {
    palette_ = screen.Palette();
    area = Rect{0, 0, kScreenWidth - 1, kScreenHeight - 1};
  }
  if (area.Empty() && painted_) return;
  const size_t width = static_cast<size_t>(area.x2 - area.x1 + 1);
  for (int y = area.y1; y <= area.y2; ++y) {
    const size_t at = static_cast<size_t>(y * kScreenWidth + area.x1);
    std::memcpy(&attributes_[at], screen.Pixels() + at, width);
  }
  if (!painted_) {
    // The first picture fills the whole window, the bars beside it too.
    Repaint();
  } else if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
    const Layout layout = CurrentLayout(surface);
    const SDL_Rect shown = Blit(surface, layout, area);
    if (shown.w > 0 && shown.h > 0) SDL_UpdateWindowSurfaceRects(window_, &shown, 1);
  }
  if (trace_.On()) {
    trace_.Present((ThreadCpuSeconds() - cpuBefore) * 1000.0, area.x2 - area.x1 + 1,
                   area.y2 - area.y1 + 1);
  }
}

SdlVideo::Layout SdlVideo::CurrentLayout(const SDL_Surface* surface) const {
  Layout layout;
  const int fits = std::max(1, std::min(surface->w / kScreenWidth, surface->h / kScreenHeight));
  // Mixing colours needs pixels of more than a byte.
  if (options_.wholeScaling || surface->format->BytesPerPixel < 2) {
    layout.scale = fits;
    layout.width = kScreenWidth * fits;
    layout.height = kScreenHeight * fits;
  } else {
    FourByThreeWithin(surface->w, surface->h, layout.width, layout.height);
    const bool whole = layout.width == kScreenWidth * fits && layout.height == kScreenHeight * fits;
    layout.scale = whole ? fits : 0;
  }
  layout.left = (surface->w - layout.width) / 2;
  layout.top = (surface->h - layout.height) / 2;
  return layout;
}

SDL_Rect SdlVideo::Blit(SDL_Surface* surface, const Layout& layout, const Rect& area) {
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return SDL_Rect{0, 0, 0, 0};
  const SDL_Rect shown =
      layout.scale > 0 ? BlitWhole(surface, layout, area) : BlitSharp(surface, layout, area);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  return shown;
}

SDL_Rect SdlVideo::BlitSharp(SDL_Surface* surface, const Layout& layout, const Rect& area) {
  if (layout.width <= 0 || layout.height <= 0) return SDL_Rect{0, 0, 0, 0};
  scaler_.Resize(layout.width, layout.height);
  const PixelSpan span = scaler_.Covering(area);
  if (span.Empty()) return SDL_Rect{0, 0, 0, 0};
  const int w = span.x2 - span.x1 + 1;
  const int h = span.y2 - span.y1 + 1;
  const bool direct = surface->format->BytesPerPixel == 4;
  SharpScaler::Colours colours{};
  for (size_t i = 0; i < colours.size(); ++i) {
    const PaletteEntry& p = palette_[i];
    const Uint8 r = Component8(p.red);
    const Uint8 g = Component8(p.green);
    const Uint8 b = Component8(p.blue);
    colours[i] = direct ? SDL_MapRGB(surface->format, r, g, b)
                        : (Uint32{r} << 16 | Uint32{g} << 8 | Uint32{b});
  }
  Uint8* corner = static_cast<Uint8*>(surface->pixels) +
                  static_cast<ptrdiff_t>(layout.top + span.y1) * surface->pitch +
                  static_cast<ptrdiff_t>(layout.left + span.x1) * surface->format->BytesPerPixel;
  if (direct) {
    scaler_.Draw(attributes_.data(), colours, span, corner, surface->pitch);
  } else {
    staging_.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    const int pitch = w * static_cast<int>(sizeof(Uint32));
    scaler_.Draw(attributes_.data(), colours, span, reinterpret_cast<Uint8*>(staging_.data()),
                 pitch);
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, staging_.data(), pitch, surface->format->format,
                      corner, surface->pitch);
  }
  return SDL_Rect{layout.left + span.x1, layout.top + span.y1, w, h};
}

SDL_Rect SdlVideo::BlitWhole(SDL_Surface* surface, const Layout& layout, const Rect& area) {
  const int s = layout.scale;
  // Only screen pixels whose whole block lies in the window are drawn (a window smaller than
  // the picture cuts it off).
  const int x1 = std::max(area.x1, (-layout.left + s - 1) / s);
  const int y1 = std::max(area.y1, (-layout.top + s - 1) / s);
  const int x2 = std::min(area.x2, (surface->w - layout.left) / s - 1);
  const int y2 = std::min(area.y2, (surface->h - layout.top) / s - 1);
  if (x2 < x1 || y2 < y1) return SDL_Rect{0, 0, 0, 0};

  Palette32 colours{};
  for (size_t i = 0; i < colours.size(); ++i) {
    const PaletteEntry& p = palette_[i];
    colours[i] =
        SDL_MapRGB(surface->format, Component8(p.red), Component8(p.green), Component8(p.blue));
  }
  const int bytes = surface->format->BytesPerPixel;
  const WidenRow widen = WidenFor(bytes, s);
  const size_t rowBytes = static_cast<size_t>((x2 - x1 + 1) * s * bytes);
  auto* base = static_cast<Uint8*>(surface->pixels);
  for (int y = y1; y <= y2; ++y) {
    Uint8* first = base + static_cast<ptrdiff_t>(layout.top + y * s) * surface->pitch +
                   static_cast<ptrdiff_t>(layout.left + x1 * s) * bytes;
    widen(&attributes_[static_cast<size_t>(y * kScreenWidth + x1)], x2 - x1 + 1, colours, s, first);
    // The other rows of the block are copies of the first.
    for (int k = 1; k < s; ++k) std::memcpy(first + k * surface->pitch, first, rowBytes);
  }
  return SDL_Rect{layout.left + x1 * s, layout.top + y1 * s, (x2 - x1 + 1) * s, (y2 - y1 + 1) * s};
}

void SdlVideo::Repaint() {
  if (window_ == nullptr) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  Blit(surface, CurrentLayout(surface), Rect{0, 0, kScreenWidth - 1, kScreenHeight - 1});
  SDL_UpdateWindowSurface(window_);
  painted_ = true;
}

void SdlVideo::ToggleFullscreen() {
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) == 0) {
    SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
    SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
    EnterFullscreen();
  } else {
    // Back to the window as it was; without a window manager it is put back by hand too.
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
    SDL_SetWindowPosition(window_, windowedX_, windowedY_);
  }
  Repaint();
}

void SdlVideo::EnterFullscreen() {
  SDL_Rect bounds{};
  if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &bounds) == 0) {
    SDL_SetWindowSize(window_, bounds.w, bounds.h);
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
  }
  SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace qvz
