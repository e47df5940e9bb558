#include "scene/frame_layer.h"

#include <memory>
#include <mutex>

#include "compositor/blend_workers.h"
#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "core/tunings.h"
#include "media/movie_texture.h"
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
  std::shared_ptr<MovieTexture> movie;  // its image is sprite 0 (the sprites are then empty)
  uint32_t position = 0;                // 16.16 frame index
  uint32_t lastAdvanceMs = 0;
};

// What a change takes out of the layer, freed outside the mutex: the last
// handle of a movie joins its decode thread.
struct Released {
  std::vector<Sprite> sprites;
  std::shared_ptr<MovieTexture> movie;
  bool Any() const { return !sprites.empty() || movie; }
};

// In skip mode the passes run without the scene lock around the layer, while a
// script thread switching skip mode sets or clears it: this leaf mutex guards
// the record. Frame-buffer locks and presents happen outside it.
std::mutex g_layerMutex;
FrameLayer g_layer;

int32_t IndexOf(uint32_t position) { return static_cast<int32_t>(position >> 16); }

int32_t SpriteCount() {
  if (g_layer.movie) return 1;
  return static_cast<int32_t>(g_layer.sprites.size());
}

ImageObject* SpriteAt(int32_t index) {
  if (index < 0 || index >= SpriteCount()) return nullptr;
  return g_layer.movie ? g_layer.movie->image.get() : g_layer.sprites[index].get();
}

bool HasSprite(int32_t index) { return SpriteAt(index) != nullptr; }

// Takes the sprites and the movie out of the layer.
Released TakeLayer() {
  std::lock_guard lock(g_layerMutex);
  g_layer.position = 0;
  g_layer.lastAdvanceMs = 0;
  return {std::move(g_layer.sprites), std::move(g_layer.movie)};
}

bool Drawable(const ImageObject* object) { return object && object->image && object->geometry; }

void PlaceOnScreen(ImageObject& sprite) {
  const ClipArea& screen = *ScreenClipArea();
  sprite.x = 0;
  sprite.y = 0;
  sprite.clip24 = &screen.box24;
  sprite.clip = &screen.box32;
  UpdateSpriteTransform(sprite.geometry, nullptr, kScreenRows, 0, 0);
}

}  // namespace

int SetFrameLayer(const std::vector<ImageObject*>& sprites, std::shared_ptr<MovieTexture> movie) {
  if (movie && !Drawable(movie->image.get())) movie.reset();
  std::vector<Sprite> incoming;
  bool ended = movie != nullptr;  // a movie is the whole layer
  for (ImageObject* object : sprites) {
    Sprite sprite = Own(object);  // everything given is taken over
    if (!object) ended = true;
    if (ended || !Drawable(object) || incoming.size() >= kFrameLayerMaxSprites) continue;
    incoming.push_back(std::move(sprite));
  }
  Released released = TakeLayer();
  const bool hadAny = released.Any();
  released = {};

  if (incoming.empty() && !movie) {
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
  if (movie) PlaceOnScreen(*movie->image);
  for (Sprite& sprite : incoming) PlaceOnScreen(*sprite);
  {
    std::lock_guard lock(g_layerMutex);
    g_layer.sprites = std::move(incoming);
    g_layer.movie = std::move(movie);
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

int PullFrameLayerMovie() {
  std::shared_ptr<MovieTexture> movie;
  {
    std::lock_guard lock(g_layerMutex);
    movie = g_layer.movie;
  }
  // The conversion runs outside the mutex: it takes the movie's own locks.
  if (!movie || !FetchMovieFrame(*movie)) return 0;
  MarkWholeScreenDirty();
  return 1;
}

void DrawFrameLayer() {
  std::lock_guard lock(g_layerMutex);
  if (ImageObject* sprite = SpriteAt(IndexOf(g_layer.position))) RunBlendBanded(sprite, nullptr);
}

void ReleaseFrameLayer() { TakeLayer(); }

int32_t FrameLayerIndex() {
  std::lock_guard lock(g_layerMutex);
  return IndexOf(g_layer.position);
}

int32_t FrameLayerSize() {
  std::lock_guard lock(g_layerMutex);
  return SpriteCount();
}

}  // namespace orv
