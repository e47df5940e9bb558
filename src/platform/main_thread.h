// Which thread is the main thread: the one that serves the window, SDL's
// video functions and message boxes.
#pragma once

namespace orv {

// Records the calling thread as the main thread.
void MarkMainThread();
bool IsMainThread();

// SDL's video, renderer, window, cursor and message-box calls belong to the
// main thread: on another thread they race the main thread's use of the X
// connection. Debug builds stop the program with a line naming the call when
// one is made elsewhere; before a main thread is marked (tests that drive the
// window from their own thread) nothing is checked.
void CheckMainThread(const char* call);

}  // namespace orv
