// Places a node by two position texts under a parent at a position the input
// chooses (up to the ends of the int32 range), with and without images.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "compositor/image_object.h"
#include "scene/parse_position.h"
#include "scene/scene_node.h"

namespace {

std::shared_ptr<orv::ImageObject> Sprite(int w, int h) {
  orv::ImageObject* object = orv::CreateImageObject(w, h, 0, 255);
  return std::shared_ptr<orv::ImageObject>(object, [](orv::ImageObject* o) { orv::FreeImageObject(&o); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  static const auto parentSprite = Sprite(64, 32), childSprite = Sprite(16, 8);
  FuzzedDataProvider input(data, size);
  SceneNode parent, child;
  parent.x = input.ConsumeIntegral<int32_t>();
  parent.y = input.ConsumeIntegral<int32_t>();
  parent.inheritPosition = input.ConsumeBool() ? 1 : 0;
  if (input.ConsumeBool()) parent.sprite = parentSprite;
  child.parent = &parent;
  if (input.ConsumeBool()) child.sprite = childSprite;
  child.x = input.ConsumeBool() ? parent.x : input.ConsumeIntegral<int32_t>();
  child.y = input.ConsumeBool() ? parent.y : input.ConsumeIntegral<int32_t>();
  const std::string x = input.ConsumeRandomLengthString(600);
  const std::string y = input.ConsumeRemainingBytesAsString();
  ParsePosition(x, y, child);
  ParsePosition(y, x, parent);
  child.parent = nullptr;
  return 0;
}
