// Kept apart from the position tests: the compositor's and the scene's screen
// constants cannot share one translation unit.
#include <memory>

#include "compositor/image_object.h"

namespace orv {

std::shared_ptr<ImageObject> PositionTestSprite(int w, int h) {
  ImageObject* object = CreateImageObject(w, h, 0, 255);
  object->image->width = w;
  return std::shared_ptr<ImageObject>(object, [](ImageObject* o) { FreeImageObject(&o); });
}

}  // namespace orv
