#include "scene/wait_icon.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "compositor/blend_workers.h"
#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "core/saturating.h"
#include "core/tunings.h"
#include "scene/draw_list.h"
#include "scene/frame_layer.h"
#include "scene/scene_engine.h"
#include "text/text_icons.h"

namespace orv {

namespace {

constexpr int32_t kAutoPlacement = -32768;
constexpr int32_t kAutoModeRequest = 255;

// One frame as the icon shows it: a view of the shared frame image with its
// own placement and clip boxes, so that the two icons (and the lists' other
// users) never share a position.
struct IconSprite {
  std::unique_ptr<ImageObject, void (*)(ImageObject*)> object{nullptr, [](ImageObject* o) { FreeImageObject(&o); }};
  ClipBox box24{}, box32{};
};

struct WaitIcon {
  WaitIconState state;
  std::shared_ptr<const IconFrameList> list;  // keeps the frame images alive
  std::vector<IconSprite> sprites;
};

// The render pass reads the icons after it let the scene lock go, and the
// auto-mode switch writes them from other threads: this leaf mutex guards both
// records (only the dirty rectangle's own lock is taken inside it).
std::mutex g_iconMutex;
WaitIcon g_icons[2];

WaitIcon& IconOf(int screen) { return g_icons[screen == kSystemScreen ? 1 : 0]; }

void MarkFrameDirty(const WaitIcon& icon, int32_t index) {
  if (index >= 0 && index < static_cast<int32_t>(icon.sprites.size()))
    AddDirtyRectOfImage(icon.sprites[index].object.get());
}

void PlaceSprite(IconSprite& sprite, int32_t x, int32_t y) {
  ImageObject& object = *sprite.object;
  const int32_t w = object.image->width, h = object.image->height;
  object.x = x;
  object.y = y;
  // The clip box is the frame's own rectangle, kept on the screen.
  const int32_t left = std::clamp(x, 0, kScreenWidth), top = std::clamp(y, 0, kScreenRows);
  const int32_t right = std::clamp(SaturatingAdd(x, w), 0, kScreenWidth);
  const int32_t bottom = std::clamp(SaturatingAdd(y, h), 0, kScreenRows);
  sprite.box24 = {left * 3, top, (right - left) * 3, bottom - top};
  sprite.box32 = {left * 4, top, (right - left) * 4, bottom - top};
  object.clip24 = &sprite.box24;
  object.clip = &sprite.box32;
  UpdateSpriteTransform(object.geometry, nullptr, kScreenRows, x, y);
}

void Hide(WaitIcon& icon) {
  icon.state.type = 0;
  icon.state.frameCount = 0;
  icon.sprites.clear();
  icon.list.reset();
}

// Shows the frames of kind (1, 2 or 3) from the first; the caller holds the mutex.
void ShowFrames(WaitIcon& icon, int32_t kind, int32_t alpha) {
  icon.state.alpha = alpha;
  icon.state.position = 0;
  icon.state.lastIndex = -1;
  icon.state.type = kind;
  icon.sprites.clear();
  icon.list = GetTextIconFrames(kind);
  // The objects point at their clip boxes inside the records: no reallocation.
  icon.sprites.reserve(icon.list->frames.size());
  for (const auto& frame : icon.list->frames) {
    if (!frame || !frame->image) continue;
    ImageObject* object = CreateImageObjectFromImage(frame->image);
    if (!object) continue;
    SelectBlendKernels(object, frame->blendMode);
    IconSprite& sprite = icon.sprites.emplace_back();
    sprite.object.reset(object);
    PlaceSprite(sprite, icon.state.x, icon.state.y);
  }
  icon.state.frameCount = static_cast<int32_t>(icon.sprites.size());
}

int32_t KindOf(int32_t type) {
  if (type == kAutoModeRequest) return WaitKindAuto;
  return type >= WaitKindPage && type <= WaitKindAuto ? type : 0;
}

}  // namespace

int SetWaitIcon(int32_t type) {
  std::lock_guard lock(g_iconMutex);
  WaitIcon& icon = IconOf(CurrentDrawListIndex());
  MarkFrameDirty(icon, icon.state.lastIndex);
  // A type outside the three lists hides the icon as 0 does.
  if (int32_t kind = KindOf(type)) {
    ShowFrames(icon, kind, 255);
  } else {
    Hide(icon);
  }
  return 1;
}

int SetAutoModeIcon(int32_t type) {
  std::lock_guard lock(g_iconMutex);
  WaitIcon& icon = IconOf(kNormalScreen);
  if (type != kAutoModeRequest && type != icon.state.type) return 1;
  MarkFrameDirty(icon, icon.state.lastIndex);
  if (int32_t kind = KindOf(type)) {
    ShowFrames(icon, kind, type == kAutoModeRequest ? 0 : 255);
    MarkFrameDirty(icon, 0);
  } else {
    Hide(icon);
  }
  return 1;
}

int SetWaitIconPosition(int32_t x, int32_t y) {
  const int32_t fixedX = Tunings().textIconX.load(), fixedY = Tunings().textIconY.load();
  if (fixedX != kAutoPlacement && fixedY != kAutoPlacement) {
    x = fixedX;
    y = fixedY;
  }
  std::lock_guard lock(g_iconMutex);
  WaitIcon& icon = IconOf(CurrentDrawListIndex());
  icon.state.x = x;
  icon.state.y = y;
  return 1;
}

void RestartWaitIcons(int32_t kind) {
  std::lock_guard lock(g_iconMutex);
  for (WaitIcon& icon : g_icons) {
    if (icon.state.type != kind || kind == 0) continue;
    MarkFrameDirty(icon, icon.state.lastIndex);
    ShowFrames(icon, kind, icon.state.alpha);
  }
}

int AdvanceWaitIcon(int screen) {
  if (SceneHideFlag() || FrameLayerActive()) return 0;
  std::lock_guard lock(g_iconMutex);
  WaitIcon& icon = IconOf(screen);
  WaitIconState& s = icon.state;
  if (s.frameCount <= 0) return 0;
  const int32_t index = static_cast<int32_t>(s.position >> 16);
  int result = 0;
  if (index != s.lastIndex) {
    MarkFrameDirty(icon, index);
    result = 1;
  }
  s.lastIndex = index;
  s.position += static_cast<uint32_t>(s.step);
  if (static_cast<int32_t>(s.position >> 16) >= s.frameCount) s.position = 0;
  return result;
}

int DrawWaitIcon(int screen) {
  if (SceneHideFlag() || Tunings().textIconDisable.load() != 0) return 0;
  std::lock_guard lock(g_iconMutex);
  WaitIcon& icon = IconOf(screen);
  const int32_t index = icon.state.lastIndex;
  // Before the first update pass after the icon was set there is no frame to show.
  if (index < 0 || index >= static_cast<int32_t>(icon.sprites.size())) return 0;
  ImageObject* object = icon.sprites[index].object.get();
  object->opacity = static_cast<uint8_t>(std::clamp(icon.state.alpha, 0, 255));
  return RunBlendBanded(object, nullptr) != 0 ? 1 : 0;
}

WaitIconState GetWaitIconState(int screen) {
  std::lock_guard lock(g_iconMutex);
  return IconOf(screen).state;
}

void ResetWaitIcons() {
  std::lock_guard lock(g_iconMutex);
  for (WaitIcon& icon : g_icons) {
    Hide(icon);
    icon.state = WaitIconState{};
  }
}

}  // namespace orv
