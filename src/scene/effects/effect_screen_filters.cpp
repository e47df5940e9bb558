// Plain, NegaPosi, Monochrome, Sepia and TaviroBlue: the node's surface takes,
// every time it is drawn, what lies under it in the frame, filtered. Plain
// copies it; with its capture flag at 0 it captures once and then keeps that
// picture.
#include <memory>

#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "compositor/screen_filters.h"
#include "platform/byte_reader.h"
#include "scene/effects/effect_routines.h"
#include "scene/effects/effect_surface.h"
#include "scene/node_request.h"

namespace orv {

namespace {

// One type serves both kinds: it starts as ColourFilter, and CreateFilter overwrites the kind for
// Plain. A lookup that has to find either must therefore ask for both.
struct FilterState : EffectState {
  FilterState() : EffectState(EffectKind::ColourFilter) {}
  ScreenFilter filter = ScreenFilter::Copy;
  int32_t width = 0, height = 0;
  int32_t captureFlag = 1;  // Plain: 1 captures every frame, 0 once
};

FilterState* FilterOf(const SceneNode& node) {
  if (auto* s = EffectStateOf<FilterState>(node, EffectKind::ColourFilter)) return s;
  return EffectStateOf<FilterState>(node, EffectKind::Plain);
}

// Filters the frame into the surface first and then draws the surface back over the same place, so
// the filter works on what has been drawn beneath the node so far. Without a state or a pixel
// image it falls back to drawing the sprite alone.
int DrawScreenFilter(SceneNode& node) {
  FilterState* state = FilterOf(node);
  ImageObject* sprite = node.sprite.get();
  if (!state || !sprite || !sprite->image || !sprite->image->rowTable) return DrawEffectSprite(node);
  if (sprite->opacity == 0) return 0;
  Image& surface = *sprite->image;
  FrameLock frame = LockFrameBuffer();
  // The lock is given back on every way out, even when it yielded no pixels.
  if (!frame.pixels) {
    UnlockFrameBuffer();
    return 0;
  }
  if (state->kind == EffectKind::Plain && state->captureFlag == 0) {
    // The format bit 0x10 marks a surface that already holds its capture. It belongs to the image,
    // so while it is set the later draws with flag 0 skip the filter and only blit.
    if (!(surface.format & 0x10)) {
      // The one capture: everything under the surface, then the picture stays.
      MarkWholeScreenDirty();
      // The whole screen instead of the dirty strip: this copy is not repeated, so parts outside
      // the present dirty rectangle would stay unfilled.
      const BlendStrip screen{0, 0, kFrameWidth, kFrameHeight - 1};
      FilterFrameArea(ScreenFilter::Copy, frame.pixels, surface, sprite->x, sprite->y,
                      SurfaceScreenArea(surface, sprite->x, sprite->y, screen));
      surface.format |= 0x10;
    }
  } else {
    // Exactly the pixels the blit below draws.
    const BlendStrip area = SurfaceScreenArea(surface, sprite->x, sprite->y, DirtyRectStrip(frame.dirty));
    // With no columns inside the dirty strip there is nothing to filter and nothing to blit.
    if (area.right <= area.left) {
      UnlockFrameBuffer();
      return 0;
    }
    FilterFrameArea(state->filter, frame.pixels, surface, sprite->x, sprite->y, area);
  }
  UnlockFrameBuffer();
  return DrawEffectSprite(node);
}

void DestroyScreenFilter(SceneNode& node, int full) { ReleaseLayerEffect(node, full); }

// The state is allocated before the old effect ends, so running out of memory there leaves the
// node as it was. After EndLayerEffect a bad area or a missing surface leaves the node without an
// effect. The sprite is replaced only once the new surface exists, and the returned state is not
// yet in the node: the caller stores it.
std::shared_ptr<void> CreateFilter(SceneNode& node, const NodeRequest& request, EffectKind kind,
                                   ScreenFilter filter) {
  std::shared_ptr<FilterState> state = MakeEffectState<FilterState>();
  if (!state) return nullptr;
  EndLayerEffect(node);
  int32_t width = 0, height = 0;
  if (!EffectAreaOf(request, &width, &height)) return nullptr;
  std::shared_ptr<ImageObject> surface = MakeEffectSurface(node, width, height, false);
  if (!surface) return nullptr;
  state->kind = kind;
  state->filter = filter;
  state->width = width;
  state->height = height;
  node.sprite = std::move(surface);
  node.spriteImageOwner = nullptr;
  node.pixelRoutine = DrawScreenFilter;
  node.effectUpdateSlot = ParkEffectUpdate;
  node.effectDestroy = DestroyScreenFilter;
  // The colour filters leave the name empty: the node's command text makes them again.
  if (kind == EffectKind::Plain) SetEffectName(node, request.effectName);
  return AsNodeState(state);
}

}  // namespace

// The kind, not the filter, sets this one apart: it is what makes the capture flag count and the
// name stay on the node.
std::shared_ptr<void> CreatePlainEffect(SceneNode& node, const NodeRequest& request) {
  return CreateFilter(node, request, EffectKind::Plain, ScreenFilter::Copy);
}
std::shared_ptr<void> CreateNegaPosiEffect(SceneNode& node, const NodeRequest& request) {
  return CreateFilter(node, request, EffectKind::ColourFilter, ScreenFilter::NegaPosi);
}
std::shared_ptr<void> CreateMonochromeEffect(SceneNode& node, const NodeRequest& request) {
  return CreateFilter(node, request, EffectKind::ColourFilter, ScreenFilter::Monochrome);
}
std::shared_ptr<void> CreateSepiaEffect(SceneNode& node, const NodeRequest& request) {
  return CreateFilter(node, request, EffectKind::ColourFilter, ScreenFilter::Sepia);
}
std::shared_ptr<void> CreateTaviroBlueEffect(SceneNode& node, const NodeRequest& request) {
  return CreateFilter(node, request, EffectKind::ColourFilter, ScreenFilter::TaviroBlue);
}

// Does nothing on a node whose effect is not Plain, so callers need no check of their own.
void SetPlainCaptureFlag(SceneNode& node, int32_t flag) {
  if (FilterState* state = EffectStateOf<FilterState>(node, EffectKind::Plain)) state->captureFlag = flag;
}

// Writes a flag even without a Plain state, which keeps the record at the one number
// LoadPlainState reads.
void SavePlainState(const SceneNode& node, ByteWriter& out) {
  const FilterState* state = EffectStateOf<FilterState>(node, EffectKind::Plain);
  out.I32(state ? state->captureFlag : 1);
}

// The flag is read and checked before it is set, so a record that is too short changes nothing.
bool LoadPlainState(SceneNode& node, ByteReader& in) {
  const int32_t flag = in.I32();
  if (!in.ok()) return false;
  SetPlainCaptureFlag(node, flag);
  return true;
}

}  // namespace orv
