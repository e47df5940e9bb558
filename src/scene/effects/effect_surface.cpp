/*
 * Makes the image objects that effects draw into, along with the small routines such effects
 * share. The requested area is checked first; then the surface is created at the node's position,
 * tied to the node and its clip, and wrapped for shared ownership. Drawing is handed to the masked
 * transition draw, and the parked update just returns 0.
 */
#include "scene/effects/effect_surface.h"

#include "compositor/image_object.h"
#include "scene/clip_area.h"
#include "scene/effects/layer_effect.h"
#include "scene/held_image_node.h"
#include "scene/node_request.h"
#include "scene/scene_node.h"
#include "scene/transition_action.h"

namespace orv {

bool EffectAreaOf(const NodeRequest& request, int32_t* width, int32_t* height) {
  const int64_t w = request.intArgs[kEffectWidthArg], h = request.intArgs[kEffectHeightArg];
  if (w < 1 || h < 1 || w > kEffectAreaMax || h > kEffectAreaMax) return false;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}

std::shared_ptr<ImageObject> MakeEffectSurface(SceneNode& node, int32_t width, int32_t height, bool transparent,
                                               bool keepAlpha) {
  ImageObject* object = CreateImageObject(width, height, 0, transparent ? 0 : 255);
  if (!object) return nullptr;
  if (!keepAlpha) object->image->format = ImageFormatEffect;
  object->image->owner = &node;
  object->owner = &node;
  object->x = node.x;
  object->y = node.y;
  // The surface points into the node's clip area instead of copying it, so those boxes must live
  // as long as the surface uses them.
  if (const ClipArea* area = node.clipArea.get()) {
    object->clip24 = &area->box24;
    object->clip = &area->box32;
  }
  UpdateSpriteTransform(object->geometry, nullptr, kScreenRows, node.x, node.y);
  return ShareImageObject(object);
}

int DrawEffectSprite(SceneNode& node) { return DrawTransitionMasked(node); }

int ParkEffectUpdate(SceneNode&) { return 0; }

}  // namespace orv
