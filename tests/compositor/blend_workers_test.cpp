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
  std::atomic<int> sleepMs{0};
  std::atomic<int> finished{0};

  void Record(char kernel, const BlendStrip* strip) {
    if (const int ms = sleepMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    std::lock_guard lock(mutex);
    calls.push_back({kernel, *strip, std::this_thread::get_id()});
    ++finished;
  }
};

Recorder* g_recorder = nullptr;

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
  void SetUp() override {
    g_recorder = &recorder;
    SetBlendFrameAccess({LockFrame, UnlockFrame, nullptr, DirtyRect});
  }
  void TearDown() override {
    StopBlendWorkers();
    SetBlendFrameAccess({});
    SetBlendWorkerCount(2);
    g_recorder = nullptr;
  }
  // Pins the worker count and starts the workers as a game start does.
  void Start(int workers) {
    SetBlendWorkerCount(workers);
    ASSERT_EQ(InitBlendWorkers(), 1);
  }
  // A 512 x 128 object at (0, 0), enough pixels for the workers to share it.
  ImageObject* Recording() {
    scene.Show(MakeImage(512, 128, ImageFormatPng, {0xFF000000}), 0, 0);
    scene.object->kernelOpaque = RecordOpaque;
    scene.object->kernelOpacity = RecordOpacity;
    scene.object->kernelMask = RecordMask;
    return scene.object;
  }

  Recorder recorder;
  BlendScene scene;
};

bool Same(const BlendStrip& a, const BlendStrip& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Pixels of the 512 x 128 recording object inside a strip.
int64_t Covered(const BlendStrip& s) {
  const int64_t w = std::max(0, std::min(s.right, 512) - std::max(s.left, 0));
  const int64_t h = std::max(0, std::min(s.bottom, 127) - std::max(s.top, 0) + 1);
  return w * h;
}

TEST_F(BlendWorkersTest, ALargeBlitIsSharedInBandsOfRowsASmallOneIsNot) {
  Start(2);
  ImageObject* object = Recording();
  struct Case {
    BlendStrip dirty;
    bool shared;
  };
  const Case cases[] = {
      {{0, 0, 1024, 575}, true},     // the object's 128 rows split, not the dirty rectangle's 576
      {{100, 10, 400, 300}, true},   // 300 x 118 of the object
      {{0, 0, 255, 127}, false},     // just under the threshold: 255 x 128
      {{10, 5, 13, 20}, false},
      {{-1, -1, -1, -1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dirty.left);
    ASSERT_EQ(Covered(c.dirty) >= kBlendSplitMinPixels, c.shared);
    recorder.calls.clear();
    recorder.dirty = c.dirty;
    EXPECT_EQ(RunBlendBanded(object, nullptr), 1);
    if (!c.shared) {
      ASSERT_EQ(recorder.calls.size(), 1u);
      EXPECT_TRUE(Same(recorder.calls[0].strip, c.dirty));
      EXPECT_EQ(recorder.calls[0].thread, std::this_thread::get_id());
      continue;
    }
    ASSERT_EQ(recorder.calls.size(), 3u);
    std::sort(recorder.calls.begin(), recorder.calls.end(),
              [](const Call& a, const Call& b) { return a.strip.top < b.strip.top; });
    // Bands of whole rows that follow each other, an equal share of the
    // object's pixels each, the first drawn by the calling thread (which also
    // draws a share no worker had begun when its own was done).
    int64_t total = 0;
    for (size_t i = 0; i < 3; ++i) {
      const BlendStrip& band = recorder.calls[i].strip;
      EXPECT_EQ(band.left, c.dirty.left);
      EXPECT_EQ(band.right, c.dirty.right);
      EXPECT_EQ(band.top, i == 0 ? c.dirty.top : recorder.calls[i - 1].strip.bottom + 1);
      EXPECT_NEAR(static_cast<double>(Covered(band)), Covered(c.dirty) / 3.0, 512.0);
      if (i == 0) EXPECT_EQ(recorder.calls[i].thread, std::this_thread::get_id());
      total += Covered(band);
    }
    EXPECT_EQ(recorder.calls[2].strip.bottom, c.dirty.bottom);
    EXPECT_EQ(total, Covered(c.dirty));
  }
  EXPECT_EQ(recorder.locks.load(), 5);
  EXPECT_EQ(recorder.unlocks.load(), 5);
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
  ASSERT_EQ(recorder.calls.size(), 3u);
  for (const Call& call : recorder.calls) EXPECT_EQ(call.kernel, 'm');
}

TEST_F(BlendWorkersTest, MissedDeadlineDropsToOneThreadForGood) {
  Start(2);
  ImageObject* object = Recording();
  recorder.sleepMs = 1500;
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(RunBlendBanded(object, nullptr), 1);
  // The late workers finished before the blit returned and unlocked the frame.
  EXPECT_EQ(recorder.finished.load(), 3);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1400));
  EXPECT_EQ(recorder.unlocks.load(), 1);
  EXPECT_EQ(BlendWorkerCount(), 1);

  recorder.sleepMs = 0;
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
// The calling thread's share waits (up to 10 s) until the workers drew theirs,
// so that they do draw them rather than the calling thread once it is done.
int CountingNormal(ImageObject* object, const Image* canvas, const BlendStrip* strip) {
  if (std::this_thread::get_id() != g_testThread) ++g_otherThreadDraws;
  for (int k = 0; k < 1000 && g_awaitWorkers.load() && g_otherThreadDraws.load() < 2; ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
    EXPECT_EQ(RunBlendBanded(local.object, nullptr), 1);
    EXPECT_EQ(g_otherThreadDraws.load(), workers == 2 ? 2 : 0);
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
