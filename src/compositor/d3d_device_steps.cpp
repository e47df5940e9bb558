#include "compositor/d3d_device_steps.h"

#include <atomic>

#include "compositor/presenter.h"
#include "compositor/presenter_sdl.h"
#include "core/engine_state.h"
#include "core/scene_lock.h"
#include "platform/message_box.h"
#include "platform/sdl_events.h"
#include "platform/sdl_window.h"
#include "platform/string_table.h"

namespace orv {

namespace {
std::atomic<int32_t> g_deviceLost{0};
std::atomic<int32_t> g_hardwareInterpolation{0};
}  // namespace

// The display device is the game window's SDL renderer, through which every
// frame is presented. Without a window (tests without video) there is nothing
// to attach.
int CreateD3DDevice() {
  g_deviceLost.store(0);
  SDL_Window* window = SdlGameWindow();
  if (!window) return 1;
  if (!AttachSdlDisplay(window, false)) {
    ShowMessageBox(window, LoadResourceString(StrGameTitle), LoadResourceString(StrDirect3DFailed), kMbIconError);
    return 0;
  }
  SetSdlPresentEventType(PresentEventType());
  return 1;
}

int RecoverLostDevice() {
  const int reset = TakeSdlRenderReset();
  if (reset == kRenderResetNone && g_deviceLost.load() == 0) return 1;
  g_deviceLost.store(1);
  bool remade;
  {
    // No frame is drawn or presented while the textures are made again.
    const bool lock = !Quitting();
    if (lock) LockScene();
    remade = RemakeSdlDisplay(reset == kRenderResetDevice);
    if (remade) MarkWholeScreenDirty();
    if (lock) UnlockScene();
  }
  if (!remade) return 0;
  g_deviceLost.store(0);
  return 1;
}

int ReleaseD3DDevice() {
  SetSdlPresentEventType(0);
  DetachSdlDisplay();
  g_hardwareInterpolation.store(0);
  return 1;
}

int32_t DeviceLost() { return g_deviceLost.load(); }
void MarkDeviceLost() { g_deviceLost.store(1); }

int CreateHardwarePresenter() {
  g_hardwareInterpolation.store(SdlDisplayInterpolates() ? 1 : 0);
  return 1;
}

int32_t HardwareInterpolation() { return g_hardwareInterpolation.load(); }

}  // namespace orv
