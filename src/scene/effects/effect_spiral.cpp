// Spiral: made and kept like the other distortions, but it has no animation of
// its own: the node draws as before and the update has nothing to do.
#include <memory>

#include "scene/effects/effect_routines.h"
#include "scene/effects/effect_surface.h"
#include "scene/node_request.h"

namespace orv {

namespace {

struct SpiralState : EffectState {
  SpiralState() : EffectState(EffectKind::Spiral, &animation) {}
  EffectAnimation animation;
};

void DestroySpiral(SceneNode& node, int full) { ReleaseLayerEffect(node, full); }

}  // namespace

std::shared_ptr<void> CreateSpiralEffect(SceneNode& node, const NodeRequest& request) {
  std::shared_ptr<SpiralState> state = MakeEffectState<SpiralState>();
  if (!state) return nullptr;
  EndLayerEffect(node);
  if (!EffectNumbersValid(request) || !node.sprite) return nullptr;
  if (!StartEffectAnimation(state->animation, request, request.intArgs[kEffectFirstArg],
                            request.intArgs[kEffectSecondArg]))
    return nullptr;
  SetEffectName(node, request.effectName);
  node.effectUpdateSlot = ParkEffectUpdate;
  node.effectDestroy = DestroySpiral;
  return AsNodeState(state);
}

}  // namespace orv
