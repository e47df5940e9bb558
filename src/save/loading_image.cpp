#include "save/loading_image.h"

#include <optional>
#include <string>

#include "compositor/blend_workers.h"
#include "compositor/image_object.h"
#include "compositor/load_image_object.h"
#include "compositor/presenter.h"
#include "compositor/sprite_geometry.h"
#include "core/engine_state.h"
#include "core/game_window.h"
#include "core/scene_lock.h"
#include "core/text_helpers.h"
#include "core/variable_store.h"
#include "platform/clock.h"
#include "platform/main_thread.h"

namespace orv {

namespace {

constexpr uint32_t kLoadingStepSleepMs = 16;

int32_t PositionOr(const char* name, int32_t centred) {
  std::optional<ScriptVariable> v = FindVariable(name);
  return v ? DoubleToInt32(v->value) : centred;
}

// The main thread, which runs the load, also serves the display: it shows
// the staged picture itself rather than wait for the message that asks it to.
void ShowStaged() {
  if (IsMainThread()) {
    if (const std::function<void()>& show = GetWindowServices().presentStaged) show();
  }
}

}  // namespace

LoadingImage::~LoadingImage() {
  if (object) FreeImageObject(&object);
}

std::unique_ptr<LoadingImage> LoadLoadingImage() {
  std::optional<ScriptVariable> name = FindVariable("#SYSTEM_loading_image");
  if (!name) return nullptr;
  ImageObject* object = LoadImageObject(name->text);
  if (!object) return nullptr;
  auto image = std::make_unique<LoadingImage>();
  image->object = object;
  const int32_t x = PositionOr("#SYSTEM_loading_image_x", kFrameWidth / 2 - object->image->width / 2);
  const int32_t y = PositionOr("#SYSTEM_loading_image_y", kFrameHeight / 2 - object->image->height / 2);
  object->x = x;
  object->y = y;
  object->clip24 = &image->clip24;
  object->clip = &image->clip32;
  UpdateSpriteTransform(object->geometry, nullptr, kScreenRows, x, y);
  return image;
}

void PresentLoadingStep(LoadingImage& image, uint8_t opacity) {
  {
    // A frame turn that began before the load was asked for, or the wait of
    // the script that asked for it, may still draw into the frame: the step
    // draws and hands its picture on in one turn of the scene lock, so that
    // what it shows is its own.
    SceneLockGuard lock;
    AddDirtyRectOfImage(image.object);
    ClearFrameBuffer();
    image.object->opacity = opacity;
    RunBlendBanded(image.object, nullptr);
    ShowDirtyPart();
  }
  ShowStaged();
  if (Engine().skipFlag.load() == 0) PaceFrame();
  SleepMs(kLoadingStepSleepMs);
}

void PresentClearedScreen() {
  {
    SceneLockGuard lock;
    ClearFrameBuffer();
    MarkWholeScreenDirty();
    ShowDirtyPart();
  }
  ShowStaged();
}

}  // namespace orv
