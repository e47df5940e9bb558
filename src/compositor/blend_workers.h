// Blits: drawing one image object through its blend kernels, on the calling
// thread alone or in chunks of rows shared with the two blend workers; the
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
// drawn on the calling thread. From it on, the calling thread and the
// workers share it in chunks of rows: each draws its own share of the
// object's pixels and then helps with what is left of the others', so a
// worker that comes late (a busy machine may not give it a processor in
// time) leaves its chunks to the others. Below it, handing over costs more
// than it saves (the split/ sweep of bench/compositor_bench).
inline constexpr int64_t kBlendSplitMinPixels = 147456;
// Between frames the workers sleep, and waking them costs the waker tens of
// microseconds: a blit is shared with sleeping workers from this many pixels
// on, a smoothed pixel counting as kBlendSmoothWakeWeight (the paced_ figures
// of the frame/ benchmarks: a full-screen smoothed picture pays for waking
// them, a full-screen copy does not); smaller blits only with workers still
// awake from an earlier one.
inline constexpr int64_t kBlendWakeMinPixels = 1048576;
inline constexpr int64_t kBlendSmoothWakeWeight = 4;
// Move the thresholds (the benchmarks' sweep measures where sharing pays);
// 0 restores the constants.
void SetBlendSplitMinPixels(int64_t pixels);
void SetBlendWakeMinPixels(int64_t pixels);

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
// The same with the object's transition-mask kernel.
int RunBlendBanded3(ImageObject* object, const Image* canvas, const TransitionMask* mask);
// The same as RunBlendBanded, always on the calling thread: the chunks a
// shared blit would have are drawn one after the other, so the pixels equal
// RunBlendBanded's. For small blits (a piece of an effect), where handing
// over costs more than drawing.
int RunBlendOnCaller(ImageObject* object, const Image* canvas);
// How many jobs blits have handed to the workers since the start (one for
// each worker that took part in a shared blit: two on three processors or
// more, one on two).
uint64_t BlendWorkerJobCount();
// A frame is about to blit the object inside the strip (a dirty rectangle
// as blits take it): when that blit would wake sleeping workers, they are
// woken now (true), so that they poll by the time it comes rather than start
// to wake then.
bool WakeBlendWorkersFor(const ImageObject* object, const BlendStrip& strip);
// Whether the workers that take part in blits all sleep (rather than poll
// for the next blit) and stay asleep until the next ring: a blit that wakes
// sleeping workers then reaches every one of them.
bool BlendWorkersAsleep();

}  // namespace orv
