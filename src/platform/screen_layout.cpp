/*
 * Computes where the game picture lies in the output area and converts points both ways between
 * them. PictureRect and both conversions choose between the 4:3 frame and the 16:9 picture through
 * UsesFrame43, so drawing and input agree. The current layout is kept behind a mutex and handed
 * out by copy; the geometry functions work only on the layout they are given.
 */
#include "platform/screen_layout.h"

#include <algorithm>
#include <mutex>

namespace orv {

ScreenRect FullScreenRect(int desktopWidth, int desktopHeight) {
  ScreenRect r;
  // The height is settled first and the width follows from it. A 1280x1024 desktop gives min(1024,
  // 720) = 720 rows, then 1279.99 + 0.5, truncated to 1280.
  r.height = std::min(desktopHeight, static_cast<int>(desktopWidth * 0.5625));
  r.width = static_cast<int>(r.height * 1.7777777 + 0.5);
  return r;
}

int IsFourThreeDesktop(int desktopWidth, int desktopHeight) {
  if (desktopHeight <= 0) return 0;
  return static_cast<int>(static_cast<double>(desktopWidth) / desktopHeight * 100) == 133 ? 1 : 0;
}

namespace {

bool UsesFrame43(const ScreenLayout& layout) { return layout.fullScreen && layout.aspectMode == 0; }

// The 1024x768 frame of the 4:3 layout, fitted and centred.
ScreenRect Frame43Rect(const ScreenLayout& layout) {
  ScreenRect r;
  r.height = std::min(layout.outputHeight, static_cast<int>(layout.outputWidth * 0.75));
  r.width = static_cast<int>(r.height * (4.0 / 3.0) + 0.5);
  r.x = (layout.outputWidth - r.width) / 2;
  r.y = (layout.outputHeight - r.height) / 2;
  return r;
}

}  // namespace

ScreenRect PictureRect(const ScreenLayout& layout) {
  if (UsesFrame43(layout)) {
    ScreenRect f = Frame43Rect(layout);
    ScreenRect r;
    r.x = f.x;
    r.width = f.width;
    // On a 1920x1080 output the frame is 1440x1080 at x 240, so the scale is 1.40625: the picture
    // starts at row 135 and is 810 rows high.
    r.y = f.y + static_cast<int>(static_cast<double>(f.height) / kFrame43Height * kFrame43Top);
    r.height = static_cast<int>(static_cast<double>(f.height) / kFrame43Height * kScreenHeight);
    return r;
  }
  ScreenRect r = FullScreenRect(layout.outputWidth, layout.outputHeight);
  r.x = (layout.outputWidth - r.width) / 2;
  r.y = (layout.outputHeight - r.height) / 2;
  return r;
}

void WindowToGame(const ScreenLayout& layout, int wx, int wy, int& gx, int& gy) {
  if (UsesFrame43(layout)) {
    ScreenRect f = Frame43Rect(layout);
    if (f.width <= 0 || f.height <= 0) {
      gx = gy = 0;
      return;
    }
    if (f.width == kScreenWidth && f.height == kFrame43Height) {
      gx = wx - f.x;
      gy = wy - f.y - kFrame43Top;
      return;
    }
    // In that 1440x1080 frame at x 240, window point (960, 540) becomes column 512 and frame row
    // 384; taking off the 96 rows above the picture leaves game row 288.
    gx = static_cast<int>(static_cast<double>(kScreenWidth) / f.width * (wx - f.x) + 0.5);
    gy = static_cast<int>(static_cast<double>(kFrame43Height) / f.height * (wy - f.y) + 0.5) - kFrame43Top;
    return;
  }
  ScreenRect p = PictureRect(layout);
  if (p.width <= 0 || p.height <= 0) {
    gx = gy = 0;
    return;
  }
  if (p.width == kScreenWidth && p.height == kScreenHeight) {  // unscaled: exact
    gx = wx - p.x;
    gy = wy - p.y;
    return;
  }
  gx = static_cast<int>(static_cast<double>(kScreenWidth) / p.width * (wx - p.x) + 0.5);
  gy = static_cast<int>(static_cast<double>(kScreenHeight) / p.height * (wy - p.y) + 0.5);
}

void GameToWindow(const ScreenLayout& layout, int gx, int gy, int& wx, int& wy) {
  if (UsesFrame43(layout)) {
    ScreenRect f = Frame43Rect(layout);
    // The divisors here are constants, so an empty rectangle needs no guard: each point then lands
    // on its origin.
    wx = static_cast<int>(static_cast<double>(f.width) / kScreenWidth * gx) + f.x;
    wy = static_cast<int>(static_cast<double>(f.height) / kFrame43Height * (gy + kFrame43Top)) + f.y;
    return;
  }
  ScreenRect p = PictureRect(layout);
  wx = static_cast<int>(static_cast<double>(p.width) / kScreenWidth * gx) + p.x;
  wy = static_cast<int>(static_cast<double>(p.height) / kScreenHeight * gy) + p.y;
}

namespace {
std::mutex g_layoutMutex;
ScreenLayout g_layout;
}  // namespace

ScreenLayout GetScreenLayout() {
  // The whole struct is copied under the lock, so a reader never sees a new width beside an old
  // height.
  std::lock_guard<std::mutex> lock(g_layoutMutex);
  return g_layout;
}

void SetScreenLayout(const ScreenLayout& layout) {
  std::lock_guard<std::mutex> lock(g_layoutMutex);
  g_layout = layout;
}

}  // namespace orv
