/*
 * Runs the frame thread and the renders made outside it. StartSceneEngine resets the scene state
 * and starts the thread, which then waits on frameRunEvent until SuspendFrames(1) sets it; from
 * there each turn runs the update pass and then the render pass. SuspendFrames(0) and the capture
 * hold make turns return without work, while RenderNow and RedrawAllNow let other callers draw at
 * once. The switches are atomics that any thread may read, and the node lists are guarded by the
 * scene lock. StopSceneEngine clears the running flag, wakes the thread and waits a limited time
 * for it to end.
 */
#include "scene/scene_engine.h"
#include "scene/movie_node.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "core/engine_state.h"
#include "core/thread_table.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "scene/clip_area.h"
#include "scene/draw_list.h"
#include "scene/edit_gates.h"
#include "scene/move_action.h"
#include "scene/scene_draw.h"
#include "scene/scene_env.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/cube_node.h"
#include "scene/scene_root.h"
#include "scene/timed_actions.h"
#include "core/wait_events.h"

namespace orv {

namespace {

struct SceneEngine {
  std::atomic<int> running{0};
  std::atomic<int> framesSuspended{0};
  std::atomic<int> framesHeldByCapture{0};
  std::atomic<int> fullSceneUpdate{0};
  std::atomic<int> hideFlag{0};
  std::atomic<ThreadHandle> frameThread{kNoThread};
  std::atomic<pid_t> frameTid{0};
  std::atomic<int> lowPriority{0};
  std::atomic<uint64_t> frameTurnsRun{0};  // turns whose passes ran to their end
  std::atomic<int> frameBaseNice{0};  // the nice the frame thread started with
  // Lives as long as the process: an abandoned frame thread may still read it.
  Event frameRunEvent{EventKind::kManualReset, false};
  SceneFrameHooks hooks;
};

// Allocated once and never deleted, so no destructor at process exit takes the state away from a
// frame thread that is still running.
SceneEngine& Scene() {
  static SceneEngine* engine = new SceneEngine();
  return *engine;
}

// True for states 256 to 511: 400 is 0x190 and masks to 256, while 512 does not.
bool InRunningState(int state) { return (state & ~0xFF) == 256; }

void ResumeMediaLocked() {
  SceneLockGuard lock;
  ResumeSceneMedia(0);
}

// "Below normal" is relative to the priority the frame thread was started
// with: a process that already runs niced (nice 10, say) may not set the
// absolute value 5, which would raise it.
bool ApplyFramePriority(pid_t tid, int low) {
  const int base = Scene().frameBaseNice.load();
  // With a base of 0 low gives 5, with 10 it gives 15, and with 17 the sum of 22 is held at 19,
  // the weakest nice value there is.
  const int target = low ? std::min(base + kBelowNormalNice, 19) : base;
  return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), target) == 0;
}

void FrameThreadMain(void*) {
  SceneEngine& s = Scene();
  const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  // getpriority can return -1 as a real nice value, so only errno tells a failure; it has to be
  // cleared before the call.
  errno = 0;
  const int inherited = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  s.frameBaseNice.store(errno == 0 ? inherited : 0);
  if (s.lowPriority.load()) ApplyFramePriority(tid, 1);
  // Published after frameBaseNice, because another thread that sees a non-zero id may call
  // ApplyFramePriority at once and needs the base value.
  s.frameTid.store(tid);
  // The first wait has no limit: the thread sits here until the frames are first resumed, the
  // engine stops or the program quits.
  WaitAny({&s.frameRunEvent, &Engine().quitEvent}, kWaitInfinite);
  // Nothing is drawn once quitting: the turn under way when the quit came ends
  // under the scene lock, and the loop starts no other.
  if (SceneQuitting()) return;
  // The node clocks are set to the present, so the time spent waiting is not taken for scene time.
  ResumeMediaLocked();
  MarkWholeScreenDirty();
  while (s.running.load() && InRunningState(SceneEngineState()) && !SceneQuitting()) {
    if (!s.frameRunEvent.IsSet()) {
      // The wait is limited to 1500 ms so that the loop condition is tested again even when
      // neither event comes. Each round also resets the node clocks, which keeps suspended time
      // out of the animations.
      WaitAny({&s.frameRunEvent, &Engine().quitEvent}, 1500);
      if (SceneQuitting()) break;
      ResumeMediaLocked();
      continue;
    }
    RunFrameTurn();
    int state = SceneEngineState();
    // Inside the running range, only 256 and 400 let turns go on. In a state such as 257 the
    // thread polls every 4 ms until one of those two returns or the state leaves the range, and
    // then resets the clocks for the time lost.
    if (InRunningState(state) && state != 400 && (state & 0xFF) != 0) {
      while (!SceneQuitting()) {
        state = SceneEngineState();
        if (state == 400 || (state & 0xFF) == 0 || !InRunningState(state)) break;
        SleepMs(4);
      }
      if (SceneQuitting()) break;
      ResumeMediaLocked();
    }
  }
}

}  // namespace

SceneFrameHooks& GetSceneFrameHooks() { return Scene().hooks; }

Event& FrameRunEvent() { return Scene().frameRunEvent; }

void SetFullSceneUpdate(bool on) { Scene().fullSceneUpdate.store(on); }
bool FullSceneUpdate() {
  return Scene().fullSceneUpdate.load() || SceneVariableTrue("$SYSTEM_full_scene_update");
}
void SetSceneHideFlag(bool on) { Scene().hideFlag.store(on); }
bool SceneHideFlag() { return Scene().hideFlag.load() != 0; }
void SetFramesHeldByCapture(bool held) { Scene().framesHeldByCapture.store(held); }
bool FramesHeldByCapture() { return Scene().framesHeldByCapture.load() != 0; }
bool FramesSuspended() { return Scene().framesSuspended.load() != 0; }
bool IsSceneEngineRunning() { return Scene().running.load() != 0; }
int32_t FrameThreadId() { return Scene().frameTid.load(); }
bool OnFrameThread() {
  const pid_t tid = Scene().frameTid.load();
  // 0 stands for no frame thread, so it is ruled out before the comparison.
  return tid != 0 && tid == static_cast<pid_t>(syscall(SYS_gettid));
}

bool SetFrameThreadPriority(int low) {
  SceneEngine& s = Scene();
  // Stored before the thread id is looked at, since FrameThreadMain reads it at its start; with no
  // thread yet, remembering the wish is all there is to do and counts as success.
  s.lowPriority.store(low ? 1 : 0);
  const pid_t tid = s.frameTid.load();
  return tid == 0 || ApplyFramePriority(tid, low);
}

// The event alone decides here whether frames may run; framesSuspended and the capture hold are
// not looked at.
bool IsFrameThreadRunning() { return IsSceneEngineRunning() && Scene().frameRunEvent.IsSet(); }

int InitSceneEngine() {
  SceneEngine& s = Scene();
  {
    SceneLockGuard lock;
    ClearSceneRoots();
    ClearDrawLists();
    ResetScreenClipArea();
  }
  // Left unset, so a new frame thread waits until SuspendFrames(1).
  s.frameRunEvent.Rearm(false);
  ResetEditGates();
  s.framesSuspended.store(0);
  s.framesHeldByCapture.store(0);
  RegisterTimedActionSlots();
  RegisterMoveSlots();
  RegisterMovieSlots();
  s.running.store(1);
  return 1;
}

int StartSceneEngine() {
  SceneEngine& s = Scene();
  // Also returns here when InitSceneEngine alone was called before: running is then 1, and no
  // thread is started.
  if (s.running.load()) return 1;
  if (!CreateWaitEvents()) return 0;
  // Sets running before the thread exists; the thread's loop would end at once if it found 0.
  InitSceneEngine();
  ThreadHandle thread = StartThread(1, FrameThreadMain, nullptr);
  if (thread == kNoThread) {
    // Takes back what InitSceneEngine set, so that a later call can try again.
    s.running.store(0);
    return 0;
  }
  s.frameThread.store(thread);
  SetFrameThreadEndedEvent(ThreadEndedEvent(thread));
  return 1;
}

int StopSceneEngine() {
  SceneEngine& s = Scene();
  ThreadHandle thread = s.frameThread.load();
  // A second stop finds running already 0 and no thread, and does nothing. An engine set up by
  // InitSceneEngine alone has running 1 and still goes through the cleanup below.
  if (!s.running.exchange(0) && thread == kNoThread) return 1;
  SleepMs(10);
  s.frameRunEvent.Set();  // a waiting frame thread wakes and sees the stop
  Engine().stateChangedEvent.Set();
  if (thread != kNoThread) {
    uint32_t start = NowMs();
    // Polls for up to 5 seconds and then waits at most twice 1500 ms on the ended event, so a
    // stuck thread holds up the shutdown for about 8 seconds.
    while (IsThreadRunning(thread) && NowMs() - start < 5000) {
      SleepMs(10);
      Engine().stateChangedEvent.Set();
    }
    if (std::shared_ptr<Event> ended = ThreadEndedEvent(thread)) {
      if (!ended->Wait(1500)) ended->Wait(1500);
    }
    // A thread that still runs is left to itself; it only touches what lives
    // for the whole process.
    CloseThread(thread);
    s.frameThread.store(kNoThread);
    // Without this, OnFrameThread and SetFrameThreadPriority would go on using the id of a closed
    // thread.
    s.frameTid.store(0);
    SetFrameThreadEndedEvent(nullptr);
  }
  // Undoes the Set above that woke the thread, so IsFrameThreadRunning stays false and the event
  // is unset again.
  s.frameRunEvent.Reset();
  ResetEditGates();
  if (s.hooks.releaseFrameLayer) s.hooks.releaseFrameLayer();
  CloseWaitEvents();
  return 1;
}

void RunFrameTurn() {
  SceneEngine& s = Scene();
  // Returns before the count at the end, so frameTurnsRun moves only for turns whose passes ran.
  if (s.framesHeldByCapture.load() || s.framesSuspended.load()) return;
  // Normally one lock spans both passes, so a change made under the lock cannot fall between
  // update and render. In skip mode the passes take the lock themselves, and it must not be held
  // here.
  if (!SceneSkipMode()) {
    SceneLockGuard lock;
    UpdatePass(false);
    RenderPass(false);
  } else {
    UpdatePass(true);
    RenderPass(true);
  }
  s.frameTurnsRun.fetch_add(1);
}

uint64_t FrameTurnsRun() { return Scene().frameTurnsRun.load(); }

int SuspendFrames(int resume) {
  SceneEngine& s = Scene();
  if (!s.running.load() || SceneQuitting()) return 1;
  if (!resume) {
    // Set before the lock is taken, so no new turn starts its work. Outside skip mode, getting the
    // lock then means that the turn under way has ended.
    s.framesSuspended.store(1);
    {
      SceneLockGuard lock;
      s.frameRunEvent.Reset();
    }
    if (!SceneSkipMode() && !IsAnySpriteAnimating()) {
      SceneLockGuard lock;
      // Marks the whole screen so that this last frame shows the scene complete while the commands
      // that follow change it.
      MarkWholeScreenDirty();
      RenderNow();
    }
    return 1;
  }
  {
    SceneLockGuard lock;
    // Comes before the render: DrawImageSlot does not draw a node until shown is set.
    MarkAllNodesForRedraw();
    if (!SceneSkipMode() && NeedsFullRedraw()) {
      MarkWholeScreenDirty();
      RenderNow();
    }
    ResumeSceneMedia(0);
    // The frame thread may wake from here on, but its turns return at once until framesSuspended
    // is cleared below.
    s.frameRunEvent.Set();
  }
  s.framesSuspended.store(0);
  return 1;
}

int RenderNow() {
  SceneEngine& s = Scene();
  if (s.framesHeldByCapture.load()) return 0;
  // An active frame layer replaces the scene. It is presented only in states 256 and 400; in the
  // others the result stays 0, yet the dirty rectangle is cleared all the same.
  if (s.hooks.frameLayerActive && s.hooks.frameLayerActive()) {
    LockFrameBuffer();
    if (s.hooks.drawFrameLayer) s.hooks.drawFrameLayer();
    UnlockFrameBuffer();
    int state = SceneEngineState();
    int result = 0;
    if (state == 256 || state == 400) result = PresentFrame(true);
    ClearDirtyRect();
    return result;
  }
  // Sorting comes first because the index found below is a position in the sorted list.
  SortDrawList(0);
  ClearCanvasImages();
  int first = FindFirstDrawnEntry(nullptr);
  // An empty list leaves the frame buffer untouched and presents nothing.
  if (first < 0) return 0;
  ClearFrameBuffer();
  LockFrameBuffer();
  DrawList& list = CurrentDrawList();
  // Starts at the first entry that can be seen; those before it are covered and are not drawn.
  for (size_t i = static_cast<size_t>(first); i < list.entries.size(); ++i)
    RunSlot(*list.entries[i], list.entries[i]->drawSlot);
  UnlockFrameBuffer();
  return PresentFrame(false);
}

// Unlike RenderNow, this goes through the list from its first entry with no test for covered
// nodes, and runs whether or not a capture holds the frames.
int RedrawAllNow(bool skipHideable) {
  ClearFrameBuffer();
  MarkWholeScreenDirty();
  SortDrawList(0);
  ClearCanvasImages();
  LockFrameBuffer();
  for (SceneNode* node : CurrentDrawList().entries) {
    if (skipHideable && node->hideable) continue;
    RunSlot(*node, node->drawSlot);
  }
  UnlockFrameBuffer();
  return 1;
}

void PauseSceneMedia() {
  SceneFrameHooks& hooks = Scene().hooks;
  if (!hooks.pauseNodeMedia) return;
  for (SceneNode* node : CurrentDrawList().entries) {
    if (SceneQuitting()) break;
    hooks.pauseNodeMedia(*node);
  }
}

void ResumeSceneMedia(int keepMovies) {
  const uint64_t nowUs = SceneNowUs();
  // The trail clocks count milliseconds in 32 bits, the update time microseconds: 1500000 us
  // becomes 1500. The cut to 32 bits wraps after about 49.7 days.
  const uint32_t now = static_cast<uint32_t>(nowUs / 1000);
  SceneFrameHooks& hooks = Scene().hooks;
  for (SceneNode* node : CurrentDrawList().entries) {
    if (SceneQuitting()) break;
    SetNodeUpdateTime(*node, nowUs);
    for (uint32_t& c : node->trail.clocks) c = now;
    if (node->cube) node->cube->dirty = 1;
    if (hooks.resumeNodeMedia) hooks.resumeNodeMedia(*node, keepMovies);
  }
}

void MarkAllNodesForRedraw() {
  for (SceneNode* node : CurrentDrawList().entries) {
    for (ActionState& a : node->actions) a.armed = 1;
    node->shown = 1;
    // A node already waiting for a redraw is not marked again, which saves MarkNodeDirty's search
    // of the draw list.
    if (!node->needsRedraw) {
      node->needsRedraw = 1;
      MarkNodeDirty(*node);
    }
  }
}

// Image objects carry no animation of their own yet: nothing animates.
bool IsAnySpriteAnimating() { return false; }

void ClearCanvasImages() {
  for (SceneNode* node : CurrentDrawList().entries) {
    ImageObject* s = node->sprite.get();
    // Only canvas images are cleared, as they are composed anew for each render and would
    // otherwise keep the last one's pixels. The fill counts pixels, not bytes.
    if (s && s->image && s->image->format == ImageFormatCanvas)
      std::fill(s->image->pixels, s->image->pixels + ImageBlockPixels(s->image), 0u);
  }
}

}  // namespace orv
