/*
 * Gives a sprite's size from its image; without an image it returns false and leaves both outputs
 * untouched.
 */
#include "compositor/image_object.h"
#include "scene/parse_position.h"

namespace orv {

bool SpriteImageSize(const ImageObject* sprite, int32_t& width, int32_t& height) {
  if (!sprite || !sprite->image) return false;
  width = sprite->image->width;
  height = sprite->image->height;
  return true;
}

}  // namespace orv
