/*
 * Lets an effect draw over a node's picture without losing the original. ShowImageCopy puts a copy
 * on the sprite and notes the source and its ownership in SwappedImage; GiveImageBack undoes this,
 * but leaves the sprite alone if it shows another image by then. Both clear or fill the same
 * record, so each successful swap needs one giving back.
 */
#include "scene/effects/effect_image_swap.h"

#include <cstring>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "scene/change_cores.h"
#include "scene/scene_node.h"

namespace orv {

bool ShowImageCopy(SceneNode& node, SwappedImage& swap) {
  ImageObject* sprite = node.sprite.get();
  if (!sprite || !sprite->image) return false;
  Image* source = MakeNodeImageOwn(node);
  if (!source || !source->rowTable || source->stride <= 0 || source->rows <= 0) return false;
  Image* output = CreateBlankImage(source->stride, source->rows, 0, 0);
  if (!output) return false;
  for (int32_t r = 0; r < source->rows; ++r)
    std::memcpy(output->rowTable[r], source->rowTable[r], static_cast<size_t>(source->stride) * 4);
  // The copy was made stride wide, so the source's own width and height are carried over.
  output->width = source->width;
  output->height = source->height;
  output->format = (source->format & ImageHasAlpha) ? ImageFormatAlpha : ImageFormatOpaque;
  output->owner = &node;
  swap.source = source;
  // Read after MakeNodeImageOwn, which may change the ownership, and before ownsImage is cleared
  // below.
  swap.sourceOwned = sprite->ownsImage;
  swap.output = output;
  sprite->image = output;
  sprite->ownsImage = 0;
  return true;
}

bool ShowsOutput(const SceneNode& node, const SwappedImage& swap) {
  const ImageObject* sprite = node.sprite.get();
  return sprite && swap.output && sprite->image == swap.output;
}

void GiveImageBack(SceneNode& node, SwappedImage& swap) {
  if (ShowsOutput(node, swap)) {
    ImageObject* sprite = node.sprite.get();
    sprite->image = swap.source;
    sprite->ownsImage = swap.sourceOwned;
  } else if (swap.source && swap.sourceOwned) {
    ReleaseImage(&swap.source);
  }
  swap.source = nullptr;
  if (swap.output) ReleaseImage(&swap.output);
  swap.output = nullptr;
}

}  // namespace orv
