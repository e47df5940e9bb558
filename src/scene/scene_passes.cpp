// The update and render passes of one frame, and the occlusion search.
#include <algorithm>

#include "compositor/blend_workers.h"
#include "compositor/canvas_texels.h"
#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "scene/camera_record.h"
#include "scene/clip_area.h"
#include "scene/draw_list.h"
#include "scene/node_tree.h"
#include "scene/scene_draw.h"
#include "scene/scene_engine.h"
#include "scene/scene_env.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"

namespace orv {

namespace {

struct Box {
  int32_t left, top, right, bottom;  // quad: right exclusive, bottom the last row
};

Box QuadBox(const SpriteGeometry& g) {
  int n = g.vertexCount == 3 ? 3 : 4;
  Box b{g.screenX[0], g.screenY[0], g.screenX[0], g.screenY[0]};
  for (int i = 1; i < n; ++i) {
    b.left = std::min<int32_t>(b.left, g.screenX[i]);
    b.right = std::max<int32_t>(b.right, g.screenX[i]);
    b.top = std::min<int32_t>(b.top, g.screenY[i]);
    b.bottom = std::max<int32_t>(b.bottom, g.screenY[i]);
  }
  return b;
}

// True when nothing below the node can show through it.
bool CanCover(const SceneNode& node) {
  const ImageObject* s = node.sprite.get();
  if (!s || !s->image || !s->geometry) return false;
  if (!(s->blendMode & 0x100) || (s->blendMode & 0xFFF) != BlendNormal) return false;
  uint16_t format = s->image->format;
  if ((format & ImageHasAlpha) || format == ImageFormatCanvas || format == 8) return false;
  if (node.drawSlot == kIdleSlot || node.drawSlot == kErasedSlot || node.drawSlot == kHiddenSlot) return false;
  if (s->opacity != 255 || node.pixelRoutine || node.trail.active || node.childCanvas) return false;
  if (node.hideable && SceneHideFlag()) return false;
  // A node not yet shown draws nothing, so it hides nothing either.
  if (!node.shown) return false;
  const SpriteGeometry& g = *s->geometry;
  return g.screenY[0] == g.screenY[1] || g.screenY[0] == g.screenY[3];
}

bool ClipContains(const SceneNode& node, const DirtyRect& r) {
  const ClipArea* a = node.clipArea.get();
  if (!a) return false;
  if (a->geometry.rotX || a->geometry.rotY || a->geometry.rotZ) return false;
  return a->screenX <= r.x0 && a->screenY <= r.y0 && a->screenX + a->screenW >= r.x1 &&
         a->screenY + a->screenH >= r.y1;
}

DirtyRect ClampToScreen(DirtyRect r) {
  if (r.Empty()) return r;
  r.x0 = std::clamp(r.x0, 0, kFrameWidth);
  r.y0 = std::clamp(r.y0, 0, kFrameHeight);
  r.x1 = std::clamp(r.x1, 0, kFrameWidth);
  r.y1 = std::clamp(r.y1, 0, kFrameHeight);
  return r;
}

bool CoversWhole(const Box& q, const DirtyRect& r, int tolerance) {
  return q.left <= r.x0 && q.right >= r.x1 - tolerance && q.top <= r.y0 && q.bottom >= r.y1 - tolerance;
}

// The canvas images (cleared every frame) are cleared only where this frame's
// blits read them, when the frame draws no more than the dirty rectangle
// below: the update pass leaves canvasesPartly set, and a render pass about
// to draw beyond that rectangle clears them whole after all.
struct CanvasClear {
  bool partly = false;
  DirtyRect rect;
};
CanvasClear g_canvasClear;  // frame turns run under the scene lock

bool Within(const DirtyRect& inner, const DirtyRect& outer) {
  return inner.Empty() || (inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1);
}

// Zeroes a canvas image: where the node's own blit reads it over the dirty
// rectangle, when that blit is all the node draws, else all of it.
void ClearCanvasImage(SceneNode& node, const DirtyRect& dirty) {
  ImageObject* sprite = node.sprite.get();
  Image* image = sprite->image;
  const DirtyRect d = ClampToScreen(dirty);
  const bool ownBlitOnly = node.drawSlot == kDrawImageSlot && !node.pixelRoutine && !node.trail.active &&
                           !node.textObject && !d.Empty() && d.x1 > d.x0;
  const BlendStrip strip{d.x0, d.y0, d.x1, std::min(d.y1, kFrameHeight - 1)};
  if (ownBlitOnly && ClearTexelsUnderStrip(sprite, strip)) {
    // The dirty rectangle only grows during the pass: the first is the smallest.
    if (!g_canvasClear.partly) g_canvasClear = {true, dirty};
    return;
  }
  std::fill(image->pixels, image->pixels + ImageBlockPixels(image), 0u);
}

}  // namespace

int FindFirstDrawnEntry(int* needClear) {
  DrawList& list = CurrentDrawList();
  for (SceneNode* n : list.entries) n->dirtyTopExtra = n->dirtyBottomExtra = 0;
  if (list.entries.empty()) {
    if (needClear) *needClear = 0;
    return -1;
  }
  DirtyRect original = GetDirtyRect();
  DirtyRect rect = ClampToScreen(original);
  bool shrunk = false;
  int found = -1;
  for (int i = static_cast<int>(list.entries.size()) - 1; i >= 0; --i) {
    SceneNode& node = *list.entries[i];
    if (!CanCover(node)) continue;
    if (original.Empty()) {
      found = i;
      if (needClear) *needClear = 0;
      break;
    }
    Box q = QuadBox(*node.sprite->geometry);
    if (CoversWhole(q, rect, 1) && ClipContains(node, rect)) {
      found = i;
      if (needClear) *needClear = 0;
      break;
    }
    if (needClear && ClipContains(node, rect) && q.left <= rect.x0 && q.right >= rect.x1 - 1) {
      if (q.top <= rect.y0 && q.bottom > rect.y0 && q.bottom < rect.y1) {
        node.dirtyTopExtra = q.bottom - rect.y0;
        rect.y0 = q.bottom;
        shrunk = true;
      } else if (q.bottom >= rect.y1 - 1 && q.top > rect.y0 && q.top < rect.y1) {
        node.dirtyBottomExtra = rect.y1 - q.top;
        rect.y1 = q.top;
        shrunk = true;
      }
    }
  }
  if (shrunk) SetDirtyRect(rect);
  if (found >= 0) return found;
  if (needClear) *needClear = original.Empty() ? 0 : 1;
  return 0;
}

// Blend workers asleep take a while to wake: when a node of the frame has a
// blit that will wake them, they are woken before the frame is drawn.
void WakeBlendWorkersForList(const DrawList& list, size_t first) {
  const DirtyRect d = GetDirtyRect();
  const BlendStrip strip{d.x0, d.y0, d.x1, d.y1 - 1};
  for (size_t i = first; i < list.entries.size(); ++i) {
    const SceneNode& node = *list.entries[i];
    if (node.drawSlot == kDrawImageSlot && WakeBlendWorkersFor(node.sprite.get(), strip)) return;
  }
}

int NeedsFullRedraw() {
  DirtyRect r = ClampToScreen(GetDirtyRect());
  if (r.Empty()) return 0;
  const DrawList& list = CurrentDrawList();
  for (size_t i = 1; i < list.entries.size(); ++i) {
    const SceneNode& node = *list.entries[i];
    if (CanCover(node) && CoversWhole(QuadBox(*node.sprite->geometry), r, 0) && ClipContains(node, r)) return 0;
  }
  return 1;
}

void UpdatePass(bool lockInside) {
  // Every node of the frame counts its animations up to the frame's start,
  // the time the pacing counts the next frame from: frames that are paced a
  // whole interval apart then advance every animation by at least a step.
  const uint64_t frameUs = MarkFrameStart();
  SceneFrameHooks& hooks = GetSceneFrameHooks();
  if (hooks.advanceFrameLayer) hooks.advanceFrameLayer();
  if (FullSceneUpdate()) MarkWholeScreenDirty();
  int screen = CurrentDrawListIndex();
  if (hooks.advanceWaitIcon) hooks.advanceWaitIcon(screen);
  // Taken and let go whatever the quit flag says: once quitting the lock still
  // orders this pass with a script thread finishing its statement.
  if (lockInside) LockScene();
  SortDrawList(0);
  bool full = FullSceneUpdate();
  if (full) MarkWholeScreenDirty();

  DrawList& list = CurrentDrawList();
  for (size_t i = 0; i < list.entries.size(); ++i) {
    SceneNode& node = *list.entries[i];
    if (node.noUpdate) continue;
    RunSlot(node, node.moviePumpSlot);
    RunSlot(node, node.fadeSlot);
    bool moving = RunSlot(node, node.moveSlot) > 0;
    moving |= RunSlot(node, node.zoomSlot) > 0;
    moving |= RunSlot(node, node.rotateSlot) > 0;
    moving |= RunSlot(node, node.transitionSlot) > 0;
    int text = RunSlot(node, node.textSlot);
    if (node.textSlot == kTextProcessSlot && text <= 0 && text != kTextWaitResult) node.textSlot = kTextDoneSlot;
    moving |= RunSlot(node, node.shakeSlot) > 0;

    if (full) {
      if (node.composeSlot) {
        if (NodeCanvas* c = node.childCanvas.get()) MarkCanvasChanged(*c);
        node.composeSlot(node);
      }
      if (!moving && node.clipArea.OwnedBy(&node)) UpdateClipRect(node);
    }
    if (!moving) {
      CameraRecord* camera = node.offsetRecord.get();
      if (camera && camera->changed) {
        MarkNodeDirty(node);
        if (node.clipArea.OwnedBy(&node)) UpdateClipRect(node);
        if (ImageObject* s = node.sprite.get(); s && s->geometry) {
          UpdateSpriteTransform(s->geometry, &camera->view, kScreenRows, s->x, s->y);
          if (node.composeSlot) node.composeSlot(node);
        }
        MarkNodeDirty(node);
      }
    }
    if (node.effectUpdateSlot) {
      int r = node.effectUpdateSlot(node);
      if (r <= 0 && r != kEffectKeepResult) node.effectUpdateSlot = nullptr;
    }
    SetNodeUpdateTime(node, frameUs);
  }

  bool clearExtras = false;
  g_canvasClear = {};
  for (size_t i = 0; i < list.entries.size(); ++i) {
    SceneNode* node = list.entries[i];
    if (node->noUpdate && !node->disused) continue;
    if (CameraRecord* camera = node->offsetRecord.get()) camera->changed = 0;
    if (node->disused && AutoDeleteDisused(node)) {
      MarkWholeScreenDirty();
      clearExtras = true;
      i = static_cast<size_t>(-1);  // the list changed: start again
      continue;
    }
    if (clearExtras) node->dirtyTopExtra = node->dirtyBottomExtra = 0;
    bool dirty = !IsDirtyRectEmpty();
    if (node->effectState && node->effectName.compare(0, 4, "Lens") == 0 && dirty) MarkWholeScreenDirty();
    if (dirty && node->sprite && node->sprite->image && node->sprite->image->format == ImageFormatCanvas)
      ClearCanvasImage(*node, GetDirtyRect());
  }

  if (lockInside) {
    UnlockScene();
    if (!IsDirtyRectEmpty()) MarkWholeScreenDirty();
  }
}

void RenderPass(bool lockInside) {
  SceneFrameHooks& hooks = GetSceneFrameHooks();
  bool skip = SceneSkipMode();
  if (hooks.frameLayerActive && hooks.frameLayerActive()) {
    if (hooks.pullFrameLayerMovie) hooks.pullFrameLayerMovie();
    if (!IsDirtyRectEmpty()) {
      LockFrameBuffer();
      if (hooks.drawFrameLayer) hooks.drawFrameLayer();
      UnlockFrameBuffer();
      int state = SceneEngineState();
      if (state == 256 || state == 400) PresentFrame(true);
      ClearDirtyRect();
    } else if (!skip) {
      PaceFrame();
    }
    return;
  }
  if (!IsDirtyRectEmpty()) {
    if (lockInside) LockScene();
    const DirtyRect asked = GetDirtyRect();
    int needClear = 0;
    int first = FindFirstDrawnEntry(&needClear);
    if (first < 0) {
      // Nothing is left to draw: the dirty area shows the empty background,
      // and the turn is presented and paced like any other (the dirty area is
      // then empty), so the last picture goes and the thread does not spin.
      ClearFrameBuffer();
      if (lockInside) UnlockScene();
      PresentFrame(false);
      return;
    }
    if (FullSceneUpdate()) MarkWholeScreenDirty();
    if (g_canvasClear.partly && !(Within(asked, g_canvasClear.rect) && Within(GetDirtyRect(), g_canvasClear.rect)))
      ClearCanvasImages();
    g_canvasClear = {};
    DrawList& list = CurrentDrawList();
    WakeBlendWorkersForList(list, static_cast<size_t>(first));
    if (needClear && !skip) ClearFrameBufferDirtyPart();
    LockFrameBuffer();
    for (size_t i = static_cast<size_t>(first); i < list.entries.size(); ++i) {
      SceneNode& node = *list.entries[i];
      if (node.dirtyTopExtra || node.dirtyBottomExtra) {
        DirtyRect d = GetDirtyRect();
        d.y0 -= node.dirtyTopExtra;
        d.y1 += node.dirtyBottomExtra;
        SetDirtyRect(d);
      }
      RunSlot(node, node.drawSlot);
    }
    UnlockFrameBuffer();
    if (lockInside) UnlockScene();
    if (!skip && hooks.drawWaitIcon) hooks.drawWaitIcon(CurrentDrawListIndex());
    PresentFrame(false);
    return;
  }
  // Nothing to show: the turn still waits for the next frame's start, not a
  // whole interval from now.
  if (!skip) PaceFrame();
}

}  // namespace orv
