// SoftSplit, Split and HardSplit: the node's image cut into N x N cells of two
// triangles each, tumbling down while the node slides towards the bottom of
// the screen (1000 per mille is row 576).
#include <cmath>
#include <memory>

#include "compositor/image_object.h"
#include "platform/random.h"
#include "scene/effects/effect_pieces.h"
#include "scene/effects/effect_routines.h"
#include "scene/node_request.h"

namespace orv {

namespace {

// The finest grid needs 12 x 12 x 2 = 288 slots; a larger grid would have to raise this.
constexpr size_t kSplitSlots = 300;

// The base keeps the addresses of the animation and the piece list, through which the shared save
// and release code reaches them. A state must therefore stay where it was made.
struct SplitState : EffectState {
  SplitState() : EffectState(EffectKind::Split, &animation, &pieces) {}
  EffectAnimation animation;
  PieceList pieces{kSplitSlots};
};

// Goes through the name table, so a name followed by a space or tab and more text still finds its
// grid. Anything but SoftSplit and HardSplit gets 8.
int32_t GridSize(std::string_view name) {
  const int index = LayerEffectIndex(name);
  const std::string_view known = index < 0 ? std::string_view() : kLayerEffectNames[index];
  if (known == "SoftSplit") return 4;
  if (known == "HardSplit") return 12;
  return 8;
}

// With full at 0 just the update stops: the state and the pixel routine stay, so the pieces go on
// being drawn. Otherwise everything is released, and hold keeps the state alive until this
// returns.
void DestroySplit(SceneNode& node, int full) {
  std::shared_ptr<void> hold = node.effectState;
  if (full == 0 && EffectStateOf<SplitState>(node, EffectKind::Split)) {
    node.effectUpdateSlot = nullptr;  // the pieces stay where they are
    return;
  }
  ReleaseLayerEffect(node, full);
}

// The node at the end row; at or below the screen's bottom the split goes.
void EndSplit(SceneNode& node) {
  SplitState* state = EffectStateOf<SplitState>(node, EffectKind::Split);
  ImageObject* sprite = node.sprite.get();
  if (!state) return;
  // Copied out first, because DestroySplit can free the state when nobody else holds it, as on the
  // load path.
  const int32_t end = state->animation.end;
  node.y = end;
  if (sprite) sprite->y = end;
  DestroySplit(node, end >= kScreenRows ? 1 : 0);
  if (sprite) UpdateSpriteTransform(sprite->geometry, nullptr, kScreenRows, sprite->x, sprite->y);
  MarkClipBoxDirty(node);
}

// Moves the node first, then tumbles the pieces relative to it. The local hold keeps the state
// valid even if EndSplit releases the effect on the way.
int UpdateSplit(SceneNode& node) {
  std::shared_ptr<void> hold = node.effectState;
  SplitState* state = EffectStateOf<SplitState>(node, EffectKind::Split);
  ImageObject* sprite = node.sprite.get();
  if (!state || !sprite || !sprite->geometry) return 0;
  EffectAnimation& a = state->animation;
  const int64_t k = EffectStepIndex(a);
  if (k >= a.steps) {
    EndSplit(node);
    return 1;
  }
  const int32_t y = EffectValueAt(a, k);
  node.y = sprite->y = y;
  UpdateSpriteTransform(sprite->geometry, nullptr, kScreenRows, sprite->x, sprite->y);
  // The sign flips per existing piece, not per slot, so the two triangles of a cell drift apart
  // sideways: the first to the right, the second to the left.
  int32_t sign = 1;
  for (EffectPiece& piece : state->pieces.pieces) {
    if (!piece.object) continue;
    SpriteGeometry& g = *piece.object->geometry;
    g.rotX += piece.drift;
    g.rotZ += piece.drift;
    g.scaleX = sprite->geometry->scaleX;
    g.scaleY = sprite->geometry->scaleY;
    // Placed before the offsets change, so the first update still shows every piece at its own
    // cell. A piece at offset 30 with drift 2 and a positive sign is placed at 32 by the next
    // update.
    PlacePiece(piece, *sprite);
    piece.offsetY += piece.drift;
    piece.offsetX += sign * piece.drift;
    sign = -sign;
  }
  AdvanceEffect(a, node);
  UpdateSpriteTransform(sprite->geometry, nullptr, kScreenRows, sprite->x, sprite->y);
  MarkClipBoxDirty(node);
  return 1;
}

int DrawSplitPieces(SceneNode& node) {
  SplitState* state = EffectStateOf<SplitState>(node, EffectKind::Split);
  return state ? DrawPieceList(node, state->pieces) : 1;
}

// The two triangles of every cell; a cell of no width or height makes none.
bool MakeSplitPieces(SplitState& state, const ImageObject& sprite, int32_t n) {
  Image* image = sprite.image;
  // Whole-number cell sizes; the last column and row take up the remainder, less one. With 100
  // columns and n = 8 a cell is 12 wide, and the last one starts at 84, is 4 + 12 - 1 = 15 wide
  // and ends at 99.
  const int32_t w = image->stride / n, u = image->rows / n;
  for (int32_t row = 0; row < n; ++row) {
    for (int32_t col = 0; col < n; ++col) {
      const int32_t x = col * w, y = row * u;
      const int32_t width = col == n - 1 ? image->stride % n + w - 1 : w;
      const int32_t height = row == n - 1 ? image->rows % n + u - 1 : u;
      if (width <= 0 || height <= 0) continue;
      const auto sx = static_cast<int16_t>(x), sy = static_cast<int16_t>(y);
      const auto ex = static_cast<int16_t>(x + width), ey = static_cast<int16_t>(y + height);
      // Upper left and lower right half, sharing the diagonal from the top right to the bottom
      // left corner.
      ImageObject* halves[2] = {CreateTriangleImageObject(image, width, height, sx, sy, ex, sy, sx, ey),
                                CreateTriangleImageObject(image, width, height, ex, sy, ex, ey, sx, ey)};
      for (int h = 0; h < 2; ++h) {
        EffectPiece& piece = state.pieces.pieces[size_t((row * n + col) * 2 + h)];
        piece.object = halves[h];
        if (!piece.object) return false;
        ClipPieceLikeSprite(*piece.object, sprite);
        piece.offsetX = x;
        piece.offsetY = y + 1;
        piece.drift = static_cast<int32_t>(Random15() % 3) + 1;
      }
    }
  }
  return true;
}

}  // namespace

std::shared_ptr<void> CreateSplitEffect(SceneNode& node, const NodeRequest& request) {
  std::shared_ptr<SplitState> state = MakeEffectState<SplitState>();
  if (!state) return nullptr;
  EndLayerEffect(node);
  const ImageObject* sprite = node.sprite.get();
  if (!EffectNumbersValid(request) || !sprite || !sprite->image || !sprite->image->rowTable) return nullptr;
  if (!MakeSplitPieces(*state, *sprite, GridSize(request.effectName))) return nullptr;
  // 64-bit, so the product with the per mille number cannot overflow. A node at row 76 has 500
  // rows of room, and 200 per mille puts it at row 176. A node already below the bottom has
  // negative room and moves up.
  const int64_t y = node.y, room = kScreenRows - y;
  const auto start = static_cast<int32_t>(y + room * request.intArgs[kEffectFirstArg] / 1000);
  const auto end = static_cast<int32_t>(y + room * request.intArgs[kEffectSecondArg] / 1000);
  if (!StartEffectAnimation(state->animation, request, start, end)) return nullptr;
  node.pixelRoutine = DrawSplitPieces;
  node.effectUpdateSlot = UpdateSplit;
  node.effectDestroy = DestroySplit;
  SetEffectName(node, request.effectName);
  return AsNodeState(state);
}

// The end rule LoadSplit hands to LoadAnimatedState, for a saved split whose steps had all run. It
// is called once the state is in the node, where EndSplit looks for it.
void EndSplitOnLoad(SceneNode& node) { EndSplit(node); }

}  // namespace orv
