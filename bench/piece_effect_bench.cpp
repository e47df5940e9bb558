// The draw of a full-screen piece effect on one core: a 1024x576 picture cut
// by TurnOver (1024 quads in motion, after one update) and by HardSplit (288
// triangles), every piece through the small-blit entry, against pixman
// drawing the same pieces with the same affine maps (nearest texels, OVER).
// vs_pixman is pixman's time over ours.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <memory>
#include <random>
#include <vector>

#include "compositor/blend_workers.h"
#include "compositor/image.h"
#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "core/engine_state.h"
#include "core/lock_table.h"
#include "frame_bench.h"
#include "pair_timer.h"
#include "scene/effects/effect_pieces.h"
#include "scene/effects/layer_effect.h"
#include "scene/node_request.h"
#include "scene/scene_node.h"

namespace orv {
namespace {

using bench::Clock;

void Setup() {
  static bool done = [] {
    InitLockTable();
    SetEngineState(1);  // not a presenting state; the progress stands still
    SetDisplayBackend(nullptr);
    InitPresenter();
    SetBlendWorkerCount(1);
    return true;
  }();
  (void)done;
}

void PieceDraw(benchmark::State& state, const char* effect, int32_t first) {
  Setup();
  std::mt19937 rng(7);
  Image* image = CreateBlankImage(kFrameWidth, kFrameHeight, 0, 255);
  bench::FillArt(image, rng);
  SceneNode node;
  ImageObject* sprite = CreateImageObjectFromImage(image);
  node.sprite = std::shared_ptr<ImageObject>(sprite, [](ImageObject* o) { FreeImageObject(&o); });
  UpdateSpriteTransform(sprite->geometry, nullptr, kScreenRows, 0, 0);
  NodeRequest request;
  request.effectName = effect;
  request.durationMs = 100000;
  request.intArgs[kEffectFirstArg] = first;
  request.intArgs[kEffectSecondArg] = first;
  if (!AttachLayerEffect(node, request)) {
    state.SkipWithError("no effect");
    return;
  }
  const PieceList& pieces = *static_cast<EffectState*>(node.effectState.get())->pieces;
  std::vector<uint32_t> frame(size_t(kFrameWidth) * kFrameHeight, 0xFF000000u);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kFrameWidth, kFrameHeight, frame.data(), kFrameWidth * 4);
  pixman_image_t* src =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, image->width, image->height, image->pixels, image->stride * 4);
  pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  struct Box {
    pixman_transform_t t;
    int x0, y0, x1, y1;
  };
  std::vector<Box> boxes;
  int count = 0;
  for (const EffectPiece& p : pieces.pieces) {
    if (!p.object) continue;
    ++count;
    const SpriteGeometry* g = p.object->geometry;
    Box b{bench::AffineOf(g), kFrameWidth, kFrameHeight, 0, 0};
    for (int y = 0; y < kScreenRows; ++y) {
      const EdgeEntry& e = g->edges[y];
      if (g->spanLength[y] == 0 || e.xMin >= e.xMax) continue;
      b.x0 = std::min<int>(b.x0, std::max<int>(e.xMin, 0));
      b.x1 = std::max<int>(b.x1, std::min<int>(e.xMax, kFrameWidth));
      b.y0 = std::min(b.y0, y);
      b.y1 = std::max(b.y1, y + 1);
    }
    if (b.x1 > b.x0) boxes.push_back(b);
  }
  auto ours = [&] {
    MarkWholeScreenDirty();
    node.pixelRoutine(node);
    benchmark::ClobberMemory();
  };
  auto theirs = [&] {
    for (const Box& b : boxes) {
      pixman_image_set_transform(src, &b.t);
      pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, b.x0, b.y0, 0, 0, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
    }
    benchmark::ClobberMemory();
  };
  bench::PairTimes t;
  for (auto _ : state) {
    t = bench::TimeAlternately(ours, &theirs, Clock::ThreadCpu, 7, 0.05);
    state.SetIterationTime(t.ours);
  }
  state.counters["pieces"] = count;
  state.counters["ms"] = t.ours * 1e3;
  state.counters["pixman_ms"] = t.theirs * 1e3;
  state.counters["vs_pixman"] = t.theirs / t.ours;
  pixman_image_unref(src);
  pixman_image_unref(dst);
  EndLayerEffect(node);
  node.sprite.reset();
  ReleaseImage(&image);
}

void BM_TurnOverDraw(benchmark::State& state) { PieceDraw(state, "TurnOver", 500); }
void BM_HardSplitDraw(benchmark::State& state) { PieceDraw(state, "HardSplit", 0); }

BENCHMARK(BM_TurnOverDraw)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HardSplitDraw)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
