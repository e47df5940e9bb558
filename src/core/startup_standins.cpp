// TEMPORARY stand-ins for the scene engine's and the script threads' chain
// steps until their owners land them. They are weak, so the real definitions
// replace them; this file goes once those are in.
#include "core/startup_steps.h"

namespace orv {

__attribute__((weak)) int StartSceneEngine() { return 1; }
__attribute__((weak)) int StopSceneEngine() { return 1; }
__attribute__((weak)) int StartMainScript() { return 1; }
__attribute__((weak)) int StopScriptThreads() { return 1; }

}  // namespace orv
