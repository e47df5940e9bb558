// Opening a web address or a file with the desktop's default application:
// xdg-open started through posix_spawnp with an argument vector (never a
// shell), its input and output on /dev/null, and the child reaped as soon as
// it ends, so that no zombie stays behind. What may be opened is decided
// above this layer; this only starts the opener.
#pragma once

#include <functional>
#include <string>

namespace orv {

// Starts "xdg-open target" (target in UTF-8, passed as one argument as it is)
// and does not wait for it. True when it was started; false, with one line on
// stderr, when xdg-open could not be run (not installed).
bool OpenWithShell(const std::string& utf8Target);

// Tests: a launcher that gets the target instead of xdg-open (a recording
// fake); an empty function restores xdg-open.
using ShellLauncher = std::function<bool(const std::string& utf8Target)>;
void SetShellLauncher(ShellLauncher launcher);

}  // namespace orv
