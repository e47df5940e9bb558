// The display device: the game window's renderer, attached at start-up,
// recovered when lost and released at shutdown. Each step returns non-zero for success and is safe to
// call when its counterpart never ran.
#pragma once

#include <cstdint>

namespace orv {

int CreateD3DDevice();
// Main loop: when the renderer reported a reset of its textures or of its
// device (or a display-mode switch marked the device lost), makes them again
// under the scene lock and has the next frame presented whole. 0 when that
// failed (the next turn tries again).
int RecoverLostDevice();
int ReleaseD3DDevice();

// 1 from a reset of the display device until it was made again; the cube
// nodes skip drawing while it is set.
int32_t DeviceLost();
void MarkDeviceLost();

// Whether the display can draw the picture filtered into the full-screen
// rectangle by itself (presentation mode 1): sets HardwareInterpolation().
// 1, also when it cannot.
int CreateHardwarePresenter();
// 1 when the display's renderer is accelerated and holds the 1024x576
// picture texture, else 0.
int32_t HardwareInterpolation();

}  // namespace orv
