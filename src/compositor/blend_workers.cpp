#include "compositor/blend_workers.h"

#include <sched.h>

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

constexpr uint32_t kBusyWaitMs = 100;
constexpr uint32_t kDeadlineMs = 1000;
constexpr uint32_t kStopWaitMs = 10000;

int AllowedProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set) >= 2 ? 2 : 1;
}

std::atomic<int> g_workerCount{AllowedProcessors()};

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

// One worker's job and its hand-over events. The job (strip included) lives
// here, not on the dispatcher's stack, and the dispatcher waits for a late
// worker before it touches the slot again.
struct BlendWorkerSlot {
  std::atomic<int32_t> quit{0};
  std::atomic<int32_t> busy{0};
  std::atomic<int32_t> result{0};
  std::shared_ptr<Event> startEvent;
  std::shared_ptr<Event> doneEvent;
  ThreadHandle thread = kNoThread;
  ImageObject* object = nullptr;
  const Image* canvas = nullptr;
  const TransitionMask* mask = nullptr;
  BlendStrip strip{};
};

BlendWorkerSlot g_slots[2];

void ClearSlot(BlendWorkerSlot& slot) {
  slot.quit = 0;
  slot.busy = 0;
  slot.result = 0;
  slot.startEvent.reset();
  slot.doneEvent.reset();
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

void BlendWorkerLoop(int id) {
  BlendWorkerSlot& slot = g_slots[id - 1];
  const std::shared_ptr<Event> start = slot.startEvent, done = slot.doneEvent;
  while (!Quitting() && slot.quit.load() == 0) {
    const int which = WaitAny({&Engine().quitEvent, start.get()}, kWaitInfinite);
    if (which == 1 && slot.object) {
      slot.busy = 1;
      done->Reset();
      slot.result = RunKernel(slot.object, slot.canvas, slot.mask, &slot.strip);
    }
    slot.object = nullptr;
    slot.canvas = nullptr;
    slot.mask = nullptr;
    slot.busy = 0;
    start->Reset();
    done->Set();
  }
}

void BlendWorkerProc(void* argument) { BlendWorkerLoop(static_cast<int>(reinterpret_cast<intptr_t>(argument))); }

// Waits for the worker's done event (or for its thread to have ended) within ms.
bool WaitWorkerIdle(const BlendWorkerSlot& slot, uint32_t ms) {
  if (!slot.doneEvent) return true;
  std::shared_ptr<Event> ended = ThreadEndedEvent(slot.thread);
  if (!ended) return slot.doneEvent->Wait(ms);
  return WaitAny({slot.doneEvent.get(), ended.get()}, ms) >= 0;
}

bool WorkersReady() {
  for (const BlendWorkerSlot& slot : g_slots)
    if (!slot.startEvent || !slot.doneEvent || slot.thread == kNoThread) return false;
  return true;
}

// Draws the strip on the workers (1 or 0 as delivered) or returns -1 when the
// blit must be drawn on the calling thread.
int RunOnWorkers(ImageObject* object, const Image* canvas, const TransitionMask* mask, const BlendStrip& whole) {
  int32_t w = whole.right - whole.left;
  if (w % 2 != 0) w += 1;
  const int32_t mid = whole.left + w / 2;
  const BlendStrip strips[2] = {{whole.left, whole.top, mid, whole.bottom},
                                {mid, whole.top, whole.left + w, whole.bottom}};
  for (BlendWorkerSlot& slot : g_slots) {
    if (slot.busy.load() && !WaitWorkerIdle(slot, kBusyWaitMs)) {
      // Still busy: never hand it another job, and let it finish before the
      // calling thread draws the same columns.
      g_workerCount = 1;
      for (BlendWorkerSlot& late : g_slots) WaitWorkerIdle(late, kWaitInfinite);
      return -1;
    }
  }
  for (int i = 0; i < 2; ++i) {
    BlendWorkerSlot& slot = g_slots[i];
    slot.result = 0;
    slot.object = object;
    slot.canvas = canvas;
    slot.mask = mask;
    slot.strip = strips[i];
  }
  for (BlendWorkerSlot& slot : g_slots) slot.doneEvent->Reset();
  for (BlendWorkerSlot& slot : g_slots) slot.startEvent->Set();

  const uint32_t started = NowMs();
  bool inTime = true;
  for (BlendWorkerSlot& slot : g_slots) {
    const uint32_t spent = NowMs() - started;
    if (!inTime || !WaitWorkerIdle(slot, spent >= kDeadlineMs ? 0 : kDeadlineMs - spent)) inTime = false;
  }
  const int result = g_slots[0].result.load() | g_slots[1].result.load();
  if (!inTime) {
    g_workerCount = 1;
    // A late worker still draws into the destination: let it finish before
    // the blit returns and the frame buffer is unlocked.
    for (BlendWorkerSlot& slot : g_slots) WaitWorkerIdle(slot, kWaitInfinite);
  }
  return result;
}

int Blit(ImageObject* object, const Image* canvas, const TransitionMask* mask) {
  if (!object || object->opacity == 0) return 0;
  const BlendFrameAccess access = CurrentAccess();
  if (object->target) {
    object->destination = access.targetPicture(object->target);
  } else {
    object->destination = access.lockFrame();
  }
  const BlendStrip whole = access.dirtyRect();
  bool split = g_workerCount.load() == 2 && WorkersReady() && !(object->geometry && object->geometry->clipSpans) &&
               whole.right - whole.left >= 4;
  if (mask) split = split && (object->blendMode == BlendNormal || object->blendMode == BlendSmooth);
  int result = -1;
  if (split) result = RunOnWorkers(object, canvas, mask, whole);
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
void SetBlendWorkerCount(int count) { g_workerCount = count >= 2 ? 2 : 1; }

int InitBlendWorkers() {
  ProductTable();
  if (WorkersReady()) StopBlendWorkers();
  for (BlendWorkerSlot& slot : g_slots) ClearSlot(slot);
  if (g_workerCount.load() == 2) {
    for (BlendWorkerSlot& slot : g_slots) {
      slot.startEvent = std::make_shared<Event>(EventKind::kManualReset, false);
      slot.doneEvent = std::make_shared<Event>(EventKind::kManualReset, false);
    }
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
    if (slot.startEvent) slot.startEvent->Set();
    if (slot.thread != kNoThread) {
      if (GetThreadState(slot.thread) == kThreadSuspended) ResumeEngineThread(slot.thread);
      if (std::shared_ptr<Event> ended = ThreadEndedEvent(slot.thread)) ended->Wait(kStopWaitMs);
      CloseThread(slot.thread);
      slot.thread = kNoThread;
    }
  }
  for (BlendWorkerSlot& slot : g_slots) {
    slot.startEvent.reset();
    slot.doneEvent.reset();
    slot.object = nullptr;
    slot.canvas = nullptr;
    slot.mask = nullptr;
  }
  return 1;
}

int RunBlendBanded(ImageObject* object, const Image* canvas) { return Blit(object, canvas, nullptr); }

int RunBlendBanded3(ImageObject* object, const Image* canvas, const TransitionMask* mask) {
  if (!mask) return 0;
  return Blit(object, canvas, mask);
}

}  // namespace orv
