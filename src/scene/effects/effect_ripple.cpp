// Ripple: rings running out from the image's origin move its pixels towards
// and away from it (1000 per mille is 20 pixels). Distances and angles are
// computed once per pixel; a step costs a lookup and two products per pixel.
#include <cmath>
#include <memory>

#include "compositor/distortion_pixels.h"
#include "compositor/image_object.h"
#include "scene/effects/effect_image_swap.h"
#include "scene/effects/effect_routines.h"
#include "scene/node_request.h"
#include "scene/scene_draw.h"

namespace orv {

namespace {

constexpr uint32_t kRippleStepMs = 32;

// The base class receives the address of animation before that member is constructed, so its
// constructor may keep the pointer but not read through it.
struct RippleState : EffectState {
  RippleState() : EffectState(EffectKind::Ripple, &animation) {}
  EffectAnimation animation;
  int32_t animating = 1;
  int32_t amplitude = 0;
  int32_t phase = 0;
  uint32_t lastStepMs = 0;
  int32_t ringFactor = 0;
  RippleTables tables;
  SwappedImage images;
};

// With full at 0 the effect is not removed: only the easing stops, and the update routine stays in
// place to keep the rings moving. Any other value returns the image and releases the effect, with
// hold keeping the state alive meanwhile.
void DestroyRipple(SceneNode& node, int full) {
  std::shared_ptr<void> hold = node.effectState;
  RippleState* state = EffectStateOf<RippleState>(node, EffectKind::Ripple);
  if (state && full == 0) {
    state->animating = 0;  // runs on at the amplitude it reached
    return;
  }
  if (state) GiveImageBack(node, state->images);
  ReleaseLayerEffect(node, full);
}

int UpdateRipple(SceneNode& node) {
  std::shared_ptr<void> hold = node.effectState;
  RippleState* state = EffectStateOf<RippleState>(node, EffectKind::Ripple);
  if (!state || !ShowsOutput(node, state->images)) return 0;
  EffectAnimation& a = state->animation;
  if (state->animating) {
    const int64_t k = EffectStepIndex(a);
    if (k >= a.steps) {
      // An end amplitude of 0 leaves no distortion to show, so the effect is removed; otherwise
      // the rings run on.
      DestroyRipple(node, a.end == 0 ? 1 : 0);
      MarkNodeDirty(node);
      return 1;
    }
    state->amplitude = EffectValueAt(a, k);
  }
  if (node.lastUpdateMs - state->lastStepMs < kRippleStepMs) return kEffectKeepResult;
  state->phase += 1;
  state->lastStepMs = node.lastUpdateMs;
  // Each frame is drawn from the untouched source into the output, so distortions do not add up
  // from frame to frame.
  DrawRippleFrame(state->tables, *state->images.source, *state->images.output, state->phase, state->ringFactor,
                  state->amplitude);
  MarkNodeDirty(node);
  AdvanceEffect(a, node);
  return 1;
}

// Progress, phase, amplitudes and easing from the request.
bool StartRipple(RippleState& state, const NodeRequest& request) {
  state.animating = 1;
  state.phase = 0;
  state.lastStepMs = 0;
  state.amplitude = 0;
  state.ringFactor = RippleRingFactor(state.images.source->stride);
  // Fractions are cut towards zero: 75 per mille is 1.5 and becomes 1 pixel, and 40 per mille
  // becomes 0.
  const auto start = static_cast<int32_t>(std::trunc(request.intArgs[kEffectFirstArg] * 0.02));
  const auto end = static_cast<int32_t>(std::trunc(request.intArgs[kEffectSecondArg] * 0.02));
  return StartEffectAnimation(state.animation, request, start, end);
}

}  // namespace

// The numbers are checked before anything is ended, so an invalid request leaves the present
// effect running.
std::shared_ptr<void> CreateRippleEffect(SceneNode& node, const NodeRequest& request) {
  if (!EffectNumbersValid(request)) return nullptr;
  // A Ripple on a Ripple keeps its tables and images and starts its easing again.
  if (RippleState* old = EffectStateOf<RippleState>(node, EffectKind::Ripple)) {
    // Holds the state through the restart, including the EndLayerEffect on failure, and is
    // returned as the node's state again.
    std::shared_ptr<void> same = node.effectState;
    old->animation.table.clear();
    if (!StartRipple(*old, request)) {
      EndLayerEffect(node);
      return nullptr;
    }
    SetEffectName(node, request.effectName);
    node.effectUpdateSlot = UpdateRipple;
    return same;
  }
  std::shared_ptr<RippleState> state = MakeEffectState<RippleState>();
  if (!state) return nullptr;
  EndLayerEffect(node);
  if (!node.sprite || !node.sprite->geometry || !ShowImageCopy(node, state->images)) return nullptr;
  const Image& source = *state->images.source;
  const SpriteGeometry& g = *node.sprite->geometry;
  if (!BuildRippleTables(state->tables, source.stride, source.rows, g.originX, g.originY) ||
      !StartRipple(*state, request)) {
    // effectDestroy is not set yet and SwappedImage frees nothing by itself, so the swap has to be
    // undone by hand.
    GiveImageBack(node, state->images);
    return nullptr;
  }
  node.effectUpdateSlot = UpdateRipple;
  node.effectDestroy = DestroyRipple;
  SetEffectName(node, request.effectName);
  return AsNodeState(state);
}

void EndRippleOnLoad(SceneNode& node) {
  RippleState* state = EffectStateOf<RippleState>(node, EffectKind::Ripple);
  if (!state) return;
  // The final amplitude has to be set first, because DestroyRipple with 0 freezes whatever value
  // it finds.
  state->amplitude = EffectValueAt(state->animation, state->animation.steps);
  DestroyRipple(node, state->animation.end == 0 ? 1 : 0);
}

}  // namespace orv
