// The display can go away under the program: the X server stops, a remote
// session drops, the desktop session ends. Xlib then calls its I/O error
// handler, which must not return (Xlib ends the process with exit(1) when it
// does, while the engine's threads still run). The handler installed here
// turns the loss into the program's quit: on the main thread it runs the
// orderly end it is given, which leaves the process; another thread (SDL wakes
// the main thread through an X connection of its own) asks for the quit and
// waits there for the main thread to end the process.
#pragma once

namespace orv {

struct DisplayLossHooks {
  // Asks the engine to quit; any thread.
  void (*requestQuit)() = nullptr;
  // On the main thread: ends the program in order and leaves the process
  // with its exit code. Must not return.
  void (*endProgram)() = nullptr;
};

// Installs the X I/O error handler (a no-op without X support).
void WatchDisplayLoss(const DisplayLossHooks& hooks);

// True once the display was lost: from then on nothing may talk to it (the
// window, the renderer, cursors and message boxes are let go without a call).
bool DisplayLost();

// What the handler does when the connection named by display breaks: says so
// once on stderr, asks for the quit and never returns. Tests call it without
// an X server.
[[noreturn]] void OnDisplayLost(const char* display);

// How long a thread other than the main thread waits in OnDisplayLost for
// the main thread to end the process before it leaves the process itself.
// Longer than the longest bounded wait of the shutdown for a thread (a script
// thread's 10 s): the waiting thread is one of those the shutdown gives up on.
inline constexpr int kDisplayLossEndLimitMs = 30000;

}  // namespace orv
