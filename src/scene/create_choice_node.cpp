/*
 * Builds a choice on MakeNameNode, setting the mark and fade durations under the same hold of the
 * scene lock as the creation.
 */
#include "scene/choice_node.h"
#include "scene/name_node.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"

namespace orv {

int CreateChoiceNode(std::string_view path, int32_t ownerKey, std::string_view scope, std::string_view commandText,
                     const ChoiceParams& params) {
  SceneLockGuard lock;
  SceneNode* node = MakeNameNode(path, ownerKey, scope, commandText);
  if (!node) return 0;
  node->isChoice = 1;
  node->choiceParams = params;
  return 1;
}

}  // namespace orv
