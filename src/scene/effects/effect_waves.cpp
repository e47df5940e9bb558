// LowWave, MiddleWave, HighWave and SuperWave: every screen row of the node's
// sprite moves sideways along a sine wave that runs down the image. Only the
// row limits of the span table change, never pixels.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "compositor/effect_tables.h"
#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "scene/camera_record.h"
#include "scene/effects/effect_routines.h"
#include "scene/node_request.h"
#include "scene/scene_draw.h"

namespace orv {

namespace {

// How long the wave holds still between two steps (ms).
constexpr uint32_t kWaveStepMs = 32;

struct WaveState : EffectState {
  WaveState() : EffectState(EffectKind::Wave, &animation) {}
  EffectAnimation animation;
  int32_t amplitude = 0;
  int32_t animating = 1;
  uint32_t lastStepMs = 0;
  int32_t period = 0;
  std::vector<uint32_t> phase;  // per source row
  std::array<int16_t, kScreenRows> offsets{};
  // The screen box of the moved rows as last drawn: the next frame redraws it
  // too, or the parts of rows that moved back in would stay on the screen.
  DirtyRect drawn;
};

void AddDirty(const DirtyRect& r) {
  if (!r.Empty() && r.x1 > r.x0 && r.y1 > r.y0) AddDirtyRect(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
}

// The wave period over the image's height, in phase units, by name.
int32_t WavePeriod(std::string_view name) {
  const int index = LayerEffectIndex(name);
  const std::string_view known = index < 0 ? std::string_view() : kLayerEffectNames[index];
  if (known == "LowWave") return 64;
  if (known == "MiddleWave") return 512;
  if (known == "HighWave") return 1024;
  return 4096;
}

void RebuildSpans(SceneNode& node) {
  ImageObject* sprite = node.sprite.get();
  if (!sprite || !sprite->geometry) return;
  const CameraRecord* camera = node.offsetRecord.get();
  UpdateSpriteTransform(sprite->geometry, camera ? &camera->view : nullptr, kScreenRows, sprite->x, sprite->y);
  AddDirtyRectOfImage(sprite);
}

void DestroyWave(SceneNode& node, int full) {
  std::shared_ptr<void> hold = node.effectState;
  WaveState* state = EffectStateOf<WaveState>(node, EffectKind::Wave);
  if (state && full == 0 && state->animation.end != 0) {
    state->animating = 0;  // the wave runs on at the end amplitude
    state->amplitude = state->animation.end;
    return;
  }
  if (state) AddDirty(state->drawn);
  ReleaseLayerEffect(node, full);
  // Straight rows again, through the node's camera as while it ran.
  RebuildSpans(node);
}

// Moves each screen row by its offset. The frame redraws the box of the moved
// rows and the box they had the frame before, both limited to the sprite's
// clip box and the screen.
void ShiftRows(WaveState& state, const ImageObject& sprite, SpriteGeometry& g) {
  int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = -1, y1 = -1;
  for (int r = 0; r < kScreenRows; ++r) {
    EdgeEntry& e = g.edges[r];
    if (e.xMin >= kScreenWidth || e.xMax < 0) continue;
    const int32_t lo = std::clamp<int32_t>(e.xMin + state.offsets[r], INT16_MIN, INT16_MAX);
    const int32_t hi = std::clamp<int32_t>(e.xMax + state.offsets[r], INT16_MIN, INT16_MAX);
    e.xMin = static_cast<int16_t>(lo);
    e.xMax = static_cast<int16_t>(hi);
    x0 = std::min(x0, lo);
    x1 = std::max(x1, hi + 1);
    if (y0 < 0) y0 = r;
    y1 = r + 1;
  }
  DirtyRect now;
  if (y0 >= 0) {
    ClipBox clip{0, 0, kFrameWidth * 4, kFrameHeight};
    if (sprite.clip) clip = *sprite.clip;
    now.x0 = std::max({x0, clip.x / 4, 0});
    now.x1 = std::min({x1, (clip.x + clip.width) / 4, kFrameWidth});
    now.y0 = std::max({y0, clip.y, 0});
    now.y1 = std::min({y1, clip.y + clip.height, kFrameHeight});
    if (now.x1 <= now.x0 || now.y1 <= now.y0) now = DirtyRect{};
  }
  AddDirty(state.drawn);
  AddDirty(now);
  state.drawn = now;
}

int UpdateWave(SceneNode& node) {
  std::shared_ptr<void> hold = node.effectState;
  WaveState* state = EffectStateOf<WaveState>(node, EffectKind::Wave);
  ImageObject* sprite = node.sprite.get();
  if (!state || !sprite || !sprite->geometry) return 0;
  if (sprite->opacity == 0) {  // left alone, but what it drew goes
    AddDirty(state->drawn);
    state->drawn = DirtyRect{};
    return 1;
  }
  EffectAnimation& a = state->animation;
  const int64_t k = EffectStepIndex(a);
  if (state->animating && k >= a.steps) {
    DestroyWave(node, 0);
    return 1;
  }
  RebuildSpans(node);
  SpriteGeometry& g = *sprite->geometry;
  if (node.lastUpdateMs - state->lastStepMs > kWaveStepMs) {
    if (state->animating) state->amplitude = EffectValueAt(a, k);
    const float amplitude = static_cast<float>(state->amplitude);
    for (int r = 0; r < kScreenRows; ++r) {
      const EdgeEntry& e = g.edges[r];
      state->offsets[r] = 0;
      if (e.xMin >= kScreenWidth || e.xMax < 0) continue;
      // A source row outside the table (the image replaced or turned
      // meanwhile) does not move.
      const int32_t v = g.spanV[r] >> 16;
      if (v < 0 || static_cast<size_t>(v) >= state->phase.size()) continue;
      const float shift = std::trunc(effectSinTable[state->phase[v] & 255] * amplitude);
      state->offsets[r] = static_cast<int16_t>(std::clamp(shift, -32768.0f, 32767.0f));
    }
    for (uint32_t& p : state->phase) ++p;
    state->lastStepMs = node.lastUpdateMs;
  }
  ShiftRows(*state, *sprite, g);
  AdvanceEffect(a, node);
  return 1;
}

}  // namespace

std::shared_ptr<void> CreateWaveEffect(SceneNode& node, const NodeRequest& request) {
  std::shared_ptr<WaveState> state = MakeEffectState<WaveState>();
  if (!state) return nullptr;
  EndLayerEffect(node);
  const ImageObject* sprite = node.sprite.get();
  if (!EffectNumbersValid(request) || !sprite || !sprite->image || !sprite->geometry) return nullptr;
  const Image& image = *sprite->image;
  if (image.stride <= 0 || image.rows <= 0) return nullptr;
  const int64_t half = image.stride >> 1;
  const auto start = static_cast<int32_t>(half * request.intArgs[kEffectFirstArg] / 1000);
  const auto end = static_cast<int32_t>(half * request.intArgs[kEffectSecondArg] / 1000);
  state->period = WavePeriod(request.effectName);
  try {
    state->phase.resize(static_cast<size_t>(image.rows));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  const uint64_t step = (static_cast<uint64_t>(state->period) << 16) / static_cast<uint64_t>(image.rows);
  for (size_t i = 0; i < state->phase.size(); ++i) state->phase[i] = static_cast<uint32_t>(i * step >> 16);
  if (!StartEffectAnimation(state->animation, request, start, end)) return nullptr;
  node.effectUpdateSlot = UpdateWave;
  node.effectDestroy = DestroyWave;
  SetEffectName(node, request.effectName);
  return AsNodeState(state);
}

}  // namespace orv
