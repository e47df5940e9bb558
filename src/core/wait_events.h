// Input reaches the scripts as events: one manual-reset event per kind of
// input, in two sets (the normal screen's and the system screen's of engine
// state 400), so that input given to a system screen does not leak into the
// scenario underneath. The window's input handlers set and reset them; the
// select statement, the key waits and the text display test them.
#pragma once

#include "platform/event.h"

namespace orv {

// Input codes of the wait events.
enum WaitEventCode : int {
  kInputEnterDown = 257,
  kInputSpaceDown = 258,
  kInputShiftDown = 259,
  kInputCtrlDown = 260,
  kInputTabDown = 261,
  kInputEscDown = 262,
  kInputEnterUp = 273,
  kInputSpaceUp = 274,
  kInputShiftUp = 275,
  kInputCtrlUp = 276,
  kInputTabUp = 277,
  kInputEscUp = 278,
  kInputAny = 768,
  kInputLeftDown = 769,
  kInputRightDown = 770,
  kInputLeftUp = 771,
  kInputRightUp = 772,
  kInputReserved773 = 773,  // no input sets it
  kInputReserved774 = 774,  // no input sets it
  kInputWheelUp = 1025,
  kInputWheelDown = 1026,
  kInputUp = 1281,
  kInputDown = 1282,
  kInputLeft = 1283,
  kInputRight = 1284,
  kInputPageUp = 1285,
  kInputPageDown = 1286,
  kInputHome = 1287,
  kInputEnd = 1288,
  kInputLetterKey = 1296,
};

inline constexpr int kWaitEventSlots = 30;

// What setting an event asks of the scene above: whether its frames run
// (empty: false) and moving the buttons' keyboard focus for a code (empty:
// nothing). The scene's owner installs them.
struct WaitEventHooks {
  bool (*framesRunning)() = nullptr;
  void (*navigateButtons)(int code) = nullptr;
};
WaitEventHooks& GetWaitEventHooks();

// Slot of a code in a set, or -1 for a code not in the table.
int WaitEventSlot(int code);

// Creates the 60 events (manual-reset, unsignalled); true when all exist.
// Installs the lookup WaitForEngineEvents uses for its input entries.
bool CreateWaitEvents();
// Closes every event of both sets; the functions below then do nothing. The
// event objects themselves stay alive (the next creation reuses them), so a
// thread still holding one from GetWaitEvent never touches a freed event.
void CloseWaitEvents();
// The event of the code in the current screen's set (the second in engine
// state 400), or nullptr for a code not in the table or a closed table.
Event* GetWaitEvent(int code);
// The event of the code in the given set (false: the normal screen's).
Event* GetWaitEventOf(bool secondScreen, int code);
// flag 1 sets, flag 0 resets the code's event in the current screen's set.
// Setting a code other than any-input and Ctrl while the frames run first
// moves the buttons' keyboard focus and sleeps 32 ms so that the new focus is
// shown before the waiting script looks. Returns 1, or 0 for an unknown code.
int SignalWaitEvent(int flag, int code);

}  // namespace orv
