/*
 * Derives the foreground state from two atomics, shown and focus lost, without a lock.
 */
#include "core/window_focus.h"

#include <atomic>

namespace orv {

namespace {
std::atomic<bool> g_shown{false};
std::atomic<bool> g_focusLost{false};
}  // namespace

bool IsGameWindowForeground() { return g_shown.load() && !g_focusLost.load(); }

void NoteGameWindowShown(bool shown) {
  // Cleared first, so a thread that sees the newly shown window cannot still see an earlier focus
  // loss.
  g_focusLost.store(false);
  g_shown.store(shown);
}

void NoteGameWindowFocus(bool gained) { g_focusLost.store(!gained); }

}  // namespace orv
