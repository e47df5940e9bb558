#include "platform/x_request_errors.h"

#include <cstdio>
#include <mutex>

#if ORV_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace orv {

namespace {

struct RefusalKind {
  int error, request, minor;
};

// The kinds already said. A game meets a handful at most (each GL renderer
// SDL tries makes the same refusal); past the table every refusal is said.
constexpr int kKindsKept = 32;
std::mutex gMutex;
RefusalKind gSaid[kKindsKept];
int gSaidCount = 0;

#if ORV_HAVE_X11
int OnXError(Display* display, XErrorEvent* e) {
  char text[160] = "";
  XGetErrorText(display, e->error_code, text, sizeof text);
  NoteRefusedXRequest(e->error_code, e->request_code, e->minor_code, text);
  return 0;
}
#endif

}  // namespace

void WatchXRequestErrors() {
#if ORV_HAVE_X11
  XSetErrorHandler(OnXError);
#endif
}

bool NoteRefusedXRequest(int error, int request, int minor, const char* text) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    for (int i = 0; i < gSaidCount; ++i)
      if (gSaid[i].error == error && gSaid[i].request == request && gSaid[i].minor == minor) return false;
    if (gSaidCount < kKindsKept) gSaid[gSaidCount++] = {error, request, minor};
  }
  std::fprintf(stderr, "orvanth: the X server refused a request (%s; request %d.%d); the game goes on\n",
               text && *text ? text : "unknown error", request, minor);
  return true;
}

}  // namespace orv
