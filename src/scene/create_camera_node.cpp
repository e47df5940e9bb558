#include "core/text_helpers.h"
#include "scene/camera_record.h"
#include "scene/creation_cores.h"
#include "scene/scene_node.h"

namespace orv {

int CreateCameraNode(std::string_view commandText, int32_t ownerKey, std::string_view scope, std::string_view path,
                     std::string_view posX, std::string_view posY, std::string_view zText) {
  if (!IsIntegerText(zText)) return 0;
  NodeCreation creation(path, ownerKey, scope, commandText);
  SceneNode* node = creation.node();
  if (!node) return 0;
  if (!creation.Place(posX, posY)) return 0;
  auto camera = std::make_shared<CameraRecord>();
  camera->x = camera->view.baseX = node->x;
  camera->y = camera->view.baseY = node->y;
  // The node carries the focal distance as its z, so that moves relative to
  // it (and moves that name no z) keep it.
  node->z = camera->z = camera->view.baseZ = TextToInt32(zText);
  node->offsetRecord.ptr = camera;
  node->offsetRecord.owner = node;
  node->priority = -1;
  node->inheritPosition = 0;
  node->needsRedraw = 1;
  return creation.Succeed();
}

}  // namespace orv
