#include "platform/quit_signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace orv {
namespace {

std::atomic<bool> gStop{false};
std::thread gWatcher;

sigset_t QuitSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void StartQuitSignalWatch(void (*onSignal)()) {
  if (gWatcher.joinable()) return;
  sigset_t set = QuitSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  gStop = false;
  gWatcher = std::thread([set, onSignal] {
    timespec slice{0, 100 * 1000 * 1000};
    bool received = false;
    while (!gStop.load()) {
      if (sigtimedwait(&set, nullptr, &slice) > 0) received = true;
      // Repeated on every slice once a signal came: a request made while the
      // engine was still starting (which clears its quit flag) is not lost.
      if (received && onSignal) onSignal();
    }
  });
}

void StopQuitSignalWatch() {
  if (!gWatcher.joinable()) return;
  gStop = true;
  gWatcher.join();
}

}  // namespace orv
