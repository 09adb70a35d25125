/* The steps of a program's start, for bench/start_profile.sh: loaded with LD_PRELOAD into qvz (or
 * DOSBox), it stands between the program and a few functions of SDL and Xlib, and writes a line
 * "STEP WALL CPU" as each is entered and left: milliseconds of the wall clock since
 * START_STEPS_T0 (seconds since 1970, taken by the launcher just before exec) and of the
 * process's CPU time, to the file START_STEPS_OUT. At main it also writes "libraries N", the
 * shared libraries loaded by then (the dynamic loader among them). Each wrapped function calls on
 * the real one unchanged. cc -O2 -shared -fPIC -o start_steps.so start_steps.c -ldl */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static FILE* out;
static double t0;

static double Ms(clockid_t clock) {
  struct timespec t;
  clock_gettime(clock, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void Step(const char* what) {
  if (out == NULL) {
    const char* path = getenv("START_STEPS_OUT");
    const char* start = getenv("START_STEPS_T0");
    out = path != NULL ? fopen(path, "a") : NULL;
    if (out == NULL) out = stderr;
    t0 = start != NULL ? atof(start) * 1e3 : Ms(CLOCK_REALTIME);
  }
  fprintf(out, "%s %.3f %.3f\n", what, Ms(CLOCK_REALTIME) - t0, Ms(CLOCK_PROCESS_CPUTIME_ID));
  fflush(out);
}

/* The first `limit` calls get "NAME_begin" and "NAME_end" lines, numbered from the second on. */
static int Enter(const char* name, int* calls, int limit) {
  const int n = (*calls)++;
  if (n >= limit) return 0;
  char line[64];
  if (n == 0) {
    snprintf(line, sizeof line, "%s_begin", name);
  } else {
    snprintf(line, sizeof line, "%s%d_begin", name, n + 1);
  }
  Step(line);
  return n + 1;
}

static void Leave(const char* name, int numbered) {
  if (numbered == 0) return;
  char line[64];
  if (numbered == 1) {
    snprintf(line, sizeof line, "%s_end", name);
  } else {
    snprintf(line, sizeof line, "%s%d_end", name, numbered);
  }
  Step(line);
}

#define REAL(type, name, args) \
  static type(*real) args;     \
  if (real == NULL) real = (type(*) args)dlsym(RTLD_NEXT, name)

/* Shared libraries on disk: not the program, the kernel's vDSO or this file. */
static int CountObject(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  Dl_info self;
  const char* name = info->dlpi_name;
  if (name == NULL || name[0] != '/' ||
      (dladdr((void*)Step, &self) != 0 && self.dli_fname != NULL &&
       strcmp(self.dli_fname, name) == 0)) {
    return 0;
  }
  ++*(int*)data;
  return 0;
}

typedef int (*MainFunction)(int, char**, char**);
static MainFunction realMain;

static int StepMain(int argc, char** argv, char** env) {
  Step("main");
  int libraries = 0;
  dl_iterate_phdr(CountObject, &libraries);
  fprintf(out, "libraries %d 0\n", libraries);
  fflush(out);
  return realMain(argc, argv, env);
}

int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(void),
                      void (*fini)(void), void (*rtldFini)(void), void* stackEnd) {
  REAL(int, "__libc_start_main",
       (MainFunction, int, char**, void (*)(void), void (*)(void), void (*)(void), void*));
  realMain = main;
  return real(StepMain, argc, argv, init, fini, rtldFini, stackEnd);
}

int SDL_InitSubSystem(uint32_t flags) {
  REAL(int, "SDL_InitSubSystem", (uint32_t));
  /* SDL 2's flags, and SDL 1.2's video and audio ones. */
  const char* name = (flags & 0x20)     ? "sdl_video"
                     : (flags & 0x2000) ? "sdl_gamecontroller"
                     : (flags & 0x10)   ? "sdl_audio"
                                        : "sdl_other";
  static int calls[4];
  int* n = &calls[(flags & 0x20) ? 0 : (flags & 0x2000) ? 1 : (flags & 0x10) ? 2 : 3];
  const int numbered = Enter(name, n, 1);
  const int result = real(flags);
  Leave(name, numbered);
  return result;
}

void* XOpenDisplay(const char* name) {
  REAL(void*, "XOpenDisplay", (const char*));
  static int calls;
  const int numbered = Enter("x_connect", &calls, 3);
  void* result = real(name);
  Leave("x_connect", numbered);
  return result;
}

void* XOpenIM(void* display, void* database, char* name, char* className) {
  REAL(void*, "XOpenIM", (void*, void*, char*, char*));
  static int calls;
  const int numbered = Enter("x_input_method", &calls, 1);
  void* result = real(display, database, name, className);
  Leave("x_input_method", numbered);
  return result;
}

int XMapWindow(void* display, unsigned long window) {
  REAL(int, "XMapWindow", (void*, unsigned long));
  Step("x_map");
  return real(display, window);
}

int XMapRaised(void* display, unsigned long window) {
  REAL(int, "XMapRaised", (void*, unsigned long));
  Step("x_map");
  return real(display, window);
}

typedef struct SDL_Rect SDL_Rect;
typedef struct SDL_Window SDL_Window;

int SDL_GetDisplayUsableBounds(int index, SDL_Rect* rect) {
  REAL(int, "SDL_GetDisplayUsableBounds", (int, SDL_Rect*));
  static int calls;
  const int numbered = Enter("sdl_display_bounds", &calls, 1);
  const int result = real(index, rect);
  Leave("sdl_display_bounds", numbered);
  return result;
}

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, uint32_t flags) {
  REAL(SDL_Window*, "SDL_CreateWindow", (const char*, int, int, int, int, uint32_t));
  static int calls;
  const int numbered = Enter("sdl_window", &calls, 1);
  SDL_Window* result = real(title, x, y, w, h, flags);
  Leave("sdl_window", numbered);
  return result;
}

int SDL_UpdateWindowSurface(SDL_Window* window) {
  REAL(int, "SDL_UpdateWindowSurface", (SDL_Window*));
  static int calls;
  const int numbered = Enter("sdl_repaint", &calls, 2);
  const int result = real(window);
  Leave("sdl_repaint", numbered);
  return result;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
  REAL(int, "SDL_UpdateWindowSurfaceRects", (SDL_Window*, const SDL_Rect*, int));
  static int calls;
  const int numbered = Enter("sdl_present", &calls, 2);
  const int result = real(window, rects, count);
  Leave("sdl_present", numbered);
  return result;
}

/* The setup file (START_STEPS_FILE, QVZSETUP.DAT unless set) as it is first opened. */
static void Opening(const char* path) {
  static int seen;
  const char* watched = getenv("START_STEPS_FILE");
  if (seen || strstr(path, watched != NULL ? watched : "QVZSETUP.DAT") == NULL) return;
  seen = 1;
  Step("setup_file");
}

// open and open64 alike: the mode is passed on only when the call may create a file.
#define OPEN_WRAPPER(name)                                                         \
  int name(const char* path, int flags, ...) {                                     \
    REAL(int, #name, (const char*, int, ...));                                     \
    va_list rest;                                                                  \
    va_start(rest, flags);                                                         \
    const int mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, int) : 0; \
    va_end(rest);                                                                  \
    Opening(path);                                                                 \
    return real(path, flags, mode);                                                \
  }

OPEN_WRAPPER(open)
OPEN_WRAPPER(open64)
