#include "core/menu_bar_steps.h"

namespace orv {

// Stand-in until the menu bar loads its images and window here.
int LoadMenuBar() { return 1; }

// Stand-in until the menu bar is released here.
int ReleaseMenuBar() { return 1; }

}  // namespace orv
