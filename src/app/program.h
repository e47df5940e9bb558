// The whole program: marks the main thread, watches the quit signals, runs
// start-up, the main loop and shutdown, and leaves.
#pragma once

namespace orv {

// The process's exit code. Does not return when an engine thread did not end
// (the process then leaves at once, without destructors).
int RunProgram();

}  // namespace orv
