/*
 * Makes a node that carries text image ids and gets no sprite or position here.
 */
#include "scene/creation_cores.h"
#include "scene/font_node.h"
#include "scene/scene_node.h"

namespace orv {

int CreateFontNode(std::string_view path, int32_t ownerKey, std::string_view scope, std::string_view commandText,
                   const std::vector<uint32_t>& textImageIds) {
  NodeCreation creation(path, ownerKey, scope, commandText);
  SceneNode* node = creation.node();
  if (!node) return 0;
  node->textImageIds = textImageIds;
  // A node without a parent keeps the priority it was created with.
  if (node->parent) node->priority = node->parent->priority;
  node->enterHook = kIdleSlot;
  node->needsRedraw = 1;
  return creation.Succeed();
}

}  // namespace orv
