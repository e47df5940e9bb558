// Which thread is the main thread: the one that serves the window, SDL's
// video functions and message boxes.
#pragma once

namespace orv {

// Records the calling thread as the main thread.
void MarkMainThread();
bool IsMainThread();

}  // namespace orv
