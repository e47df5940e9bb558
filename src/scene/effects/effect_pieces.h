// The pieces of the split and TurnOver effects: image objects over the node's
// image (not owning it), each with its own geometry, drawn one by one with the
// node's opacity on the frame thread itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv {

struct SceneNode;
struct ImageObject;

struct EffectPiece {
  ImageObject* object = nullptr;  // null: an empty slot
  int32_t offsetX = 0, offsetY = 0;
  int32_t drift = 0;
};

// A fixed number of slots; the objects are freed with the list.
struct PieceList {
  explicit PieceList(size_t count) : pieces(count) {}
  ~PieceList();
  PieceList(const PieceList&) = delete;
  PieceList& operator=(const PieceList&) = delete;
  void Clear();
  std::vector<EffectPiece> pieces;
};

// Draws every piece (skipping empty slots) with the sprite's opacity through
// the small-blit entry (the calling thread). Returns 1.
int DrawPieceList(SceneNode& node, PieceList& list);

// Places the piece at the sprite's position plus its offsets and rebuilds its
// spans (no camera).
void PlacePiece(EffectPiece& piece, const ImageObject& sprite);

// Gives the piece the clip of the sprite.
void ClipPieceLikeSprite(ImageObject& piece, const ImageObject& sprite);

// Adds the screen box of every piece, where it was last drawn.
void MarkPiecesDirty(const PieceList& list);

// Adds the screen box of the node's clip area to the dirty rectangle.
void MarkClipBoxDirty(const SceneNode& node);

}  // namespace orv
