// Whether the game window is the foreground window, that is, whether it is
// shown and holds the input focus. Any thread may ask.
//
// The window counts as foreground once it is shown and until the windowing
// system reports that it lost the input focus; a focus gain makes it
// foreground again. SDL's headless drivers (dummy, offscreen) never report a
// focus change, so a headless game window stays foreground for its whole life,
// which lets injected mouse input drive buttons in headless runs.
#pragma once

namespace orv {

bool IsGameWindowForeground();

// The window was opened (true) or closed (false). Opening forgets any earlier
// focus loss.
void NoteGameWindowShown(bool shown);
// A focus report of the window (WM_ACTIVATE: wParam non-zero = gained).
void NoteGameWindowFocus(bool gained);

}  // namespace orv
