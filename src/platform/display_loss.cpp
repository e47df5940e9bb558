#include "platform/display_loss.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#if ORV_HAVE_X11
#include <X11/Xlib.h>
#endif

#include "platform/main_thread.h"

namespace orv {

namespace {

std::atomic<bool> gLost{false};
std::atomic<bool> gEnding{false};
std::atomic<void (*)()> gRequestQuit{nullptr};
std::atomic<void (*)()> gEndProgram{nullptr};

[[noreturn]] void LeaveNow(int code) {
  std::fflush(nullptr);
  _exit(code);
}

#if ORV_HAVE_X11
int OnXIoError(Display* display) { OnDisplayLost(display ? DisplayString(display) : ""); }
#endif

}  // namespace

void WatchDisplayLoss(const DisplayLossHooks& hooks) {
  gRequestQuit.store(hooks.requestQuit);
  gEndProgram.store(hooks.endProgram);
#if ORV_HAVE_X11
  XSetIOErrorHandler(OnXIoError);
#endif
}

bool DisplayLost() { return gLost.load(std::memory_order_acquire); }

void OnDisplayLost(const char* display) {
  if (!gLost.exchange(true, std::memory_order_acq_rel))
    std::fprintf(stderr, "orvanth: the display is gone (the X connection to \"%s\" broke): the game ends\n",
                 display ? display : "");
  if (void (*quit)() = gRequestQuit.load()) quit();
  if (IsMainThread()) {
    void (*end)() = gEndProgram.load();
    if (end && !gEnding.exchange(true)) {
      end();
    }
    // Met again while the end runs (a step still talked to the display), or
    // nothing to end with: the quit is under way, leave at once.
    LeaveNow(0);
  }
  // The main thread meets the loss on its own connection and ends the
  // program, which ends this thread with it. Should it never get there (held
  // up inside a library), the process does not stay behind without a display.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDisplayLossEndLimitMs);
  while (std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::fprintf(stderr, "orvanth: the game did not end in order after the display was gone\n");
  LeaveNow(1);
}

}  // namespace orv
