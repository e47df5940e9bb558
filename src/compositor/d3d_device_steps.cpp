#include "core/startup_steps.h"

namespace orv {

// Stand-in until the display device is created here.
int CreateD3DDevice() { return 1; }

// Stand-in until a lost display device is recovered here.
int RecoverLostDevice() { return 1; }

// Stand-in until the display device is released here.
int ReleaseD3DDevice() { return 1; }

}  // namespace orv
