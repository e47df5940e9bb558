// The game's SDL window. Every function here runs on the main thread only and
// does nothing when no window exists (tests without video).
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace orv {

// Starts SDL video (once) and opens a shown window, centred on the desktop,
// whose drawable area is width x height. The title is UTF-8. False on failure,
// also when no display can show it: SDL would fall back to a driver that draws
// nowhere, unless SDL_VIDEODRIVER names one (headless runs).
bool SdlOpenGameWindow(const std::string& utf8Title, int width, int height);
// Why the last SdlOpenGameWindow failed, in a few words.
std::string SdlWindowFailure();
void SdlCloseGameWindow();
SDL_Window* SdlGameWindow();

// Size of the window's drawable area; 0 x 0 without a window.
void SdlGetClientSize(int& width, int& height);
// Size of the desktop the window is on (or of display 0); false when unknown.
bool SdlGetDesktopSize(int& width, int& height);
void SdlRaiseGameWindow();

// Full screen: the window without frame over the whole desktop (SDL's
// desktop full screen; the display mode stays). False when refused.
bool SdlSetGameWindowFullScreen(bool on);
// Back to a captioned window with a drawable area of width x height, centred
// on the desktop where the windowing system lets a client place itself.
void SdlRestoreGameWindow(int width, int height);
// The window's drawable area in pixels (the window size on a scaled output may
// differ); 0 x 0 without a window.
void SdlGetDrawableSize(int& width, int& height);
// Bits per pixel of the desktop mode (0 when unknown).
int SdlDesktopBitsPerPixel();

// Moves the mouse to a point of the window.
void SdlWarpMouse(int x, int y);

// Shows the SDL system cursor that stands for a Windows cursor id (arrow,
// hand, wait...). Cursors that the video driver cannot make are skipped.
void SdlApplySystemCursor(int32_t windowsCursorId);
// The SDL_SystemCursor value for a Windows cursor id; unknown ids give the arrow.
int SdlSystemCursorFor(int32_t windowsCursorId);

}  // namespace orv
