/*
 * Runs the behaviour behind a slot code: placeholders and the drawing slots are handled directly
 * in RunSlot, and the rest go through a fixed table that other parts of the engine fill. The same
 * codes serve in saves, where SlotToCode and CodeToSlot let through only those on a separate list.
 * A new code therefore needs a switch case or table entry to run, and a place on the list to be
 * saved.
 */
#include <array>
#include <atomic>

#include "scene/scene_draw.h"
#include "scene/scene_node.h"
#include "scene/slot_codes.h"

namespace orv {

namespace {

// The routine is atomic so that it can be registered while another thread runs slots.
struct RegisteredSlot {
  uint32_t code;
  std::atomic<SlotRoutine> routine;
};

// Slots owned by other parts of the engine, filled at start.
std::array<RegisteredSlot, 11> registered = {{
    {kTextProcessSlot, nullptr},
    {kDrawCubeNode, nullptr},
    {kUpdateMove, nullptr},
    {kUpdateFade, nullptr},
    {kUpdateZoom, nullptr},
    {kUpdateRotate, nullptr},
    {kUpdateShake, nullptr},
    {kUpdateTransition, nullptr},
    {kMovieFramePumpSlot, nullptr},
    {kBacklogDrawSlot, nullptr},
    {kBacklogTextSlot, nullptr},
}};

RegisteredSlot* Find(uint32_t code) {
  for (RegisteredSlot& r : registered)
    if (r.code == code) return &r;
  return nullptr;
}

}  // namespace

// A code outside the table is ignored. Registering again replaces the routine, and nullptr makes
// the slot idle.
void RegisterSlotRoutine(uint32_t code, SlotRoutine routine) {
  if (RegisteredSlot* r = Find(code)) r->routine.store(routine);
}

// kSlotNone is not a placeholder: RunSlot gives 0 for it, not a negative result.
bool IsPlaceholderSlot(uint32_t code) {
  return code == kIdleSlot || code == kErasedSlot || code == kHiddenSlot || code == kTextDoneSlot;
}

namespace {
constexpr uint32_t kSavedSlotCodes[] = {kIdleSlot,        kErasedSlot,         kHiddenSlot,     kTextDoneSlot,
                                        kDrawImageSlot,   kTextProcessSlot,    kComposeCanvasSlot, kDrawCubeNode,
                                        kUpdateMove,      kUpdateFade,         kUpdateZoom,     kUpdateRotate,
                                        kUpdateShake,     kUpdateTransition,   kChooseDrawSlot, kMovieFramePumpSlot};

bool IsSavedSlotCode(uint32_t code) {
  for (uint32_t saved : kSavedSlotCodes) {
    if (saved == code) return true;
  }
  return false;
}
}  // namespace

uint32_t SlotToCode(uint32_t slot) { return IsSavedSlotCode(slot) ? slot : 0; }

uint32_t CodeToSlot(uint32_t code) { return IsSavedSlotCode(code) ? code : kSlotNone; }

int RunSlot(SceneNode& node, uint32_t code) {
  switch (code) {
    case kSlotNone:
      return 0;
    case kIdleSlot:
      return kIdleResult;
    case kErasedSlot:
      // Set on every run, unlike for the idle slot, which leaves the node alone.
      node.needsRedraw = 1;
      return kErasedResult;
    case kHiddenSlot:
      node.needsRedraw = 1;
      return kHiddenResult;
    case kTextDoneSlot:
      node.needsRedraw = 1;
      return kTextDoneResult;
    case kDrawImageSlot:
      return DrawImageSlot(node);
    case kChooseDrawSlot:
      return ChooseDrawSlot(node);
    case kComposeCanvasSlot:
      return ComposeCanvasSlot(node);
    default:
      break;
  }
  if (RegisteredSlot* r = Find(code)) {
    // Loaded once, so the pointer tested is the one called.
    if (SlotRoutine routine = r->routine.load()) return routine(node);
  }
  return kIdleResult;
}

}  // namespace orv
