/*
 * Keeps one small window docked under the game window, together with a copy of the last picture
 * painted into it. Opening creates the window hidden and needs the game window to exist; placing
 * works out the position from the game window's outer edges, shows the window and repaints it.
 * Painting stores the pixels and then takes the same repaint path, so the picture can be drawn
 * again without its source. Once the display is lost, the calls that change the window pass
 * nothing to SDL.
 */
#include "platform/sdl_sub_window.h"

#include <SDL.h>

#include <cstring>
#include <vector>

#include "platform/display_loss.h"
#include "platform/main_thread.h"
#include "platform/sdl_window.h"

namespace orv {

namespace {
SDL_Window* g_sub = nullptr;
// Holds g_pictureWidth x g_pictureHeight pixels without row padding; empty means there is nothing
// to repaint.
std::vector<uint32_t> g_picture;
int g_pictureWidth = 0, g_pictureHeight = 0;
// Whether a call may go to SDL: on the main thread (checked in debug builds),
// and only while the display is there.
bool VideoReady(const char* call) {
  CheckMainThread(call);
  return !DisplayLost();
}

}  // namespace

bool SdlOpenSubWindow(const std::string& utf8Title, int width, int height) {
  if (!VideoReady("SdlOpenSubWindow")) return false;
  if (g_sub) return true;
  if (!SdlGameWindow()) return false;
  // A bar, not a window of its own: no frame, no task-bar entry, and showing
  // it does not take the focus from the game.
  SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
  g_sub = SDL_CreateWindow(utf8Title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                           SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_UTILITY);
  SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
  return g_sub != nullptr;
}

void SdlCloseSubWindow() {
  // With the display lost the window is not destroyed, only forgotten; the state is reset either
  // way, so a later open starts afresh.
  if (VideoReady("SdlCloseSubWindow") && g_sub) SDL_DestroyWindow(g_sub);
  g_sub = nullptr;
  g_picture.clear();
  g_pictureWidth = g_pictureHeight = 0;
}

bool SdlSubWindowOpen() { return g_sub != nullptr; }

uint32_t SdlSubWindowId() { return g_sub ? SDL_GetWindowID(g_sub) : 0; }

void SdlPlaceSubWindow() {
  if (!VideoReady("SdlPlaceSubWindow")) return;
  SDL_Window* game = SdlGameWindow();
  if (!g_sub || !game) return;
  int gx = 0, gy = 0, gw = 0, gh = 0, top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowPosition(game, &gx, &gy);
  SDL_GetWindowSize(game, &gw, &gh);
  // Where SDL cannot tell the border widths they are 0, and the client area alone decides the
  // position.
  SDL_GetWindowBordersSize(game, &top, &left, &bottom, &right);
  int sw = 0, sh = 0;
  SDL_GetWindowSize(g_sub, &sw, &sh);
  const int outerLeft = gx - left, outerRight = gx + gw + right;
  // A game window at 100,50 of 640x480 with 2-pixel borders has outer edges 98 and 742, centre
  // 420; a bar 460 wide goes to x = 420 - 230 = 190, y = 50 + 480 + 2 = 532.
  SDL_SetWindowPosition(g_sub, (outerLeft + outerRight) / 2 - sw / 2, gy + gh + bottom);
  SDL_ShowWindow(g_sub);
  SdlRepaintSubWindow();
}

void SdlHideSubWindow() {
  if (!VideoReady("SdlHideSubWindow")) return;
  if (g_sub) SDL_HideWindow(g_sub);
}

bool SdlSubWindowShown() { return g_sub && (SDL_GetWindowFlags(g_sub) & SDL_WINDOW_SHOWN) != 0; }

void SdlPaintSubWindow(const uint32_t* pixels, int width, int height) {
  if (!g_sub || !pixels || width <= 0 || height <= 0) return;
  // Copied, so the caller's buffer may go after the call; the cast makes the product a size_t
  // before it can overflow an int.
  g_picture.assign(pixels, pixels + static_cast<size_t>(width) * height);
  g_pictureWidth = width;
  g_pictureHeight = height;
  SdlRepaintSubWindow();
}

void SdlRepaintSubWindow() {
  if (!VideoReady("SdlRepaintSubWindow")) return;
  if (!g_sub || g_picture.empty()) return;
  // Fetched anew for each repaint, because a resize invalidates the old surface; it belongs to the
  // window and is not freed here.
  SDL_Surface* target = SDL_GetWindowSurface(g_sub);
  if (!target) return;
  // Wraps g_picture without copying it, so the vector must stay unchanged until the surface is
  // freed.
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(g_picture.data(), g_pictureWidth, g_pictureHeight, 32,
                                                           g_pictureWidth * 4, SDL_PIXELFORMAT_ARGB8888);
  if (source) {
    // SDL blends surfaces with an alpha channel by default; pixels of alpha 0 would then leave the
    // old contents showing.
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
  }
  SDL_UpdateWindowSurface(g_sub);
}

bool SdlSubWindowRect(int& x, int& y, int& width, int& height) {
  x = y = width = height = 0;
  if (!g_sub) return false;
  SDL_GetWindowPosition(g_sub, &x, &y);
  SDL_GetWindowSize(g_sub, &width, &height);
  return true;
}

}  // namespace orv
