/*
 * Loads an image by name and wraps it in an image object.
 */
#include "compositor/load_image_object.h"

#include "compositor/image_loader.h"
#include "compositor/image_object.h"

namespace orv {

ImageObject* LoadImageObject(std::string_view name) {
  Image* image = LoadImageByName(name);
  if (!image) return nullptr;
  ImageObject* object = AllocImageObject();
  if (!object) {
    ReleaseImage(&image);
    return nullptr;
  }
  object->image = image;
  // Set before the geometry step, whose failure frees the object and would otherwise release the
  // preload table's image too.
  object->ownsImage = (image->format & ImageShared) ? 0 : 1;
  if (!InitGeometry(image->width, image->height, object->geometry)) {
    FreeImageObject(&object);
    return nullptr;
  }
  return object;
}

}  // namespace orv
