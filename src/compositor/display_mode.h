// The display mode of full screen without an aspect mode. The real display
// mode is never changed here: "changed" means that the 4:3 layout is in use,
// in which the 1024x576 picture lies 96 rows down a 1024x768 frame that the
// display scales into the largest 4:3 rectangle of the output.
#pragma once

namespace orv {

// Start: the 4:3 layout not in use. 1.
int DisplayMode_Init();
// Switches the 4:3 layout on or off; the display device counts as lost until
// the main loop has made its textures again. Always 1: there is no real mode
// that could be refused.
int DisplayMode_Toggle();
// Bits per pixel of the desktop (32 when it cannot be read).
int DisplayMode_DesktopBits();
// True while the 4:3 layout is in use.
bool DisplayModeChanged();

}  // namespace orv
