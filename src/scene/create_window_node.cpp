#include "core/text_helpers.h"
#include "scene/camera_record.h"
#include "scene/clip_area.h"
#include "scene/creation_cores.h"
#include "scene/scene_engine.h"
#include "scene/scene_node.h"

namespace orv {

int CreateWindowNode(std::string_view commandText, int32_t ownerKey, std::string_view scope, std::string_view path,
                     int32_t priority, std::string_view posX, std::string_view posY, std::string_view width,
                     std::string_view height, std::string_view keepOffset) {
  if (!IsIntegerText(width) || !IsIntegerText(height)) return 0;
  NodeCreation creation(path, ownerKey, scope, commandText);
  SceneNode* node = creation.node();
  if (!node) return 0;
  node->priority = priority;
  if (!IsTrueWord(keepOffset)) {
    node->inheritPosition = 0;
    node->parentOffsetX = node->parentOffsetY = 0;
  }
  const int32_t w = TextToInt32(width), h = TextToInt32(height);
  // Placed before its own area exists: the keywords that centre or align the
  // window measure it by the area it inherits, as games written for this
  // engine expect.
  if (!creation.Place(posX, posY)) return 0;
  auto area = std::make_shared<ClipArea>();
  area->width = w;
  area->height = h;
  node->clipArea.ptr = area;
  node->clipArea.owner = node;

  SetClipAreaBox(*area, node->x, node->y, w, h);
  if (const CameraRecord* camera = node->offsetRecord.get()) {
    area->geometry.posZ = priority;
    UpdateSpriteTransform(&area->geometry, &camera->view, kScreenRows, node->x, node->y);
  }
  UpdateClipRect(*node);
  return creation.Succeed();
}

}  // namespace orv
