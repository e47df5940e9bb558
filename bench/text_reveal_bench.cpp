// The text reveal's step: one very late frame that reveals all 2,048 glyphs of
// a text at once, and the idle step of a text that waits for a click.
#include <benchmark/benchmark.h>

#include <memory>

#include "compositor/image_object.h"
#include "core/lock_table.h"
#include "core/scene_lock.h"
#include "core/wait_events.h"
#include "platform/clock.h"
#include "scene/node_tree.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"
#include "scene/slot_codes.h"
#include "scene/text_reveal.h"
#include "text/text_object.h"

namespace orv {
namespace {

constexpr int32_t kOwner = 5;

// A text node whose 2,048 glyphs (8x16 each) fill a 1024x512 text image.
SceneNode* MakeFullText() {
  InitLockTable();
  AddSceneRoot(kOwner);
  CreateWaitEvents();
  SceneLockGuard lock;
  SceneNode* node = CreateNodeByPath(kOwner, "text");
  ImageObject* image = CreateImageObject(1024, 512, 0, 0);
  node->sprite = std::shared_ptr<ImageObject>(image, [](ImageObject* o) { FreeImageObject(&o); });
  auto* t = new TextObject();
  t->textImage = image;
  for (int32_t i = 0; i < kTextSlots; ++i) {
    GlyphSlot& g = t->glyphs[i];
    g.code = 0x82A0 + (i % 80);
    g.image = CreateImageObject(8, 16, 0xFFFFFF, 255);
    g.image->x = (i % 128) * 8;
    g.image->y = (i / 128) * 32 + 8;
  }
  node->textObject.ptr = std::shared_ptr<TextObject>(t, [](TextObject* o) { FreeTextObject(&o); });
  node->textObject.owner = node;
  node->textSlot = kTextProcessSlot;
  return node;
}

void BM_RevealStepLateFrame2048Glyphs(benchmark::State& state) {
  SceneNode* node = MakeFullText();
  TextObject& t = *node->textObject.get();
  for (auto _ : state) {
    state.PauseTiming();
    t.index = 0;
    t.segmentLogged = 0;
    t.lastStepTime = NowMs() - 600000;  // ten minutes late
    state.ResumeTiming();
    SceneLockGuard lock;
    benchmark::DoNotOptimize(UpdateTextDisplay(*node));
  }
  state.SetItemsProcessed(state.iterations() * kTextSlots);
  RemoveSceneOwner(kOwner);
}
BENCHMARK(BM_RevealStepLateFrame2048Glyphs)->Unit(benchmark::kMicrosecond);

void BM_RevealStepWaitingForAClick(benchmark::State& state) {
  SceneNode* node = MakeFullText();
  TextObject& t = *node->textObject.get();
  t.index = 10;
  t.waitState[10] = 2;
  for (auto _ : state) {
    SceneLockGuard lock;
    benchmark::DoNotOptimize(UpdateTextDisplay(*node));
  }
  RemoveSceneOwner(kOwner);
}
BENCHMARK(BM_RevealStepWaitingForAClick);

}  // namespace
}  // namespace orv
