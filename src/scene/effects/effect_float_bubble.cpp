// FloatBubble: the node's sprite becomes the particle picture, blurred, and
// the node shows nothing; each frame marks its clip box dirty.
#include <memory>

#include "compositor/image_object.h"
#include "compositor/load_image_object.h"
#include "core/point_raster.h"
#include "scene/clip_area.h"
#include "scene/effects/effect_pieces.h"
#include "scene/effects/effect_routines.h"
#include "scene/held_image_node.h"
#include "scene/node_request.h"

namespace orv {

namespace {

constexpr int kBubbleBlurs = 8;

// The sprite stays on the node, where the update reads its opacity, but this routine puts none of
// it on the screen.
int DrawNothing(SceneNode&) { return 1; }

// Without a sprite or at opacity 0 nothing is marked; otherwise the clip box is marked on every
// call, whether or not anything moved.
int UpdateFloatBubble(SceneNode& node) {
  const ImageObject* sprite = node.sprite.get();
  if (!sprite || sprite->opacity == 0) return kEffectKeepResult;
  MarkClipBoxDirty(node);
  return 1;
}

void DestroyFloatBubble(SceneNode& node, int full) { ReleaseLayerEffect(node, full); }

}  // namespace

// The state is allocated before EndLayerEffect, so running out of memory there leaves the present
// effect alone. When the picture fails to load, the old effect has already ended.
std::shared_ptr<void> CreateFloatBubbleEffect(SceneNode& node, const NodeRequest& request) {
  std::shared_ptr<EffectState> state;
  try {
    state = std::make_shared<EffectState>(EffectKind::FloatBubble);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  EndLayerEffect(node);
  ImageObject* particle = LoadImageObject("data/particle.png");
  if (!particle || !particle->image || !particle->image->pixels) {
    if (particle) FreeImageObject(&particle);
    return nullptr;
  }
  Image& image = *particle->image;
  // The blur writes into the pixels in place, eight passes one on another, so an image flagged
  // ImageShared is left as loaded.
  if (!(image.format & ImageShared))
    for (int i = 0; i < kBubbleBlurs; ++i) BoxBlur3x3(image.pixels, image.stride, image.rows);
  particle->owner = &node;
  if (particle->ownsImage && !(image.format & ImageShared)) image.owner = &node;
  particle->x = node.x;
  particle->y = node.y;
  // These point into the node's clip area and are no copies, so the area must outlive their use.
  if (const ClipArea* area = node.clipArea.get()) {
    particle->clip24 = &area->box24;
    particle->clip = &area->box32;
  }
  UpdateSpriteTransform(particle->geometry, nullptr, kScreenRows, node.x, node.y);
  // The sprite it replaces goes by the node's ownership rules.
  node.sprite = ShareImageObject(particle);
  node.spriteImageOwner = nullptr;
  node.pixelRoutine = DrawNothing;
  node.effectUpdateSlot = UpdateFloatBubble;
  node.effectDestroy = DestroyFloatBubble;
  SetEffectName(node, request.effectName);
  return AsNodeState(state);
}

}  // namespace orv
