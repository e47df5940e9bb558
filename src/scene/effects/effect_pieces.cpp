/*
 * Keeps a list of image objects that stand in for a node's sprite: placing, clipping, drawing and
 * marking them all take position, clip or opacity from that sprite. Empty slots are skipped by the
 * list routines, while PlacePiece needs a slot that holds an object.
 */
#include "scene/effects/effect_pieces.h"

#include "compositor/blend_workers.h"
#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "scene/clip_area.h"
#include "scene/scene_draw.h"
#include "scene/scene_node.h"

namespace orv {

PieceList::~PieceList() { Clear(); }

void PieceList::Clear() {
  for (EffectPiece& piece : pieces)
    if (piece.object) FreeImageObject(&piece.object);
}

int DrawPieceList(SceneNode& node, PieceList& list) {
  const ImageObject* sprite = node.sprite.get();
  if (!sprite) return 1;
  const Image* canvas = InheritedCanvasImage(node);
  for (EffectPiece& piece : list.pieces) {
    if (!piece.object) continue;
    // Copied at each draw, so a fade of the sprite reaches the pieces without any other call.
    piece.object->opacity = sprite->opacity;
    RunBlendOnCaller(piece.object, canvas);
  }
  return 1;
}

void PlacePiece(EffectPiece& piece, const ImageObject& sprite) {
  ImageObject& object = *piece.object;
  object.x = sprite.x + piece.offsetX;
  object.y = sprite.y + piece.offsetY;
  UpdateSpriteTransform(object.geometry, nullptr, kScreenRows, object.x, object.y);
}

void ClipPieceLikeSprite(ImageObject& piece, const ImageObject& sprite) {
  // Only the pointers are copied; piece and sprite then refer to the same boxes.
  piece.clip24 = sprite.clip24;
  piece.clip = sprite.clip;
}

void MarkPiecesDirty(const PieceList& list) {
  for (const EffectPiece& piece : list.pieces)
    if (piece.object) AddDirtyRectOfImage(piece.object);
}

void MarkClipBoxDirty(const SceneNode& node) {
  const ClipArea* area = node.clipArea.get();
  if (area && area->screenW > 0 && area->screenH > 0)
    AddDirtyRect(area->screenX, area->screenY, area->screenW, area->screenH);
}

}  // namespace orv
