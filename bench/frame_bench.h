// Whole frames through the scene's frame turn (update and render passes),
// drawn on one thread and with the two blend workers, next to pixman
// compositing the same layers over the same dirty rectangle. Wall time,
// because the workers' share of the work runs on other threads; to let the
// workers run, pin the program to three cores or more. Frames come back to
// back, and again one at a time after an idle gap as a game shows them (the
// paced_ counters: the workers then sleep between frames). The workers'
// figures (workers_us, workers_speedup, paced_workers_us, paced_speedup) are
// given only for scenes in which a blit was shared with them (shared_blits,
// blits a frame); in the others every blit runs on the calling thread.
//   representative - opaque background, three 256 x 256 sprites with alpha,
//                    an 800 x 150 translucent window; the whole screen dirty
//   partial        - the same scene, only one sprite's box dirty
//   smooth_zoom    - a full-screen smoothed picture zoomed by 1.1
//   small_sprites  - a line of sixteen 24 x 24 glyph-sized sprites
// Included once, by compositor_bench.cpp.
#pragma once

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "compositor/blend_workers.h"
#include "compositor/image.h"
#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "core/engine_state.h"
#include "core/lock_table.h"
#include "pair_timer.h"
#include "scene/clip_area.h"
#include "scene/node_tree.h"
#include "scene/scene_engine.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"
#include "scene/slot_codes.h"

namespace orv::bench {

// Heap allocations made so far by the program (counted by its operator new).
int64_t Allocations();

// Typical game art: mostly solid with clear areas and soft edges.
inline Image* FillArt(Image* image, std::mt19937& rng) {
  image->format = ImageFormatPngAlpha;
  for (int y = 0; y < image->rows; ++y)
    for (int x = 0; x < image->stride; ++x) {
      const int band = (x / 32 + y / 32) % 8;
      const uint32_t alpha = band < 5 ? 255 : band == 5 ? 0 : rng() & 0xFF;
      image->pixels[y * image->stride + x] = (rng() & 0xFFFFFF) | alpha << 24;
    }
  return image;
}

// The affine map from screen to source that an object's geometry steps
// through (16.16), as a pixman transform.
inline pixman_transform_t AffineOf(const SpriteGeometry* g) {
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  int first = -1, last = -1;
  for (int y = 0; y < kScreenRows; ++y)
    if (g->spanLength[y] != 0 && g->edges[y].xMin < g->edges[y].xMax) {
      if (first < 0) first = y;
      last = y;
    }
  if (first < 0) return t;
  auto u0 = [&](int y) { return int64_t{g->spanU[y]} - int64_t{g->spanDu[y]} * g->edges[y].xMin; };
  auto v0 = [&](int y) { return int64_t{g->spanV[y]} - int64_t{g->spanDv[y]} * g->edges[y].xMin; };
  const int64_t dy = std::max(1, last - first);
  const int64_t bu = (u0(last) - u0(first)) / dy, bv = (v0(last) - v0(first)) / dy;
  t.matrix[0][0] = g->spanDu[first];
  t.matrix[0][1] = static_cast<pixman_fixed_t>(bu);
  t.matrix[0][2] = static_cast<pixman_fixed_t>(u0(first) - bu * first);
  t.matrix[1][0] = g->spanDv[first];
  t.matrix[1][1] = static_cast<pixman_fixed_t>(bv);
  t.matrix[1][2] = static_cast<pixman_fixed_t>(v0(first) - bv * first);
  return t;
}

// The scene engine without its thread, the presenter and the two workers.
inline void SetUpFrames() {
  static bool done = [] {
    InitLockTable();
    SetEngineState(1);  // not a presenting state: frames compose without presenting or pacing
    SetDisplayBackend(nullptr);
    InitPresenter();
    InitSceneEngine();
    SetBlendWorkerCount(2);
    InitBlendWorkers();
    return true;
  }();
  (void)done;
}

struct FrameLayer {
  Image* image;
  int x, y;
  int scale = 1000;  // per mille
  bool smooth = false;
};

struct FrameScene {
  const char* name;
  std::vector<FrameLayer> layers;
  DirtyRect dirty;  // x1, y1 exclusive
};

class FrameBench {
public:
  explicit FrameBench(const FrameScene& scene) : scene_(scene) {
    SetUpFrames();
    AddSceneRoot(kOwner);
    for (size_t i = 0; i < scene.layers.size(); ++i) AddLayer(scene.layers[i], static_cast<int>(i));
    SceneLockGuard lock;
    MarkAllNodesForRedraw();
  }
  ~FrameBench() {
    RemoveSceneOwner(kOwner);
    for (pixman_image_t* i : pixmanLayers_) pixman_image_unref(i);
    pixman_image_unref(pixmanFrame_);
  }

  void OurFrame(int workers) {
    SetBlendWorkerCount(workers);
    const DirtyRect& d = scene_.dirty;
    AddDirtyRect(d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0);
    RunFrameTurn();
    ClearDirtyRect();
    benchmark::ClobberMemory();
  }

  void PixmanFrame() {
    const DirtyRect& d = scene_.dirty;
    for (size_t i = 0; i < scene_.layers.size(); ++i) {
      const FrameLayer& l = scene_.layers[i];
      const int x0 = std::max(d.x0, boxes_[i].x0), y0 = std::max(d.y0, boxes_[i].y0);
      const int x1 = std::min(d.x1, boxes_[i].x1), y1 = std::min(d.y1, boxes_[i].y1);
      if (x1 <= x0 || y1 <= y0) continue;
      const bool transformed = l.scale != 1000;
      const pixman_op_t op = l.image->format & ImageHasAlpha ? PIXMAN_OP_OVER : PIXMAN_OP_SRC;
      pixman_image_composite32(op, pixmanLayers_[i], nullptr, pixmanFrame_, transformed ? x0 : x0 - l.x,
                               transformed ? y0 : y0 - l.y, 0, 0, x0, y0, x1 - x0, y1 - y0);
    }
    benchmark::ClobberMemory();
  }

private:
  static constexpr int32_t kOwner = 977;

  void AddLayer(const FrameLayer& l, int index) {
    SceneNode* node;
    {
      SceneLockGuard lock;
      node = CreateNodeByPath(kOwner, "layer" + std::to_string(index));
      ImageObject* object = CreateImageObjectFromImage(l.image);
      node->sprite = std::shared_ptr<ImageObject>(object, [](ImageObject* o) { FreeImageObject(&o); });
      object->x = node->x = l.x;
      object->y = node->y = l.y;
      object->clip = &node->clipArea.get()->box32;
      object->geometry->scaleX = object->geometry->scaleY = l.scale;
      if (l.smooth) {
        object->blendMode = BlendSmooth;
        SelectBlendKernels(object, BlendNormal);
      }
      UpdateSpriteTransform(object->geometry, nullptr, kScreenRows, l.x, l.y);
      node->drawSlot = kDrawImageSlot;
      node->priority = index;
      DirtyRect box{kScreenWidth, kScreenRows, 0, 0};
      for (int y = 0; y < kScreenRows; ++y) {
        const EdgeEntry& e = object->geometry->edges[y];
        if (object->geometry->spanLength[y] == 0 || e.xMin >= e.xMax) continue;
        box = {std::min<int>(box.x0, std::max<int>(e.xMin, 0)), std::min(box.y0, y),
               std::max<int>(box.x1, std::min<int>(e.xMax, kScreenWidth)), std::max(box.y1, y + 1)};
      }
      boxes_.push_back(box);
      pixman_image_t* src = pixman_image_create_bits(l.image->format & ImageHasAlpha ? PIXMAN_a8r8g8b8
                                                                                      : PIXMAN_x8r8g8b8,
                                                     l.image->width, l.image->height, l.image->pixels,
                                                     l.image->stride * 4);
      if (l.scale != 1000) {
        const pixman_transform_t t = AffineOf(object->geometry);
        pixman_image_set_transform(src, &t);
        pixman_image_set_filter(src, l.smooth ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
      }
      pixmanLayers_.push_back(src);
    }
    if (!pixmanFrame_) {
      frameCopy_.assign(kScreenWidth * kScreenRows, 0xFF000000);
      pixmanFrame_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, kScreenWidth, kScreenRows, frameCopy_.data(),
                                              kScreenWidth * 4);
    }
  }

  FrameScene scene_;
  std::vector<DirtyRect> boxes_;
  std::vector<pixman_image_t*> pixmanLayers_;
  std::vector<uint32_t> frameCopy_;
  pixman_image_t* pixmanFrame_ = nullptr;
};

struct FrameImages {
  Image* background;
  Image* zoom;
  Image* sprite;
  Image* window;
  Image* glyph;
  FrameImages() {
    std::mt19937 rng(11);
    background = FillArt(CreateBlankImage(kScreenWidth, kScreenRows, 0, 0), rng);
    background->format = ImageFormatPng;
    zoom = FillArt(CreateBlankImage(kScreenWidth, kScreenRows, 0, 0), rng);
    sprite = FillArt(CreateBlankImage(256, 256, 0, 0), rng);
    glyph = FillArt(CreateBlankImage(24, 24, 0, 0), rng);
    window = CreateBlankImage(800, 150, 0x203040, 0xA0);
    window->format = ImageFormatPngAlpha;
  }
};

inline std::vector<FrameScene> FrameScenes() {
  static FrameImages images;
  const FrameImages& i = images;
  const std::vector<FrameLayer> representative = {
      {i.background, 0, 0}, {i.sprite, 100, 180}, {i.sprite, 390, 150}, {i.sprite, 680, 200}, {i.window, 112, 410}};
  std::vector<FrameLayer> line = {{i.background, 0, 0}, {i.window, 112, 410}};
  for (int k = 0; k < 16; ++k) line.push_back({i.glyph, 140 + 26 * k, 440});
  return {
      {"representative", representative, {0, 0, kScreenWidth, kScreenRows}},
      {"partial", representative, {390, 150, 390 + 258, 150 + 258}},
      {"smooth_zoom", {{i.background, 0, 0}, {i.zoom, 0, 0, 1100, true}}, {0, 0, kScreenWidth, kScreenRows}},
      {"small_sprites", line, {140, 440, 140 + 26 * 16, 440 + 26}},
  };
}

inline void FrameBenchmark(benchmark::State& state, FrameScene scene) {
  FrameBench frame(scene);
  std::vector<double> t;
  for (auto _ : state) {
    t = TimeInTurn({[&] { frame.OurFrame(1); }, [&] { frame.OurFrame(2); }, [&] { frame.PixmanFrame(); }},
                   Clock::Wall);
    state.SetIterationTime(t[0]);
  }
  // Heap allocations of a steady frame, one thread and with the workers, and
  // the blits of a frame shared with the workers (two jobs each).
  double shared = 0;
  for (int workers : {1, 2}) {
    constexpr int kFrames = 32;
    frame.OurFrame(workers);
    const int64_t before = Allocations();
    const uint64_t jobs = BlendWorkerJobCount();
    for (int k = 0; k < kFrames; ++k) frame.OurFrame(workers);
    state.counters[workers == 1 ? "allocs_one_thread" : "allocs_workers"] =
        static_cast<double>(Allocations() - before) / kFrames;
    if (workers == 2) shared = static_cast<double>(BlendWorkerJobCount() - jobs) / 2 / kFrames;
  }
  // Frames one at a time, as a game shows them: each after an idle gap
  // longer than the workers poll for work, one thread and with the workers
  // in turn; the median frame of each.
  constexpr int kPacedFrames = 101;
  std::vector<double> paced[2];
  for (int k = 0; k < kPacedFrames; ++k)
    for (int workers : {1, 2}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const double begin = Seconds(Clock::Wall);
      frame.OurFrame(workers);
      paced[workers - 1].push_back(Seconds(Clock::Wall) - begin);
    }
  state.counters["shared_blits"] = shared;
  state.counters["one_thread_us"] = t[0] * 1e6;
  state.counters["pixman_us"] = t[2] * 1e6;
  state.counters["paced_one_thread_us"] = Median(paced[0]) * 1e6;
  state.counters["vs_pixman"] = t[2] / t[0];
  // A scene whose blits all stay on the calling thread runs the same code
  // either way: a "speed-up" there would be noise, so none is reported.
  if (shared > 0) {
    state.counters["workers_us"] = t[1] * 1e6;
    state.counters["paced_workers_us"] = Median(paced[1]) * 1e6;
    state.counters["paced_speedup"] = Median(paced[0]) / Median(paced[1]);
    state.counters["workers_speedup"] = t[0] / t[1];
  }
  SetBlendWorkerCount(2);
}

// Where sharing a blit with the workers starts to pay: one sprite with alpha,
// side x side pixels, drawn on the calling thread alone and shared with the
// two workers whatever its size, blit after blit (the workers stay awake;
// wall time; pin to three cores or more).
inline void SplitSweepBenchmark(benchmark::State& state, int side) {
  SetUpFrames();
  std::mt19937 rng(5);
  Image* image = FillArt(CreateBlankImage(side, side, 0, 0), rng);
  ImageObject* object = CreateImageObjectFromImage(image);
  UpdateSpriteTransform(object->geometry, nullptr, kScreenRows, 100, 16);
  AddDirtyRect(0, 0, kScreenWidth, kScreenRows);
  SetBlendSplitMinPixels(1);
  SetBlendWakeMinPixels(1);
  std::vector<double> t;
  for (auto _ : state) {
    t = TimeInTurn({[&] {
                      SetBlendWorkerCount(1);
                      RunBlendBanded(object, nullptr);
                    },
                    [&] {
                      SetBlendWorkerCount(2);
                      RunBlendBanded(object, nullptr);
                    }},
                   Clock::Wall);
    state.SetIterationTime(t[0]);
  }
  SetBlendSplitMinPixels(0);
  SetBlendWakeMinPixels(0);
  SetBlendWorkerCount(2);
  ClearDirtyRect();
  state.counters["pixels"] = side * side;
  state.counters["one_thread_us"] = t[0] * 1e6;
  state.counters["workers_us"] = t[1] * 1e6;
  state.counters["workers_speedup"] = t[0] / t[1];
  FreeImageObject(&object);
  ReleaseImage(&image);
}

inline void RegisterFrameBenchmarks() {
  for (int side : {16, 32, 64, 96, 128, 160, 192, 256, 320, 384, 512})
    benchmark::RegisterBenchmark(("split/" + std::to_string(side * side)).c_str(), SplitSweepBenchmark, side)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  for (const FrameScene& scene : FrameScenes())
    benchmark::RegisterBenchmark((std::string("frame/") + scene.name).c_str(), FrameBenchmark, scene)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
}

}  // namespace orv::bench
