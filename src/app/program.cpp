#include "app/program.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>

#include "app/startup.h"
#include "core/thread_table.h"
#include "platform/main_thread.h"
#include "platform/quit_signals.h"

namespace orv {

int RunProgram() {
  MarkMainThread();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  StartQuitSignalWatch(&RequestQuit);
  int code = WinMain();
  StopQuitSignalWatch();
  if (MustLeaveWithoutDestructors()) {
    // A thread that did not end may still run: leave without destructors.
    std::fflush(nullptr);
    _exit(code);
  }
  SDL_Quit();
  return code;
}

}  // namespace orv
