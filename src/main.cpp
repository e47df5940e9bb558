// ORVANTH: plays the game in the working folder.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>

#include "core/startup.h"
#include "core/thread_table.h"
#include "platform/main_thread.h"
#include "platform/quit_signals.h"

int main() {
  orv::MarkMainThread();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  orv::StartQuitSignalWatch(&orv::RequestQuit);
  int code = orv::WinMain();
  orv::StopQuitSignalWatch();
  if (orv::MustLeaveWithoutDestructors()) {
    // A thread that did not end may still run: leave without destructors.
    std::fflush(nullptr);
    _exit(code);
  }
  SDL_Quit();
  return code;
}
