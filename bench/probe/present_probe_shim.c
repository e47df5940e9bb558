// Preloaded (LD_PRELOAD) into a program under measurement. At every
// SDL_RenderPresent it writes one note to the file descriptor named by
// ORV_PRESENT_PROBE_FD: the CLOCK_MONOTONIC time after the present, the green
// level that the texture uploads left at the pixel ORV_PRESENT_PROBE_X,
// ORV_PRESENT_PROBE_Y (-1 before an upload covered it), the process's minor
// page faults so far, and whether an upload has yet carried a pixel whose
// colour is not black (the program's first drawn picture, as opposed to the
// black of a window that has nothing to show yet). One note with green PRESENT_NOTE_LOADED comes
// first, when the dynamic loader has loaded the probe (and with it every
// library of the program). The program itself is not changed: the shim only
// passes both calls on.
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "present_note.h"

static int probeFd = -2;
static int probeX, probeY;
static int32_t level = -1;
static int32_t drawn = 0;

// Whether the rectangle holds a pixel that is not black (alpha aside).
static int AnyColour(const SDL_Rect* rect, const void* pixels, int pitch, SDL_Texture* texture) {
  int w = 0, h = 0;
  if (rect) {
    w = rect->w, h = rect->h;
  } else if (SDL_QueryTexture(texture, NULL, NULL, &w, &h) != 0) {
    return 0;
  }
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = (const uint32_t*)((const uint8_t*)pixels + (size_t)y * (size_t)pitch);
    for (int x = 0; x < w; ++x)
      if (row[x] & 0x00FFFFFFu) return 1;
  }
  return 0;
}

static void ReadSettings(void) {
  if (probeFd != -2) return;
  const char* fd = getenv("ORV_PRESENT_PROBE_FD");
  const char* x = getenv("ORV_PRESENT_PROBE_X");
  const char* y = getenv("ORV_PRESENT_PROBE_Y");
  probeFd = fd ? atoi(fd) : -1;
  probeX = x ? atoi(x) : 0;
  probeY = y ? atoi(y) : 0;
}

int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch) {
  static int (*next)(SDL_Texture*, const SDL_Rect*, const void*, int);
  if (!next) next = (int (*)(SDL_Texture*, const SDL_Rect*, const void*, int))dlsym(RTLD_NEXT, "SDL_UpdateTexture");
  ReadSettings();
  int x = probeX - (rect ? rect->x : 0), y = probeY - (rect ? rect->y : 0);
  if (pixels && x >= 0 && y >= 0 && (!rect || (x < rect->w && y < rect->h))) {
    uint32_t p = ((const uint32_t*)((const uint8_t*)pixels + (size_t)y * (size_t)pitch))[x];
    level = (int32_t)(p >> 8 & 0xFF);
  }
  if (pixels && !drawn) drawn = AnyColour(rect, pixels, pitch, texture);
  return next(texture, rect, pixels, pitch);
}

static void WriteNote(int32_t green) {
  ReadSettings();
  if (probeFd < 0) return;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  struct PresentNote note = {(int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec, green, (int32_t)usage.ru_minflt, drawn};
  if (write(probeFd, &note, sizeof note) != (ssize_t)sizeof note) probeFd = -1;
}

__attribute__((constructor)) static void NoteLoaded(void) { WriteNote(PRESENT_NOTE_LOADED); }

void SDL_RenderPresent(SDL_Renderer* renderer) {
  static void (*next)(SDL_Renderer*);
  if (!next) next = (void (*)(SDL_Renderer*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
  next(renderer);
  WriteNote(level);
}
