// TurnOver: the node's image cut into 32 x 32 quads that turn over column by
// column from the left like pages (1000 per mille is 64 columns in motion).
#include <algorithm>
#include <array>
#include <memory>

#include "compositor/image_object.h"
#include "scene/effects/effect_pieces.h"
#include "scene/effects/effect_routines.h"
#include "scene/node_request.h"

namespace orv {

namespace {

constexpr int32_t kTurnGrid = 32;
// The grid fills at most 32 x 32 = 1024 of these; the remaining slots stay without an object.
constexpr size_t kTurnOverSlots = 2048;
constexpr int32_t kTurnStep = 4;  // offset (pixels), y angle (degrees) and scales (per mille) per update
// At 4 degrees per step a quad is fully turned after 45 steps. Its offset and scales have no such
// limit and grow as long as its column is in motion.
constexpr int32_t kTurnMaxAngle = 180;

struct TurnOverState : EffectState {
  TurnOverState() : EffectState(EffectKind::TurnOver, &animation, &pieces) {}
  EffectAnimation animation;
  std::array<int32_t, kTurnGrid * kTurnGrid> order{};  // column i, row j -> piece index
  PieceList pieces{kTurnOverSlots};
};

// With full at 0 the update stops while the state and pixel routine stay, so the turned pieces
// remain on the screen. Otherwise the whole effect is released.
void DestroyTurnOver(SceneNode& node, int full) {
  std::shared_ptr<void> hold = node.effectState;
  if (full == 0 && EffectStateOf<TurnOverState>(node, EffectKind::TurnOver)) {
    node.effectUpdateSlot = nullptr;  // the pieces stay
    return;
  }
  ReleaseLayerEffect(node, full);
}

// The eased value is the number of column steps to make in this update, counted from the left, so
// more columns join in as it grows.
int UpdateTurnOver(SceneNode& node) {
  std::shared_ptr<void> hold = node.effectState;
  TurnOverState* state = EffectStateOf<TurnOverState>(node, EffectKind::TurnOver);
  const ImageObject* sprite = node.sprite.get();
  if (!state || !sprite) return 0;
  EffectAnimation& a = state->animation;
  // A jump past the end (skip mode) reads the last entry.
  const int64_t k = std::min<int64_t>(EffectStepIndex(a), a.steps);
  const int32_t count = EffectValueAt(a, k);
  // Counts above 32 wrap round to the first columns: at 40, columns 0 to 7 are stepped twice in
  // this update and so turn by 8 degrees, the others by 4.
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t j = 0; j < kTurnGrid; ++j) {
      EffectPiece& piece = state->pieces.pieces[size_t(state->order[size_t((i % kTurnGrid) * kTurnGrid + j)])];
      if (!piece.object) continue;
      // Placed before the step, so the offsets added below show at the next placement.
      PlacePiece(piece, *sprite);
      SpriteGeometry& g = *piece.object->geometry;
      piece.offsetX += kTurnStep;
      g.rotY = std::min(g.rotY + kTurnStep, kTurnMaxAngle);
      g.scaleX += kTurnStep;
      g.scaleY += kTurnStep;
    }
  }
  AdvanceEffect(a, node);
  const double eased = size_t(k) < a.table.size() ? a.table[size_t(k)] : 0.0;
  // Tested again after the advance, so the update that uses up the last step also stops the
  // effect. A negative table value at the step just shown ends it too, while a step outside the
  // table counts as 0 and does not.
  if (EffectStepIndex(a) >= a.steps || eased < 0) DestroyTurnOver(node, 0);
  MarkClipBoxDirty(node);
  return 1;
}

int DrawTurnOverPieces(SceneNode& node) {
  TurnOverState* state = EffectStateOf<TurnOverState>(node, EffectKind::TurnOver);
  return state ? DrawPieceList(node, state->pieces) : 1;
}

// The quads row by row. Columns are cut at the image's right edge, and a quad
// of no width or height is not made.
bool MakeTurnOverPieces(TurnOverState& state, const ImageObject& sprite) {
  Image* image = sprite.image;
  // The extra 1 makes the columns reach the right edge early. At 640 columns cw is 21: thirty
  // quads cover 630, the next is cut to 10, and the last comes out negative and is skipped.
  const int32_t cw = image->stride / kTurnGrid + 1, rh = image->rows / kTurnGrid;
  for (int32_t n = 0; n < kTurnGrid; ++n) {
    for (int32_t j = 0; j < kTurnGrid; ++j) {
      const int32_t x = j * cw, y = n * rh;
      int32_t width = j == kTurnGrid - 1 ? image->stride - (kTurnGrid - 1) * cw - 1 : cw;
      // The last row takes the rows left over, less one: with 100 rows it starts at 93 and is 3 +
      // 4 - 1 = 6 high.
      const int32_t height = n == kTurnGrid - 1 ? rh + image->rows % kTurnGrid - 1 : rh;
      width = std::min(width, image->stride - x);
      if (width <= 0 || height <= 0) continue;
      const auto sx = static_cast<int16_t>(x), sy = static_cast<int16_t>(y);
      const auto ex = static_cast<int16_t>(x + width), ey = static_cast<int16_t>(y + height);
      // The slot follows from the grid position, not from the number of quads made, so skipped
      // quads leave gaps and the order table stays right.
      EffectPiece& piece = state.pieces.pieces[size_t(n * kTurnGrid + j)];
      piece.object = CreateImageObjectFromQuad(image, sx, sy, ex, sy, ex, ey, sx, ey, width, height);
      if (!piece.object) return false;
      ClipPieceLikeSprite(*piece.object, sprite);
      SetOrigin("right", piece.object->geometry, width, height, "middle");
      piece.offsetX = x;
      piece.offsetY = y + 1;
      PlacePiece(piece, sprite);
    }
  }
  // Pieces are stored row by row but turn column by column: column 2, row 3 leads to piece 2 + 32
  // * 3 = 98.
  for (int32_t i = 0; i < kTurnGrid; ++i)
    for (int32_t j = 0; j < kTurnGrid; ++j) state.order[size_t(i * kTurnGrid + j)] = i + kTurnGrid * j;
  return true;
}

}  // namespace

std::shared_ptr<void> CreateTurnOverEffect(SceneNode& node, const NodeRequest& request) {
  std::shared_ptr<TurnOverState> state = MakeEffectState<TurnOverState>();
  if (!state) return nullptr;
  EndLayerEffect(node);
  const ImageObject* sprite = node.sprite.get();
  if (!EffectNumbersValid(request) || !sprite || !sprite->image || !sprite->image->rowTable) return nullptr;
  if (!MakeTurnOverPieces(*state, *sprite)) return nullptr;
  // 500 per mille gives 32, every column once per update; 1000 gives 64, every column twice.
  const auto start = static_cast<int32_t>(int64_t{request.intArgs[kEffectFirstArg]} * 64 / 1000);
  const auto end = static_cast<int32_t>(int64_t{request.intArgs[kEffectSecondArg]} * 64 / 1000);
  if (!StartEffectAnimation(state->animation, request, start, end)) return nullptr;
  node.pixelRoutine = DrawTurnOverPieces;
  node.effectUpdateSlot = UpdateTurnOver;
  node.effectDestroy = DestroyTurnOver;
  SetEffectName(node, request.effectName);
  return AsNodeState(state);
}

}  // namespace orv
