// The mouse cursor the player sees and the mouse position in game coordinates.
// Any thread picks the cursor by storing its id and posting WM_SETCURSOR; only
// the main thread shows it. The position is cached from the mouse messages the
// main thread dispatches, so that any thread can read it.
#pragma once

#include <atomic>
#include <cstdint>

namespace orv {

// Windows system cursor ids; the engine compares them, so they keep their numbers.
constexpr int32_t IDC_ARROW = 32512;
constexpr int32_t IDC_IBEAM = 32513;
constexpr int32_t IDC_WAIT = 32514;
constexpr int32_t IDC_HAND = 32649;

struct CursorState {
  std::atomic<int32_t> cursorId{IDC_ARROW};
};

// Publishes the record and sets it to the arrow. 0 for a missing record.
int CreateCursorState(CursorState* record);
// Withdraws the published record (engine stop).
void ReleaseCursorState();
// The stored id, or IDC_ARROW when there is no cursor state.
int32_t GetCurrentCursorId();
// Stores the id (when the cursor state exists) and posts WM_SETCURSOR to the game window.
void ChangeCursor(int32_t id);
// Main thread: shows the stored cursor (the WM_SETCURSOR and mouse-move handlers).
void ApplyCurrentCursor();

// The last mouse position the main thread saw, in game coordinates.
void GetGameCursorPos(int& x, int& y);
// Moves the mouse to a game point: the cache at once, the warp on the main thread.
void SetGameCursorPos(int x, int y);
// Moves the mouse onto itself and posts a mouse-move record at that point, which
// wakes a main thread that waits for a message (a warp alone may produce no
// event, as on a headless display).
void RefreshCursorPos();

// Called for every mouse message the main thread dispatches: records the
// point (lParam) and the buttons (wParam).
void NoteMouseMessage(uint32_t code, uintptr_t wParam, intptr_t lParam);
// The MK_ flags of the buttons held at the last mouse message.
uintptr_t GetMouseButtons();

}  // namespace orv
