#include "app/program.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>

#include "app/startup.h"
#include "core/thread_table.h"
#include "platform/display_loss.h"
#include "platform/main_thread.h"
#include "platform/quit_signals.h"
#include "platform/sdl_large_blocks.h"
#include "platform/x_request_errors.h"

namespace orv {

namespace {

// Leaves the process with code, after the signal watcher. Without
// destructors when a thread that did not end may still run, or when SDL's
// teardown would talk to a display that is gone.
[[noreturn]] void LeaveWithoutDestructors(int code) {
  StopQuitSignalWatch();
  std::fflush(nullptr);
  _exit(code);
}

// The display was lost while the main thread was inside SDL or Xlib, which
// cannot be returned to: the quit in play is finished from here.
[[noreturn]] void EndAfterDisplayLoss() { LeaveWithoutDestructors(QuitInOrder()); }

}  // namespace

int RunProgram() {
  MarkMainThread();
  // Before SDL allocates anything: the surfaces of the software renderer are
  // cleared when made, which in 4 KiB pages costs a fault a page.
  RouteSdlLargeBlocks();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  StartQuitSignalWatch(&RequestQuit);
  WatchDisplayLoss({&RequestQuit, &EndAfterDisplayLoss});
  WatchXRequestErrors();
  int code = WinMain();
  // A thread that did not end may still run: leave without destructors.
  if (MustLeaveWithoutDestructors() || DisplayLost()) LeaveWithoutDestructors(code);
  StopQuitSignalWatch();
  SDL_Quit();
  return code;
}

}  // namespace orv
