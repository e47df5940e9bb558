/*
 * Draws the sprites of scene nodes, keeps their clip boxes and turns changes into dirty screen
 * areas. DrawImageSlot is the usual way to the pixels and ends in a text hook, the node's own
 * routine or DrawNodeSprite. MarkNodeDirty goes by the current draw slot, so callers have to mind
 * whether they mark before or after changing it. Clip boxes are computed from the top of the tree
 * down, since each is cut to the finished box of its parent.
 */
#include "scene/scene_draw.h"

#include <algorithm>

#include "compositor/blend_workers.h"
#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "core/saturating.h"
#include "scene/camera_record.h"
#include "scene/clip_area.h"
#include "scene/draw_list.h"
#include "scene/scene_engine.h"
#include "scene/scene_node.h"

namespace orv {

namespace {

// An empty box is left out, so it cannot affect the dirty rectangle.
void AddClipScreenBox(const ClipArea& area) {
  if (area.screenW > 0 && area.screenH > 0) AddDirtyRect(area.screenX, area.screenY, area.screenW, area.screenH);
}

void MarkCanvasDirty(NodeCanvas& canvas) {
  MarkCanvasChanged(canvas);
  if (canvas.sprite) AddDirtyRectOfImage(canvas.sprite.get());
}

void RecomposeCanvas(SceneNode& node) {
  if (!node.composeSlot) return;
  if (NodeCanvas* c = node.childCanvas.get()) MarkCanvasChanged(*c);
  node.composeSlot(node);
}

// Clip-area upkeep of one node that owns its area.
void UpdateOwnClipRect(SceneNode& node) {
  ClipArea& area = *node.clipArea.get();
  const CameraView* camera = node.offsetRecord ? &node.offsetRecord.get()->view : nullptr;
  area.x = node.x;
  area.y = node.y;
  // Refreshes the projected corners and the scale and rotation values that the rest of this
  // function reads, so it has to run first.
  UpdateSpriteTransform(&area.geometry, camera, kScreenRows, node.x, node.y);
  const SpriteGeometry& g = area.geometry;
  // 1000 means full size. The second test brings in scaleY, so only 1000 by 1000 counts as
  // unscaled.
  bool scaled = g.scaleX != 1000 || g.scaleX != g.scaleY;
  bool rotated = g.rotX != 0 || g.rotY != 0 || g.rotZ != 0;
  int32_t left, top, right, bottom;
  // A turned or scaled area takes the upright box around its projected corners: corners at x 10,
  // 50, 30 and 5 give left 5, right 50 and a width of 45.
  if (scaled || rotated) {
    int n = g.vertexCount == 3 ? 3 : 4;
    left = right = g.screenX[0];
    top = bottom = g.screenY[0];
    for (int i = 1; i < n; ++i) {
      left = std::min<int32_t>(left, g.screenX[i]);
      right = std::max<int32_t>(right, g.screenX[i]);
      top = std::min<int32_t>(top, g.screenY[i]);
      bottom = std::max<int32_t>(bottom, g.screenY[i]);
    }
    // Applies only to an unscaled turn about Z. The height grows by one when its half, rounded
    // down, is odd: 6 and 7 become 7 and 8, while 8 stays 8.
    if (!scaled && g.rotX == 0 && g.rotY == 0 && ((bottom - top) / 2) % 2 != 0) bottom += 1;
    // A box one pixel wide collapses to width 0, which makes clipW 0 as well.
    if (right - left == 1) right = left;
  } else {
    left = node.x;
    top = node.y;
    // Saturating, so that a node placed near the integer limits does not wrap round to a negative
    // edge.
    right = SaturatingAdd(node.x, area.width);
    bottom = SaturatingAdd(node.y, area.height);
  }
  area.boxX = left;
  area.boxY = top;
  area.boxW = SaturatingSub(right, left);
  area.boxH = SaturatingSub(bottom, top);
  // Intersect with the parent's clipped box.
  int32_t pl = 0, pt = 0, pr = kScreenWidth, pb = kScreenRows;
  // Without a parent area the box is cut to the screen. A box from 100 to 300 under a parent
  // clipped to 150 to 250 gets clipX 150 and clipW 100.
  if (node.parent && node.parent->clipArea) {
    const ClipArea& p = *node.parent->clipArea.get();
    pl = p.clipX;
    pt = p.clipY;
    pr = SaturatingAdd(p.clipX, p.clipW);
    pb = SaturatingAdd(p.clipY, p.clipH);
  }
  area.clipX = std::max(left, pl);
  area.clipY = std::max(top, pt);
  // A box wholly outside the parent gives a negative difference (250 - 400 = -150), which becomes
  // an empty width of 0.
  area.clipW = std::max(0, SaturatingSub(std::min(right, pr), area.clipX));
  area.clipH = std::max(0, SaturatingSub(std::min(bottom, pb), area.clipY));
  SetClipScreenBox(area);
}

// Updates the clip areas owned below node (each window node of the subtree).
void UpdateChildClipRects(SceneNode& node) {
  for (SceneNode* c = node.firstChild; c; c = c->nextSibling) {
    // A node that merely shares an area is passed over, as the area belongs to its owner, but the
    // walk still goes on below it. Updating before the recursion gives the children a finished
    // parent box.
    if (c->clipArea.OwnedBy(c)) {
      UpdateOwnClipRect(*c);
      if (c->composeSlot) RecomposeCanvas(*c);
    }
    UpdateChildClipRects(*c);
  }
}

}  // namespace

const Image* InheritedCanvasImage(const SceneNode& node) {
  const NodeCanvas* canvas = node.childCanvas.get();
  // The owner of the canvas gets null, so a mask node's own sprite is not weighted by the picture
  // it holds.
  if (!canvas || node.childCanvas.OwnedBy(&node) || !canvas->mask) return nullptr;
  return &canvas->picture;
}

int DrawNodeSprite(SceneNode& node, const TransitionMask* mask) {
  ImageObject* object = node.sprite.get();
  // Returning 1 rather than 0 makes DrawImageSlot leave needsRedraw set, so a node whose image is
  // still to come stays due for drawing.
  if (!object || !object->image || !object->geometry) return 1;
  const Image* canvas = InheritedCanvasImage(node);
  return mask ? RunBlendBanded3(object, canvas, mask) : RunBlendBanded(object, canvas);
}

int DrawImageSlot(SceneNode& node) {
  if ((node.hideable && SceneHideFlag()) || !node.shown) return 0;
  SceneFrameHooks& hooks = GetSceneFrameHooks();
  // The text hook replaces everything below, including the trail and the clearing of needsRedraw.
  if (node.textObject && hooks.drawTextNode) return hooks.drawTextNode(node);
  bool trail = node.trail.active && hooks.drawTrail;
  if (trail && node.trail.drawUnder) hooks.drawTrail(node);
  int r = node.pixelRoutine ? node.pixelRoutine(node) : DrawNodeSprite(node, nullptr);
  // Only a result of 0 clears the mark; the slot itself returns 1 either way.
  if (r == 0) node.needsRedraw = 0;
  if (trail && !node.trail.drawUnder) hooks.drawTrail(node);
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

void MarkNodeDirty(SceneNode& node) {
  if (node.drawSlot == kComposeCanvasSlot && node.childCanvas) {
    MarkCanvasDirty(*node.childCanvas.get());
    if (node.parent && node.parent->childCanvas) MarkCanvasDirty(*node.parent->childCanvas.get());
  }
  ImageObject* sprite = node.sprite.get();
  // A node with nothing visible of its own can still matter through the area it clips, so an owned
  // clip box is added instead.
  if (!sprite || sprite->opacity == 0) {
    if (node.clipArea.OwnedBy(&node)) AddClipScreenBox(*node.clipArea.get());
    return;
  }
  // In any other slot, kErasedSlot for one, the sprite adds nothing.
  if (node.drawSlot != kDrawImageSlot && node.drawSlot != kDrawCubeNode) return;
  if (IsDirtyRectEmpty()) {
    AddDirtyRectOfImage(sprite);
    return;
  }
  // A node hidden under an opaque node above it adds nothing.
  const DrawList& list = CurrentDrawList();
  auto it = std::find(list.entries.begin(), list.entries.end(), &node);
  int first = FindFirstDrawnEntry(nullptr);
  // Entries before the first drawn one are covered: with first at 5, a node at index 2 is skipped
  // and one at 5 or later is added. A node not in the list, or an empty list (-1), adds its area
  // without this test.
  if (it == list.entries.end() || first < 0 || (it - list.entries.begin()) >= first) AddDirtyRectOfImage(sprite);
}

void UpdateClipRect(SceneNode& node) {
  if (!node.clipArea.OwnedBy(&node)) return;
  // The node's own box comes first, as the boxes below are cut to it.
  UpdateOwnClipRect(node);
  UpdateChildClipRects(node);
}

}  // namespace orv
