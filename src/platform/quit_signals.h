// SIGINT and SIGTERM ask the engine to quit. The signals are blocked in every
// thread and taken by one watcher thread with sigtimedwait, so the quit request
// runs as ordinary code rather than inside a signal handler.
#pragma once

namespace orv {

// Blocks the signals in the calling thread (call it on the main thread before
// any other thread starts, so that every thread inherits the mask) and starts
// the watcher, which calls onSignal when a signal arrives and then again every
// 100 ms until the watch stops (a quit request must survive the engine start).
void StartQuitSignalWatch(void (*onSignal)());
// Stops and joins the watcher.
void StopQuitSignalWatch();

}  // namespace orv
