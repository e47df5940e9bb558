#include "compositor/blend_workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "compositor/effect_tables.h"
#include "compositor/image_object.h"
#include "core/engine_state.h"
#include "core/thread_table.h"
#include "platform/event.h"
#include "platform/processors.h"

namespace orv {

namespace {

constexpr uint32_t kDeadlineMs = 1000;
constexpr uint32_t kStopWaitMs = 10000;

int AllowedProcessors() { return StartProcessors().size() >= 2 ? 2 : 1; }

// How many workers take part in blits, and the processor each is bound to
// (or -1). Each takes one of the last processors this process may run on,
// and a thread that shares a blit with them moves off those: two drawing
// threads on one processor take turns rather than draw at the same time, and
// waking a worker whose processor the waker holds costs the waker its turn.
// So with three processors or more both workers take part; with two only
// the first does, and the second waits for the stop.
std::atomic<int> g_sharingWorkers{2};
std::atomic<int> g_workerCpu[2] = {-1, -1};

void ChooseWorkerCpus() {
  const std::vector<int>& cpus = StartProcessors();
  const int count = static_cast<int>(cpus.size());
  const int sharing = count >= 3 ? 2 : 1;
  g_sharingWorkers = sharing;
  for (int i = 0; i < 2; ++i) g_workerCpu[i] = i < sharing && count >= 2 ? cpus[count - sharing + i] : -1;
}

// Moves the calling thread off the workers' processors, once per thread and
// worker start.
std::atomic<uint32_t> g_workerStarts{0};
thread_local uint32_t t_movedOff = 0;

void MoveOffWorkerCpus() {
  const uint32_t starts = g_workerStarts.load(std::memory_order_relaxed);
  if (t_movedOff == starts) return;
  t_movedOff = starts;
  if (g_workerCpu[0].load(std::memory_order_relaxed) < 0) return;
  // The workers hold the last processors.
  const std::vector<int>& cpus = StartProcessors();
  BindThisThread(cpus.data(), static_cast<int>(cpus.size()) - g_sharingWorkers.load(std::memory_order_relaxed));
}

std::atomic<int> g_workerCount{AllowedProcessors()};
std::atomic<int64_t> g_splitMinPixels{kBlendSplitMinPixels};
std::atomic<int64_t> g_wakeMinPixels{kBlendWakeMinPixels};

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

// Microseconds of the machine's clock (not the game clock: spinning is about
// the processor, whatever time the game is shown).
int64_t SpinClockUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A shared blit is cut into shares of equal pixels, one per thread (the
// calling thread and the workers that take part), and each share into chunks
// of rows. A thread draws the chunks of its own share
// and then helps with what is left of the others', one chunk at a time, so a
// worker that comes late (or not at all) leaves its work to whoever is free
// rather than holding the blit up.
constexpr int kMaxShares = 3;
constexpr int kChunksPerShare = 8;
constexpr int kMaxChunks = kMaxShares * kChunksPerShare;
// The fewest pixels worth a chunk of their own (claiming one is an atomic add
// on a line the other threads may hold).
constexpr int64_t kChunkMinPixels = 4096;

// How long a worker keeps polling for its next blit after one before it
// sleeps: the large blits of a frame come one after the other, and waking a
// sleeping thread costs tens of microseconds. Between frames the workers
// sleep.
constexpr int64_t kWorkerSpinUs = 250;
// How long the calling thread polls for a worker's last chunk before it
// sleeps on it.
constexpr int64_t kCallerSpinUs = 2000;

// The rows of a blit's chunks: chunk i covers rows first(i) .. last(i); a
// chunk whose last row lies above its first is empty.
struct ChunkRows {
  int32_t top, bottom;        // the strip's
  int16_t cuts[kMaxChunks];   // cuts[i]: the first row below chunk i
  int32_t count;
  int32_t First(int i) const { return i == 0 ? top : cuts[i - 1]; }
  int32_t Last(int i) const { return i == count - 1 ? bottom : cuts[i] - 1; }
};

// The blit being shared. The calling thread writes it only while no worker
// holds a job (both slots free); a worker reads it after claiming its job.
struct alignas(64) SharedBlit {
  ImageObject* object = nullptr;
  const Image* canvas = nullptr;
  const TransitionMask* mask = nullptr;
  int32_t left = 0, right = 0;
  int32_t shares = 0;
  int32_t perShare = 0;  // chunks in each share
  ChunkRows rows{};
};
SharedBlit g_blit;

// The next unclaimed chunk of each share, a cache line each: a thread works
// through its own share without touching the others' lines.
struct alignas(64) ChunkCursor {
  std::atomic<int32_t> next{0};
};
ChunkCursor g_cursors[kMaxShares];

// The number of the last blit handed to the workers (both get every one).
alignas(64) std::atomic<uint32_t> g_posted{0};
std::atomic<int32_t> g_quit{0};

// A sleeping worker waits on the bell; the calling thread rings it (one
// system call for both) only when a worker sleeps.
alignas(64) std::atomic<uint32_t> g_bell{0};
std::atomic<int32_t> g_sleepers{0};

// One worker's side of a blit, written by the worker. Whoever claims job
// number n first (raises taken from n - 1 to n) has it: the worker, which
// then draws chunks until none is left, or the calling thread once its own
// are drawn, which so shuts out a worker that has not come to that blit (it
// may not have been given a processor yet). The worker then stores its
// result and raises finished to n.
constexpr uint64_t kNotNapping = ~uint64_t{0};
struct alignas(64) BlendWorkerSlot {
  std::atomic<uint32_t> taken{0};
  std::atomic<uint32_t> finished{0};
  std::atomic<int32_t> result{0};
  std::atomic<uint32_t> finishedAt{0};  // NowMs() when the last job was drawn
  std::atomic<uint64_t> napBell{kNotNapping};
};
BlendWorkerSlot g_slots[2];

// The calling thread's own: the threads and the last job each worker was shut out of.
ThreadHandle g_threads[2] = {kNoThread, kNoThread};
uint32_t g_shutOut[2] = {0, 0};

void ClearSlots() {
  for (BlendWorkerSlot& slot : g_slots) {
    slot.taken = 0;
    slot.finished = 0;
    slot.result = 0;
    slot.finishedAt = 0;
    slot.napBell = kNotNapping;
  }
  g_posted = 0;
  g_quit = 0;
  g_shutOut[0] = g_shutOut[1] = 0;
}

int RunKernel(ImageObject* object, const Image* canvas, const TransitionMask* mask, const BlendStrip* strip) {
  if (mask) return object->kernelMask ? object->kernelMask(object, canvas, mask, strip) : 1;
  const BlendKernel kernel = object->opacity == 255 ? object->kernelOpaque : object->kernelOpacity;
  return kernel ? kernel(object, canvas, strip) : 1;
}

int DrawChunk(const SharedBlit& b, int chunk) {
  const BlendStrip strip{b.left, b.rows.First(chunk), b.right, b.rows.Last(chunk)};
  return strip.top <= strip.bottom ? RunKernel(b.object, b.canvas, b.mask, &strip) : 0;
}

// Draws chunks of the shared blit until none is left: share first's, then
// the others'. Returns the kernels' results or-ed, 0 when it drew none.
int DrawChunks(int first) {
  const SharedBlit& b = g_blit;
  int result = 0;
  for (int k = 0; k < b.shares; ++k) {
    const int share = (first + k) % b.shares;
    std::atomic<int32_t>& next = g_cursors[share].next;
    for (int32_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) < b.perShare;)
      result |= DrawChunk(b, share * b.perShare + c);
  }
  return result;
}

// Polls until the blit number is no longer seen or the time is up.
bool PollPosted(uint32_t seen, int64_t spinUs, uint32_t* now) {
  const int64_t until = SpinClockUs() + spinUs;
  for (int k = 0;; ++k) {
    *now = g_posted.load(std::memory_order_acquire);
    if (*now != seen) return true;
    Pause();
    if ((k & 63) == 63 && SpinClockUs() >= until) return false;
  }
}

// The next blit number after seen (or any change when quitting). A worker
// that sleeps keeps the bell it waits for in its slot (napBell, kNotNapping
// while it is awake): it sleeps on until the bell is rung.
uint32_t WaitPosted(BlendWorkerSlot& slot, uint32_t seen) {
  uint32_t now;
  while (!PollPosted(seen, kWorkerSpinUs, &now)) {
    const uint32_t bell = g_bell.load();
    g_sleepers.fetch_add(1);
    if ((now = g_posted.load()) == seen) {
      slot.napBell.store(bell);
      g_bell.wait(bell);
      slot.napBell.store(kNotNapping);
    }
    g_sleepers.fetch_sub(1);
    if (now != seen) break;
    // Rung: the next poll finds the blit.
  }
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
  if (id > g_sharingWorkers.load()) {
    for (int32_t quit; (quit = g_quit.load()) == 0;) g_quit.wait(quit);
    return;
  }
  if (const int cpu = g_workerCpu[id - 1].load(); cpu >= 0) BindThisThread(&cpu, 1);
  uint32_t seen = 0;  // the slots were cleared before the thread started
  for (;;) {
    seen = WaitPosted(slot, seen);
    if (g_quit.load()) break;
    if (Claim(slot, seen)) slot.result.store(DrawChunks(id), std::memory_order_relaxed);
    slot.finishedAt.store(NowMs(), std::memory_order_relaxed);
    slot.finished.store(seen, std::memory_order_release);
    slot.finished.notify_one();
  }
  slot.finishedAt.store(NowMs(), std::memory_order_relaxed);
  slot.finished.store(g_posted.load(), std::memory_order_release);
  slot.finished.notify_all();
}

void BlendWorkerProc(void* argument) { BlendWorkerLoop(static_cast<int>(reinterpret_cast<intptr_t>(argument))); }

// The worker may take a new blit: it finished the last one, or was shut out
// of it (it then finds the last job taken when it wakes and moves on).
bool Free(int i) {
  const uint32_t posted = g_posted.load(std::memory_order_relaxed);
  return g_shutOut[i] == posted || g_slots[i].finished.load(std::memory_order_acquire) == posted;
}

// Waits until the worker finished job: it is drawing its last chunk.
void WaitFinished(BlendWorkerSlot& slot, uint32_t job) {
  const int64_t until = SpinClockUs() + kCallerSpinUs;
  for (int k = 0; slot.finished.load(std::memory_order_acquire) != job; ++k) {
    Pause();
    if ((k & 63) == 63 && SpinClockUs() >= until) break;
  }
  uint32_t done;
  while ((done = slot.finished.load(std::memory_order_acquire)) != job)
    slot.finished.wait(done, std::memory_order_acquire);
}

bool WorkersReady() {
  for (ThreadHandle thread : g_threads)
    if (thread == kNoThread) return false;
  return true;
}

// Pixels the object draws on each row of the strip (clip box and screen
// included, clip spans not), filled in from row first to row last, the rows
// of the object inside the strip; returns their sum (0 when there are none,
// first and last then undefined).
int64_t CoveredRows(const ImageObject* object, const BlendStrip& strip, int32_t* perRow, int32_t* first,
                    int32_t* last) {
  const SpriteGeometry* g = object->geometry;
  if (!g) return 0;
  ClipBox clip{0, 0, kScreenWidth * 4, kScreenRows};
  if (object->clip) clip = *object->clip;
  const int32_t left = std::max({strip.left, clip.x >> 2, 0});
  const int32_t right = std::min({strip.right, (clip.x + std::max(clip.width, 0)) >> 2, kScreenWidth});
  int32_t top = std::max({strip.top, clip.y, 0});
  int32_t bottom = std::min({strip.bottom, clip.y + std::max(clip.height, 0) - 1, kScreenRows - 1});
  if (right <= left) return 0;
  // The table of span lengths is small: it bounds the rows to count.
  while (top <= bottom && g->spanLength[top] == 0) ++top;
  while (bottom >= top && g->spanLength[bottom] == 0) --bottom;
  int64_t total = 0;
  for (int32_t y = top; y <= bottom; ++y) {
    const EdgeEntry& e = g->edges[y];
    const int32_t n = g->spanLength[y] == 0
                          ? 0
                          : std::max(0, std::min<int32_t>(e.xMax, right) - std::max<int32_t>(e.xMin, left));
    perRow[y] = n;
    total += n;
  }
  *first = top;
  *last = bottom;
  return total;
}

// Cuts the strip into shares of chunks of rows with equal pixels of the
// object, the strip's rows above and below the object going to the first and
// last chunk; returns the object's pixels in the strip, or 0 when they are
// too few to share.
int64_t CutChunks(const ImageObject* object, const BlendStrip& whole, int shares, ChunkRows* rows) {
  // The strip's own area bounds the pixels: a small strip needs no count.
  const int64_t minPixels = g_splitMinPixels.load(std::memory_order_relaxed);
  if (int64_t{whole.right - whole.left} * (int64_t{whole.bottom} - whole.top + 1) < minPixels) return 0;
  int32_t perRow[kScreenRows];
  int32_t first = 0, last = -1;
  const int64_t total = CoveredRows(object, whole, perRow, &first, &last);
  if (total < minPixels) return 0;
  const int perShare = static_cast<int>(std::clamp<int64_t>(total / (shares * kChunkMinPixels), 1, kChunksPerShare));
  const int count = shares * perShare;
  rows->top = whole.top;
  rows->bottom = whole.bottom;
  rows->count = count;
  int chunk = 0;
  int64_t sum = 0;
  for (int32_t y = first; y <= last && chunk < count - 1; ++y) {
    sum += perRow[y];
    // Several cuts may fall on one row: the chunks between are empty.
    for (; chunk < count - 1 && sum * count >= total * (chunk + 1); ++chunk)
      rows->cuts[chunk] = static_cast<int16_t>(y + 1);
  }
  return total;
}

std::atomic<uint64_t> g_jobsPosted{0};

int64_t WakeWeight(const ImageObject* object) {
  return object->blendMode & BlendSmoothFlag ? kBlendSmoothWakeWeight : 1;
}

void RingBell() {
  g_bell.fetch_add(1);
  g_bell.notify_all();
}

// Draws the strip in chunks shared with the workers (see SharedBlit).
// Returns 1 or 0 as delivered, or -1 when the blit must be drawn on the
// calling thread instead (too few pixels to pay for the hand-over).
int RunShared(ImageObject* object, const Image* canvas, const TransitionMask* mask, const BlendStrip& whole) {
  const int sharing = g_sharingWorkers.load(std::memory_order_relaxed);
  for (int i = 0; i < sharing; ++i)
    if (!Free(i)) return -1;
  // Workers asleep are woken only for a blit with work enough to pay for it
  // (the strip's area bounds its pixels: a small strip needs no count).
  const int32_t sleepers = g_sleepers.load(std::memory_order_relaxed);
  const int64_t wakeMin = g_wakeMinPixels.load(std::memory_order_relaxed);
  const int64_t weight = WakeWeight(object);
  const bool allAsleep = sleepers >= sharing;
  if (allAsleep && int64_t{whole.right - whole.left} * (int64_t{whole.bottom} - whole.top + 1) * weight < wakeMin)
    return -1;
  SharedBlit& b = g_blit;
  const int64_t pixels = CutChunks(object, whole, sharing + 1, &b.rows);
  if (pixels == 0 || (allAsleep && pixels * weight < wakeMin)) return -1;
  const bool ring = sleepers != 0 && pixels * weight >= wakeMin;
  MoveOffWorkerCpus();
  b.object = object;
  b.canvas = canvas;
  b.mask = mask;
  b.left = whole.left;
  b.right = whole.right;
  b.shares = sharing + 1;
  b.perShare = b.rows.count / b.shares;
  // The calling thread's first chunk is its own from the start: it draws it
  // while the hand-over reaches the workers.
  g_cursors[0].next.store(1, std::memory_order_relaxed);
  for (int share = 1; share < b.shares; ++share) g_cursors[share].next.store(0, std::memory_order_relaxed);
  const uint32_t postedAt = NowMs();
  const uint32_t job = g_posted.load(std::memory_order_relaxed) + 1;
  g_jobsPosted.fetch_add(sharing, std::memory_order_relaxed);
  g_posted.store(job, std::memory_order_release);
  // A worker that goes to sleep just now may miss the post: the blit then
  // goes on without it (it is shut out below).
  if (ring) RingBell();
  int result = DrawChunk(b, 0);
  result |= DrawChunks(0);

  // Every chunk is claimed. A worker that has not come to this blit is shut
  // out of it; one that has is drawing its last chunk. A worker that took
  // longer than the deadline is not handed another blit; the blit still
  // waits for it, since it draws into the destination that is unlocked when
  // the blit returns.
  bool late = false;
  for (int i = 0; i < sharing; ++i) {
    BlendWorkerSlot& slot = g_slots[i];
    if (Claim(slot, job)) {
      g_shutOut[i] = job;
      continue;
    }
    WaitFinished(slot, job);
    if (slot.finishedAt.load(std::memory_order_relaxed) - postedAt > kDeadlineMs) late = true;
    result |= slot.result.load(std::memory_order_relaxed);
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

// onCaller: the chunks a shared blit would have are drawn one after the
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
    const int shares = g_sharingWorkers.load(std::memory_order_relaxed) + 1;
    SharedBlit b{object, canvas, mask, whole.left, whole.right, shares, 0, {}};
    if (CutChunks(object, whole, shares, &b.rows) != 0) {
      result = 0;
      for (int i = 0; i < b.rows.count; ++i) result |= DrawChunk(b, i);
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
void SetBlendWakeMinPixels(int64_t pixels) { g_wakeMinPixels = pixels > 0 ? pixels : kBlendWakeMinPixels; }
void SetBlendWorkerCount(int count) { g_workerCount = count >= 2 ? 2 : 1; }

int InitBlendWorkers() {
  ProductTable();
  if (WorkersReady()) StopBlendWorkers();
  ClearSlots();
  if (g_workerCount.load() == 2) {
    ChooseWorkerCpus();
    g_workerStarts.fetch_add(1, std::memory_order_relaxed);
    for (int id = 1; id <= 2; ++id) {
      g_threads[id - 1] = StartThread(1, BlendWorkerProc, reinterpret_cast<void*>(intptr_t{id}));
      if (g_threads[id - 1] == kNoThread) return 0;
    }
  }
  return BuildTrigTables();
}

int StopBlendWorkers() {
  g_quit = 1;
  g_quit.notify_all();
  g_posted.fetch_add(1);
  g_bell.fetch_add(1);
  g_bell.notify_all();
  for (ThreadHandle& thread : g_threads) {
    if (thread != kNoThread) {
      if (GetThreadState(thread) == kThreadSuspended) ResumeEngineThread(thread);
      if (std::shared_ptr<Event> ended = ThreadEndedEvent(thread)) ended->Wait(kStopWaitMs);
      CloseThread(thread);
      thread = kNoThread;
    }
  }
  g_blit.object = nullptr;
  g_blit.canvas = nullptr;
  g_blit.mask = nullptr;
  return 1;
}

int RunBlendBanded(ImageObject* object, const Image* canvas) { return Blit(object, canvas, nullptr); }

int RunBlendOnCaller(ImageObject* object, const Image* canvas) { return Blit(object, canvas, nullptr, true); }

uint64_t BlendWorkerJobCount() { return g_jobsPosted.load(std::memory_order_relaxed); }

bool WakeBlendWorkersFor(const ImageObject* object, const BlendStrip& strip) {
  if (!object || !object->geometry || g_workerCount.load() != 2 || !WorkersReady() || g_sleepers.load() == 0)
    return false;
  // The strip's area bounds the pixels, then the box of the object's corners
  // on the screen.
  const int64_t wakeMin = g_wakeMinPixels.load(std::memory_order_relaxed);
  const int64_t weight = WakeWeight(object);
  if (int64_t{strip.right - strip.left} * (int64_t{strip.bottom} - strip.top + 1) * weight < wakeMin) return false;
  const SpriteGeometry& g = *object->geometry;
  const int corners = std::clamp(g.vertexCount, 1, 4);
  int32_t left = g.screenX[0], right = g.screenX[0], top = g.screenY[0], bottom = g.screenY[0];
  for (int i = 1; i < corners; ++i) {
    left = std::min<int32_t>(left, g.screenX[i]);
    right = std::max<int32_t>(right, g.screenX[i]);
    top = std::min<int32_t>(top, g.screenY[i]);
    bottom = std::max<int32_t>(bottom, g.screenY[i]);
  }
  const int64_t width = std::max(0, std::min(strip.right, right + 1) - std::max(strip.left, left));
  const int64_t height = std::max(0, std::min(strip.bottom, bottom) - std::max(strip.top, top) + 1);
  if (width * height * weight < wakeMin) return false;
  RingBell();
  return true;
}

bool BlendWorkersAsleep() {
  if (!WorkersReady()) return false;
  const uint32_t bell = g_bell.load();
  for (int i = 0; i < g_sharingWorkers.load(); ++i)
    if (g_slots[i].napBell.load() != bell) return false;
  return true;
}

int RunBlendBanded3(ImageObject* object, const Image* canvas, const TransitionMask* mask) {
  if (!mask) return 0;
  return Blit(object, canvas, mask);
}

}  // namespace orv
