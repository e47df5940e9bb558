#include "scene/screen_capture.h"

#include "compositor/image.h"
#include "compositor/presenter.h"
#include "compositor/screen_capture.h"
#include "core/engine_state.h"
#include "core/scene_lock.h"
#include "scene/scene_engine.h"
#include "scene/scene_env.h"

namespace orv {

namespace {

// Holds the frames for a capture: the frame thread skips its passes and
// RenderNow does nothing, so nothing but the capture's own redraw lands in the
// frame buffer before it is read. Taken under the scene lock.
class CaptureHold {
 public:
  CaptureHold() : wasHeld_(FramesHeldByCapture()) { SetFramesHeldByCapture(true); }
  ~CaptureHold() { SetFramesHeldByCapture(wasHeld_); }
  CaptureHold(const CaptureHold&) = delete;
  CaptureHold& operator=(const CaptureHold&) = delete;

 private:
  bool wasHeld_;
};

int RedrawAndRead(Image* image, bool sceneOnly, bool sampleRows) {
  CaptureHold hold;
  RedrawAllNow(sceneOnly);
  return ReadFrameIntoImage(image, sampleRows);
}

int RefreshKept(KeptCapture which, bool sceneOnly) {
  if (Image* image = KeptCaptureImage(which)) return RecaptureScreenImage(image, sceneOnly);
  Image* image = CaptureScreenImage(kFrameWidth, sceneOnly);
  if (!image) return 0;
  KeepCaptureImage(which, image);
  return 1;
}

}  // namespace

Image* CaptureScreenImage(int32_t width, bool sceneOnly) {
  Image* image = NewCaptureImage(width, kFrameHeight);
  if (!image) return nullptr;
  int read;
  if (SceneEngineState() == kStateLoading) {
    read = ReadFrameIntoImage(image, false);
  } else {
    SceneLockGuard lock;
    read = RedrawAndRead(image, sceneOnly, false);
  }
  if (!read) ReleaseImage(&image);
  return image;
}

int RecaptureScreenImage(Image* image, bool sceneOnly) {
  if (!image || !image->pixels || !image->rowTable || image->width <= 0 || image->rows <= 0) return 0;
  return RedrawAndRead(image, sceneOnly, true);
}

int RefreshCaptureImages() {
  ClearFrameBuffer();
  if (!RefreshKept(KeptCapture::kScene, true)) return 0;
  return RefreshKept(KeptCapture::kVideo, false);
}

Image* CaptureScreenNow() { return CaptureScreenImage(kFrameWidth, false); }

}  // namespace orv
