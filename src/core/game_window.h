// The game window: its record, the input mode that picks the handler serving
// it, the handlers themselves, and the message pump of the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/message.h"
#include "platform/screen_layout.h"

namespace orv {

// Which handlers serve the game window. Switched only by PumpMessages.
enum InputMode : uint8_t {
  InputModeNone = 0,
  InputModeBusy = 1,
  InputModeGame = 3,
  InputModeMovie = 4,
};

using WindowProc = intptr_t (*)(const Message&);

// The window record.
struct GameWindow {
  bool initialised = false;
  std::string className;  // CP932
  std::string title;      // CP932
  ScreenRect screenRect{0, 0, kScreenWidth, kScreenHeight};
  // Full screen, and how often the window switched between the two.
  std::atomic<int32_t> fullScreen{0};
  std::atomic<int32_t> windowModeSwitches{0};
  ScreenRect fullScreenRect;
  int32_t fourThree = 0;
  double fullScreenScaleX = 1.0;
  double fullScreenScaleY = 1.0;
  int32_t desktopWidth = 0;
  int32_t desktopHeight = 0;
  // The menu bar: on when its images were loaded at start-up, which also left
  // the bar's picture here (kMenuBarWidth x kMenuBarHeight, B,G,R,A) for its
  // window to show.
  std::atomic<int32_t> menuBarEnabled{0};
  std::vector<uint32_t> menuBarPicture;
};

constexpr int kMenuBarWidth = 460;
constexpr int kMenuBarHeight = 30;

GameWindow& GetGameWindow();

// Actions of other parts of the engine that the window handlers call. Empty
// entries do nothing and answer 0 / false / empty.
struct WindowServices {
  std::function<std::string()> closeScript;  // the close script of the settings
  std::function<void()> paintBackdrop;       // PaintBackdrop
  std::function<void()> present;             // present the frame buffer now
  std::function<void()> presentStaged;       // show the frame the frame thread staged
  std::function<void()> detachDisplay;       // the display lets go of the window (before it closes)
  std::function<void()> enterFullScreen;     // EnterFullScreen (default: recorded)
  std::function<void()> leaveFullScreen;     // LeaveFullScreen (default: recorded)
  std::function<bool()> displayModeChanged;  // the 4:3 display mode is in use
  std::function<void()> restoreDisplayMode;
  std::function<void(int)> resumeSceneMedia;  // ResumeSceneMedia
  std::function<bool()> windowFullLock;       // "$SYSTEM_window_full_lock"
  // The full-window movie.
  std::function<void()> pauseMovie;
  std::function<void()> resumeMovie;
  std::function<void()> stopMovie;
  std::function<bool()> movieStoppableByInput;
  std::function<bool()> breakPlayMovie;  // "$SYSTEM_break_play_movie"
};

WindowServices& GetWindowServices();
void SetWindowServices(WindowServices services);

// Start-up: opens the 1024x576 window titled by the settings ("ウィンドウ"
// "title", else the game title) and starts pumping its events. 1/0.
int CreateGameWindow();
// Shutdown: clears the record and closes the window.
int ReleaseWindowDCs();
// Both handlers cleared, then PumpMessages(InputModeBusy).
int ResetWindowHandlers();

// Drains the game window's pending messages (on the main thread; other
// threads have none to drain), then switches the handlers for mode, all under
// lock slot 8. Returns 1.
int PumpMessages(int mode);
// Main loop: waits for one message and serves it under lock slot 8. Returns 1
// when a message was served, 0 when the source had none to give.
int32_t PumpOneMessage();
// Main thread: serves one message when one is waiting, without waiting for
// one (a message the caller has just posted, such as a cursor change). 1 when
// a message was served, else 0.
int32_t PumpPendingMessage();
InputMode CurrentInputMode();

// Sends a message to the game window and waits for its result. On the main
// thread the handler runs at once; from another thread the wait also ends (with
// result 0) when quitting begins or stopping() (the caller's own run being
// stopped) turns true.
intptr_t SendGameMessage(Message message, const std::function<bool()>& stopping = {});

// Runs fn on the main thread and returns its result: at once on the main
// thread, else posted and waited for like SendGameMessage (0 when the wait ends
// on quit or stopping()).
intptr_t RunOnMainThreadAndWait(std::function<intptr_t()> fn, const std::function<bool()>& stopping = {});

// The handlers.
intptr_t GameWindowProc(const Message& message);
intptr_t BusyWindowProc(const Message& message);
intptr_t MovieWindowProc(const Message& message);
intptr_t MinimalWindowProc(const Message& message);
intptr_t DefWindowProc(const Message& message);

// Keeps a message box above every other window.
constexpr uint32_t kMbTopmost = 0x40000;

// Message 1041: wParam points to this record.
struct MessageBoxRequest {
  uint32_t style = 0;
  char caption[512] = {};
  char text[512] = {};
};
// Shows the request's box (the two characters '\' 'n' in the text become a
// line break) and returns the button pressed.
intptr_t ShowMessageBoxRequest(const Message& message);
// Sends a 1041 request and returns the button pressed (0 when it was not shown).
intptr_t RequestMessageBox(uint32_t style, std::string_view caption, std::string_view text,
                           const std::function<bool()>& stopping = {});
// Message 1042: wParam kWindowModeToggle, kWindowModeFullScreen, or a mode
// wanted (nothing when the window is in it already). Returns 0.
intptr_t OnSetWindowMode(const Message& message);

}  // namespace orv
