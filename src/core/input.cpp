/*
 * Turns keyboard and mouse messages into $SYSTEM_ variables, wait codes signalled through Press
 * and Release, and engine actions such as ending skip mode or advancing text. Enter and the left
 * button first serve whatever is active, in the order skip mode, erased text, auto mode, waiting
 * text, and what they did there decides whether the variable and codes still follow. Actions go
 * through g_services, whose entries may be empty. Key-downs and the wheel's codes share one
 * debounce time, while Ctrl carries its own state from press to release to tell a tap from a hold.
 */
#include "core/input.h"

#include <mutex>

#include "core/cursor_state.h"
#include "core/engine_state.h"
#include "core/input_bridge.h"
#include "core/settings.h"
#include "platform/clock.h"

namespace orv {

// 1 from an Enter or left press that was not used up by advancing text, until the release or a
// mouse move without the left button.
std::atomic<int32_t> inputPressFlag{0};

namespace {

InputServices g_services;

// Handler state; the handlers run one at a time on the pumping thread.
std::atomic<uint32_t> lastInputTime{0};
// 1 from a Ctrl release until the next handled Ctrl press, so CtrlAction can tell a new press from
// a repeat.
std::atomic<int32_t> ctrlReleased{0};
// Set by a Ctrl repeat that arrives while skip mode is on; the release then ends skip mode.
std::atomic<int32_t> skipStopOnRelease{0};
// Ctrl key-downs since the last release; only the step from 0 to 1 starts the hold timer.
std::atomic<int32_t> ctrlDownCount{0};
// When the Ctrl press under way began, and whether it turned skip mode on.
// X11 and Wayland send no repeated key-downs for modifier keys, so a hold is
// told from a tap by the time the key was down when it comes up.
std::atomic<uint32_t> ctrlPressedAt{0};
std::atomic<int32_t> ctrlPressStartedSkip{0};
// A Ctrl press at least this long is a hold (the usual delay before keys repeat).
constexpr uint32_t kCtrlHoldMs = 500;

// Wait codes.
enum : int {
  kCodeEnter = 257,
  kCodeSpace = 258,
  kCodeShift = 259,
  kCodeCtrl = 260,
  kCodeTab = 261,
  kCodeEsc = 262,
  kCodeEnterReleased = 273,
  kCodeAnyInput = 768,
  kCodeLeftDown = 769,
  kCodeRightDown = 770,
  kCodeLeftUp = 771,
  kCodeRightUp = 772,
  kCodeWheelUp = 1025,
  kCodeWheelDown = 1026,
  kCodeUp = 1281,
  kCodeDown = 1282,
  kCodeLeft = 1283,
  kCodeRight = 1284,
  kCodePageUp = 1285,
  kCodePageDown = 1286,
  kCodeHome = 1287,
  kCodeEnd = 1288,
  kCodeLetter = 1296,
};

void Press(int code) { InputSignalWaitEvent(1, code); }
void Release(int code) { InputSignalWaitEvent(0, code); }

// A service that is not set answers false here and in the tests below, which keeps the actions
// depending on it off.
bool FramesRunning() { return g_services.framesRunning && g_services.framesRunning(); }
bool MenuCanOpen() { return g_services.canOpenSystemMenu && g_services.canOpenSystemMenu(); }
bool SkipOn() { return Engine().skipFlag.load() != 0; }
bool AutoOn() { return Engine().autoModeFlag.load() != 0; }
bool TextErased() { return g_services.textErased && g_services.textErased(); }
bool AutoIgnoreKeyCancel() { return g_services.autoIgnoreKeyCancel && g_services.autoIgnoreKeyCancel(); }

void SkipOff() { SkipModeOff(); }

void SkipOnNow() {
  // With a service set, the flag is left to it; callers that need the outcome read SkipOn() again.
  if (g_services.setSkipMode)
    g_services.setSkipMode(1);
  else
    Engine().skipFlag.store(1);
}

void MarkScreenDirty() { MarkScreenDirtyFromInput(); }

// SetTextErase(0) and the whole screen marked dirty.
void ShowTextWindow() {
  if (g_services.setTextErase) g_services.setTextErase(0);
  // The lock covers only the marking; setTextErase runs before it is taken.
  SceneLockGuard lock;
  MarkScreenDirty();
}

bool AdvanceText() { return g_services.advanceTextNodes && g_services.advanceTextNodes(); }

int OpenBacklog(int trigger) {
  return g_services.openBacklogOnInput ? g_services.openBacklogOnInput(trigger) : 0;
}

void RequestSubScript(const std::string& name, const std::string& flagVariable) {
  RequestSubScriptFromInput(name, flagVariable);
}

// Auto mode off through its variable.
void AutoModeOff() {
  // applyAutoMode takes no argument, so the variable has to hold 0 before the call.
  InputSetVariable("$SYSTEM_text_auto", 0);
  if (g_services.applyAutoMode) g_services.applyAutoMode();
}

// True when the key press is to be dropped; else records its time.
bool Debounced() {
  uint32_t now = NowMs();
  // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms. A
  // dropped press does not move the stored time, so a held key still gets through once per
  // interval.
  if (now - lastInputTime.load() < kInputDebounceMs) return true;
  lastInputTime.store(now);
  return false;
}

// The Enter action; true when it advanced a waiting text node.
bool EnterAction() {
  // One press does one thing only. Just the last branch returns true, which tells OnKeyDown that
  // the text took the key and nothing more is to be signalled.
  if (FramesRunning() && MenuCanOpen()) {
    if (SkipOn()) {
      SkipOff();
    } else if (TextErased()) {
      ShowTextWindow();
    } else if (IsAutoAdvancing() && !AutoIgnoreKeyCancel()) {
      AutoModeOff();
    } else if (AdvanceText()) {
      return true;
    }
    return false;
  }
  if (MenuCanOpen() && SkipOn()) SkipOff();
  return false;
}

// Tapping Ctrl toggles skip mode; holding it (repeats) skips while held.
void CtrlAction() {
  if (TextErased()) ShowTextWindow();
  if (!SkipOn()) {
    skipStopOnRelease.store(0);
    bool locked = g_services.skipLock && g_services.skipLock();
    if (MenuCanOpen() && FramesRunning() && !locked) {
      SkipOnNow();
      // Reads the flag back instead of assuming that the service turned skip mode on.
      ctrlPressStartedSkip.store(SkipOn() ? 1 : 0);
    }
  } else if (ctrlReleased.load() == 1) {
    // The first press since a release, with skip mode already on: the second tap of the toggle.
    skipStopOnRelease.store(0);
    SkipOff();
  } else {
    // The key has not come up since the last handled press, so this is a repeat and the key is
    // being held.
    skipStopOnRelease.store(1);
  }
}

void SpaceAction() {
  if (!(MenuCanOpen() && FramesRunning())) return;
  // While skipping, Space only ends the skip; the text window is toggled by the next press.
  if (SkipOn()) {
    SkipOff();
    return;
  }
  if (g_services.setTextErase) g_services.setTextErase(TextErased() ? 0 : 1);
  {
    // The frame thread draws the whole screen again and shows it at its next
    // frame: that is the full redraw the window needs.
    SceneLockGuard lock;
    MarkScreenDirty();
  }
  // The lock is already released here, so the sleep does not keep the frame thread from drawing.
  SleepMs(100);
}

struct ArrowKey {
  uint32_t key;
  const char* variable;
  int code;
};

constexpr ArrowKey kNavigationKeys[] = {
    {VK_PRIOR, "$SYSTEM_keydown_pageup", kCodePageUp}, {VK_NEXT, "$SYSTEM_keydown_pagedown", kCodePageDown},
    {VK_END, "$SYSTEM_keydown_end", kCodeEnd},         {VK_HOME, "$SYSTEM_keydown_home", kCodeHome},
    {VK_LEFT, "$SYSTEM_keydown_left", kCodeLeft},      {VK_UP, "$SYSTEM_keydown_up", kCodeUp},
    {VK_RIGHT, "$SYSTEM_keydown_right", kCodeRight},   {VK_DOWN, "$SYSTEM_keydown_down", kCodeDown},
};

// Used for both key-down and key-up, so that the two name the same variable and code. Returns
// nullptr for other keys.
const ArrowKey* FindNavigationKey(uint32_t key) {
  for (const ArrowKey& k : kNavigationKeys)
    if (k.key == key) return &k;
  return nullptr;
}

// key must lie in VK_A to VK_Z, which both callers check; VK_A + 2 gives "$SYSTEM_keydown_c".
std::string LetterVariable(uint32_t key) {
  std::string name = "$SYSTEM_keydown_";
  name += static_cast<char>('a' + (key - VK_A));
  return name;
}

}  // namespace

void SkipModeOff() {
  if (g_services.setSkipMode)
    g_services.setSkipMode(0);
  else
    Engine().skipFlag.store(0);
}

void MarkScreenDirtyFromInput() {
  if (g_services.markScreenDirty) g_services.markScreenDirty();  // the presenter's dirty rectangle
}

void RequestSubScriptFromInput(const std::string& script, const std::string& flagVariable) {
  if (g_services.requestSubScript) g_services.requestSubScript(script, flagVariable);
}

InputServices& GetInputServices() { return g_services; }
// Replaces the whole set, so entries left empty in services are switched off. No lock is taken: it
// must not overlap a running handler.
void SetInputServices(InputServices services) { g_services = std::move(services); }

void ResetInputState() {
  inputPressFlag.store(0);
  lastInputTime.store(0);
  ctrlReleased.store(0);
  skipStopOnRelease.store(0);
  ctrlDownCount.store(0);
  ctrlPressedAt.store(0);
  ctrlPressStartedSkip.store(0);
}

intptr_t OnKeyDown(const Message& m) {
  const uint32_t key = static_cast<uint32_t>(m.wParam);
  // Counted ahead of the debounce, so the hold is timed from the real press even if that press is
  // dropped.
  if (key == VK_CONTROL && ctrlDownCount.fetch_add(1) == 0) {
    // A fresh press (not a repeat): the hold is timed from here.
    ctrlPressedAt.store(NowMs());
    ctrlPressStartedSkip.store(0);
  }

  if (key == VK_F1) {
    if (g_services.openSaveFolder) g_services.openSaveFolder();
    return 0;
  }
  const ArrowKey* nav = FindNavigationKey(key);
  const bool letter = key >= VK_A && key <= VK_Z;
  const bool known = nav || letter || key == VK_TAB || key == VK_RETURN || key == VK_SHIFT ||
                     key == VK_CONTROL || key == VK_ESCAPE || key == VK_SPACE;
  // Leaves before the debounce, so an unhandled key does not use up the interval for the next one.
  if (!known) return 0;  // DefWindowProc
  if (Debounced()) return 0;

  switch (key) {
    case VK_TAB:
      Press(kCodeTab);
      return 0;
    case VK_RETURN:
      InputSetVariable("$SYSTEM_XBOX360_button_a_down", 1);
      // An Enter that advanced text stops here, without press flag, keydown variable or wait code.
      if (EnterAction()) return 0;
      inputPressFlag.store(1);
      InputSetVariable("$SYSTEM_keydown_enter", 1);
      Press(kCodeEnter);
      return 0;
    case VK_SHIFT:
      InputSetVariable("$SYSTEM_keydown_shift", 1);
      Press(kCodeAnyInput);
      Press(kCodeShift);
      return 0;
    case VK_CONTROL:
      InputSetVariable("$SYSTEM_keydown_ctrl", 1);
      CtrlAction();
      // Cleared only after CtrlAction, which reads it to recognise a new press.
      ctrlReleased.store(0);
      Press(kCodeAnyInput);
      Press(kCodeCtrl);
      return 0;
    case VK_ESCAPE:
      InputSetVariable("$SYSTEM_keydown_esc", 1);
      Press(kCodeAnyInput);
      Press(kCodeEsc);
      // With frames stopped, only a nonzero lParam asks to close. The message is posted, so this
      // handler finishes first.
      if (m.lParam != 0 || FramesRunning()) PostGameMessage(WM_CLOSE);
      return 0;
    case VK_SPACE:
      InputSetVariable("$SYSTEM_keydown_space", 1);
      Press(kCodeAnyInput);
      Press(kCodeSpace);
      // Runs last because it may sleep; the waits are signalled before that.
      SpaceAction();
      return 0;
    default:
      break;
  }
  if (nav) {
    InputSetVariable(nav->variable, 1);
    // When the backlog opens, the key's variable stays 1 until key-up but no wait code is sent.
    if ((key == VK_PRIOR || key == VK_UP) && OpenBacklog(VK_UP) != 0) return 0;
    Press(kCodeAnyInput);
    Press(nav->code);
    return 0;
  }
  // A to Z.
  InputSetVariable(LetterVariable(key), 1);
  std::string script;
  // A set service decides alone: its empty answer means no script, and the settings are not asked.
  if (g_services.shortcutScript) {
    script = g_services.shortcutScript(static_cast<char>(key));
  } else if (std::optional<std::string> name = GetShortcutScript(static_cast<int>(key))) {
    script = *name;
  }
  if (!script.empty()) RequestSubScript(script, std::string());
  Press(kCodeAnyInput);
  Press(kCodeLetter);
  return 0;
}

intptr_t OnKeyUp(const Message& m) {
  const uint32_t key = static_cast<uint32_t>(m.wParam);
  // Releases are not debounced, so a key's variable is cleared however soon the release follows.
  switch (key) {
    case VK_RETURN:
      inputPressFlag.store(0);
      InputSetVariable("$SYSTEM_keydown_enter", 0);
      Press(kCodeAnyInput);
      Press(kCodeEnterReleased);
      Release(kCodeEnter);
      return 0;
    case VK_SPACE:
      InputSetVariable("$SYSTEM_keydown_space", 0);
      Press(kCodeAnyInput);
      Release(kCodeSpace);
      return 0;
    case VK_CONTROL:
      // A hold ends the skip it started: told by the repeats it sent, or by
      // how long the key was down.
      if (skipStopOnRelease.load() ||
          (ctrlPressStartedSkip.load() && NowMs() - ctrlPressedAt.load() >= kCtrlHoldMs)) {
        // Down at 10000 ms and up at 10600 is 600 ms, a hold, so the skip ends; up at 10200 is a
        // tap and leaves it on.
        if (SkipOn()) SkipOff();
        skipStopOnRelease.store(0);
      }
      ctrlPressStartedSkip.store(0);
      InputSetVariable("$SYSTEM_keydown_ctrl", 0);
      Press(kCodeAnyInput);
      Release(kCodeCtrl);
      // Together with the zero count, this makes the next key-down a new press for both CtrlAction
      // and the hold timer.
      ctrlReleased.store(1);
      ctrlDownCount.store(0);
      return 0;
    case VK_ESCAPE:
      InputSetVariable("$SYSTEM_keydown_esc", 0);
      Press(kCodeAnyInput);
      Release(kCodeEsc);
      if (SkipOn()) SkipOff();
      return 0;
    case VK_SHIFT:
      InputSetVariable("$SYSTEM_keydown_shift", 0);
      Press(kCodeAnyInput);
      Release(kCodeShift);
      return 0;
    case VK_TAB:
      Press(kCodeAnyInput);
      Release(kCodeTab);
      return 0;
    default:
      break;
  }
  if (const ArrowKey* nav = FindNavigationKey(key)) {
    InputSetVariable(nav->variable, 0);
    Press(kCodeAnyInput);
    Release(nav->code);
    return 0;
  }
  if (key >= VK_A && key <= VK_Z) {
    InputSetVariable(LetterVariable(key), 0);
    Press(kCodeAnyInput);
    // The letters share one wait code; only their variables tell them apart.
    Release(kCodeLetter);
  }
  return 0;
}

intptr_t OnMouseWheel(const Message& m) {
  // The low 32 bits are read as signed: 120 is up, 0xFFFFFF88 is -120 and down. Zero counts as
  // down.
  const bool up = static_cast<int32_t>(static_cast<uint32_t>(m.wParam)) > 0;
  if (SkipOn()) {
    SkipOff();
    // Handlers run one at a time, so this pause also holds back the messages behind this one.
    SleepMs(500);
    return 0;
  }
  if (TextErased()) {
    ShowTextWindow();
    return 0;
  }
  if (up) {
    if (OpenBacklog(VK_UP) != 0) return 0;
    InputSetVariable("$SYSTEM_mousewheel_up", 1);
  } else {
    InputSetVariable("$SYSTEM_mousewheel_down", 1);
  }
  Engine().variablesChangedEvent.Set();
  if (FramesRunning()) {
    uint32_t now = NowMs();
    // Only the codes and text advance are debounced; the variable and its event were already set
    // for this step.
    if (now - lastInputTime.load() > kInputDebounceMs) {
      lastInputTime.store(now);
      if (up) {
        Press(kCodeWheelUp);
      } else if (!(MenuCanOpen() && AdvanceText())) {
        // Sent only when no waiting text took the step.
        Press(kCodeWheelDown);
      }
    }
  }
  return 0;
}

intptr_t OnRightButtonDown(const Message&) {
  // Signalled before the skip test, so a click that only ends skip mode still reaches the waits.
  // OnRightButtonUp signals the opposite pair.
  Press(kCodeRightDown);
  Release(kCodeRightUp);
  if (SkipOn()) {
    SkipOff();
    SleepMs(500);
    return 0;
  }
  if (g_services.invalidateBacklogRect && g_services.invalidateBacklogRect() != 0) {
    OpenBacklog(516);
  } else {
    RequestSubScript(g_services.menuScript ? g_services.menuScript() : GetSettings().menuScript, "$SYSTEM_menu_enable");
  }
  InputSetVariable("$SYSTEM_r_button_down", 1);
  Press(kCodeAnyInput);
  return 0;
}

intptr_t OnRightButtonUp(const Message&) {
  Press(kCodeRightUp);
  Release(kCodeRightDown);
  if (InputVariableExists("$SYSTEM_r_button_down")) {
    // Keeps the variable at 1 for at least 100 ms even after a very short click.
    SleepMs(100);
    InputSetVariable("$SYSTEM_r_button_down", 0);
    Engine().variablesChangedEvent.Set();
  }
  return 0;
}

intptr_t OnLeftButtonDown(const Message&) {
  if (FramesRunning()) {
    if (MenuCanOpen()) {
      if (SkipOn()) {
        // Ending skip or auto mode does not use up the click: it is still signalled below.
        SkipOff();
      } else if (TextErased() && GetCurrentCursorId() != IDC_HAND) {
        // Skipped over a hand cursor, where the click goes on to the tests below. Here neither the
        // button variable nor the left-down code is set.
        ShowTextWindow();
        inputPressFlag.store(1);
        Press(kCodeAnyInput);
        return 0;
      } else if (AutoOn() && !AutoIgnoreKeyCancel()) {
        AutoModeOff();
      } else if (AdvanceText()) {
        // The text took the click, so no flag, variable or code follows.
        return 0;
      }
    }
  } else if (SkipOn()) {
    SkipOff();
  }
  inputPressFlag.store(1);
  InputSetVariable("$SYSTEM_l_button_down", 1);
  Press(kCodeAnyInput);
  Press(kCodeLeftDown);
  Release(kCodeLeftUp);
  return 0;
}

intptr_t OnLeftButtonUp(const Message&) {
  inputPressFlag.store(0);
  Press(kCodeLeftUp);
  Release(kCodeLeftDown);
  if (InputVariableExists("$SYSTEM_l_button_down")) {
    // The same minimum time at 1 as for the right button.
    SleepMs(100);
    InputSetVariable("$SYSTEM_l_button_down", 0);
    Engine().variablesChangedEvent.Set();
  }
  return 0;
}

intptr_t OnLeftDoubleClick(const Message&) {
  if (FramesRunning() && MenuCanOpen()) {
    if (SkipOn()) {
      SkipOff();
    } else if (AutoOn()) {
      if (g_services.applyAutoMode) g_services.applyAutoMode();
    } else if (AdvanceText()) {
      return 0;
    }
  }
  // Signals the press like OnLeftButtonDown but leaves "$SYSTEM_l_button_down" alone.
  inputPressFlag.store(1);
  Press(kCodeLeftDown);
  Release(kCodeLeftUp);
  return 0;
}

intptr_t OnMouseMove(const Message& m) {
  // If a button-up never arrives, the next move without the left button clears the flag.
  if (!(m.wParam & MK_LBUTTON)) inputPressFlag.store(0);
  Press(kCodeAnyInput);
  ApplyCurrentCursor();
  return 0;
}

}  // namespace orv
