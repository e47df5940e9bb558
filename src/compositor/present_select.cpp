// The choice of the present operations at every switch between window and
// full screen, and the present operation of the interpolating form.
#include <algorithm>

#include "compositor/d3d_device_steps.h"
#include "compositor/display_mode.h"
#include "compositor/presenter.h"
#include "core/game_window.h"
#include "core/tunings.h"

namespace orv {

// The display draws the whole picture filtered at every present; only the
// dirty part needs to reach it.
void PresentDirect3D(const DirtyRect& dirty) {
  if (dirty.Empty()) return;
  DirtyRect r{std::clamp(dirty.x0, 0, kFrameWidth), std::clamp(dirty.y0, 0, kFrameHeight),
              std::clamp(dirty.x1, 0, kFrameWidth), std::clamp(dirty.y1 + 1, 0, kFrameHeight)};
  if (r.x1 <= r.x0 || r.y1 <= r.y0) return;
  if (DisplayBackend* b = GetDisplayBackend()) b->Show(FramePicture(), r);
}

int SelectPresenter(int fullScreen) {
  const int32_t aspect = Tunings().aspectFixed.load();
  if (aspect == 0 && (fullScreen != 0) != DisplayModeChanged()) DisplayMode_Toggle();

  PresenterOps ops = WindowPresenterOps();
  int pictureTop = 0;
  int form = kFormWindow;
  int bits = 32;
  if (fullScreen != 0) {
    bits = DisplayMode_DesktopBits();
    switch (aspect) {
      case 0:
        pictureTop = kFrameTopRows;
        form = kFormFourThree;
        break;
      case 1:
        if (!CreateHardwarePresenter()) return 0;
        ops.present = PresentDirect3D;
        form = kFormInterpolated;
        break;
      case 2:
      case 3: {
        const ScreenRect& rect = GetGameWindow().fullScreenRect;
        SetFullScreenPicture(rect.width > 0 ? rect.width : kFrameWidth,
                             rect.height > 0 ? rect.height : kFrameHeight);
        ops.present = aspect == 2 ? PresentGdiStretch : PresentGdiStretchSmooth;
        form = kFormScaled;
        break;
      }
      default:
        break;
    }
  }
  SetPictureTopRow(pictureTop);
  SetPresenterOps(ops);
  SetPresenterBitsPerPixel(bits);
  if (DisplayBackend* b = GetDisplayBackend()) b->SetDisplayForm(form);
  return 1;
}

}  // namespace orv
