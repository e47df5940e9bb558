// Rain: up to 128 translucent grey streaks falling through a transparent
// surface over the effect area, redrawn at most every 42 ms; and LookupRain,
// one white streak turned at random in the area's centre.
#include <algorithm>
#include <array>
#include <memory>

#include "compositor/effect_tables.h"
#include "compositor/image_object.h"
#include "compositor/special_blits.h"
#include "platform/byte_reader.h"
#include "platform/random.h"
#include "scene/action_common.h"
#include "scene/effects/effect_particles.h"
#include "scene/effects/effect_routines.h"
#include "scene/effects/effect_surface.h"
#include "scene/node_request.h"
#include "scene/scene_draw.h"

namespace orv {

namespace {

constexpr int kStreaks = 128;
constexpr int kRainSpeeds = 12;
// A step is skipped while the difference is at most this, so 42 ms is the first that draws.
// kLookupStepMs is compared with less-than and already lets 32 through.
constexpr uint32_t kRainStepMs = 41;
constexpr uint32_t kLookupStepMs = 32;

// The low 16 bits of progress are a fraction and progress >> 16 is the index into path: 0x28000
// stands at point 2, half way to point 3.
struct Streak {
  uint64_t progress = 0;
  int32_t speed = 1;
  int32_t startX = 0, startY = 0;
  ParticlePath path;
};

// All 128 streaks are made whatever count says; count limits how many are drawn and moved.
struct RainState : EffectState {
  RainState() : EffectState(EffectKind::Rain) {}
  uint32_t lastStepMs = 0;
  int32_t count = kStreaks;
  std::array<Streak, kStreaks> streaks;
};

struct LookupRainState : EffectState {
  LookupRainState() : EffectState(EffectKind::LookupRain) {}
  ~LookupRainState() {
    // The object was made from streakImage, so it goes first. Either pointer is still null when
    // creation stopped early.
    if (streak) FreeImageObject(&streak);
    if (streakImage) ReleaseImage(&streakImage);
  }
  uint32_t lastStepMs = 0;
  Image* streakImage = nullptr;
  ImageObject* streak = nullptr;
  int32_t speed = 0;  // chosen and kept, not used
};

void ClearSurface(Image& image) {
  for (int32_t r = 0; r < image.rows; ++r) std::fill(image.rowTable[r], image.rowTable[r] + image.stride, 0u);
}

void DestroyParticles(SceneNode& node, int full) { ReleaseLayerEffect(node, full); }

// Wipes the surface, draws each streak at its present point and then moves it on for the next
// step. Streaks are advanced nowhere else, so they stand still while the opacity is 0.
int UpdateRain(SceneNode& node) {
  std::shared_ptr<void> hold = node.effectState;
  RainState* state = EffectStateOf<RainState>(node, EffectKind::Rain);
  ImageObject* sprite = node.sprite.get();
  if (!state || !sprite || !sprite->image) return 0;
  if (node.lastUpdateMs - state->lastStepMs <= kRainStepMs || sprite->opacity == 0) return kEffectKeepResult;
  Image& surface = *sprite->image;
  ClearSurface(surface);
  for (int i = 0; i < std::min(state->count, kStreaks); ++i) {
    Streak& s = state->streaks[size_t(i)];
    const int64_t index = std::min<int64_t>(s.progress >> 16, kPathPoints - 1);
    const RasterPoint p = s.path[size_t(index)];
    if (IsMarked(p)) break;
    if (p.x >= 0 && p.x < surface.width && p.y >= -kRainRampEntries && p.y <= surface.height + kRainRampEntries) {
      // Clipping to the surface's rows keeps the row index valid, and a run is never longer than
      // kRainRampEntries, so row - first stays inside the ramp. A streak wholly above or below
      // gives last <= first and draws nothing.
      const int32_t first = std::max(p.y, 0), last = std::min(p.y + kRainRampEntries, surface.height);
      for (int32_t row = first; row < last; ++row) surface.rowTable[row][p.x] = rainRampTable[row - first];
    }
    AdvanceNodeProgress(&s.progress, &s.speed, node);
    // Past the list's end it waits on the last point; a marked point starts over.
    if ((s.progress >> 16) >= kPathPoints) s.progress = uint64_t{kPathPoints - 1} << 16;
    if (IsMarked(s.path[size_t(s.progress >> 16)])) s.progress = 0;
  }
  state->lastStepMs = node.lastUpdateMs;
  MarkNodeDirty(node);
  return 1;
}

// The 12 speeds: 152 - 8i, or from $SYSTEM_effect_rain_speed n - 8i, at least 1.
std::array<int32_t, kRainSpeeds> RainSpeeds() {
  // With the variable at 50 the speeds are 50, 42, 34, 26, 18, 10, 2 and then 1 five times;
  // without it they run from 152 down to 64. The subtraction is done in 64 bits so that a very low
  // number cannot overflow.
  std::array<int32_t, kRainSpeeds> speeds;
  const std::optional<int32_t> base = VariableInt("$SYSTEM_effect_rain_speed");
  for (int i = 0; i < kRainSpeeds; ++i)
    speeds[size_t(i)] = base ? std::max<int64_t>(int64_t{*base} - 8 * i, 1) : 152 - 8 * i;
  return speeds;
}

// Width must be above 0, as it is a divisor here. False means that a path could not be allocated.
bool MakeStreaks(RainState& state, int32_t width, int32_t height) {
  const std::array<int32_t, kRainSpeeds> speeds = RainSpeeds();
  const uint32_t half = static_cast<uint32_t>(height / 2);
  for (Streak& s : state.streaks) {
    s.startX = static_cast<int32_t>(Random15() % static_cast<uint32_t>(width));
    const uint32_t seed = Random15();
    // Starting at different heights above the surface keeps the streaks from entering together.
    // For a height of 480, half is 240 and startY lies between 0 and -366. A height of 1 makes
    // half 0, which must not be used as a divisor.
    s.startY = -static_cast<int32_t>(seed % 128) - static_cast<int32_t>(half ? Random15() % half : 0);
    const int32_t drift = static_cast<int32_t>(Random15() % 64);
    // The end lies up to 63 pixels to either side of the start, held within 0 to width.
    const int32_t endX = std::clamp(Random15() % 2 ? s.startX + drift : s.startX - drift, 0, width);
    if (!MakeLinePath(s.path, s.startX, s.startY, endX, height)) return false;
    s.progress = 0;
    s.speed = speeds[Random15() % kRainSpeeds];
  }
  return true;
}

// Redraws the one streak at a fixed place and angle; nothing here changes either. The streak can
// be used without a null check because creation fails when it cannot be made.
int UpdateLookupRain(SceneNode& node) {
  std::shared_ptr<void> hold = node.effectState;
  LookupRainState* state = EffectStateOf<LookupRainState>(node, EffectKind::LookupRain);
  ImageObject* sprite = node.sprite.get();
  if (!state || !sprite || !sprite->image) return 0;
  if (node.lastUpdateMs - state->lastStepMs < kLookupStepMs) return kEffectKeepResult;
  Image& surface = *sprite->image;
  ClearSurface(surface);
  state->lastStepMs = node.lastUpdateMs;
  ImageObject& streak = *state->streak;
  // The spans have to be rebuilt from position and rotation before CopySpansAffine reads them.
  UpdateSpriteTransform(streak.geometry, nullptr, std::min(surface.height, kScreenRows), streak.x, streak.y);
  CopySpansAffine(surface.pixels, surface.stride, surface.rows, &streak);
  MarkNodeDirty(node);
  return 1;
}

// The surface of a particle effect; the node must not have a sprite.
std::shared_ptr<ImageObject> ParticleSurface(SceneNode& node, const NodeRequest& request) {
  // Callers run EndLayerEffect first, so the sprite test sees the node as the former effect left
  // it.
  int32_t width = 0, height = 0;
  if (node.sprite || !EffectAreaOf(request, &width, &height)) return nullptr;
  return MakeEffectSurface(node, width, height, true, true);
}

}  // namespace

std::shared_ptr<void> CreateRainEffect(SceneNode& node, const NodeRequest& request) {
  std::shared_ptr<RainState> state = MakeEffectState<RainState>();
  if (!state) return nullptr;
  EndLayerEffect(node);
  std::shared_ptr<ImageObject> surface = ParticleSurface(node, request);
  if (!surface) return nullptr;
  const std::optional<int32_t> count = VariableInt("$SYSTEM_effect_rain_dencity");
  // A missing variable or a number from 128 up gives all 128 streaks; 127 stays 127, and 0 draws
  // none.
  state->count = !count || *count > kStreaks - 1 ? kStreaks : *count;
  // The streaks are fitted to the surface before the node receives it, so a failure here leaves
  // the node without a sprite.
  if (!MakeStreaks(*state, surface->image->width, surface->image->height)) return nullptr;
  node.sprite = std::move(surface);
  SetEffectName(node, request.effectName);
  node.effectUpdateSlot = UpdateRain;
  node.effectDestroy = DestroyParticles;
  return AsNodeState(state);
}

// The node is given its sprite only after the last step that can fail. On an earlier return the
// state's destructor frees what was already made.
std::shared_ptr<void> CreateLookupRainEffect(SceneNode& node, const NodeRequest& request) {
  std::shared_ptr<LookupRainState> state = MakeEffectState<LookupRainState>();
  if (!state) return nullptr;
  EndLayerEffect(node);
  std::shared_ptr<ImageObject> surface = ParticleSurface(node, request);
  if (!surface) return nullptr;
  state->streakImage = CreateBlankImage(1, 16, 0xFFFFFFFF, 128);
  if (!state->streakImage) return nullptr;
  state->streak = CreateImageObjectFromImage(state->streakImage);
  if (!state->streak) return nullptr;
  state->streak->x = surface->image->width / 2;
  state->streak->y = surface->image->height / 2;
  state->streak->geometry->rotZ = static_cast<int32_t>(Random15() % 360);
  static constexpr int32_t kSpeeds[] = {24, 23, 22, 21, 20, 19, 18, 17, 16, 14, 13, 0};
  state->speed = kSpeeds[Random15() % std::size(kSpeeds)];
  node.sprite = std::move(surface);
  node.effectUpdateSlot = UpdateLookupRain;
  node.effectDestroy = DestroyParticles;
  return AsNodeState(state);
}

// All 128 speeds are written even when count is lower, so a Rain record is always 129 numbers
// long. Paths and progress are not part of it.
void SaveRainState(const SceneNode& node, ByteWriter& out) {
  const RainState* state = EffectStateOf<RainState>(node, EffectKind::Rain);
  if (!state) return;
  out.I32(state->count);
  for (const Streak& s : state->streaks) out.I32(s.speed);
}

// Everything is read and checked before the state is touched, so a bad record changes nothing. On
// a node without a Rain state the numbers are read past and the result is still true.
bool LoadRainState(SceneNode& node, ByteReader& in) {
  const int32_t count = in.I32();
  std::array<int32_t, kStreaks> speeds;
  for (int32_t& speed : speeds) speed = in.I32();
  if (!in.ok() || count < 0 || count > kStreaks) return false;
  if (RainState* state = EffectStateOf<RainState>(node, EffectKind::Rain)) {
    state->count = count;
    for (int i = 0; i < kStreaks; ++i) state->streaks[size_t(i)].speed = speeds[size_t(i)];
  }
  return true;
}

}  // namespace orv
