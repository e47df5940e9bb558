// Where the 1024x576 game picture lies inside the window's drawable area, and
// the conversion between window and game coordinates. In a window the picture
// fills the client area (scaled with black borders if the area is another
// size); in full screen it is the largest 16:9 rectangle of the desktop, or,
// in the 4:3 layout, a 1024x768 frame scaled into the largest 4:3 rectangle
// with the picture 96 frame rows down.
#pragma once

namespace orv {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 576;
constexpr int kFrame43Height = 768;
constexpr int kFrame43Top = 96;

struct ScreenLayout {
  int outputWidth = kScreenWidth;   // drawable area of the window, window coordinates
  int outputHeight = kScreenHeight;
  bool fullScreen = false;
  int aspectMode = 1;  // full screen only: 0 is the 4:3 layout, 1..3 the 16:9 picture
};

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The full-screen picture size for a desktop: H = min(height, (int)(width x
// 0.5625)), W = (int)(H x 1.7777777 + 0.5).
ScreenRect FullScreenRect(int desktopWidth, int desktopHeight);
// 1 when the desktop is 4:3 ((int)(width / height x 100) == 133).
int IsFourThreeDesktop(int desktopWidth, int desktopHeight);

// The picture's rectangle in window coordinates.
ScreenRect PictureRect(const ScreenLayout& layout);

// Window point -> game point (rounded); game point -> window point (truncated).
// Points outside the picture map outside 0..1023 x 0..575.
void WindowToGame(const ScreenLayout& layout, int wx, int wy, int& gx, int& gy);
void GameToWindow(const ScreenLayout& layout, int gx, int gy, int& wx, int& wy);

// The layout of the game window, shared by the main thread (which changes it)
// and every thread that converts coordinates.
ScreenLayout GetScreenLayout();
void SetScreenLayout(const ScreenLayout& layout);

}  // namespace orv
