#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "blend_fixture.h"
#include "compositor/blend_kernels.h"
#include "compositor/blend_workers.h"
#include "compositor/effect_tables.h"
#include "core/thread_table.h"
#include "platform/clock.h"

namespace orv {
namespace {

using testing::BlendScene;
using testing::MakeImage;

// What the blits of a test did: kernel calls with their strips and threads.
struct Call {
  char kernel;  // 'o' opaque, 'p' opacity, 'm' mask
  BlendStrip strip;
  std::thread::id thread;
};

struct Recorder {
  std::mutex mutex;
  std::vector<Call> calls;
  std::vector<uint32_t> frame = std::vector<uint32_t>(kScreenWidth * kScreenRows);
  BlendStrip dirty{0, 0, 1024, 575};
  std::atomic<int> locks{0}, unlocks{0};
  std::atomic<int> finished{0};

  void Record(char kernel, const BlendStrip* strip) {
    std::lock_guard lock(mutex);
    calls.push_back({kernel, *strip, std::this_thread::get_id()});
    ++finished;
  }
};

Recorder* g_recorder = nullptr;
FakeClock* g_clock = nullptr;

// Polls until done() holds, up to 30 s (a loaded machine may keep a worker
// from a processor for seconds); whether it holds.
template <class Done>
bool Await(Done done) {
  for (int k = 0; k < 3000 && !done(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

int RecordOpaque(ImageObject*, const Image*, const BlendStrip* strip) {
  g_recorder->Record('o', strip);
  return 1;
}
int RecordOpacity(ImageObject*, const Image*, const BlendStrip* strip) {
  g_recorder->Record('p', strip);
  return 1;
}
int RecordMask(ImageObject*, const Image*, const TransitionMask*, const BlendStrip* strip) {
  g_recorder->Record('m', strip);
  return 1;
}

uint32_t* LockFrame() {
  ++g_recorder->locks;
  return g_recorder->frame.data();
}
void UnlockFrame() { ++g_recorder->unlocks; }
BlendStrip DirtyRect() { return g_recorder->dirty; }

class BlendWorkersTest : public ::testing::Test {
 protected:
  // The thresholds are pinned (a test of the constants sets them back) and
  // sleeping workers are woken for any blit, so that whether a blit is
  // shared does not hang on how the machine schedules the workers. The
  // workers' deadline is judged by the engine clock, here a fake one that
  // only a test moves: a worker that a busy machine holds up is not late.
  void SetUp() override {
    SetClockForTesting(&clock);
    g_clock = &clock;
    g_recorder = &recorder;
    SetBlendFrameAccess({LockFrame, UnlockFrame, nullptr, DirtyRect});
    SetBlendSplitMinPixels(kTestSplitMinPixels);
    SetBlendWakeMinPixels(1);
  }
  void TearDown() override {
    StopBlendWorkers();
    SetBlendFrameAccess({});
    SetBlendWorkerCount(2);
    SetBlendSplitMinPixels(0);
    SetBlendWakeMinPixels(0);
    g_recorder = nullptr;
    g_clock = nullptr;
    SetClockForTesting(nullptr);
  }
  static constexpr int64_t kTestSplitMinPixels = 32768;
  // Pins the worker count and starts the workers as a game start does.
  void Start(int workers) {
    SetBlendWorkerCount(workers);
    ASSERT_EQ(InitBlendWorkers(), 1);
  }
  // A w x h object at (0, 0); 512 x 128 is enough for the workers to share it.
  ImageObject* Recording(int w = 512, int h = 128) {
    scene.Show(MakeImage(w, h, ImageFormatPng, {0xFF000000}), 0, 0);
    scene.object->kernelOpaque = RecordOpaque;
    scene.object->kernelOpacity = RecordOpacity;
    scene.object->kernelMask = RecordMask;
    return scene.object;
  }

  FakeClock clock{1000};
  Recorder recorder;
  BlendScene scene;
};

bool Same(const BlendStrip& a, const BlendStrip& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Pixels of a w x h object at (0, 0) inside a strip.
int64_t Covered(const BlendStrip& s, int w = 512, int h = 128) {
  const int64_t cw = std::max(0, std::min(s.right, w) - std::max(s.left, 0));
  const int64_t ch = std::max(0, std::min(s.bottom, h - 1) - std::max(s.top, 0) + 1);
  return cw * ch;
}

// The recorded calls of a shared blit, top to bottom, are chunks of whole
// rows that follow each other from the dirty rectangle's top to its bottom,
// each with about the same share of the object's pixels; the calling thread
// drew the first.
void ExpectChunksTile(std::vector<Call> calls, const BlendStrip& dirty, int w = 512, int h = 128) {
  ASSERT_GE(calls.size(), 2u);
  std::sort(calls.begin(), calls.end(), [](const Call& a, const Call& b) { return a.strip.top < b.strip.top; });
  const double share = static_cast<double>(Covered(dirty, w, h)) / static_cast<double>(calls.size());
  int64_t total = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    const BlendStrip& chunk = calls[i].strip;
    EXPECT_EQ(chunk.left, dirty.left);
    EXPECT_EQ(chunk.right, dirty.right);
    EXPECT_EQ(chunk.top, i == 0 ? dirty.top : calls[i - 1].strip.bottom + 1) << i;
    EXPECT_LE(chunk.top, chunk.bottom) << i;
    EXPECT_NEAR(static_cast<double>(Covered(chunk, w, h)), share, w) << i;
    total += Covered(chunk, w, h);
  }
  EXPECT_EQ(calls.back().strip.bottom, dirty.bottom);
  EXPECT_EQ(calls.front().thread, std::this_thread::get_id());
  EXPECT_EQ(total, Covered(dirty, w, h));
}

TEST_F(BlendWorkersTest, ABlitFromTheThresholdOnIsSharedInChunksOfTheObjectsRows) {
  Start(2);
  SetBlendSplitMinPixels(0);  // the constant
  constexpr int kW = 1024, kH = 512;
  ImageObject* object = Recording(kW, kH);
  // Dirty rectangles of the object's height whose widths put the pixels just
  // under and at the threshold.
  const int32_t atWidth = static_cast<int32_t>((kBlendSplitMinPixels + kH - 1) / kH);
  struct Case {
    BlendStrip dirty;
    bool shared;
  };
  const Case cases[] = {
      {{0, 0, 1024, 575}, true},  // the object's 512 rows are cut, not the dirty rectangle's 576
      {{100, 10, 100 + atWidth, 300}, Covered({100, 10, 100 + atWidth, 300}, kW, kH) >= kBlendSplitMinPixels},
      {{0, 0, atWidth - 1, kH - 1}, false},
      {{0, 0, atWidth, kH - 1}, true},
      {{10, 5, 13, 20}, false},
      {{-1, -1, -1, -1}, false},
  };
  int locks = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dirty.right);
    recorder.calls.clear();
    recorder.dirty = c.dirty;
    const uint64_t jobs = BlendWorkerJobCount();
    EXPECT_EQ(RunBlendBanded(object, nullptr), 1);
    ++locks;
    EXPECT_EQ(BlendWorkerJobCount() > jobs, c.shared);
    if (!c.shared) {
      ASSERT_EQ(recorder.calls.size(), 1u);
      EXPECT_TRUE(Same(recorder.calls[0].strip, c.dirty));
      EXPECT_EQ(recorder.calls[0].thread, std::this_thread::get_id());
      continue;
    }
    ExpectChunksTile(recorder.calls, c.dirty, kW, kH);
  }
  EXPECT_EQ(recorder.locks.load(), locks);
  EXPECT_EQ(recorder.unlocks.load(), locks);
  EXPECT_EQ(BlendWorkerCount(), 2);
}

// Waits until the workers sleep until the next ring. A blit
// that comes while they poll may find them just going to sleep, and then goes
// on without them (rightly: it does not wait for them); from their sleep the
// blit's ring is sure to wake them. A test that needs the workers to take
// part in a blit waits for this first.
bool WorkersAsleep() {
  return Await(BlendWorkersAsleep);
}

std::thread::id g_callingThread;
std::atomic<int> g_workerDraws{0};
// The calling thread's chunks wait until a worker drew one.
int RecordOnceAWorkerDrew(ImageObject*, const Image*, const BlendStrip* strip) {
  const bool here = std::this_thread::get_id() == g_callingThread;
  if (!here) ++g_workerDraws;
  if (here) Await([] { return g_workerDraws.load() > 0; });
  g_recorder->Record('o', strip);
  return 1;
}

TEST_F(BlendWorkersTest, SleepingWorkersAreWokenOnlyForALargeBlit) {
  Start(2);
  g_callingThread = std::this_thread::get_id();
  SetBlendWakeMinPixels(0);  // the constant
  constexpr int64_t kScreen = 1024 * 576;
  ASSERT_GE(512 * 128, kTestSplitMinPixels);
  ASSERT_LT(kScreen, kBlendWakeMinPixels);
  ASSERT_GE(kScreen * kBlendSmoothWakeWeight, kBlendWakeMinPixels);
  BlendScene large;
  large.Show(MakeImage(1024, 576, ImageFormatPng, {0xFF000000}), 0, 0);
  large.object->kernelOpaque = RecordOpaque;

  // Shared with awake workers, but not worth waking them: a 512 x 128 object
  // and a full-screen one drawn plainly are drawn here alone.
  ImageObject* small = Recording(512, 128);
  const uint64_t jobs = BlendWorkerJobCount();
  for (ImageObject* object : {small, large.object}) {
    recorder.calls.clear();
    ASSERT_TRUE(WorkersAsleep());
    EXPECT_EQ(RunBlendBanded(object, nullptr), 1);
    EXPECT_EQ(BlendWorkerJobCount(), jobs);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].thread, std::this_thread::get_id());
  }

  // A frame about to draw them wakes them beforehand only for a blit worth it.
  const BlendStrip screen{0, 0, 1024, 575};
  ASSERT_TRUE(WorkersAsleep());
  EXPECT_FALSE(WakeBlendWorkersFor(large.object, screen));
  EXPECT_FALSE(WakeBlendWorkersFor(nullptr, screen));
  large.object->blendMode = BlendSmooth;
  // Most of the object outside the strip, or a small object in a large strip.
  EXPECT_FALSE(WakeBlendWorkersFor(large.object, {0, 0, 1024, 99}));
  small->blendMode = BlendSmooth;
  EXPECT_FALSE(WakeBlendWorkersFor(small, screen));
  EXPECT_TRUE(WakeBlendWorkersFor(large.object, screen));

  // A full-screen smoothed object wakes them: a worker draws a chunk of it.
  large.object->kernelOpaque = RecordOnceAWorkerDrew;
  g_workerDraws = 0;
  recorder.calls.clear();
  ASSERT_TRUE(WorkersAsleep());
  EXPECT_EQ(RunBlendBanded(large.object, nullptr), 1);
  EXPECT_GT(BlendWorkerJobCount(), jobs);
  EXPECT_GE(g_workerDraws.load(), 1);
  ExpectChunksTile(recorder.calls, recorder.dirty, 1024, 576);
}

// A 512 x 128 object is cut into three shares of five chunks (4096 pixels
// each at least).
constexpr int kLateChunks = 15;
std::atomic<int> g_callerDraws{0};
// A worker holds its first chunk until every other chunk is taken; the
// calling thread's chunks wait until a worker has begun one.
int SlowOnWorkers(ImageObject*, const Image*, const BlendStrip* strip) {
  const bool here = std::this_thread::get_id() == g_callingThread;
  if (!here) {
    ++g_workerDraws;
    Await([] { return g_callerDraws.load() + g_workerDraws.load() >= kLateChunks; });
  }
  Await([] { return g_workerDraws.load() > 0; });
  g_recorder->Record('o', strip);
  if (here) ++g_callerDraws;
  return 1;
}

TEST_F(BlendWorkersTest, ALateWorkerLeavesItsChunksToTheCallingThread) {
  Start(2);
  g_callingThread = std::this_thread::get_id();
  g_workerDraws = 0;
  g_callerDraws = 0;
  ImageObject* object = Recording();
  object->kernelOpaque = SlowOnWorkers;
  ASSERT_TRUE(WorkersAsleep());
  EXPECT_EQ(RunBlendBanded(object, nullptr), 1);
  ASSERT_EQ(recorder.calls.size(), size_t{kLateChunks});
  ExpectChunksTile(recorder.calls, recorder.dirty);
  // Each worker that came is held up by the first chunk it took; the calling
  // thread drew every other one, its own share and the workers'.
  size_t here = 0;
  for (const Call& call : recorder.calls) here += call.thread == g_callingThread;
  const int workerDraws = g_workerDraws.load();
  EXPECT_GE(workerDraws, 1);
  EXPECT_LE(workerDraws, 2);
  EXPECT_EQ(here, recorder.calls.size() - static_cast<size_t>(workerDraws));
  EXPECT_EQ(BlendWorkerCount(), 2);
}

TEST_F(BlendWorkersTest, OpacitySelectsTheKernelAndZeroDrawsNothing) {
  Start(1);
  const int threads = ThreadCount();
  ImageObject* object = Recording();
  object->opacity = 0;
  EXPECT_EQ(RunBlendBanded(object, nullptr), 0);
  EXPECT_EQ(recorder.locks.load(), 0);
  EXPECT_EQ(RunBlendBanded(nullptr, nullptr), 0);
  object->opacity = 128;
  EXPECT_EQ(RunBlendBanded(object, nullptr), 1);
  object->opacity = 255;
  EXPECT_EQ(RunBlendBanded(object, nullptr), 1);
  ASSERT_EQ(recorder.calls.size(), 2u);
  EXPECT_EQ(recorder.calls[0].kernel, 'p');
  EXPECT_EQ(recorder.calls[1].kernel, 'o');
  // One worker: no thread was made and everything ran here.
  EXPECT_EQ(ThreadCount(), threads);
  EXPECT_EQ(recorder.calls[1].thread, std::this_thread::get_id());
}

TEST_F(BlendWorkersTest, ClipSpansAndMaskModesKeepTheBlitOnTheCallingThread) {
  Start(2);
  ImageObject* object = Recording();
  std::vector<EdgeEntry> spans(kScreenRows, EdgeEntry{0, 1023, 0, 0, 0, 0});
  object->geometry->clipSpans = spans.data();
  RunBlendBanded(object, nullptr);
  ASSERT_EQ(recorder.calls.size(), 1u);
  object->geometry->clipSpans = nullptr;

  const uint8_t map[256] = {};
  const std::vector<uint8_t> rule(kScreenWidth * kScreenRows);
  const TransitionMask mask{kScreenWidth, rule.data(), map};
  recorder.calls.clear();
  object->blendMode = BlendAdd;
  EXPECT_EQ(RunBlendBanded3(object, nullptr, &mask), 1);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].kernel, 'm');
  EXPECT_EQ(recorder.calls[0].thread, std::this_thread::get_id());

  recorder.calls.clear();
  object->blendMode = BlendSmooth;
  EXPECT_EQ(RunBlendBanded3(object, nullptr, &mask), 1);
  ExpectChunksTile(recorder.calls, recorder.dirty);
  for (const Call& call : recorder.calls) EXPECT_EQ(call.kernel, 'm');
}

// A worker's chunk takes 1.5 s of the engine clock (and a moment of the
// machine's, so that a blit that did not wait for it would return first);
// the calling thread's chunks wait until a worker has begun
// one, so that a worker is late rather than shut out.
int LateOnWorkers(ImageObject*, const Image*, const BlendStrip* strip) {
  if (std::this_thread::get_id() != g_callingThread) {
    ++g_workerDraws;
    g_clock->Advance(1500);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  Await([] { return g_workerDraws.load() > 0; });
  g_recorder->Record('o', strip);
  return 1;
}

TEST_F(BlendWorkersTest, MissedDeadlineDropsToOneThreadForGood) {
  Start(2);
  g_callingThread = std::this_thread::get_id();
  g_workerDraws = 0;
  ImageObject* object = Recording();
  object->kernelOpaque = LateOnWorkers;
  // One chunk for each thread.
  SetBlendSplitMinPixels(4096);
  recorder.dirty = {0, 0, 512, 15};
  ASSERT_TRUE(WorkersAsleep());
  EXPECT_EQ(RunBlendBanded(object, nullptr), 1);
  EXPECT_GE(g_workerDraws.load(), 1);
  // The late workers finished before the blit returned and unlocked the frame.
  ExpectChunksTile(recorder.calls, recorder.dirty);
  EXPECT_EQ(recorder.finished.load(), static_cast<int>(recorder.calls.size()));
  EXPECT_EQ(recorder.unlocks.load(), 1);
  EXPECT_EQ(BlendWorkerCount(), 1);

  recorder.calls.clear();
  EXPECT_EQ(RunBlendBanded(object, nullptr), 1);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].thread, std::this_thread::get_id());

  // A game restart does not bring the workers back.
  StopBlendWorkers();
  const int threads = ThreadCount();
  ASSERT_EQ(InitBlendWorkers(), 1);
  EXPECT_EQ(ThreadCount(), threads);
  recorder.calls.clear();
  RunBlendBanded(object, nullptr);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].thread, std::this_thread::get_id());
}

std::atomic<int> g_otherThreadDraws{0};
std::atomic<bool> g_awaitWorkers{false};
std::thread::id g_testThread;
// The calling thread's chunks wait until the workers drew two,
// so that they do draw some rather than the calling thread alone.
int CountingNormal(ImageObject* object, const Image* canvas, const BlendStrip* strip) {
  if (std::this_thread::get_id() != g_testThread) {
    ++g_otherThreadDraws;
  } else {
    Await([] { return !g_awaitWorkers.load() || g_otherThreadDraws.load() >= 2; });
  }
  return KernelNormal(object, canvas, strip);
}

TEST_F(BlendWorkersTest, WorkersDrawTheSamePixelsAsTheCallingThread) {
  // Alpha pairs at an odd column: a band of rows keeps every row's pairs.
  std::vector<uint32_t> pixels(301 * 200);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u);
  g_testThread = std::this_thread::get_id();
  std::vector<uint32_t> frames[2];
  for (int workers : {1, 2}) {
    Start(workers);
    g_otherThreadDraws = 0;
    g_awaitWorkers = workers == 2;
    BlendScene local;
    local.Show(MakeImage(301, 200, ImageFormatPngAlpha, pixels), 101, 41);
    local.object->kernelOpaque = CountingNormal;
    recorder.frame.assign(recorder.frame.size(), 0x80402010);
    recorder.dirty = {91, 30, 371, 300};
    if (workers == 2) {
      ASSERT_TRUE(WorkersAsleep());
    }
    EXPECT_EQ(RunBlendBanded(local.object, nullptr), 1);
    if (workers == 2) {
      EXPECT_GE(g_otherThreadDraws.load(), 2);
    } else {
      EXPECT_EQ(g_otherThreadDraws.load(), 0);
    }
    frames[workers - 1] = recorder.frame;
    StopBlendWorkers();
  }
  g_awaitWorkers = false;
  EXPECT_EQ(frames[0], frames[1]);
  EXPECT_NE(frames[0][45 * kScreenWidth + 101], 0x80402010u);
}

TEST(BlendDispatchTest, SelectBlendKernelsByMode) {
  struct Case {
    uint32_t current, mode, word;
    BlendKernel opaque;
    BlendMaskKernel mask;
  };
  const Case cases[] = {
      {BlendNormal, 0x1101, BlendNormal, KernelNormal, KernelNormalMask},
      {BlendSmooth, 0x101, BlendSmooth, KernelSmooth, KernelSmoothMask},
      {BlendNormal, 0x1002, BlendAdd, KernelAdd, KernelAddMask},
      {BlendSmooth, 3, BlendSub, KernelSub, KernelSubMask},
      {BlendNormal, 4, BlendOverlay, KernelOverlay, KernelOverlayMask},
      {BlendNormal, 5, BlendMul, KernelMul, KernelMulMask},
      {BlendSmooth, 0, BlendNormal, KernelNormal, KernelNormalMask},
      {BlendNormal, 6, BlendNormal, KernelNormal, KernelNormalMask},
  };
  ImageObject* object = AllocImageObject();
  for (const Case& c : cases) {
    object->blendMode = c.current;
    EXPECT_EQ(SelectBlendKernels(object, c.mode), 1);
    EXPECT_EQ(object->blendMode, c.word) << std::hex << c.current << " " << c.mode;
    EXPECT_EQ(object->kernelOpaque, c.opaque) << std::hex << c.mode;
    EXPECT_EQ(object->kernelMask, c.mask) << std::hex << c.mode;
  }
  EXPECT_EQ(object->kernelOpacity, KernelNormalOpacity);
  EXPECT_EQ(SelectBlendKernels(nullptr, 0x101), 0);
  FreeImageObject(&object);

  const uint8_t* p = ProductTable();
  EXPECT_EQ(p[255 * 256 + 255], 254);
  EXPECT_EQ(p[128 * 256 + 255], 127);
  EXPECT_EQ(p[255 * 256 + 1], 0);
  EXPECT_EQ(p[16 * 256 + 16], 1);
}

TEST_F(BlendWorkersTest, GameStartFillsTheEffectTables) {
  effectSinTable[64] = 0.0f;
  rainRampTable[0] = 0;
  Start(1);
  EXPECT_EQ(effectSinTable[64], 1.0f);
  EXPECT_EQ(rainRampTable[0], 0x14ADADADu);
}

}  // namespace
}  // namespace orv
