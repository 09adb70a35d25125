#include "hosts/sdl/end_signals.h"

#include <SDL.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

namespace qvz {

namespace {

std::atomic<int> received{0};

sigset_t EndSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

bool AskTheGameToQuit() {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
  SDL_Event event{};
  event.type = SDL_QUIT;
  return SDL_PushEvent(&event) == 1;
}

void Watch(sigset_t set) {
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    int none = 0;
    if (!received.compare_exchange_strong(none, signal) || !AskTheGameToQuit()) {
      DieOfSignal(signal);
    }
  }
}

}  // namespace

void CatchEndSignals() {
  const sigset_t set = EndSignalSet();
  // A signal that is ignored never reaches sigwait: a game started in the background of a script
  // would not hear SIGINT at all.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // SDL's own handlers would turn the signals into a quit event too, but without the signal.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::thread(Watch, set).detach();
}

int EndSignal() {
  return received.load();
}

void DieOfSignal(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace qvz
