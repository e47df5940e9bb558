// Blits: drawing one image object through its blend kernels, on the calling
// thread alone or in bands of rows shared with the two blend workers; the
// kernel dispatch by blend mode and the product table of the mask kernels.
#pragma once

#include <cstdint>

#include "compositor/blend_types.h"

namespace orv {

struct DibSurface;

// 256 x 256 bytes, entry i * 256 + j = floor(i * j / 256).
const uint8_t* ProductTable();

// Fills the object's kernel triple (and its blendMode word) for a mode.
int SelectBlendKernels(ImageObject* object, uint32_t mode);

// How blits reach their destination; installed by the presenter. lockFrame
// marks the frame changed, locks the frame buffer and returns its first pixel;
// targetPicture gives the first pixel of a surface's picture; dirtyRect is the
// area to draw (left, top, right, bottom as the presenter keeps them).
struct BlendFrameAccess {
  uint32_t* (*lockFrame)();
  void (*unlockFrame)();
  uint32_t* (*targetPicture)(DibSurface* target);
  BlendStrip (*dirtyRect)();
};
void SetBlendFrameAccess(const BlendFrameAccess& access);

// A blit whose pixels (inside the dirty rectangle) number fewer than this is
// drawn on the calling thread; from it on, the calling thread and the two
// workers draw a third each, and a third no worker has begun by the time the
// calling thread finished its own is drawn there too (a worker may not be
// given a processor in time on a busy machine). Below it, handing over costs
// more than it saves (the split/ sweep of bench/compositor_bench).
inline constexpr int64_t kBlendSplitMinPixels = 32768;
// Moves the threshold (the benchmarks' sweep measures where sharing pays);
// 0 restores kBlendSplitMinPixels.
void SetBlendSplitMinPixels(int64_t pixels);

// 1 or 2: how many workers blits use. Starts as the number of processors this
// process may run on, capped at 2; drops to 1 for good after a missed deadline.
int BlendWorkerCount();
void SetBlendWorkerCount(int count);

// Game start: builds the product table and, with two workers, starts them.
int InitBlendWorkers();
int StopBlendWorkers();

// Draws the object into its target (or the frame buffer) inside the dirty
// rectangle: 0 when nothing was drawn (no object, opacity 0, or no worker
// delivered), else 1.
int RunBlendBanded(ImageObject* object, const Image* canvas);
// The same, always on the calling thread: the bands the workers would draw are
// drawn one after the other, so the pixels equal RunBlendBanded's. For small
// blits (a piece of an effect), where handing over costs more than drawing.
int RunBlendOnCaller(ImageObject* object, const Image* canvas);
// How many bands blits have handed to the workers since the start.
uint64_t BlendWorkerJobCount();
// The same with the object's transition-mask kernel.
int RunBlendBanded3(ImageObject* object, const Image* canvas, const TransitionMask* mask);

}  // namespace orv
