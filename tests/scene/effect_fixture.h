// Frame tests of layer effects: the frame fixture with the effect tables
// built, image nodes filled with a pattern, and attaching as DrawEffect does.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compositor/effect_tables.h"
#include "core/variable_store.h"
#include "platform/random.h"
#include "scene/effects/effect_cores.h"
#include "scene/effects/layer_effect.h"
#include "scene/node_request.h"
#include "scene/request_verbs.h"
#include "scene/frame_fixture.h"
#include "scene/node_path.h"

namespace orv::test {

// A pixel of the pattern: every channel changes from pixel to pixel.
inline uint32_t PatternPixel(int x, int y) {
  return uint32_t((x * 7 + y * 13) & 0xFF) | uint32_t((x * 3 + 40) & 0xFF) << 8 | uint32_t((y * 5 + x) & 0xFF) << 16 |
         0xFF000000u;
}

inline void FillPattern(Image* image) {
  for (int y = 0; y < image->rows; ++y)
    for (int x = 0; x < image->stride; ++x) image->rowTable[y][x] = PatternPixel(x, y);
}

inline std::vector<uint32_t> PixelsOf(const Image* image) {
  std::vector<uint32_t> out;
  for (int y = 0; y < image->rows; ++y) out.insert(out.end(), image->rowTable[y], image->rowTable[y] + image->stride);
  return out;
}

class EffectFrameTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    BuildTrigTables();
    SuspendFrames(1);
    GetVerbHooks().passiveEffect = PassiveLayerEffect;
  }
  void TearDown() override {
    GetVerbHooks().passiveEffect = nullptr;
    SetPlaySpeed(3);
    SetRandomSourceForTesting(nullptr);
    DeleteVariables("$SYSTEM_effect_rain");
    DeleteVariables("$SYSTEM_effect_drop");
    FrameTest::TearDown();
  }
  // A shown effect node "fx" over a w x h area at (0, 0), made as CreateEffect
  // makes it while draws feeds the generator (left in place).
  SceneNode* EffectArea(const char* effect, const std::string& w, const std::string& h,
                        std::function<uint32_t()> draws) {
    SetRandomSourceForTesting(std::move(draws));
    if (!CreateEffectNode("fx", kFrameOwner, "", "", 10, "0", "0", w, h, effect)) return nullptr;
    SceneLockGuard lock;
    SceneNode* node = FindNodeByPath(FindFirstTopNode(kFrameOwner), "fx");
    if (node) node->shown = 1;
    return node;
  }
  // A turn always has something dirty: a turn with nothing to draw waits out
  // the frame on the fake clock.
  void Turn() {
    AddDirtyRect(0, 0, 1, 1);
    FrameTest::Turn();
  }
  // A shown image node of the pattern.
  SceneNode* PatternNode(const char* path, int x, int y, int w, int h) {
    SceneNode* node = MakeImageNode(path, x, y, w, h, 0);
    FillPattern(node->sprite->image);
    node->shown = 1;
    return node;
  }
  int Attach(SceneNode* node, const char* effect, int32_t duration, int32_t first, int32_t second,
             const char* tempo = "", int32_t width = 0, int32_t height = 0) {
    SceneLockGuard lock;
    NodeRequest request;
    request.effectName = effect;
    request.durationMs = duration;
    request.intArgs[kEffectFirstArg] = first;
    request.intArgs[kEffectSecondArg] = second;
    request.intArgs[kEffectWidthArg] = width;
    request.intArgs[kEffectHeightArg] = height;
    request.tempoName = tempo;
    return AttachLayerEffect(*node, request);
  }
  static const EffectAnimation* Animation(const SceneNode* node) {
    const auto* state = static_cast<const EffectState*>(node->effectState.get());
    return state ? state->animation : nullptr;
  }
  static EffectAnimation* Animation(SceneNode* node) {
    auto* state = static_cast<EffectState*>(node->effectState.get());
    return state ? state->animation : nullptr;
  }
};

}  // namespace orv::test
