#include "compositor/blend_workers.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "compositor/effect_tables.h"
#include "compositor/image_object.h"
#include "core/engine_state.h"
#include "core/thread_table.h"
#include "platform/event.h"

namespace orv {

namespace {

constexpr uint32_t kDeadlineMs = 1000;
constexpr uint32_t kStopWaitMs = 10000;
// Pause instructions a thread spins before it sleeps: blits of a frame come
// back to back, and waking a sleeping thread costs tens of microseconds.
constexpr int kSpinPauses = 256;

int AllowedProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set) >= 2 ? 2 : 1;
}

std::atomic<int> g_workerCount{AllowedProcessors()};
std::atomic<int64_t> g_splitMinPixels{kBlendSplitMinPixels};

uint32_t* NoFrame() { return nullptr; }
void NoUnlock() {}
uint32_t* NoTarget(DibSurface*) { return nullptr; }
BlendStrip NoDirtyRect() { return {-1, -1, -1, -1}; }

std::mutex g_accessMutex;
BlendFrameAccess g_access{NoFrame, NoUnlock, NoTarget, NoDirtyRect};

BlendFrameAccess CurrentAccess() {
  std::lock_guard lock(g_accessMutex);
  return g_access;
}

void Pause() { __builtin_ia32_pause(); }

// One worker's job. The dispatcher fills the job fields, then raises posted;
// whoever claims the job first (taken raised to its number) draws it: the
// worker, or the dispatcher once its own share is drawn and the worker has
// not begun (it may not have been given a processor yet). The worker then
// sets finished to the same number. Nothing is allocated per blit: both sides
// spin briefly, then sleep on the counter (a futex).
struct alignas(64) BlendWorkerSlot {
  std::atomic<uint32_t> posted{0};
  std::atomic<uint32_t> taken{0};
  std::atomic<uint32_t> stolen{0};  // the last job the dispatcher drew itself
  std::atomic<uint32_t> finished{0};
  std::atomic<int32_t> quit{0};
  std::atomic<int32_t> result{0};
  std::atomic<uint32_t> finishedAt{0};  // NowMs() when the last job was drawn
  ThreadHandle thread = kNoThread;
  ImageObject* object = nullptr;
  const Image* canvas = nullptr;
  const TransitionMask* mask = nullptr;
  BlendStrip strip{};
};

BlendWorkerSlot g_slots[2];

void ClearSlot(BlendWorkerSlot& slot) {
  slot.posted = 0;
  slot.taken = 0;
  slot.stolen = 0;
  slot.finished = 0;
  slot.quit = 0;
  slot.result = 0;
  slot.finishedAt = 0;
  slot.thread = kNoThread;
  slot.object = nullptr;
  slot.canvas = nullptr;
  slot.mask = nullptr;
  slot.strip = {};
}

int RunKernel(ImageObject* object, const Image* canvas, const TransitionMask* mask, const BlendStrip* strip) {
  if (mask) return object->kernelMask ? object->kernelMask(object, canvas, mask, strip) : 1;
  const BlendKernel kernel = object->opacity == 255 ? object->kernelOpaque : object->kernelOpacity;
  return kernel ? kernel(object, canvas, strip) : 1;
}

// The next job number after seen (or any change when quitting).
uint32_t WaitPosted(BlendWorkerSlot& slot, uint32_t seen) {
  for (int k = 0; k < kSpinPauses; ++k) {
    const uint32_t now = slot.posted.load(std::memory_order_acquire);
    if (now != seen) return now;
    Pause();
  }
  uint32_t now;
  while ((now = slot.posted.load(std::memory_order_acquire)) == seen) slot.posted.wait(seen, std::memory_order_acquire);
  return now;
}

// Claims job number job of the slot for the calling thread: false when the
// other side claimed it first.
bool Claim(BlendWorkerSlot& slot, uint32_t job) {
  uint32_t before = job - 1;
  return slot.taken.compare_exchange_strong(before, job, std::memory_order_acq_rel);
}

void BlendWorkerLoop(int id) {
  BlendWorkerSlot& slot = g_slots[id - 1];
  uint32_t seen = 0;  // the slot was cleared before the thread started
  for (;;) {
    seen = WaitPosted(slot, seen);
    if (slot.quit.load()) break;
    if (Claim(slot, seen)) {
      slot.result = RunKernel(slot.object, slot.canvas, slot.mask, &slot.strip);
      slot.object = nullptr;
    }
    slot.finishedAt.store(NowMs(), std::memory_order_relaxed);
    slot.finished.store(seen, std::memory_order_release);
    slot.finished.notify_one();
  }
  slot.finishedAt.store(NowMs(), std::memory_order_relaxed);
  slot.finished.store(slot.posted.load(), std::memory_order_release);
  slot.finished.notify_all();
}

void BlendWorkerProc(void* argument) { BlendWorkerLoop(static_cast<int>(reinterpret_cast<intptr_t>(argument))); }

bool Idle(const BlendWorkerSlot& slot) {
  return slot.finished.load(std::memory_order_acquire) == slot.posted.load(std::memory_order_relaxed);
}

// The slot may take a new job: the worker finished the last one, or the
// dispatcher drew it itself (the worker, when it wakes, then finds the last
// job taken and moves on to the newest).
bool Free(const BlendWorkerSlot& slot) {
  const uint32_t posted = slot.posted.load(std::memory_order_relaxed);
  return slot.stolen.load(std::memory_order_relaxed) == posted || Idle(slot);
}

// Waits until the worker finished its job.
void WaitWorkerIdle(BlendWorkerSlot& slot) {
  for (int k = 0; k < kSpinPauses; ++k) {
    if (Idle(slot)) return;
    Pause();
  }
  const uint32_t job = slot.posted.load(std::memory_order_relaxed);
  uint32_t done;
  while ((done = slot.finished.load(std::memory_order_acquire)) != job) slot.finished.wait(done, std::memory_order_acquire);
}

bool WorkersReady() {
  for (const BlendWorkerSlot& slot : g_slots)
    if (slot.thread == kNoThread) return false;
  return true;
}

// Pixels the object draws on each row of the strip (clip box and screen
// included, clip spans not); returns their sum.
int64_t CoveredRows(const ImageObject* object, const BlendStrip& strip, int32_t* perRow) {
  const SpriteGeometry* g = object->geometry;
  ClipBox clip{0, 0, kScreenWidth * 4, kScreenRows};
  if (object->clip) clip = *object->clip;
  const int32_t left = std::max({strip.left, clip.x >> 2, 0});
  const int32_t right = std::min({strip.right, (clip.x + std::max(clip.width, 0)) >> 2, kScreenWidth});
  const int32_t top = std::max({strip.top, clip.y, 0});
  const int32_t bottom = std::min({strip.bottom, clip.y + std::max(clip.height, 0) - 1, kScreenRows - 1});
  int64_t total = 0;
  for (int32_t y = std::max(strip.top, 0); y <= std::min(strip.bottom, kScreenRows - 1); ++y) {
    int32_t n = 0;
    if (g && y >= top && y <= bottom && g->spanLength[y] != 0) {
      const EdgeEntry& e = g->edges[y];
      n = std::max(0, std::min<int32_t>(e.xMax, right) - std::max<int32_t>(e.xMin, left));
    }
    perRow[y] = n;
    total += n;
  }
  return total;
}

// The three bands of rows with equal shares of the object's pixels that a
// shared blit draws; false when the pixels are too few to share.
bool SplitBands(const ImageObject* object, const BlendStrip& whole, BlendStrip bands[3]) {
  // The strip's own area bounds the pixels: a small strip needs no count.
  const int64_t minPixels = g_splitMinPixels.load(std::memory_order_relaxed);
  if (int64_t{whole.right - whole.left} * (int64_t{whole.bottom} - whole.top + 1) < minPixels) return false;
  int32_t perRow[kScreenRows];
  const int64_t total = CoveredRows(object, whole, perRow);
  if (total < minPixels) return false;
  bands[0] = bands[1] = bands[2] = whole;
  int band = 0;
  int64_t sum = 0;
  for (int32_t y = std::max(whole.top, 0); y <= std::min(whole.bottom, kScreenRows - 1) && band < 2; ++y) {
    sum += perRow[y];
    if (sum * 3 >= total * (band + 1)) {
      bands[band].bottom = y;
      bands[band + 1].top = y + 1;
      ++band;
    }
  }
  return true;
}

std::atomic<uint64_t> g_jobsPosted{0};

// Draws the strip in three bands of rows with equal shares of the object's
// pixels: the calling thread draws the first while the two workers draw the
// others. Returns 1 or 0 as delivered, or -1 when the blit must be drawn on
// the calling thread instead (too few pixels to pay for the hand-over).
int RunShared(ImageObject* object, const Image* canvas, const TransitionMask* mask, const BlendStrip& whole) {
  BlendStrip bands[3];
  if (!SplitBands(object, whole, bands)) return -1;
  for (BlendWorkerSlot& slot : g_slots)
    if (!Free(slot)) return -1;
  const uint32_t posted = NowMs();
  uint32_t jobs[2];
  for (int i = 0; i < 2; ++i) {
    BlendWorkerSlot& slot = g_slots[i];
    slot.result = 0;
    slot.object = object;
    slot.canvas = canvas;
    slot.mask = mask;
    slot.strip = bands[i + 1];
    g_jobsPosted.fetch_add(1, std::memory_order_relaxed);
    jobs[i] = slot.posted.fetch_add(1, std::memory_order_release) + 1;
    slot.posted.notify_one();
  }
  int result = RunKernel(object, canvas, mask, &bands[0]);

  // A share no worker has begun is drawn here. A worker that took longer
  // than the deadline for its share is not handed another; the blit still
  // waits for it, since it draws into the destination that is unlocked when
  // the blit returns.
  bool late = false;
  for (int i = 0; i < 2; ++i) {
    BlendWorkerSlot& slot = g_slots[i];
    if (Claim(slot, jobs[i])) {
      slot.stolen.store(jobs[i], std::memory_order_relaxed);
      result |= RunKernel(object, canvas, mask, &bands[i + 1]);
      continue;
    }
    WaitWorkerIdle(slot);
    if (slot.finishedAt.load(std::memory_order_relaxed) - posted > kDeadlineMs) late = true;
    result |= slot.result.load();
  }
  if (late) g_workerCount = 1;
  return result;
}

// Whether a blit of the object over the strip is shared with the workers.
bool SharesWithWorkers(const ImageObject* object, const TransitionMask* mask, const BlendStrip& whole) {
  bool split = g_workerCount.load() == 2 && WorkersReady() && !(object->geometry && object->geometry->clipSpans) &&
               whole.right > whole.left && whole.bottom > whole.top;
  if (mask) split = split && (object->blendMode == BlendNormal || object->blendMode == BlendSmooth);
  return split;
}

// onCaller: the bands a shared blit would hand out are drawn one after the
// other on the calling thread, so the pixels are the same.
int Blit(ImageObject* object, const Image* canvas, const TransitionMask* mask, bool onCaller = false) {
  if (!object || object->opacity == 0) return 0;
  const BlendFrameAccess access = CurrentAccess();
  if (object->target) {
    object->destination = access.targetPicture(object->target);
  } else {
    object->destination = access.lockFrame();
  }
  const BlendStrip whole = access.dirtyRect();
  const bool split = SharesWithWorkers(object, mask, whole);
  int result = -1;
  if (split && onCaller) {
    BlendStrip bands[3];
    if (SplitBands(object, whole, bands)) {
      result = 0;
      for (const BlendStrip& band : bands) result |= RunKernel(object, canvas, mask, &band);
    }
  } else if (split) {
    result = RunShared(object, canvas, mask, whole);
  }
  if (result < 0) result = RunKernel(object, canvas, mask, &whole);
  if (!object->target) access.unlockFrame();
  return result;
}

}  // namespace

void SetBlendFrameAccess(const BlendFrameAccess& access) {
  std::lock_guard lock(g_accessMutex);
  g_access = access;
  if (!g_access.lockFrame) g_access.lockFrame = NoFrame;
  if (!g_access.unlockFrame) g_access.unlockFrame = NoUnlock;
  if (!g_access.targetPicture) g_access.targetPicture = NoTarget;
  if (!g_access.dirtyRect) g_access.dirtyRect = NoDirtyRect;
}

int BlendWorkerCount() { return g_workerCount.load(); }
void SetBlendSplitMinPixels(int64_t pixels) { g_splitMinPixels = pixels > 0 ? pixels : kBlendSplitMinPixels; }
void SetBlendWorkerCount(int count) { g_workerCount = count >= 2 ? 2 : 1; }

int InitBlendWorkers() {
  ProductTable();
  if (WorkersReady()) StopBlendWorkers();
  for (BlendWorkerSlot& slot : g_slots) ClearSlot(slot);
  if (g_workerCount.load() == 2) {
    for (int id = 1; id <= 2; ++id) {
      g_slots[id - 1].thread = StartThread(1, BlendWorkerProc, reinterpret_cast<void*>(intptr_t{id}));
      if (g_slots[id - 1].thread == kNoThread) return 0;
    }
  }
  return BuildTrigTables();
}

int StopBlendWorkers() {
  for (BlendWorkerSlot& slot : g_slots) {
    slot.quit = 1;
    slot.posted.fetch_add(1, std::memory_order_release);
    slot.posted.notify_all();
    if (slot.thread != kNoThread) {
      if (GetThreadState(slot.thread) == kThreadSuspended) ResumeEngineThread(slot.thread);
      if (std::shared_ptr<Event> ended = ThreadEndedEvent(slot.thread)) ended->Wait(kStopWaitMs);
      CloseThread(slot.thread);
      slot.thread = kNoThread;
    }
  }
  for (BlendWorkerSlot& slot : g_slots) {
    slot.object = nullptr;
    slot.canvas = nullptr;
    slot.mask = nullptr;
  }
  return 1;
}

int RunBlendBanded(ImageObject* object, const Image* canvas) { return Blit(object, canvas, nullptr); }

int RunBlendOnCaller(ImageObject* object, const Image* canvas) { return Blit(object, canvas, nullptr, true); }

uint64_t BlendWorkerJobCount() { return g_jobsPosted.load(std::memory_order_relaxed); }

int RunBlendBanded3(ImageObject* object, const Image* canvas, const TransitionMask* mask) {
  if (!mask) return 0;
  return Blit(object, canvas, mask);
}

}  // namespace orv
