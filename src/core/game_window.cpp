/*
 * Opens and closes the game window, hands its messages to the handler of the current input mode
 * and lets other threads have work done on the main thread. The pumps take messages from the
 * installed source and pass them to Serve, which deals with the pump's own codes and routes the
 * rest to the game or menu bar handler. A thread that needs an answer posts a message with a
 * shared result record and waits until it is finished. The current handlers and the mode are
 * atomics, and window messages are served under the window slot. Display and movie work goes
 * through a table of callbacks, of which empty ones are skipped or replaced by a simple default.
 */
#include "core/game_window.h"

#include <chrono>
#include <cstring>
#include <mutex>

#include "core/cursor_state.h"
#include "core/engine_state.h"
#include "core/input.h"
#include "core/input_bridge.h"
#include "core/lock_table.h"
#include "core/settings.h"
#include "core/window_bridge.h"
#include "core/window_focus.h"
#include "platform/main_thread.h"
#include "platform/message_box.h"
#include "platform/string_table.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/sdl_events.h"
#include "platform/sdl_sub_window.h"
#include "platform/sdl_window.h"

namespace orv {

namespace {

GameWindow g_window;
WindowServices g_services;
std::atomic<WindowProc> g_gameHandler{nullptr};
std::atomic<WindowProc> g_subHandler{nullptr};
std::atomic<uint8_t> g_inputMode{InputModeNone};

constexpr int kCodeAnyInput = 768;

// An absent callback counts as the answer false.
bool Call(const std::function<bool()>& f) { return f && f(); }
void Call(const std::function<void()>& f) {
  if (f) f();
}

intptr_t Dispatch(const Message& m) {
  WindowProc handler = g_gameHandler.load();
  intptr_t result = handler ? handler(m) : DefWindowProc(m);
  // Finishing the record releases the thread waiting in SendGameMessage, so it must happen even
  // when no handler is installed.
  if (m.sent) m.sent->Finish(result);
  return result;
}

// Serves one message taken from the source: the pump's own messages here,
// window messages through the game handler.
void Serve(Message& m) {
  switch (m.code) {
    case kMsgWake:
      return;
    case kMsgMainThreadCall:
      if (m.call) m.call();
      return;
    case kMsgPresent:
      if (g_services.presentStaged) g_services.presentStaged();
      return;
    default:
      break;
  }
  // PumpMessages already holds this slot when it calls Serve, so the code relies on one thread
  // being able to take a slot twice.
  SlotLock window(kSlotWindow);
  if (m.subWindow) {
    // The menu bar's window: its own handler, never the game's.
    WindowProc handler = g_subHandler.load();
    if (handler) handler(m);
    return;
  }
  // Mouse and focus changes are noted before the handler runs, so they are recorded even in a mode
  // whose handler ignores them.
  NoteMouseMessage(m.code, m.wParam, m.lParam);
  if (m.code == WM_ACTIVATE) NoteGameWindowFocus(m.wParam != 0);
  Dispatch(m);
}

// The menu bar's window under the game window, showing the bar's picture.
bool CreateSubWindow() {
  if (!SdlOpenSubWindow(Cp932ToUtf8(g_window.title), kMenuBarWidth, kMenuBarHeight)) return false;
  // The picture is passed with fixed dimensions, so it is painted only when it has exactly that
  // many elements; otherwise the window opens without it.
  if (g_window.menuBarPicture.size() == static_cast<size_t>(kMenuBarWidth) * kMenuBarHeight)
    SdlPaintSubWindow(g_window.menuBarPicture.data(), kMenuBarWidth, kMenuBarHeight);
  SdlPlaceSubWindow();
  return true;
}

void SetHandlersFor(int mode) {
  switch (mode) {
    case InputModeBusy:
      g_gameHandler.store(&BusyWindowProc);
      g_subHandler.store(&MinimalWindowProc);
      break;
    case InputModeGame:
      g_gameHandler.store(&GameWindowProc);
      g_subHandler.store(&MinimalWindowProc);
      break;
    case InputModeMovie:
      g_gameHandler.store(&MovieWindowProc);
      g_subHandler.store(&MinimalWindowProc);
      break;
    default:
      // Any mode not listed above changes only the game handler; the menu bar's handler stays as
      // it was.
      g_gameHandler.store(&MinimalWindowProc);
      break;
  }
  g_inputMode.store(static_cast<uint8_t>(mode));
}

void EnterFullScreen() {
  // An installed service takes over the whole switch. The flag and the switch counter are changed
  // here only when there is none.
  if (g_services.enterFullScreen) {
    g_services.enterFullScreen();
    return;
  }
  g_window.fullScreen.store(1);
  g_window.windowModeSwitches.fetch_add(1);
}

void LeaveFullScreen() {
  if (g_services.leaveFullScreen) {
    g_services.leaveFullScreen();
    return;
  }
  g_window.fullScreen.store(0);
  g_window.windowModeSwitches.fetch_add(1);
}

// Paint handler.
intptr_t OnPaint() {
  int32_t state = Engine().state.load();
  // In these two states the backdrop is painted and the screen marked for a redraw; in the others
  // the screen is marked first and then presented at once.
  if (state == kStateRunning || state == kStateSubScreen) {
    Call(g_services.paintBackdrop);
    MarkScreenDirtyFromInput();
  } else {
    MarkScreenDirtyFromInput();
    Call(g_services.present);
  }
  return 0;
}

// Close handler.
intptr_t OnClose() {
  // The variable and the wait event are set in whatever state the engine is, before it is decided
  // what the close leads to.
  InputSetVariable("$SYSTEM_buttondown_close", 1);
  InputSignalWaitEvent(1, kCodeAnyInput);
  if (Engine().state.load() == kStateRunning) {
    // A close during skip mode only ends the skipping; it takes another close to reach the script
    // or the quit.
    if (Engine().skipFlag.load() != 0) {
      SkipModeOff();
      return 0;
    }
    // The service has precedence even when it returns an empty name; the setting is read only when
    // no service is installed. An empty name means quitting directly.
    std::string script = g_services.closeScript ? g_services.closeScript() : GetSettings().closeScript;
    if (!script.empty()) {
      RequestSubScriptFromInput(script, std::string());
    } else {
      SignalQuit();
    }
  }
  SleepMs(100);
  return 0;
}

// The movie's questions: true when the player answered Yes.
bool AskAboutMovie(int stringId) {
  // The movie stays paused while the question is open. Any answer other than Yes, including a box
  // that failed, resumes it.
  Call(g_services.pauseMovie);
  int answer = ShowWindowMessageBox(LoadEngineString(stringId), g_window.title, kMbIconQuestion | kMbYesNo);
  if (answer == kIdYes) {
    Call(g_services.stopMovie);
    return true;
  }
  Call(g_services.resumeMovie);
  return false;
}

bool MovieStoppable() { return Call(g_services.movieStoppableByInput); }

}  // namespace

GameWindow& GetGameWindow() { return g_window; }
WindowServices& GetWindowServices() { return g_services; }
void SetWindowServices(WindowServices services) { g_services = std::move(services); }
InputMode CurrentInputMode() { return static_cast<InputMode>(g_inputMode.load()); }

int CreateGameWindow() {
  g_window.initialised = false;
  g_window.fullScreen.store(0);
  g_window.windowModeSwitches.store(0);
  g_window.className = LoadEngineString(StrGameWindowClass);
  g_window.title = ReadWindowTitle();

  if (!SdlOpenGameWindow(Cp932ToUtf8(g_window.title), kScreenWidth, kScreenHeight)) return 0;
  InstallMessageSource(std::make_shared<SdlMessageSource>());
  SetMainThreadWakeup(&WakeMainThread);
  SetMessageBoxRoute([](const MessageBoxQuery& q) {
    // The query is captured by value because the waiting thread may give up during a quit while
    // the call is still queued.
    return static_cast<int>(RunOnMainThreadAndWait(
        [q] { return static_cast<intptr_t>(ShowMessageBox(SdlGameWindow(), q.caption, q.text, q.style)); }));
  });

  int w = 0, h = 0;
  SdlGetClientSize(w, h);
  ScreenLayout layout;
  // A window that reports no size yet falls back to the standard screen size, so the layout never
  // gets a zero width.
  layout.outputWidth = w > 0 ? w : kScreenWidth;
  layout.outputHeight = h > 0 ? h : kScreenHeight;
  SetScreenLayout(layout);

  if (!SdlGetDesktopSize(g_window.desktopWidth, g_window.desktopHeight)) {
    g_window.desktopWidth = kScreenWidth;
    g_window.desktopHeight = kScreenHeight;
  }
  g_window.fullScreenRect = FullScreenRect(g_window.desktopWidth, g_window.desktopHeight);
  g_window.fourThree = IsFourThreeDesktop(g_window.desktopWidth, g_window.desktopHeight);
  // The factors map a 1024 by 576 picture onto the full screen area: 1920 by 1080 gives 1.875 both
  // ways.
  g_window.fullScreenScaleX = g_window.fullScreenRect.width * (1.0 / 1024);
  g_window.fullScreenScaleY = g_window.fullScreenRect.height / 576.0;

  if (g_window.menuBarEnabled.load() != 0 && !CreateSubWindow()) {
    SdlCloseGameWindow();
    return 0;
  }

  g_window.screenRect = ScreenRect{0, 0, kScreenWidth, kScreenHeight};
  SdlRaiseGameWindow();
  NoteGameWindowShown(true);
  // Set last, since ReleaseWindowDCs does nothing until this is true.
  g_window.initialised = true;
  return 1;
}

int ReleaseWindowDCs() {
  // A repeated call finds nothing to release and still reports success.
  if (!g_window.initialised) return 1;
  NoteGameWindowShown(false);
  // The display's renderer belongs to the window: it goes first.
  if (g_services.detachDisplay) g_services.detachDisplay();
  // The route and the source are removed before the windows they work with are closed.
  SetMessageBoxRoute(nullptr);
  InstallMessageSource(nullptr);
  SdlCloseSubWindow();
  SdlCloseGameWindow();
  g_window.initialised = false;
  g_window.className.clear();
  g_window.title.clear();
  g_window.fullScreen.store(0);
  return 1;
}

int ResetWindowHandlers() {
  // With both handlers empty, messages drained by the pump below on the main thread get only the
  // default treatment; the pump then installs the busy handlers.
  g_gameHandler.store(nullptr);
  g_subHandler.store(nullptr);
  return PumpMessages(InputModeBusy);
}

// The main thread first drains the queue under the old handlers and then switches, so input queued
// before the switch does not reach the new mode. On another thread only the handlers change.
int PumpMessages(int mode) {
  SlotLock window(kSlotWindow);
  if (IsMainThread()) {
    if (std::shared_ptr<MessageSource> source = CurrentMessageSource()) {
      Message m;
      while (source->Poll(m)) {
        Serve(m);
        SleepMs(1);
      }
    }
  }
  SetHandlersFor(mode);
  return 1;
}

int32_t PumpOneMessage() {
  std::shared_ptr<MessageSource> source = CurrentMessageSource();
  if (!source) return 0;
  Message m;
  // No slot is held during the wait; Serve takes the window slot only once a window message has
  // arrived.
  if (!source->Wait(m)) return 0;
  Serve(m);
  return 1;
}

int32_t PumpPendingMessage() {
  if (!IsMainThread()) return 0;
  std::shared_ptr<MessageSource> source = CurrentMessageSource();
  Message m;
  if (!source || !source->Poll(m)) return 0;
  Serve(m);
  return 1;
}

intptr_t SendGameMessage(Message message, const std::function<bool()>& stopping) {
  // The main thread serves the queue itself, so waiting here for a posted message would never end;
  // it calls the handler directly.
  if (IsMainThread()) {
    SlotLock window(kSlotWindow);
    message.sent.reset();
    return Dispatch(message);
  }
  // A record supplied by the caller is kept, because its payload may own the data that wParam
  // points to.
  std::shared_ptr<SentMessage> sent = message.sent ? message.sent : std::make_shared<SentMessage>();
  message.sent = sent;
  if (!PostGameMessage(std::move(message))) return 0;
  std::unique_lock<std::mutex> lock(sent->mutex);
  while (!sent->finished) {
    // The wait wakes at least every 20 ms to test these conditions. Giving up returns 0, which a
    // caller cannot tell from a real result of 0, and the message may still be served later. The
    // stopping callback runs with the record's mutex held.
    if (Quitting() || (stopping && stopping())) return 0;
    sent->done.wait_for(lock, std::chrono::milliseconds(20));
  }
  return sent->result;
}

intptr_t RunOnMainThreadAndWait(std::function<intptr_t()> fn, const std::function<bool()>& stopping) {
  if (!fn) return 0;
  if (IsMainThread()) return fn();
  auto sent = std::make_shared<SentMessage>();
  Message m;
  m.code = kMsgMainThreadCall;
  // The queued call owns both the function and the record, so they outlive a waiter that gives up.
  // Whatever fn captures by reference must last as long too.
  m.call = [fn = std::move(fn), sent] { sent->Finish(fn()); };
  if (!PostGameMessage(std::move(m))) return 0;
  std::unique_lock<std::mutex> lock(sent->mutex);
  while (!sent->finished) {
    if (Quitting() || (stopping && stopping())) return 0;
    sent->done.wait_for(lock, std::chrono::milliseconds(20));
  }
  return sent->result;
}

intptr_t DefWindowProc(const Message&) { return 0; }

intptr_t GameWindowProc(const Message& m) {
  // Once the engine is quitting, every message is dropped, paint and close included.
  if (Quitting()) return DefWindowProc(m);
  switch (m.code) {
    case WM_CREATE:
    case WM_ACTIVATE:
    case WM_COMMAND:
    case WM_RBUTTONDBLCLK:
      return 0;
    case WM_PAINT:
      return OnPaint();
    case WM_CLOSE:
      return OnClose();
    case WM_SETCURSOR:
      ApplyCurrentCursor();
      return 0;
    case WM_KEYDOWN:
      return OnKeyDown(m);
    case WM_KEYUP:
      return OnKeyUp(m);
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
      return OnMouseWheel(m);
    case WM_MOUSEMOVE:
      return OnMouseMove(m);
    case WM_LBUTTONDOWN:
      return OnLeftButtonDown(m);
    case WM_LBUTTONUP:
      return OnLeftButtonUp(m);
    case WM_LBUTTONDBLCLK:
      return OnLeftDoubleClick(m);
    case WM_RBUTTONDOWN:
      return OnRightButtonDown(m);
    case WM_RBUTTONUP:
      return OnRightButtonUp(m);
    case kMsgRestoreDisplayAndEnterFullScreen:
      // The display mode is restored only if it was changed, and before full screen is entered.
      if (Call(g_services.displayModeChanged)) Call(g_services.restoreDisplayMode);
      EnterFullScreen();
      return 0;
    case kMsgEnterFullScreen:
      EnterFullScreen();
      return 0;
    case kMsgShowMessageBox:
      return ShowMessageBoxRequest(m);
    case kMsgSetWindowMode:
      return OnSetWindowMode(m);
    default:
      return DefWindowProc(m);
  }
}

// While the engine is busy a close is swallowed and input is ignored, but a change of window mode
// still goes through.
intptr_t BusyWindowProc(const Message& m) {
  switch (m.code) {
    case WM_CREATE:
    case WM_CLOSE:
      return 0;
    case WM_SETCURSOR:
      ApplyCurrentCursor();
      return 0;
    case kMsgSetWindowMode:
      return OnSetWindowMode(m);
    default:
      return DefWindowProc(m);
  }
}

intptr_t MovieWindowProc(const Message& m) {
  if (Quitting()) return DefWindowProc(m);
  switch (m.code) {
    case WM_CREATE:
    case WM_ERASEBKGND:
    case WM_COMMAND:
      return 0;
    case WM_CLOSE:
      // A Yes has already stopped the movie when the quit is signalled.
      if (AskAboutMovie(StrQuitQuestion)) SignalQuit();
      return 0;
    case WM_KEYDOWN:
      // The second callback is asked only when the first does not allow stopping.
      if (m.wParam == VK_RETURN && (MovieStoppable() || Call(g_services.breakPlayMovie)))
        AskAboutMovie(StrMovieQuitQuestion);
      return 0;
    case WM_LBUTTONDOWN:
      if (MovieStoppable()) AskAboutMovie(StrMovieQuitQuestion);
      return 0;
    default:
      return DefWindowProc(m);
  }
}

intptr_t MinimalWindowProc(const Message& m) {
  if (Quitting()) return DefWindowProc(m);
  switch (m.code) {
    case WM_CLOSE:
      return 0;
    case WM_MOUSEMOVE:
      return OnMouseMove(m);
    case WM_RBUTTONUP:
      return OnRightButtonUp(m);
    default:
      return DefWindowProc(m);
  }
}

intptr_t ShowMessageBoxRequest(const Message& m) {
  // The sender's record keeps the request alive; this handler only borrows it.
  const MessageBoxRequest* request = reinterpret_cast<const MessageBoxRequest*>(m.wParam);
  if (!request) return 0;
  std::string_view caption(request->caption, strnlen(request->caption, sizeof request->caption));
  std::string_view source(request->text, strnlen(request->text, sizeof request->text));
  std::string text;
  for (size_t pos = 0; pos < source.size();) {
    // In CP932 the second byte of a character can equal a backslash. Stepping by whole characters
    // keeps such a byte followed by "n" from being turned into a line break.
    size_t len = CharLength(source, pos);
    if (len == 1 && source[pos] == '\\' && pos + 1 < source.size() && source[pos + 1] == 'n') {
      text += '\n';
      pos += 2;
      continue;
    }
    text.append(source.substr(pos, len));
    pos += len;
  }
  return ShowWindowMessageBox(text, std::string(caption), request->style | kMbTopmost);
}

intptr_t RequestMessageBox(uint32_t style, std::string_view caption, std::string_view text,
                           const std::function<bool()>& stopping) {
  auto request = std::make_shared<MessageBoxRequest>();
  request->style = style;
  // One byte stays free for the terminating zero, and a two-byte character that would cross the
  // limit is dropped whole.
  std::string_view c = CutOnCharBoundary(caption, sizeof request->caption - 1);
  std::string_view t = CutOnCharBoundary(text, sizeof request->text - 1);
  std::memcpy(request->caption, c.data(), c.size());
  std::memcpy(request->text, t.data(), t.size());
  Message m;
  m.code = kMsgShowMessageBox;
  m.wParam = reinterpret_cast<uintptr_t>(request.get());
  m.sent = std::make_shared<SentMessage>();
  // Shares ownership with the message, so the raw pointer in wParam stays valid if the caller
  // stops waiting before the box is shown.
  m.sent->payload = request;
  return SendGameMessage(std::move(m), stopping);
}

intptr_t OnSetWindowMode(const Message& m) {
  // Taken while Serve holds the window slot, so code that needs both must lock window before scene
  // to avoid a deadlock.
  SlotLock scene(kSlotScene);
  bool full = g_window.fullScreen.load() != 0;
  if (m.wParam == kWindowModeWantFullScreen || m.wParam == kWindowModeWantWindow) {
    // The window is already in the wanted mode: nothing is switched, resumed or redrawn.
    if (full == (m.wParam == kWindowModeWantFullScreen)) return 0;
    if (full)
      LeaveFullScreen();
    else
      EnterFullScreen();
  } else if (m.wParam != kWindowModeToggle) {
    EnterFullScreen();
  } else if (g_window.fullScreen.load() != 0) {
    LeaveFullScreen();
  } else if (Call(g_services.windowFullLock)) {
    // The lock blocks only a toggle into full screen; toggling back to a window was handled above
    // and is always allowed.
    return 0;
  } else {
    EnterFullScreen();
  }
  if (g_services.resumeSceneMedia) g_services.resumeSceneMedia(0);
  MarkScreenDirtyFromInput();
  return 0;
}

}  // namespace orv
