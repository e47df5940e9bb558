// Frames of the full-screen piece effects and of Drop on one core.
//   TurnOver, HardSplit - a 1024x576 picture cut into quads (32 columns in
//     motion) or 288 triangles: update_ms moves every piece once (their
//     offsets, angles and scales put back after each, so the frame stays the
//     same), draw_ms draws every piece through the small-blit entry, frame_ms
//     is the two; pixman_ms draws the same pieces with the same affine maps
//     (nearest texels, OVER), each over its screen box through an a8 mask of
//     its own outline (the screen corners of its spans; the masks are made
//     before the timing, as our spans are made by the update), so that both
//     sides draw the same area.
//   Drop - 256 drops of the 64x64 blank over a 1024x576 area, one step each:
//     update_ms moves every drop by a frame's progress, clears the surface and
//     copies every drop (drawn: the share of the steps that drew, 1 when every
//     step did); pixman_ms clears and copies 256 drops of the same classes
//     with their affine maps (SRC).
// vs_pixman is pixman's time over ours (draw, or Drop's whole update).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

#include "compositor/blend_workers.h"
#include "compositor/image.h"
#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "core/engine_state.h"
#include "core/lock_table.h"
#include "platform/clock.h"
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

// What an update changes on the pieces, to be put back.
struct PieceSnapshot {
  std::vector<EffectPiece> pieces;
  std::vector<SpriteGeometry> geometries;
  explicit PieceSnapshot(const PieceList& list) : pieces(list.pieces) {
    for (const EffectPiece& p : list.pieces) geometries.push_back(p.object ? *p.object->geometry : SpriteGeometry{});
  }
  void Restore(PieceList& list) const {
    for (size_t i = 0; i < list.pieces.size(); ++i) {
      EffectPiece& p = list.pieces[i];
      if (!p.object) continue;
      p.offsetX = pieces[i].offsetX;
      p.offsetY = pieces[i].offsetY;
      SpriteGeometry& g = *p.object->geometry;
      g.rotX = geometries[i].rotX;
      g.rotY = geometries[i].rotY;
      g.rotZ = geometries[i].rotZ;
      g.scaleX = geometries[i].scaleX;
      g.scaleY = geometries[i].scaleY;
    }
  }
};

struct PixmanBox {
  pixman_transform_t t;
  int x0, y0, x1, y1;
};

// The screen box of an object's spans and its affine map; none when it has no spans.
bool BoxOf(const ImageObject* object, PixmanBox* box) {
  const SpriteGeometry* g = object->geometry;
  PixmanBox b{bench::AffineOf(g), kFrameWidth, kFrameHeight, 0, 0};
  for (int y = 0; y < kScreenRows; ++y) {
    const EdgeEntry& e = g->edges[y];
    if (g->spanLength[y] == 0 || e.xMin >= e.xMax) continue;
    b.x0 = std::min<int>(b.x0, std::max<int>(e.xMin, 0));
    b.x1 = std::max<int>(b.x1, std::min<int>(e.xMax, kFrameWidth));
    b.y0 = std::min(b.y0, y);
    b.y1 = std::max(b.y1, y + 1);
  }
  *box = b;
  return b.x1 > b.x0;
}

// A piece for pixman: its affine map, its screen box and a mask of its
// outline over that box (one triangle, or two for a quad), made once.
struct PixmanPiece {
  pixman_transform_t t;
  int x0, y0, w, h;
  pixman_image_t* mask;
};

bool PieceOf(const ImageObject* object, const PixmanBox& box, pixman_format_code_t format, PixmanPiece* piece) {
  const SpriteGeometry* g = object->geometry;
  if (g->vertexCount < 3) return false;
  const auto at = [&](int i) {
    return pixman_point_fixed_t{pixman_int_to_fixed(g->screenX[i] - box.x0), pixman_int_to_fixed(g->screenY[i] - box.y0)};
  };
  pixman_triangle_t tris[2] = {{at(0), at(1), at(2)}, {at(0), at(2), at(3)}};
  *piece = {box.t, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0, nullptr};
  piece->mask = pixman_image_create_bits(format, piece->w, piece->h, nullptr, 0);
  pixman_add_triangles(piece->mask, 0, 0, g->vertexCount == 4 ? 2 : 1, tris);
  return true;
}

void PieceFrame(benchmark::State& state, const char* effect, int32_t first) {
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
  PieceList& pieces = *static_cast<EffectState*>(node.effectState.get())->pieces;
  const PieceSnapshot snapshot(pieces);
  std::vector<uint32_t> frame(size_t(kFrameWidth) * kFrameHeight, 0xFF000000u);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kFrameWidth, kFrameHeight, frame.data(), kFrameWidth * 4);
  pixman_image_t* src =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, image->width, image->height, image->pixels, image->stride * 4);
  pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  std::vector<PixmanPiece> outlines;
  int count = 0;
  for (const EffectPiece& p : pieces.pieces) {
    if (!p.object) continue;
    ++count;
    PixmanBox b;
    PixmanPiece piece;
    if (BoxOf(p.object, &b) && PieceOf(p.object, b, PIXMAN_a8, &piece)) outlines.push_back(piece);
  }
  auto update = [&] {
    node.effectUpdateSlot(node);
    snapshot.Restore(pieces);
    benchmark::ClobberMemory();
  };
  auto draw = [&] {
    MarkWholeScreenDirty();
    node.pixelRoutine(node);
    benchmark::ClobberMemory();
  };
  auto theirs = [&] {
    for (const PixmanPiece& piece : outlines) {
      pixman_image_set_transform(src, &piece.t);
      pixman_image_composite32(PIXMAN_OP_OVER, src, piece.mask, dst, piece.x0, piece.y0, 0, 0, piece.x0, piece.y0,
                               piece.w, piece.h);
    }
    benchmark::ClobberMemory();
  };
  std::vector<double> t;
  for (auto _ : state) {
    t = bench::TimeInTurn({update, draw, theirs}, Clock::ThreadCpu, 7, 0.05);
    state.SetIterationTime(t[0] + t[1]);
  }
  state.counters["pieces"] = count;
  state.counters["update_ms"] = t[0] * 1e3;
  state.counters["draw_ms"] = t[1] * 1e3;
  state.counters["frame_ms"] = (t[0] + t[1]) * 1e3;
  state.counters["pixman_ms"] = t[2] * 1e3;
  state.counters["vs_pixman"] = t[2] / t[1];
  for (PixmanPiece& piece : outlines) pixman_image_unref(piece.mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
  EndLayerEffect(node);
  node.sprite.reset();
  ReleaseImage(&image);
}

void BM_TurnOverFrame(benchmark::State& state) { PieceFrame(state, "TurnOver", 500); }
void BM_HardSplitFrame(benchmark::State& state) { PieceFrame(state, "HardSplit", 0); }

BENCHMARK(BM_TurnOverFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HardSplitFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DropUpdate(benchmark::State& state) {
  Setup();
  FakeClock clock(100000);
  SetClockForTesting(&clock);
  SetEngineState(256);  // progress runs
  const uint32_t interval = uint32_t(FrameIntervalMs());
  SceneNode node;
  NodeRequest request;
  request.effectName = "Drop";
  request.intArgs[kEffectWidthArg] = kFrameWidth;
  request.intArgs[kEffectHeightArg] = kFrameHeight;
  node.lastUpdateMs = clock.Now();
  if (!AttachLayerEffect(node, request)) {
    SetEngineState(1);
    SetClockForTesting(nullptr);
    state.SkipWithError("no effect");
    return;
  }
  // One step of every drop: the frame begins three intervals on, the node
  // last updated a frame ago (the drops move by a frame's progress), the
  // step before three frames earlier. Each step clears the surface and draws
  // every drop (drawn counts the steps that did).
  int steps = 0, drawn = 0;
  auto ours = [&] {
    clock.Advance(3 * interval);
    const uint64_t frameUs = MarkFrameStart();
    node.lastUpdateUs = frameUs - uint64_t{interval} * 1000;
    node.lastUpdateMs = clock.Now() - interval;
    ++steps;
    drawn += node.effectUpdateSlot(node) == 1;
    benchmark::ClobberMemory();
  };
  // The same work in pixman: 256 copies of a 64x64 image at the four classes'
  // scales in turn, at places over the area.
  std::mt19937 rng(11);
  Image* dropImage = CreateBlankImage(64, 64, 0, 0);
  std::vector<uint32_t> surface(size_t(kFrameWidth) * kFrameHeight);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kFrameWidth, kFrameHeight, surface.data(), kFrameWidth * 4);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, 64, 64, dropImage->pixels, dropImage->stride * 4);
  pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  std::vector<PixmanBox> boxes;
  for (int i = 0; i < 256; ++i) {
    ImageObject* o = CreateImageObjectFromImage(dropImage);
    o->geometry->scaleX = o->geometry->scaleY = std::array<int32_t, 4>{1000, 400, 800, 200}[size_t(i % 4)];
    UpdateSpriteTransform(o->geometry, nullptr, kScreenRows, int32_t(rng() % kFrameWidth), int32_t(rng() % kFrameHeight));
    PixmanBox b;
    if (BoxOf(o, &b)) boxes.push_back(b);
    FreeImageObject(&o);
  }
  auto theirs = [&] {
    pixman_fill(surface.data(), kFrameWidth, 32, 0, 0, kFrameWidth, kFrameHeight, 0);
    for (const PixmanBox& b : boxes) {
      pixman_image_set_transform(src, &b.t);
      pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, b.x0, b.y0, 0, 0, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
    }
    benchmark::ClobberMemory();
  };
  for (int i = 0; i < 3; ++i) ours();  // past the first steps, in which nothing has moved yet
  steps = drawn = 0;
  bench::PairTimes t;
  for (auto _ : state) {
    t = bench::TimeAlternately(ours, &theirs, Clock::ThreadCpu, 7, 0.05);
    state.SetIterationTime(t.ours);
  }
  state.counters["drops"] = 256;
  state.counters["drawn"] = steps ? double(drawn) / steps : 0;
  state.counters["update_ms"] = t.ours * 1e3;
  state.counters["pixman_ms"] = t.theirs * 1e3;
  state.counters["vs_pixman"] = t.theirs / t.ours;
  pixman_image_unref(src);
  pixman_image_unref(dst);
  ReleaseImage(&dropImage);
  EndLayerEffect(node);
  node.sprite.reset();
  SetEngineState(1);
  SetClockForTesting(nullptr);
}

BENCHMARK(BM_DropUpdate)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
