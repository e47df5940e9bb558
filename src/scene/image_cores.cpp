// SetImage and SetComposite, and the copy-on-write that keeps their changes
// (and those of the image filters) off the images other nodes and the preload
// table hold.
#include <algorithm>
#include <cstring>
#include <string>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "compositor/sprite_geometry.h"
#include "scene/camera_record.h"
#include "scene/change_cores.h"
#include "scene/clip_area.h"
#include "scene/held_image_node.h"
#include "scene/node_request.h"
#include "scene/scene_draw.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"
#include "scene/slider.h"

namespace orv {

namespace {

constexpr uint16_t kImageTakenBySetImage = 0x10;

// An image that the preload table or another node holds, or a view over
// pixels another owner shares (it has its own release), must not change.
bool HeldElsewhere(const Image* image, const SceneNode& node) {
  // Any one of the three tests is enough. An image without an owner passes the second, so a fresh
  // image can be taken over without a copy.
  return (image->format & ImageShared) || (image->owner && image->owner != &node) ||
         image->release != ReleaseImage;
}

// A new sprite over image, with the old sprite's place and shape.
std::shared_ptr<ImageObject> ReplaceSprite(SceneNode& node, Image* image) {
  // The old sprite is only read here; the caller swaps the pointers once this has succeeded, so a
  // failure leaves the node as it was.
  const ImageObject& old = *node.sprite;
  ImageObject* object = CreateImageObjectFromImage(image);
  if (!object) return nullptr;
  object->ownsImage = 1;
  object->owner = &node;
  object->x = old.x;
  object->y = old.y;
  SpriteGeometry* g = object->geometry;
  if (const SpriteGeometry* was = old.geometry) {
    // SetOrigin takes the origin as text, so the old values go through whole numbers and a
    // fraction would be cut. The new image's size is passed along, as it may differ from the old
    // one.
    const std::string ox = std::to_string(static_cast<int64_t>(was->originX));
    const std::string oy = std::to_string(static_cast<int64_t>(was->originY));
    SetOrigin(ox.c_str(), g, image->width, image->height, oy.c_str());
    g->rotX = was->rotX, g->rotY = was->rotY, g->rotZ = was->rotZ;
    g->fineRotX = was->fineRotX, g->fineRotY = was->fineRotY, g->fineRotZ = was->fineRotZ;
    g->scaleX = was->scaleX, g->scaleY = was->scaleY, g->scaleZ = was->scaleZ;
    g->posZ = was->posZ;
  }
  // These pointers aim into the node's clip area rather than at copies, so the area must outlive
  // their use by the sprite.
  if (const ClipArea* area = node.clipArea.get()) {
    object->clip24 = &area->box24;
    object->clip = &area->box32;
  }
  const CameraView* camera = node.offsetRecord ? &node.offsetRecord.get()->view : nullptr;
  // Comes last because it works from the origin, rotation, scale and position set above.
  UpdateSpriteTransform(g, camera, kScreenRows, object->x, object->y);
  return ShareImageObject(object);
}

int ImageOperation(SceneNode& node, NodeRequest& request) {
  if (node.childCanvas.OwnedBy(&node)) return 0;
  if (!node.sprite && !node.heldImage) return 0;
  Image* image = request.image;
  if (!image) return 0;
  const ImageObject* current = node.sprite ? node.sprite.get() : node.heldImage.get();
  // Going on would put the same image into a second owning object, and freeing an owning old one
  // would release pixels still in use.
  if (current && current->image == image) return 1;  // already shown
  bool copied = false;
  // With a pattern matching two nodes, the first can take an unowned image itself and becomes its
  // owner below; the second then sees a foreign owner and gets a copy.
  if (HeldElsewhere(image, node)) {
    image = CopyImage(image);
    if (!image) return 0;
    copied = true;
  }
  // Marked before the swap and again after it, since the new picture may cover a different area.
  MarkNodeDirty(node);
  if (!node.sprite) {
    ImageObject* object = CreateImageObjectFromImage(image);
    if (!object) {
      // Only a copy made here is released on failure; an image passed in is left alone.
      if (copied) ReleaseImage(&image);
      return 0;
    }
    object->ownsImage = 1;
    object->owner = &node;
    node.heldImage.ptr = ShareImageObject(object);
    node.heldImage.owner = &node;
  } else {
    std::shared_ptr<ImageObject> sprite = ReplaceSprite(node, image);
    if (!sprite) {
      if (copied) ReleaseImage(&image);
      return 0;
    }
    // Keeps the old sprite alive past the assignment, so the slider's thumb can still be compared
    // with it and moved to the new one.
    std::shared_ptr<ImageObject> old = node.sprite;
    node.sprite = sprite;
    node.spriteImageOwner = nullptr;
    if (node.slider && node.slider->thumb == old) node.slider->thumb = sprite;
  }
  image->format |= kImageTakenBySetImage;
  image->owner = &node;
  node.needsRedraw = 1;
  MarkNodeDirty(node);
  return 1;
}

int CompositeOperation(SceneNode& node, NodeRequest& request) {
  const Image* source = request.image;
  const int32_t x = request.intArgs[0], y = request.intArgs[1];
  if (!source || !source->rowTable) return 0;
  const ImageObject* current = node.sprite ? node.sprite.get() : node.heldImage.get();
  if (!current || !current->image) return 0;
  // An x equal to the width already misses. Misses are turned away before MakeNodeImageOwn, so
  // they never cost a copy.
  if (x >= current->image->width || y >= current->image->height) return 0;
  // A source wholly left of or above the image leaves it as it is.
  if (int64_t{x} + source->width <= 0 || int64_t{y} + source->height <= 0) return 0;
  // This may replace the held object or the sprite's image, so from here on only target is used,
  // not current.
  Image* target = MakeNodeImageOwn(node);
  if (!target || !target->rowTable) return 0;
  // Columns and rows of the source that fall outside the target are cut, on
  // every side.
  const int64_t firstColumn = x < 0 ? -int64_t{x} : 0;
  // For a source 100 wide and a target 80 wide, x = -30 skips 30 columns and copies min(70, 80) =
  // 70 to column 0; x = 50 copies min(100, 30) = 30 to column 50.
  const int64_t columns = std::min<int64_t>(int64_t{source->width} - firstColumn, int64_t{target->width} - std::max(x, 0));
  const int64_t firstRow = y < 0 ? -int64_t{y} : 0;
  const int64_t rows = std::min<int64_t>(int64_t{source->height} - firstRow, int64_t{target->height} - std::max(y, 0));
  if (columns > 0 && rows > 0) {
    for (int64_t r = 0; r < rows; ++r) {
      const uint32_t* from = source->rowTable[firstRow + r] + firstColumn;
      uint32_t* to = target->rowTable[std::max(y, 0) + r] + std::max(x, 0);
      // Pixels are four bytes and replace what was there, alpha included; nothing is blended.
      std::memcpy(to, from, static_cast<size_t>(columns) * 4);
    }
  }
  target->format = ImageFormatComposite;
  node.needsRedraw = 1;
  MarkNodeDirty(node);
  return 1;
}

}  // namespace

Image* CopyImage(const Image* source) {
  if (!source || !source->rowTable || source->width <= 0 || source->height <= 0) return nullptr;
  const bool alpha = (source->format & ImageHasAlpha) != 0;
  Image* copy = CreateBlankImage(source->width, source->height, 0, alpha ? 0 : 255);
  if (!copy) return nullptr;
  for (int32_t r = 0; r < source->height; ++r)
    std::memcpy(copy->rowTable[r], source->rowTable[r], static_cast<size_t>(source->width) * 4);
  copy->width = source->width;
  copy->height = source->height;
  // Without the shared bit and the owner, the copy no longer counts as held elsewhere on those
  // grounds; the other format bits carry over.
  copy->format = static_cast<uint16_t>(source->format & ~ImageShared);
  copy->owner = nullptr;
  return copy;
}

Image* MakeNodeImageOwn(SceneNode& node) {
  if (ImageObject* sprite = node.sprite.get()) {
    Image* image = sprite->image;
    if (!image) return nullptr;
    if (sprite->ownsImage && !HeldElsewhere(image, node) && !node.spriteImageOwner) return image;
    // The copy is made before the old image is given up, so a failure leaves the sprite intact. A
    // borrowed image is merely replaced, not released.
    Image* copy = CopyImage(image);
    if (!copy) return nullptr;
    if (sprite->ownsImage) ReleaseImage(&sprite->image);
    sprite->image = copy;
    sprite->ownsImage = 1;
    copy->owner = &node;
    node.spriteImageOwner = nullptr;
    return copy;
  }
  ImageObject* held = node.heldImage.get();
  if (!held || !held->image) return nullptr;
  if (held->ownsImage && !HeldElsewhere(held->image, node) && node.heldImage.OwnedBy(&node)) return held->image;
  Image* copy = CopyImage(held->image);
  if (!copy) return nullptr;
  // A new object is built instead of changing the image inside the held one, because another node
  // may share that object and would see the change.
  ImageObject* object = CreateImageObjectFromImage(copy);
  if (!object) {
    ReleaseImage(&copy);
    return nullptr;
  }
  object->ownsImage = 1;
  object->owner = &node;
  copy->owner = &node;
  node.heldImage.ptr = ShareImageObject(object);
  node.heldImage.owner = &node;
  return copy;
}

int SetNodesImage(std::string_view pattern, int32_t ownerKey, Image* image) {
  // Without an image no node is visited, yet a non-empty pattern still reports 1.
  if (!image) return pattern.empty() ? 0 : 1;
  NodeRequest request;
  request.image = image;
  request.operation = ImageOperation;
  return ApplyChange(pattern, ownerKey, request);
}

int SetNodesComposite(std::string_view pattern, int32_t ownerKey, int32_t x, int32_t y, const Image* image) {
  if (!image) return pattern.empty() ? 0 : 1;
  NodeRequest request;
  request.image = const_cast<Image*>(image);
  request.intArgs[0] = x;
  request.intArgs[1] = y;
  request.operation = CompositeOperation;
  return ApplyChange(pattern, ownerKey, request);
}

}  // namespace orv
