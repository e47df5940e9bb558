// Keyboard and mouse: the key and button handlers of the game window. They
// turn the player's input into system variables, wait events of the current
// screen and direct engine actions (advancing text, skip and auto mode, the
// text window, the system menu, the backlog, closing).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/message.h"

namespace orv {

// Set by an Enter press and a left-button press or double-click; cleared when
// Enter or the left button is released or the mouse moves without the left
// button held. Tells a press from a hover.
extern std::atomic<int32_t> inputPressFlag;

// Engine actions the handlers call. Parts of the engine that own them install
// their functions; an empty entry does nothing and answers 0 / false / empty.
struct InputServices {
  std::function<bool()> framesRunning;      // IsFrameThreadRunning
  std::function<bool()> canOpenSystemMenu;  // CanOpenSystemMenu
  std::function<void(int)> setSkipMode;     // SetSkipMode (sets Engine().skipFlag when empty)
  std::function<void()> applyAutoMode;      // ApplyAutoMode
  std::function<bool()> textErased;         // text window hidden
  std::function<void(int)> setTextErase;    // SetTextErase
  std::function<bool()> advanceTextNodes;   // AdvanceTextNodes: true when a text node advanced
  std::function<int(int)> openBacklogOnInput;  // OpenBacklogOnInput(trigger)
  std::function<int()> invalidateBacklogRect;  // InvalidateBacklogRect: backlog shown
  // RequestSubScript(script, flag variable or empty).
  std::function<int(const std::string&, const std::string&)> requestSubScript;
  std::function<std::string(char)> shortcutScript;  // GetShortcutScript: "" when none
  std::function<std::string()> menuScript;          // the system menu's script
  std::function<void()> markScreenDirty;            // whole 1024x576 screen dirty
  std::function<void()> openSaveFolder;  // the save folder in the shell
  // Tunings that system variables set.
  std::function<bool()> autoIgnoreKeyCancel;  // "$SYSTEM_auto_ignore_key_cancel"
  std::function<bool()> skipLock;             // "$SYSTEM_skip_lock"
};

InputServices& GetInputServices();
void SetInputServices(InputServices services);

// Actions shared with the window handlers: skip mode off, the whole screen
// marked dirty, a system screen requested.
void SkipModeOff();
void MarkScreenDirtyFromInput();
void RequestSubScriptFromInput(const std::string& script, const std::string& flagVariable);

// Clears the handlers' own state (debounce time, Ctrl state, press flag).
void ResetInputState();

// The handlers. Each returns the message's result (0 unless stated).
intptr_t OnKeyDown(const Message& message);
intptr_t OnKeyUp(const Message& message);
intptr_t OnMouseWheel(const Message& message);  // WM_MOUSEWHEEL and WM_VSCROLL
intptr_t OnRightButtonDown(const Message& message);
intptr_t OnRightButtonUp(const Message& message);
intptr_t OnLeftButtonDown(const Message& message);
intptr_t OnLeftButtonUp(const Message& message);
intptr_t OnLeftDoubleClick(const Message& message);
intptr_t OnMouseMove(const Message& message);

// Debounce interval of key presses and wheel turns, in milliseconds.
constexpr uint32_t kInputDebounceMs = 64;

}  // namespace orv
