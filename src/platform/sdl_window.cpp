/*
 * Owns the game's one SDL window and the life of SDL's video subsystem around it. Opening starts
 * video when needed, turns down a driver that shows nothing, and leaves the window in g_window, on
 * which the other calls work. Closing goes the other way, cursors and window first and video last,
 * after which a new open starts from the beginning. A failed start or window creation leaves its
 * reason in g_failure. Calls that act on the window or the cursor check for a lost display first,
 * while the size and mode queries check only the thread.
 */
#include "platform/sdl_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if ORV_HAVE_X11
#include <X11/Xlib.h>
#endif

#include <array>

#include "platform/display_loss.h"
#include "platform/main_thread.h"

namespace orv {

namespace {
SDL_Window* g_window = nullptr;
// Indexed by SDL_SystemCursor and filled on first use. A slot stays null when the driver could not
// make that cursor, and the next request tries again.
std::array<SDL_Cursor*, SDL_NUM_SYSTEM_CURSORS> g_cursors{};
// True while this code holds its own start of SDL video, which can be so without a window, after a
// failed creation.
bool g_videoStarted = false;
std::string g_failure;  // why the window could not be opened

// True when SDL chose, by itself, a video driver that shows nothing.
bool FellBackToInvisibleDriver() {
  // A driver named by the user is accepted even if it shows nothing; an empty variable counts as
  // not set.
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (asked && *asked) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
}

// Whether a window call may go to SDL: on the main thread (checked in debug
// builds), and only while the display is there.
bool VideoReady(const char* call) {
  CheckMainThread(call);
  return !DisplayLost();
}

}  // namespace

bool SdlOpenGameWindow(const std::string& utf8Title, int width, int height) {
  if (!VideoReady("SdlOpenGameWindow")) return false;
  if (g_window) return true;
  g_failure.clear();
  if (!g_videoStarted) {
    // Ctrl+C and SIGTERM keep their default action: SDL's own quit event is
    // not how this program ends (the window's close button is).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Switching to another window leaves full screen as it is (no minimising).
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The hints come before this call because SDL decides about its signal handlers while it
    // starts.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      g_failure = std::string("no display can be opened (") + SDL_GetError() + ")";
      return false;
    }
    // Stays set if the window creation below fails: a retry then skips the start, and closing
    // still shuts video down.
    g_videoStarted = true;
  }
  if (FellBackToInvisibleDriver()) {
    g_failure = "no display to show it on (DISPLAY and WAYLAND_DISPLAY name none; SDL_VIDEODRIVER=dummy runs "
                "without one)";
    // Video is stopped again so that the next attempt lets SDL choose a driver anew.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_videoStarted = false;
    return false;
  }
  g_window = SDL_CreateWindow(utf8Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_SHOWN);
  if (!g_window) g_failure = SDL_GetError();
  return g_window != nullptr;
}

std::string SdlWindowFailure() { return g_failure.empty() ? std::string("unknown cause") : g_failure; }

void SdlCloseGameWindow() {
  CheckMainThread("SdlCloseGameWindow");
  if (DisplayLost()) {
    // SDL would talk to the display that is gone: let the window go unseen.
    g_cursors.fill(nullptr);
    g_window = nullptr;
    g_videoStarted = false;
    return;
  }
  // Freed while video still runs: its shutdown frees SDL's remaining cursors, and the pointers
  // kept here would dangle.
  for (SDL_Cursor*& c : g_cursors) {
    if (c) SDL_FreeCursor(c);
    c = nullptr;
  }
  if (g_window) SDL_DestroyWindow(g_window);
  g_window = nullptr;
  if (g_videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  g_videoStarted = false;
}

SDL_Window* SdlGameWindow() { return g_window; }

void SdlGetClientSize(int& width, int& height) {
  CheckMainThread("SdlGetClientSize");
  width = height = 0;
  if (!g_window) return;
  SDL_GetWindowSize(g_window, &width, &height);
}

bool SdlGetDesktopSize(int& width, int& height) {
  CheckMainThread("SdlGetDesktopSize");
  width = height = 0;
  if (!g_videoStarted) return false;
  // SDL gives a negative index when it cannot tell the window's display; the query below then
  // falls back to display 0.
  int display = g_window ? SDL_GetWindowDisplayIndex(g_window) : 0;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) != 0) return false;
  width = mode.w;
  height = mode.h;
  return width > 0 && height > 0;
}

void SdlRaiseGameWindow() {
  if (!VideoReady("SdlRaiseGameWindow")) return;
  if (g_window) SDL_RaiseWindow(g_window);
}

#if ORV_HAVE_X11
namespace {
// Full screen is the window manager's work; on an X server without one (a
// bare server, a kiosk) the window covers the display by itself.
void CoverDisplayWithoutWindowManager() {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo reads this version to learn which layout the caller was built with, so it
  // must be filled in first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(g_window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  // True means "only if it exists": the X server is not made to create the atom, and 0 says that
  // no client has ever named it.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check != 0) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The atom outlives the client that made it, so its existence proves nothing; the root window
    // must carry the property too. One unit of the value is enough to see that.
    const int got = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                                       &type, &format, &count, &after, &data);
    // Xlib may allocate a buffer even for an empty value, so it is freed before the result is
    // judged.
    if (data) XFree(data);
    if (got == Success && count > 0) return;  // a window manager answers
  }
  SDL_Rect bounds;
  const int index = SDL_GetWindowDisplayIndex(g_window);
  if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &bounds) != 0) return;
  XMoveResizeWindow(display, info.info.x11.window, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                    static_cast<unsigned>(bounds.h));
  XRaiseWindow(display, info.info.x11.window);
  // Xlib queues requests; without the flush the move could wait until some later call sends it.
  XFlush(display);
}
}  // namespace
#endif

bool SdlSetGameWindowFullScreen(bool on) {
  if (!VideoReady("SdlSetGameWindowFullScreen")) return false;
  if (!g_window) return false;
  if (SDL_SetWindowFullscreen(g_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
#if ORV_HAVE_X11
  // Runs only after SDL accepted the change, and leaves the window alone when a window manager
  // answers.
  if (on) CoverDisplayWithoutWindowManager();
#endif
  return true;
}

void SdlRestoreGameWindow(int width, int height) {
  if (!VideoReady("SdlRestoreGameWindow")) return;
  if (!g_window) return;
  // Full screen ends first, so that the border, size and position below apply to the window
  // itself.
  SDL_SetWindowFullscreen(g_window, 0);
  SDL_SetWindowBordered(g_window, SDL_TRUE);
  SDL_SetWindowSize(g_window, width, height);
  // Centring uses the window's current size, so it follows the resize: 640x480 on a 1920x1080
  // display goes to (1920 - 640) / 2 = 640, (1080 - 480) / 2 = 300.
  SDL_SetWindowPosition(g_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  SDL_ShowWindow(g_window);
}

void SdlGetDrawableSize(int& width, int& height) {
  CheckMainThread("SdlGetDrawableSize");
  width = height = 0;
  if (!g_window) return;
  SDL_GetWindowSizeInPixels(g_window, &width, &height);
}

int SdlDesktopBitsPerPixel() {
  CheckMainThread("SdlDesktopBitsPerPixel");
  if (!g_videoStarted) return 0;
  int display = g_window ? SDL_GetWindowDisplayIndex(g_window) : 0;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) != 0) return 0;
  // Counts the bits SDL's format code declares, not the storage: a mode of XRGB8888 gives 24
  // although each pixel takes 32.
  return static_cast<int>(SDL_BITSPERPIXEL(mode.format));
}

void SdlWarpMouse(int x, int y) {
  if (!VideoReady("SdlWarpMouse")) return;
  if (g_window) SDL_WarpMouseInWindow(g_window, x, y);
}

// A plain look-up that needs neither video nor a window. Each result is a valid SDL_SystemCursor,
// which lets SdlApplySystemCursor use it as an index without a range check.
int SdlSystemCursorFor(int32_t id) {
  switch (id) {
    case 32513: return SDL_SYSTEM_CURSOR_IBEAM;
    case 32514: return SDL_SYSTEM_CURSOR_WAIT;
    case 32515: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 32642: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case 32643: return SDL_SYSTEM_CURSOR_SIZENESW;
    case 32644: return SDL_SYSTEM_CURSOR_SIZEWE;
    case 32645: return SDL_SYSTEM_CURSOR_SIZENS;
    case 32646: return SDL_SYSTEM_CURSOR_SIZEALL;
    case 32648: return SDL_SYSTEM_CURSOR_NO;
    case 32649: return SDL_SYSTEM_CURSOR_HAND;
    case 32650: return SDL_SYSTEM_CURSOR_WAITARROW;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

void SdlApplySystemCursor(int32_t windowsCursorId) {
  if (!VideoReady("SdlApplySystemCursor")) return;
  if (!g_window) return;
  int which = SdlSystemCursorFor(windowsCursorId);
  // A reference to the slot, so that a cursor made below is kept for the next request.
  SDL_Cursor*& cursor = g_cursors[static_cast<size_t>(which)];
  if (!cursor) cursor = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(which));
  // When no cursor could be made, the one showing now stays.
  if (cursor) SDL_SetCursor(cursor);
}

}  // namespace orv
