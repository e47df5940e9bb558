// AdvanceTextNodes: what a click or an advance key does to the texts of the
// current screen before it becomes an input event.
#include "scene/text_advance.h"

#include "core/scene_lock.h"
#include "core/tunings.h"
#include "scene/draw_list.h"
#include "scene/scene_engine.h"
#include "scene/scene_node.h"
#include "scene/slot_codes.h"
#include "text/text_object.h"

namespace orv {

int AdvanceTextNodes() {
  if (!IsFrameThreadRunning() || Tunings().textWaitKey.load() == 0) return 0;
  SceneLockGuard lock;
  int advanced = 0;
  for (SceneNode* node : CurrentDrawList().entries) {
    if (node->textSlot != kTextProcessSlot) continue;
    TextObject* t = node->textObject.get();
    if (!t || t->index < 0 || t->index >= kTextSlots) continue;
    // Only a text still revealing takes the click: one that waits leaves it
    // to become the input event its wait polls.
    if (t->waitState[t->index] != 0 || t->revealAll) continue;
    t->revealAll = 1;
    advanced = 1;
  }
  return advanced;
}

}  // namespace orv
