// The menu bar's window: a 460x30 window without frame under the game window,
// outside the task bar, that never takes the keyboard focus. Main thread only;
// everything does nothing while it does not exist.
#pragma once

#include <cstdint>
#include <string>

namespace orv {

// Opens it (hidden until placed). False on failure.
bool SdlOpenSubWindow(const std::string& utf8Title, int width, int height);
void SdlCloseSubWindow();
bool SdlSubWindowOpen();
// SDL's id of the window (0 when it does not exist), to route its events.
uint32_t SdlSubWindowId();
// Its left edge at (game left + game right) / 2 - its width / 2, its top at the
// game window's bottom edge (outer edges, frame included), and shown. Where the
// compositor places windows itself (Wayland) only shown.
void SdlPlaceSubWindow();
void SdlHideSubWindow();
bool SdlSubWindowShown();
// Shows a picture of B,G,R,A pixels (width x height, rows width apart) and
// keeps it for when the window must be painted again.
void SdlPaintSubWindow(const uint32_t* pixels, int width, int height);
void SdlRepaintSubWindow();
// The window's position and size on the desktop (false when it does not exist).
bool SdlSubWindowRect(int& x, int& y, int& width, int& height);

}  // namespace orv
