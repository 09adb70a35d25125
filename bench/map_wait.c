/* Times how long a program takes to put up its window: from just before it is started to the
 * first window mapped on the X display's root, in milliseconds, on standard output. The root's
 * substructure is watched before the program is forked, so no map is missed. The program is then
 * ended (SIGTERM, then SIGKILL).
 *   map_wait TIMEOUT_SECONDS PROGRAM [ARGUMENTS...]          (DISPLAY names the server) */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void End(pid_t child) {
  kill(child, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(child, NULL, WNOHANG) == child) return;
    nanosleep(&(struct timespec){0, 10000000}, NULL);
  }
  kill(child, SIGKILL);
  waitpid(child, NULL, 0);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: map_wait TIMEOUT_SECONDS PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const double timeout = atof(argv[1]) * 1e3;
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "map_wait: no X display\n");
    return 2;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  const double start = Now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify) {
        printf("%.2f\n", Now() - start);
        End(child);
        return 0;
      }
    }
    const double left = start + timeout - Now();
    if (left <= 0 || waitpid(child, NULL, WNOHANG) == child) break;
    poll(&fd, 1, left > 50 ? 50 : (int)left + 1);
  }
  fprintf(stderr, "map_wait: no window was mapped\n");
  End(child);
  return 1;
}
