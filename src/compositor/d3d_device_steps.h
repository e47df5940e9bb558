// The display device: the game window's renderer, attached at start-up,
// recovered when lost and released at shutdown. Each step returns non-zero for success and is safe to
// call when its counterpart never ran.
#pragma once

namespace orv {

int CreateD3DDevice();
int RecoverLostDevice();
int ReleaseD3DDevice();

}  // namespace orv
