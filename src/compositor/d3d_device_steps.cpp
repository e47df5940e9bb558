#include "compositor/d3d_device_steps.h"

#include "compositor/presenter_sdl.h"
#include "platform/message_box.h"
#include "platform/sdl_events.h"
#include "platform/sdl_window.h"
#include "platform/string_table.h"

namespace orv {

// The display device is the game window's SDL renderer, through which every
// frame is presented. Without a window (tests without video) there is nothing
// to attach.
int CreateD3DDevice() {
  SDL_Window* window = SdlGameWindow();
  if (!window) return 1;
  if (!AttachSdlDisplay(window, false)) {
    ShowMessageBox(window, LoadResourceString(StrGameTitle), LoadResourceString(StrDirect3DFailed), kMbIconError);
    return 0;
  }
  SetSdlPresentEventType(PresentEventType());
  return 1;
}

// Stand-in until a lost display device is recovered here.
int RecoverLostDevice() { return 1; }

int ReleaseD3DDevice() {
  SetSdlPresentEventType(0);
  DetachSdlDisplay();
  return 1;
}

}  // namespace orv
