/*
 * Packs the arguments of the two effect commands into a NodeRequest and leaves the effect itself
 * to AttachLayerEffect. Drawing passes that function to ApplyChange as the operation for matching
 * nodes, while creation calls it directly on a new node. The NodeCreation object guards that node:
 * each return before Succeed is a failure.
 */
#include "scene/effects/effect_cores.h"

#include <string>

#include "compositor/image_object.h"
#include "core/text_helpers.h"
#include "scene/camera_record.h"
#include "scene/change_cores.h"
#include "scene/creation_cores.h"
#include "scene/effects/layer_effect.h"
#include "scene/node_request.h"
#include "scene/request_verbs.h"
#include "scene/scene_draw.h"
#include "scene/scene_node.h"

namespace orv {

int DrawEffectOnNodes(int32_t ownerKey, std::string_view pattern, int32_t durationMs, std::string_view effectName,
                      int32_t first, int32_t second, std::string_view tempo) {
  NodeRequest request;
  request.durationMs = durationMs;
  request.effectName = std::string(effectName);
  request.intArgs[kEffectFirstArg] = first;
  request.intArgs[kEffectSecondArg] = second;
  request.tempoName = std::string(tempo);
  request.operation = AttachLayerEffect;
  return ApplyChange(pattern, ownerKey, request);
}

int CreateEffectNode(std::string_view path, int32_t ownerKey, std::string_view scope, std::string_view commandText,
                     int32_t priority, std::string_view posX, std::string_view posY, std::string_view width,
                     std::string_view height, std::string_view effectName) {
  // Checked before the node is made, so bad size texts never touch the path.
  if (!IsIntegerText(width) || !IsIntegerText(height)) return 0;
  NodeCreation creation(path, ownerKey, scope, commandText);
  SceneNode* node = creation.node();
  if (!node || !creation.Place(posX, posY)) return 0;
  node->priority = priority;
  // With a camera record the priority shifts by its z: 10 with z 5 becomes 15.
  if (const CameraRecord* camera = node->offsetRecord.get()) node->priority += camera->z;
  NodeRequest request;
  request.effectName = std::string(effectName);
  request.intArgs[kEffectWidthArg] = TextToInt32(width);
  request.intArgs[kEffectHeightArg] = TextToInt32(height);
  // A successful attach is not enough: the node must also have a sprite before its draw slot is
  // chosen.
  if (!AttachLayerEffect(*node, request) || !node->sprite) return 0;
  node->enterHook = kChooseDrawSlot;
  node->verbHandler = HandleImageVerb;
  ChooseDrawSlot(*node);
  return creation.Succeed();
}

}  // namespace orv
