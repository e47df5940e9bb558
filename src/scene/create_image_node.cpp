/*
 * Makes a node that shows a given image object. The sprite is first only lent to the node while
 * its position is parsed, then PlaceNodeSprite sets priority, clipping and spans, and ownership
 * passes last. Each failure return therefore comes before the node owns the object, which the
 * caller can still free.
 */
#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "scene/camera_record.h"
#include "scene/clip_area.h"
#include "scene/creation_cores.h"
#include "scene/held_image_node.h"
#include "scene/request_verbs.h"
#include "scene/scene_draw.h"
#include "scene/scene_engine.h"
#include "scene/scene_node.h"

namespace orv {

void PlaceNodeSprite(SceneNode& node, ImageObject& object, int32_t priority) {
  node.priority = priority;
  const CameraRecord* camera = node.offsetRecord.get();
  if (camera) {
    // With priority 100 and a camera z of 500, the sprite's depth is 100 and the node's priority
    // 600.
    object.geometry->posZ = priority;
    node.priority += camera->z;
  }
  object.x = node.x;
  object.y = node.y;
  if (const ClipArea* area = node.clipArea.get()) {
    // These point into the area's own boxes, so the sprite follows later changes to them, and the
    // area must outlive their use.
    object.clip24 = &area->box24;
    object.clip = &area->box32;
  }
  UpdateSpriteTransform(object.geometry, camera ? &camera->view : nullptr, kScreenRows, node.x, node.y);
}

int CreateImageNode(ImageObject* imageObject, int32_t ownerKey, std::string_view scope,
                    std::string_view commandText, std::string_view path, int32_t priority, std::string_view posX,
                    std::string_view posY) {
  if (!imageObject || !imageObject->image || !imageObject->geometry) return 0;
  NodeCreation creation(path, ownerKey, scope, commandText);
  SceneNode* node = creation.node();
  if (!node || !creation.PlaceSprite(imageObject, posX, posY)) return 0;
  Image* image = imageObject->image;
  // Shifted before PlaceNodeSprite, so that the sprite's position and spans include it: x 100
  // becomes 92.
  if (image->format == ImageFormatFrame) {
    node->x -= 8;
    node->y -= 8;
  }
  PlaceNodeSprite(*node, *imageObject, priority);

  imageObject->owner = node;
  if (imageObject->ownsImage) {
    image->owner = node;
  } else if (image->owner && image->owner != node && !(image->format & ImageShared)) {
    node->spriteImageOwner = image->owner;  // the node that holds the image
  }
  // Replaces the lent pointer from PlaceSprite, whose deleter does nothing.
  node->sprite = ShareImageObject(imageObject);
  node->textSlot = kIdleSlot;
  node->effectUpdateSlot = nullptr;
  node->enterHook = kChooseDrawSlot;
  node->verbHandler = HandleImageVerb;
  ChooseDrawSlot(*node);
  if (!IsFrameThreadRunning()) MarkWholeScreenDirty();
  return creation.Succeed();
}

}  // namespace orv
