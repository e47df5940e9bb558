// SetShade and SetTone: the image filters on the images of matching nodes,
// each made the node's own first, so that a filter never reaches an image that
// another node or the preload table holds.
#include "compositor/image.h"
#include "compositor/image_filters.h"
#include "scene/change_cores.h"
#include "scene/node_request.h"
#include "scene/scene_draw.h"
#include "scene/scene_node.h"

namespace orv {

namespace {

int FilterNode(SceneNode& node, int (*filter)(Image*, int32_t), int32_t code) {
  Image* image = MakeNodeImageOwn(node);
  if (!image || !filter(image, code)) return 0;
  node.needsRedraw = 1;
  MarkNodeDirty(node);
  return 1;
}

int ShadeOperation(SceneNode& node, NodeRequest& request) {
  return FilterNode(node, ApplyImageBlur, request.intArgs[0]);
}

int ToneOperation(SceneNode& node, NodeRequest& request) {
  return FilterNode(
      node, [](Image* image, int32_t code) { return ApplyImageColorFilter(code, image); }, request.intArgs[0]);
}

int ApplyFilterCode(NodeOperation operation, int32_t code, int32_t ownerKey, std::string_view pattern) {
  NodeRequest request;
  request.intArgs[0] = code;
  request.operation = operation;
  return ApplyChange(pattern, ownerKey, request);
}

}  // namespace

int SetNodesShade(std::string_view keyword, int32_t ownerKey, std::string_view pattern) {
  return SetNodesShadeCode(FilterKeywordCode(keyword), ownerKey, pattern);
}

int SetNodesTone(std::string_view keyword, int32_t ownerKey, std::string_view pattern) {
  return SetNodesToneCode(FilterKeywordCode(keyword), ownerKey, pattern);
}

int SetNodesShadeCode(int32_t code, int32_t ownerKey, std::string_view pattern) {
  return ApplyFilterCode(ShadeOperation, code, ownerKey, pattern);
}

int SetNodesToneCode(int32_t code, int32_t ownerKey, std::string_view pattern) {
  return ApplyFilterCode(ToneOperation, code, ownerKey, pattern);
}

}  // namespace orv
