#include "scene/scene_draw.h"

#include "scene/clip_area.h"
#include "scene/scene_node.h"

namespace orv {

int DrawImageSlot(SceneNode& node) {
  if (!node.shown) return 0;
  if (node.pixelRoutine && node.pixelRoutine(node) == 0) node.needsRedraw = 0;
  return 1;
}

int ComposeCanvasSlot(SceneNode& node) {
  if (node.composeSlot) node.composeSlot(node);
  return 1;
}

int ChooseDrawSlot(SceneNode& node) {
  node.drawSlot = node.composeSlot ? kIdleSlot : kDrawImageSlot;
  if (node.textSlot == kErasedSlot) node.textSlot = kTextProcessSlot;
  return 1;
}

void MarkNodeDirty(SceneNode&) {}

}  // namespace orv
