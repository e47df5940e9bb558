// TEMPORARY stand-ins for steps whose owners have not landed yet: the scene
// engine, the script threads and the game window. They are weak, so the real
// definitions replace them; this file goes once those are in.
#include <SDL.h>

#include "core/startup.h"
#include "core/startup_steps.h"

namespace orv {

static SDL_Window* gStandInWindow = nullptr;

__attribute__((weak)) int StartSceneEngine() { return 1; }
__attribute__((weak)) int StopSceneEngine() { return 1; }
__attribute__((weak)) int StartMainScript() { return 1; }
__attribute__((weak)) int StopScriptThreads() { return 1; }
__attribute__((weak)) int ResetWindowHandlers() { return 1; }

// A plain 1024x576 window.
__attribute__((weak)) int CreateGameWindow() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
  gStandInWindow = SDL_CreateWindow("ORVANTH", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024, 576, 0);
  return gStandInWindow ? 1 : 0;
}

__attribute__((weak)) int ReleaseWindowDCs() {
  if (gStandInWindow) SDL_DestroyWindow(gStandInWindow);
  gStandInWindow = nullptr;
  return 1;
}

// Waits briefly for one event; closing the window quits.
__attribute__((weak)) int32_t PumpOneMessage() {
  SDL_Event event;
  if (!SDL_WaitEventTimeout(&event, 50)) return 0;
  if (event.type == SDL_QUIT) RequestQuit();
  return 1;
}

}  // namespace orv
