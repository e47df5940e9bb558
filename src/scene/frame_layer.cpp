#include "scene/frame_layer.h"

#include <memory>
#include <mutex>

#include "compositor/blend_workers.h"
#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "core/tunings.h"
#include "scene/clip_area.h"
#include "scene/scene_env.h"

namespace orv {

namespace {

using Sprite = std::unique_ptr<ImageObject, void (*)(ImageObject*)>;

Sprite Own(ImageObject* object) {
  return Sprite(object, [](ImageObject* o) { FreeImageObject(&o); });
}

struct FrameLayer {
  std::vector<Sprite> sprites;
  uint32_t position = 0;  // 16.16 frame index
  uint32_t lastAdvanceMs = 0;
};

// In skip mode the passes run without the scene lock around the layer, while a
// script thread switching skip mode sets or clears it: this leaf mutex guards
// the record. Frame-buffer locks and presents happen outside it.
std::mutex g_layerMutex;
FrameLayer g_layer;

int32_t IndexOf(uint32_t position) { return static_cast<int32_t>(position >> 16); }

bool HasSprite(int32_t index) { return index >= 0 && index < static_cast<int32_t>(g_layer.sprites.size()); }

// Takes the sprites out of the layer (the caller frees them outside the mutex).
std::vector<Sprite> TakeSprites() {
  std::lock_guard lock(g_layerMutex);
  g_layer.position = 0;
  g_layer.lastAdvanceMs = 0;
  return std::move(g_layer.sprites);
}

}  // namespace

int SetFrameLayer(const std::vector<ImageObject*>& sprites) {
  std::vector<Sprite> incoming;
  bool ended = false;
  for (ImageObject* object : sprites) {
    Sprite sprite = Own(object);  // everything given is taken over
    if (!object) ended = true;
    if (ended || !object->image || !object->geometry || incoming.size() >= kFrameLayerMaxSprites) continue;
    incoming.push_back(std::move(sprite));
  }
  std::vector<Sprite> released = TakeSprites();
  const bool hadAny = !released.empty();
  released.clear();

  if (incoming.empty()) {
    MarkWholeScreenDirty();
    if (hadAny) {
      ClearFrameBuffer();
      // PresentFrame shows only in states 256 and 400 and paces the frame
      // outside skip mode; the rectangle is emptied in any state.
      PresentFrame(false);
      ClearDirtyRect();
    }
    MarkWholeScreenDirty();
    return 0;
  }
  const ClipArea& screen = *ScreenClipArea();
  for (Sprite& sprite : incoming) {
    sprite->x = 0;
    sprite->y = 0;
    sprite->clip24 = &screen.box24;
    sprite->clip = &screen.box32;
    UpdateSpriteTransform(sprite->geometry, nullptr, kScreenRows, 0, 0);
  }
  {
    std::lock_guard lock(g_layerMutex);
    g_layer.sprites = std::move(incoming);
  }
  MarkWholeScreenDirty();
  MarkWholeScreenDirty();
  return 1;
}

void AdvanceFrameLayer() {
  const int32_t frameMs = Tunings().expressSkipAnimationFrameRate.load();
  const uint32_t now = SceneNowMs();
  bool changed = false;
  {
    std::lock_guard lock(g_layerMutex);
    if (!HasSprite(IndexOf(g_layer.position))) return;
    const int32_t before = IndexOf(g_layer.position);
    if (frameMs <= 0) {
      g_layer.position += 0x8000;
      if (!HasSprite(IndexOf(g_layer.position))) g_layer.position = 0;
    } else if (now - g_layer.lastAdvanceMs >= static_cast<uint32_t>(frameMs)) {
      // The value is milliseconds per frame.
      g_layer.position += 0x10000;
      if (!HasSprite(IndexOf(g_layer.position))) g_layer.position = 0;
      g_layer.lastAdvanceMs = now;
    }
    changed = IndexOf(g_layer.position) != before;
  }
  if (changed) MarkWholeScreenDirty();
}

bool FrameLayerActive() {
  std::lock_guard lock(g_layerMutex);
  return HasSprite(IndexOf(g_layer.position));
}

void DrawFrameLayer() {
  std::lock_guard lock(g_layerMutex);
  const int32_t index = IndexOf(g_layer.position);
  if (HasSprite(index)) RunBlendBanded(g_layer.sprites[index].get(), nullptr);
}

void ReleaseFrameLayer() { TakeSprites(); }

int32_t FrameLayerIndex() {
  std::lock_guard lock(g_layerMutex);
  return IndexOf(g_layer.position);
}

int32_t FrameLayerSize() {
  std::lock_guard lock(g_layerMutex);
  return static_cast<int32_t>(g_layer.sprites.size());
}

}  // namespace orv
