/*
 * Passes an image object from the caller to a scene node through a shared pointer whose deleter
 * frees it. The handover comes after the last failure test, so an early return leaves the object
 * untouched.
 */
#include "scene/held_image_node.h"

#include "compositor/image_object.h"
#include "scene/creation_cores.h"
#include "scene/scene_node.h"

namespace orv {

std::shared_ptr<ImageObject> ShareImageObject(ImageObject* object) {
  if (!object) return nullptr;
  return std::shared_ptr<ImageObject>(object, [](ImageObject* o) { FreeImageObject(&o); });
}

int LoadImageNode(std::string_view path, int32_t ownerKey, std::string_view scope, std::string_view commandText,
                  ImageObject* imageObject) {
  if (!imageObject) return 0;
  NodeCreation creation(path, ownerKey, scope, commandText);
  SceneNode* node = creation.node();
  if (!node) return 0;
  imageObject->owner = node;
  // A picture the preload table shares keeps no owner: it outlives the node.
  if (imageObject->ownsImage && imageObject->image && !(imageObject->image->format & ImageShared))
    imageObject->image->owner = node;
  node->heldImage.ptr = ShareImageObject(imageObject);
  // MakeNodeImageOwn tests this owner: only the node named here may have its held picture changed
  // in place.
  node->heldImage.owner = node;
  node->enterHook = kIdleSlot;
  node->needsRedraw = 1;
  return creation.Succeed();
}

}  // namespace orv
