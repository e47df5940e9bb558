// Drop: up to 256 copies of an image falling through a transparent surface
// over the effect area, along straight or swinging paths, scaled by class and
// spinning; redrawn at most every 42 ms.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "compositor/image_loader.h"
#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "compositor/special_blits.h"
#include "core/variable_store.h"
#include "platform/byte_reader.h"
#include "platform/random.h"
#include "scene/action_common.h"
#include "scene/effects/effect_particles.h"
#include "scene/effects/effect_routines.h"
#include "scene/effects/effect_surface.h"
#include "scene/node_request.h"

namespace orv {

namespace {

constexpr int kDrops = 256;
// The test in UpdateDrop skips while the elapsed time is at most this, so a step needs at least 42
// ms.
constexpr uint32_t kDropStepMs = 41;
constexpr int32_t kBlankDropSide = 64;
constexpr size_t kDropNameMax = 259;
constexpr int32_t kClassScale[4] = {1000, 400, 800, 200};
// Rows are the drop classes, in the order of kClassScale, and columns are three speeds to draw
// from. MakeDrops adds the speed variable times kSpeedFactor, cut toward zero: a variable of 10
// turns row 0 into 14, 10 and 14.
constexpr int32_t kBaseSpeed[4][3] = {{4, 3, 4}, {3, 2, 3}, {1, 2, 2}, {1, 1, 2}};
constexpr double kSpeedFactor[4][3] = {{1.0, 0.75, 1.0}, {0.75, 0.5, 0.75}, {0.3, 0.5, 0.5}, {0.3, 0.3, 0.5}};

// One falling copy. The upper bits of progress, above the low 16, index the path: 0x38000 is three
// and a half points along and shows point 3.
struct Drop {
  uint64_t progress = 0;
  int32_t speed = 1;
  int32_t scale = 1000;
  std::array<int32_t, 3> rotation{};  // degrees per step around x, y, z
  int32_t startX = 0, startY = 0;
  ParticlePath path;
  ImageObject* object = nullptr;
};

struct DropState : EffectState {
  DropState() : EffectState(EffectKind::Drop) {}
  ~DropState() { FreeDrops(); }
  // The objects made from the image are freed first, then the image. Null entries are skipped, so
  // a state whose creation stopped halfway can be destroyed too.
  void FreeDrops() {
    for (Drop& d : drops)
      if (d.object) FreeImageObject(&d.object);
    if (image) ReleaseImage(&image);
  }
  uint32_t lastStepMs = 0;
  int32_t count = kDrops;
  // Sideways reach of the path's control points beyond its start and end; 0 gives straight lines.
  int32_t swing = 0;
  std::string imageName;
  Image* image = nullptr;  // the drop image, released with the state
  std::array<Drop, kDrops> drops;
};

int32_t VariableOrZero(std::string_view name) { return VariableInt(name).value_or(0); }

// The drop image by its variable's text, or a transparent 64 x 64 blank.
Image* DropImage(const std::string& name) {
  // An empty name and a failed load both end in the blank, so the result is null only when the
  // blank cannot be made either.
  Image* image = name.empty() ? nullptr : LoadImageByName(name);
  return image ? image : CreateBlankImage(kBlankDropSide, kBlankDropSide, 0, 0);
}

// Start point, end point and path of one drop (its class and scale stay).
bool PlaceDrop(Drop& d, int32_t swing, int32_t width, int32_t height, int32_t imageHeight) {
  // Drops start up to half the height above the area so that they do not all enter at once. For a
  // height of 0 or 1 the half is 0 and the remainder below is skipped. The width is a divisor, so
  // it must be above 0.
  const uint32_t half = static_cast<uint32_t>(height / 2);
  d.startX = static_cast<int32_t>(Random15() % static_cast<uint32_t>(width));
  d.startY = -static_cast<int32_t>(half ? Random15() % half : 0);
  const bool odd = Random15() % 2 != 0;
  const int32_t lean = static_cast<int32_t>(Random15() % 128);
  const int32_t endX = odd ? d.startX + lean : d.startX - lean;
  // Ends two image heights below the area so that the drop is out of sight before it restarts:
  // height 576 with a 64-pixel image gives 704. The sum is made in 64 bits because the image
  // height could overflow 32.
  const int32_t endY = static_cast<int32_t>(std::clamp<int64_t>(int64_t{height} + 2 * int64_t{imageHeight}, 0, 1 << 20));
  d.progress = 0;
  if (swing == 0) return MakeLinePath(d.path, d.startX, d.startY, endX, endY);
  if (!MakeLinePath(d.path, 0, 0, 0, 0)) return false;  // a fully marked list
  // The middle is half of endY, so the control points lie at about a quarter and three quarters of
  // it: for endY 704 the middle is 352 and they are at 176 and 528.
  const int32_t longSide = endY, middle = imageHeight + height / 2;
  int32_t c1 = std::min(d.startX, endX) - swing, c2 = std::max(d.startX, endX) + swing;
  // The control points lie on opposite sides, which bends the path into an S. An odd drop swings
  // left first, an even one right first.
  if (!odd) std::swap(c1, c2);
  // One point per row of the fall, up to the size of the path: from -100 to 704 that asks for 804.
  const int points = static_cast<int>(std::clamp<int64_t>(int64_t{endY} - d.startY, 0, kPathPoints));
  SampleCubicBezier(d.path.data(), kPathPoints, d.startX, d.startY, c1, middle - longSide / 4, c2,
                    middle + longSide / 4, endX, endY, points);
  return true;
}

// Places all the drops, whatever the state's count. With newObjects each also gets its own image
// object, class, spin and speed; otherwise those stay and only the path is new. On failure the
// objects made so far remain in the state, whose destructor frees them.
bool MakeDrops(DropState& state, int32_t width, int32_t height, int32_t rx, int32_t ry, int32_t rz, bool newObjects) {
  std::array<std::array<int32_t, 3>, 4> speeds;
  const std::optional<int32_t> s = VariableInt("$SYSTEM_effect_drop_speed");
  for (int f = 0; f < 4; ++f)
    for (int c = 0; c < 3; ++c)
      speeds[size_t(f)][size_t(c)] = kBaseSpeed[f][c] + (s ? static_cast<int32_t>(std::trunc(kSpeedFactor[f][c] * *s)) : 0);
  for (int i = 0; i < kDrops; ++i) {
    Drop& d = state.drops[size_t(i)];
    if (newObjects) {
      d.object = CreateImageObjectFromImage(state.image);
      if (!d.object) return false;
      const uint32_t f = Random15() % 4;
      d.scale = kClassScale[f];
      // Spreads the spin over the drops: a variable of 3 gives 1, 2, 3, 1 and so on by index. Zero
      // means no spin and must not reach the remainder.
      d.rotation = {rx ? i % rx + 1 : 0, ry ? i % ry + 1 : 0, rz ? i % rz + 1 : 0};
      if (!PlaceDrop(d, state.swing, width, height, state.image->height)) return false;
      // The same class f chose the scale, so scale and speed range belong together.
      d.speed = speeds[f][Random15() % 3];
    } else if (!PlaceDrop(d, state.swing, width, height, state.image->height)) {
      return false;
    }
  }
  return true;
}

void DestroyDrop(SceneNode& node, int full) { ReleaseLayerEffect(node, full); }

int UpdateDrop(SceneNode& node) {
  // This copy keeps the state alive until the function returns, since the pointer below does not
  // own it.
  std::shared_ptr<void> hold = node.effectState;
  DropState* state = EffectStateOf<DropState>(node, EffectKind::Drop);
  ImageObject* sprite = node.sprite.get();
  if (!state || !sprite || !sprite->image) return 0;
  if (node.lastUpdateMs - state->lastStepMs <= kDropStepMs || sprite->opacity == 0) return kEffectKeepResult;
  state->lastStepMs = node.lastUpdateMs;
  Image& surface = *sprite->image;
  const int32_t rowLimit = std::min(surface.height, kScreenRows);
  const int count = std::clamp(state->count, 0, kDrops);
  bool moved = false;
  for (int i = 0; i < count; ++i) {
    Drop& d = state->drops[size_t(i)];
    const RasterPoint p = d.path[size_t(std::min<uint64_t>(d.progress >> 16, kPathPoints - 1))];
    ImageObject& o = *d.object;
    SpriteGeometry& g = *o.geometry;
    // Compares with what was last drawn. A drop still on the same point is left alone, so its spin
    // pauses too; the scale test catches an object that has not yet been given its scale.
    if (p.x != o.x || p.y != o.y || d.scale != g.scaleX) {
      o.x = p.x;
      o.y = p.y;
      g.scaleX = g.scaleY = d.scale;
      g.rotX += d.rotation[0];
      g.rotY += d.rotation[1];
      g.rotZ += d.rotation[2];
      UpdateSpriteTransform(o.geometry, nullptr, rowLimit, o.x, o.y);
      moved = true;
    }
    AdvanceNodeProgress(&d.progress, &d.speed, node);
    const uint64_t index = d.progress >> 16;
    // A marked point or the end of the array ends the path. The drop then repeats the same path
    // from its start, without new random values.
    if (index >= kPathPoints || IsMarked(d.path[size_t(index)])) d.progress = 0;
  }
  // A step in which no drop moved (right after creation progress has not
  // begun) has nothing to redraw; the drops fall on from the next one.
  if (!moved) return kEffectKeepResult;
  // The surface still holds the previous step, so it is wiped to transparent before the drops are
  // copied in index order, later ones over earlier ones.
  for (int32_t r = 0; r < surface.rows; ++r) std::fill(surface.rowTable[r], surface.rowTable[r] + surface.stride, 0u);
  for (int i = 0; i < count; ++i) CopySpansAffine(surface.pixels, surface.stride, surface.rows, state->drops[size_t(i)].object);
  AddDirtyRectOfImage(sprite);
  return 1;
}

}  // namespace

std::shared_ptr<void> CreateDropEffect(SceneNode& node, const NodeRequest& request) {
  std::shared_ptr<DropState> state = MakeEffectState<DropState>();
  // Later failures just return null: the state's destructor frees the image and drops, and the
  // node receives its new sprite and slots only after every step has succeeded.
  if (!state) return nullptr;
  EndLayerEffect(node);
  int32_t width = 0, height = 0;
  if (!EffectAreaOf(request, &width, &height)) return nullptr;
  std::optional<ScriptVariable> name = FindVariableExact("$SYSTEM_effect_drop_image");
  // A variable that holds something other than text counts as an empty name and leads to the blank
  // image.
  if (name && name->type != kVarNone) state->imageName = name->type == kVarText ? name->text : std::string();
  state->image = DropImage(state->imageName);
  if (!state->image) return nullptr;
  std::shared_ptr<ImageObject> surface = MakeEffectSurface(node, width, height, true, true);
  if (!surface) return nullptr;
  const std::optional<int32_t> density = VariableInt("$SYSTEM_effect_drop_dencity");
  // Values 0 to 255 are taken as they are, and 0 shows no drops. A missing or outside value, such
  // as -1 or 300, means all 256.
  state->count = density && *density >= 0 && *density <= 255 ? *density : kDrops;
  state->swing = VariableOrZero("$SYSTEM_effect_drop_swing");
  if (!MakeDrops(*state, surface->image->width, surface->image->height, VariableOrZero("$SYSTEM_effect_drop_rotate_x"),
                 VariableOrZero("$SYSTEM_effect_drop_rotate_y"), VariableOrZero("$SYSTEM_effect_drop_rotate_z"), true))
    return nullptr;
  node.sprite = std::move(surface);
  node.spriteImageOwner = nullptr;
  SetEffectName(node, request.effectName);
  node.effectUpdateSlot = UpdateDrop;
  node.effectDestroy = DestroyDrop;
  return AsNodeState(state);
}

// Writes count, swing, then the speeds, progresses and rotations of all 256 drops, then the name
// and a 32-bit zero. LoadDropState must read in exactly this order. Paths and scales are not
// written, so a loaded drop follows a new random path.
void SaveDropState(const SceneNode& node, ByteWriter& out) {
  const DropState* state = EffectStateOf<DropState>(node, EffectKind::Drop);
  if (!state) return;
  out.I32(state->count);
  out.I32(state->swing);
  for (const Drop& d : state->drops) out.I32(d.speed);
  // Capped to fit the 32-bit field; the cap still stands for path index 32767.
  for (const Drop& d : state->drops) out.U32(static_cast<uint32_t>(std::min<uint64_t>(d.progress, 0x7FFFFFFF)));
  for (const Drop& d : state->drops)
    for (int32_t r : d.rotation) out.I32(r);
  out.Bytes(state->imageName);
  out.U32(0);
}

// Reads and checks the whole record before changing the node, so a malformed one returns false and
// leaves the effect as it was.
bool LoadDropState(SceneNode& node, ByteReader& in) {
  const int32_t count = in.I32(), swing = in.I32();
  std::array<int32_t, kDrops> speeds;
  std::array<uint32_t, kDrops> progress;
  std::array<std::array<int32_t, 3>, kDrops> rotation;
  for (int32_t& s : speeds) s = in.I32();
  for (uint32_t& p : progress) p = in.U32();
  for (auto& r : rotation)
    for (int32_t& v : r) v = in.I32();
  // The name runs up to its 32-bit zero, inside the record.
  const size_t at = in.pos();
  const std::string_view rest = in.View(in.remaining());
  const size_t length = rest.find('\0');
  if (!in.ok() || length == std::string_view::npos || length > kDropNameMax) return false;
  // Looking at the rest moved the reader to the end, so it goes back to take the name and then its
  // closing zero.
  in.Seek(at);
  const std::string name(in.View(length));
  if (in.U32() != 0 || !in.ok() || count < 0 || count > kDrops) return false;

  DropState* state = EffectStateOf<DropState>(node, EffectKind::Drop);
  ImageObject* sprite = node.sprite.get();
  // The record has been read in full by now; with no drop effect to receive it, loading still
  // counts as a success.
  if (!state || !sprite || !sprite->image) return true;
  state->count = count;
  state->swing = swing;
  for (int i = 0; i < kDrops; ++i) {
    state->drops[size_t(i)].speed = speeds[size_t(i)];
    state->drops[size_t(i)].rotation = rotation[size_t(i)];
  }
  // An empty name or a failed load keeps the present image and objects.
  if (Image* image = name.empty() ? nullptr : LoadImageByName(name)) {
    for (Drop& d : state->drops) {
      if (d.object) FreeImageObject(&d.object);
      d.object = CreateImageObjectFromImage(image);
    }
    if (state->image) ReleaseImage(&state->image);
    // The state takes over the new image before the objects are checked, so it is released with
    // the state even if the load fails below.
    state->image = image;
    state->imageName = name;
    for (const Drop& d : state->drops)
      if (!d.object) return false;
  }
  const int n = std::clamp(count, 0, kDrops);
  for (int i = 0; i < n; ++i)
    if (!PlaceDrop(state->drops[size_t(i)], swing, sprite->image->width, sprite->image->height, state->image->height))
      return false;
  // Must follow PlaceDrop, which resets progress to 0.
  for (int i = 0; i < kDrops; ++i) state->drops[size_t(i)].progress = progress[size_t(i)];
  return true;
}

}  // namespace orv
