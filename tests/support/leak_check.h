// The leak check of a test child that plays a game and leaves with _exit: the
// program's own check at a normal exit (after the static destructors) never
// runs there.
#pragma once

namespace orv::test {

// The exit code a child reports when memory leaked (the leak checker's own).
inline constexpr int kLeakExitCode = 23;

// After the shutdown chain: every scene node must have been freed (the draw
// lists would otherwise still reach them, which hides them from the leak
// checker), and nothing may be left unreachable (when the build has a leak
// checker and ASAN_OPTIONS does not turn it off). Says what leaked on stderr
// and returns kLeakExitCode, else code. Skipped, like the program's check,
// when an engine thread was abandoned: the program then leaves with _exit
// without freeing.
int LeakCheckedExitCode(int code);

}  // namespace orv::test
