// Lens: a round magnifying glass over what lies under the node. The sample
// offsets and mix weights of every pixel are computed once, when it is made.
#include <memory>

#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "compositor/screen_filters.h"
#include "core/variable_store.h"
#include "scene/effects/effect_routines.h"
#include "scene/effects/effect_surface.h"
#include "scene/node_request.h"

namespace orv {

namespace {

struct LensState : EffectState {
  LensState() : EffectState(EffectKind::Lens) {}
  LensTables tables;
  double curvature = 1.0, distance = 1.0;
};

// A variable's number, or fallback when the variable does not exist.
double VariableOr(std::string_view name, double fallback) {
  std::optional<ScriptVariable> v = FindVariableExact(name);
  return v && v->type != kVarNone ? v->value : fallback;
}

int LensPixels(SceneNode& node) {
  LensState* state = EffectStateOf<LensState>(node, EffectKind::Lens);
  ImageObject* sprite = node.sprite.get();
  if (!state || !sprite || !sprite->image || !sprite->image->rowTable) return DrawEffectSprite(node);
  if (sprite->opacity == 0) return 0;
  FrameLock frame = LockFrameBuffer();
  BlendStrip area = SurfaceScreenArea(*sprite->image, sprite->x, sprite->y, DirtyRectStrip(frame.dirty));
  if (area.top < 1) area.top = 1;
  if (!frame.pixels || area.right <= area.left || area.bottom < area.top) {
    UnlockFrameBuffer();
    return 0;
  }
  LensFrameArea(state->tables, frame.pixels, *sprite->image, sprite->x, sprite->y, area);
  UnlockFrameBuffer();
  return DrawEffectSprite(node);
}

// Whatever changes under a lens may show anywhere in it.
int UpdateLens(SceneNode&) {
  const DirtyRect d = GetDirtyRect();
  if (int64_t{d.x0} + d.y0 + d.x1 + d.y1 > 0) MarkWholeScreenDirty();
  return 1;
}

void DestroyLens(SceneNode& node, int full) { ReleaseLayerEffect(node, full); }

}  // namespace

std::shared_ptr<void> CreateLensEffect(SceneNode& node, const NodeRequest& request) {
  std::shared_ptr<LensState> state = MakeEffectState<LensState>();
  if (!state) return nullptr;
  EndLayerEffect(node);
  int32_t width = 0, height = 0;
  if (!EffectAreaOf(request, &width, &height) || width != height) return nullptr;
  state->curvature = VariableOr("$SYSTEM_effect_lens_curvature", 1000.0) / 1000.0;
  state->distance = VariableOr("$SYSTEM_effect_lens_distance", 1.0);
  if (!BuildLensTables(state->tables, width, state->curvature, state->distance)) return nullptr;
  std::shared_ptr<ImageObject> surface = MakeEffectSurface(node, width, height, true);
  if (!surface) return nullptr;
  node.sprite = std::move(surface);
  node.spriteImageOwner = nullptr;
  SetEffectName(node, request.effectName);
  node.pixelRoutine = LensPixels;
  node.effectUpdateSlot = UpdateLens;
  node.effectDestroy = DestroyLens;
  return AsNodeState(state);
}

}  // namespace orv
