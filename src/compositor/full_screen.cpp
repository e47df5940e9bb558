/*
 * Switches the game window between its two forms while holding the scene lock, so that drawing
 * never meets a half-changed state. Each switch changes the window first and then measures it,
 * because the picture rectangle, the scales and the input layout are derived from the size the
 * window really got. The shared window record carries the result to other code.
 */
#include "compositor/full_screen.h"

#include "compositor/display_mode.h"
#include "compositor/presenter.h"
#include "compositor/presenter_sdl.h"
#include "core/game_window.h"
#include "core/scene_lock.h"
#include "core/variable_store.h"
#include "platform/sdl_sub_window.h"
#include "platform/sdl_window.h"

namespace orv {

namespace {

constexpr char kWindowFullVariable[] = "#SYSTEM_window_full";

// The full-screen rectangle and scales from the size the window's drawable
// area has now (another monitor than at start, a scaled output).
void MeasureFullScreen(GameWindow& w) {
  int width = 0, height = 0;
  SdlGetDrawableSize(width, height);
  // The size falls back in steps: drawable area, desktop, the size recorded earlier, and last the
  // fixed window size, so it is positive.
  if (width <= 0 || height <= 0) {
    if (!SdlGetDesktopSize(width, height)) {
      width = w.desktopWidth > 0 ? w.desktopWidth : kScreenWidth;
      height = w.desktopHeight > 0 ? w.desktopHeight : kScreenHeight;
    }
  }
  w.desktopWidth = width;
  w.desktopHeight = height;
  w.fullScreenRect = FullScreenRect(width, height);
  w.fourThree = IsFourThreeDesktop(width, height);
  // A 1920x1080 rectangle gives 1.875 on both axes.
  w.fullScreenScaleX = w.fullScreenRect.width * (1.0 / 1024);
  w.fullScreenScaleY = w.fullScreenRect.height / 576.0;
}

// Input points and pointer warps follow the window's size and form.
void UpdateScreenLayout(bool fullScreen) {
  int width = 0, height = 0;
  SdlGetClientSize(width, height);
  ScreenLayout layout;
  layout.outputWidth = width > 0 ? width : kScreenWidth;
  layout.outputHeight = height > 0 ? height : kScreenHeight;
  layout.fullScreen = fullScreen;
  // Mode 0 needs both full screen and a changed display mode; a window gets 1.
  layout.aspectMode = fullScreen && DisplayModeChanged() ? 0 : 1;
  SetScreenLayout(layout);
}

}  // namespace

int EnterFullScreen() {
  // No frame is drawn while the window changes.
  SceneLockGuard scene;
  GameWindow& w = GetGameWindow();
  w.fullScreen.store(1);
  SdlHideSubWindow();
  SdlSetGameWindowFullScreen(true);
  MeasureFullScreen(w);
  SelectPresenter(1);
  UpdateScreenLayout(true);
  SdlRaiseGameWindow();
  SetVariableNumber(kWindowFullVariable, 1);
  // PaintBackdrop returns early unless the fullScreen flag is already set, and it takes the scene
  // lock again under this guard, so the lock must allow nesting.
  if (DisplayModeChanged()) PaintBackdrop();
  w.windowModeSwitches.fetch_add(1);
  return 1;
}

int LeaveFullScreen() {
  SceneLockGuard scene;
  GameWindow& w = GetGameWindow();
  SelectPresenter(0);
  SdlRestoreGameWindow(kScreenWidth, kScreenHeight);
  w.fullScreen.store(0);
  // Runs after the restore, so that it reads the window's new client size.
  UpdateScreenLayout(false);
  SdlRaiseGameWindow();
  SdlPlaceSubWindow();
  SetVariableNumber(kWindowFullVariable, 0);
  w.windowModeSwitches.fetch_add(1);
  return 1;
}

int PaintBackdrop() {
  if (GetGameWindow().fullScreen.load() == 0) return 0;
  if (DisplayModeChanged()) {
    SceneLockGuard scene;
    ClearFrameBuffer();
  }
  PresentStagedFrame(true);
  return 1;
}

}  // namespace orv
