// Mosaic: the node's picture in square blocks whose size moves from a start to
// an end size (1000 per mille is a tenth of the image's shorter side).
#include <algorithm>
#include <cmath>
#include <memory>

#include "compositor/distortion_pixels.h"
#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "scene/effects/effect_image_swap.h"
#include "scene/effects/effect_routines.h"
#include "scene/node_request.h"

namespace orv {

namespace {

struct MosaicState : EffectState {
  MosaicState() : EffectState(EffectKind::Mosaic, &animation) {}
  EffectAnimation animation;
  int32_t size = 0;
  SwappedImage images;
};

void DestroyMosaic(SceneNode& node, int full) {
  std::shared_ptr<void> hold = node.effectState;
  MosaicState* state = EffectStateOf<MosaicState>(node, EffectKind::Mosaic);
  if (state && full == 0 && state->animation.end != 0) {
    node.effectUpdateSlot = nullptr;  // the last blocks stay
    return;
  }
  if (state) GiveImageBack(node, state->images);
  ReleaseLayerEffect(node, full);
}

int UpdateMosaic(SceneNode& node) {
  std::shared_ptr<void> hold = node.effectState;
  MosaicState* state = EffectStateOf<MosaicState>(node, EffectKind::Mosaic);
  if (!state || !ShowsOutput(node, state->images)) return 0;  // the image was replaced meanwhile
  EffectAnimation& a = state->animation;
  const int64_t k = EffectStepIndex(a);
  if (k >= a.steps) {
    DestroyMosaic(node, 0);
    AddDirtyRectOfImage(node.sprite.get());
    return 1;
  }
  state->size = EffectValueAt(a, k);
  const Image& source = *state->images.source;
  const bool fits = state->size < source.stride || state->size < source.rows;
  const bool drawn = fits && DrawMosaicBlocks(source, *state->images.output, state->size);
  // Progress goes on while no block can be formed (a size of 0 at the start),
  // or an animation from 0 would never begin.
  AdvanceEffect(a, node);
  if (!drawn) return kEffectKeepResult;
  AddDirtyRectOfImage(node.sprite.get());
  return 1;
}

}  // namespace

std::shared_ptr<void> CreateMosaicEffect(SceneNode& node, const NodeRequest& request) {
  std::shared_ptr<MosaicState> state = MakeEffectState<MosaicState>();
  if (!state) return nullptr;
  EndLayerEffect(node);
  if (!EffectNumbersValid(request) || !node.sprite || !ShowImageCopy(node, state->images)) return nullptr;
  const Image& source = *state->images.source;
  const double side = std::min(source.stride, source.rows) * 0.1;
  const int32_t start = static_cast<int32_t>(std::trunc(side * request.intArgs[kEffectFirstArg] / 1000));
  const int32_t end = static_cast<int32_t>(std::trunc(side * request.intArgs[kEffectSecondArg] / 1000));
  if (!StartEffectAnimation(state->animation, request, start, end)) {
    GiveImageBack(node, state->images);
    return nullptr;
  }
  node.effectUpdateSlot = UpdateMosaic;
  node.effectDestroy = DestroyMosaic;
  SetEffectName(node, request.effectName);
  return AsNodeState(state);
}

void EndMosaicOrWaveOnLoad(SceneNode& node) {
  if (node.effectDestroy) node.effectDestroy(node, 0);
}

}  // namespace orv
