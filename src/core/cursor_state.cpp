/*
 * Keeps the cursor id, the mouse point and the held buttons in atomics, so that they are read and
 * written without a lock. Work on the window itself is passed on, as a posted WM_SETCURSOR or as a
 * warp run on the main thread, and mouse messages come back in through NoteMouseMessage.
 */
#include "core/cursor_state.h"

#include "platform/message.h"
#include "platform/screen_layout.h"
#include "platform/sdl_window.h"

namespace orv {

namespace {

// Not owned: the caller must keep the record alive while it is published.
std::atomic<CursorState*> g_cursorState{nullptr};
// x in the low 32 bits, y in the high 32, so that readers never see half a move.
std::atomic<uint64_t> g_cursorPos{0};
std::atomic<uintptr_t> g_mouseButtons{0};

// The step through uint32_t keeps a negative x from spreading its sign into y: (-1, 2) packs to
// 0x00000002FFFFFFFF.
uint64_t PackPoint(int x, int y) {
  return static_cast<uint64_t>(static_cast<uint32_t>(x)) | (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32);
}

}  // namespace

int CreateCursorState(CursorState* record) {
  if (!record) return 0;
  record->cursorId.store(IDC_ARROW);
  g_cursorState.store(record);
  return 1;
}

void ReleaseCursorState() { g_cursorState.store(nullptr); }

int32_t GetCurrentCursorId() {
  CursorState* state = g_cursorState.load();
  return state ? state->cursorId.load() : IDC_ARROW;
}

void ChangeCursor(int32_t id) {
  CursorState* state = g_cursorState.load();
  if (!state) return;
  state->cursorId.store(id);
  PostGameMessage(WM_SETCURSOR);
}

void ApplyCurrentCursor() { SdlApplySystemCursor(GetCurrentCursorId()); }

void GetGameCursorPos(int& x, int& y) {
  uint64_t p = g_cursorPos.load();
  x = static_cast<int32_t>(static_cast<uint32_t>(p));
  y = static_cast<int32_t>(static_cast<uint32_t>(p >> 32));
}

void SetGameCursorPos(int x, int y) {
  g_cursorPos.store(PackPoint(x, y));
  RunOnMainThread([x, y] {
    int wx = 0, wy = 0;
    GameToWindow(GetScreenLayout(), x, y, wx, wy);
    SdlWarpMouse(wx, wy);
  });
}

void RefreshCursorPos() {
  int x = 0, y = 0;
  GetGameCursorPos(x, y);
  SetGameCursorPos(x, y);
  PostGameMessage(WM_MOUSEMOVE, g_mouseButtons.load(), MakePointParam(x, y));
}

void NoteMouseMessage(uint32_t code, uintptr_t wParam, intptr_t lParam) {
  // The range covers moves and the left and right buttons; other messages leave the cached point
  // and buttons alone.
  if (code < WM_MOUSEMOVE || code > WM_RBUTTONDBLCLK) return;
  g_cursorPos.store(PackPoint(PointParamX(lParam), PointParamY(lParam)));
  g_mouseButtons.store(wParam & (MK_LBUTTON | MK_RBUTTON));
}

uintptr_t GetMouseButtons() { return g_mouseButtons.load(); }

}  // namespace orv
