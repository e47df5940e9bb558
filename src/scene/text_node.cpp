/*
 * Creates text nodes, draws them with their outlines and handles their verbs and whole-text
 * reveal. Creation checks and places everything first, then hands the image object and the text
 * object to the node and chooses its draw slot. The outlined draw borrows the node's sprite: it
 * swaps in the outline image and shifted geometries, draws, and puts the originals back before the
 * text itself is drawn. The verbs and the reveal change the text object that the node owns.
 */
#include "scene/text_node.h"

#include <cstring>

#include "compositor/image_object.h"
#include "platform/clock.h"
#include "scene/camera_record.h"
#include "scene/creation_cores.h"
#include "scene/held_image_node.h"
#include "scene/node_request.h"
#include "scene/request_verbs.h"
#include "scene/scene_draw.h"
#include "scene/scene_engine.h"
#include "scene/scene_node.h"
#include "text/glyph_draw.h"
#include "text/text_object.h"

namespace orv {

namespace {

// One shifted copy of the outline. A diagonal needs both of its bits, and the single directions
// are drawn as well: left with down gives the shifts (-2, 0), (0, 2) and (-2, 2).
struct OutlineShift {
  int32_t flags;  // every bit must be set
  int32_t dx, dy;
};

// In drawing order.
constexpr OutlineShift kShifts[kOutlineShiftCount] = {
    {kOutlineLeft, -2, 0},
    {kOutlineRight, 2, 0},
    {kOutlineDown, 0, 2},
    {kOutlineUp, 0, -2},
    {kOutlineLeft | kOutlineDown, -2, 2},
    {kOutlineLeft | kOutlineUp, -2, -2},
    {kOutlineRight | kOutlineDown, 2, 2},
    {kOutlineRight | kOutlineUp, 2, -2},
};

// A node's own pixel routine, when set, takes the place of the standard sprite draw.
int DrawSprite(SceneNode& node) { return node.pixelRoutine ? node.pixelRoutine(node) : DrawNodeSprite(node, nullptr); }

// A shifted geometry follows the main one: rebuilt only when the main
// geometry's position, scales, angles or origin changed since.
void FollowMainGeometry(SpriteGeometry& shifted, const SpriteGeometry& main, const CameraView* camera, int32_t dx,
                        int32_t dy) {
  // The shifted position already contains the offset, so dx and dy are added to the main one
  // before comparing. Vertex count and clip spans count as changes too.
  const bool same = shifted.posX == main.posX + dx && shifted.posY == main.posY + dy &&
                    shifted.scaleX == main.scaleX && shifted.scaleY == main.scaleY &&
                    shifted.scaleZ == main.scaleZ && shifted.rotX == main.rotX && shifted.rotY == main.rotY &&
                    shifted.rotZ == main.rotZ && shifted.originX == main.originX &&
                    shifted.originY == main.originY && shifted.posZ == main.posZ &&
                    shifted.vertexCount == main.vertexCount && shifted.clipSpans == main.clipSpans;
  if (same) return;
  // The copy brings over every field of the main geometry; the transform then moves it. With the
  // main one at (100, 50) and a shift of (-2, 2), the result lies at (98, 52).
  std::memcpy(&shifted, &main, sizeof shifted);
  UpdateSpriteTransform(&shifted, camera, kScreenRows, static_cast<int32_t>(main.posX) + dx,
                        static_cast<int32_t>(main.posY) + dy);
}

}  // namespace

int CreateTextNode(std::string_view scope, int32_t ownerKey, std::string_view commandText, std::string_view path,
                   int32_t priority, std::string_view posX, std::string_view posY, ImageObject* imageObject,
                   TextObject* textObject) {
  if (!imageObject || !imageObject->image || !imageObject->geometry || !textObject) return 0;
  NodeCreation creation(path, ownerKey, scope, commandText);
  SceneNode* node = creation.node();
  // A failure leaves both objects to the caller.
  if (!node || !creation.PlaceSprite(imageObject, posX, posY)) return 0;
  // A negative priority on a node without a parent is kept as it is.
  const int32_t nodePriority = priority < 0 && node->parent ? node->parent->priority : priority;
  PlaceNodeSprite(*node, *imageObject, nodePriority);
  imageObject->owner = node;
  if (imageObject->ownsImage) imageObject->image->owner = node;
  // Ownership passes to the node from here on, so the checks that return 0 must stay above this
  // line.
  node->sprite = ShareImageObject(imageObject);
  textObject->textImage = imageObject;
  // The text object is freed through FreeTextObject, not by a plain delete.
  node->textObject.ptr = std::shared_ptr<TextObject>(textObject, [](TextObject* t) { FreeTextObject(&t); });
  node->textObject.owner = node;
  node->effectUpdateSlot = nullptr;
  node->textSlot = kTextProcessSlot;
  node->verbHandler = HandleTextVerb;
  node->enterHook = kChooseDrawSlot;
  ChooseDrawSlot(*node);
  // Another negative value, such as -2, also takes the parent's priority but leaves the text
  // shown.
  if (priority == -1) EraseNodeVerb(*node);
  return creation.Succeed();
}

int DrawTextNodeOutlined(SceneNode& node) {
  TextObject* text = node.textObject.get();
  ImageObject* sprite = node.sprite.get();
  if (!text || !sprite || !sprite->geometry) return 1;
  // Without both the outline image and its geometries the flags count as 0, and the text is drawn
  // plain.
  const int32_t flags = text->outlineImage && text->outlineGeometries ? text->font.outlineFlags & kOutlineAny : 0;
  if (flags) {
    Image* textImage = sprite->image;
    SpriteGeometry* main = sprite->geometry;
    const CameraRecord* camera = node.offsetRecord.get();
    // DrawSprite takes only the node, so the outline is drawn by exchanging the sprite's image and
    // geometry. Both must be restored before the text image is drawn, or the node would keep
    // showing the outline.
    sprite->image = text->outlineImage;
    for (int s = 0; s < kOutlineShiftCount; ++s) {
      if ((flags & kShifts[s].flags) != kShifts[s].flags) continue;
      SpriteGeometry& shifted = (*text->outlineGeometries)[s];
      FollowMainGeometry(shifted, *main, camera ? &camera->view : nullptr, kShifts[s].dx, kShifts[s].dy);
      sprite->geometry = &shifted;
      DrawSprite(node);
    }
    sprite->geometry = main;
    DrawSprite(node);
    sprite->image = textImage;
  }
  // Only this draw of the text decides whether the redraw flag is cleared; the results of the
  // outline draws are ignored.
  if (DrawSprite(node) == 0) node.needsRedraw = 0;
  // The text image goes over the outline a second time. With left and down set, that makes six
  // draws: three shifted, one unshifted and two of the text.
  if (flags) DrawSprite(node);
  SceneFrameHooks& hooks = GetSceneFrameHooks();
  if (node.trail.active && hooks.drawTrail) hooks.drawTrail(node);
  return 1;
}

int TextNodeVerb(SceneNode& node, NodeRequest& request) {
  const std::string_view v = request.verb;
  const bool noLog = VerbIs(v, "NoLog"), noIcon = VerbIs(v, "NoIcon"), push = VerbIs(v, "PushText");
  if (!noLog && !noIcon && !push) return -1;
  TextObject* text = node.textObject.get();
  if (!text) return 0;
  if (noLog) text->logToBacklog = 0;
  if (noIcon) text->showWaitIcons = 0;
  if (push) text->pushText = 1;
  return 1;
}

void RestartTextClock(SceneNode& node) {
  if (TextObject* text = node.textObject.get()) text->lastStepTime = NowMs();
}

// Runs from the current slot to the first empty one or the end of the slots, without looking at
// pauses or waits.
int RevealWholeTextSlot(SceneNode& node) {
  TextObject* text = node.textObject.get();
  if (!text) return 0;
  int32_t i = text->index;
  for (; i < kTextSlots && !IsEmptyTextSlot(*text, i); ++i) {
    // RevealGlyph is given no slot number, so the index must be set before each call.
    text->index = i;
    // A page clear comes before the glyph of its slot, so only the last page remains visible.
    if (text->clearBefore[i]) ClearTextImages(*text);
    RevealGlyph(*text, node.x, node.y);
  }
  // The index ends one past the last glyph shown, or stays put when the first slot was empty.
  text->index = i;
  // Ruby still pending when the glyphs run out is drawn here.
  if (text->rubyPendingIndex >= 0) DrawRubyGlyphs(*text, node.x, node.y, true);
  node.needsRedraw = 1;
  MarkNodeDirty(node);
  return 0;
}

}  // namespace orv
