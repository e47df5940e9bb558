// Full screen and back: the game window as SDL's desktop full screen, black
// around the picture, with the present operations of the aspect mode; the
// window record, the screen layout (input coordinates and pointer warps) and
// "#SYSTEM_window_full" follow every switch. Main thread.
#pragma once

namespace orv {

// 1.
int EnterFullScreen();
// Back to the captioned 1024x576 window, centred. 1.
int LeaveFullScreen();
// In full screen: black around the picture and the picture shown again (in
// the 4:3 layout after clearing the frame buffer, which the next frame draws
// whole). 1 when painted, 0 in a window.
int PaintBackdrop();

}  // namespace orv
