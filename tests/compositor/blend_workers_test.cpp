#include <gtest/gtest.h>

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
  ImageObject* Recording() {
    scene.Show(MakeImage(8, 8, ImageFormatPng, {0xFF000000}), 0, 0);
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

TEST_F(BlendWorkersTest, DirtyRectangleSplitsIntoTwoStripsFromWidthFour) {
  Start(2);
  ImageObject* object = Recording();
  struct Case {
    BlendStrip dirty;
    std::vector<BlendStrip> strips;  // one strip: drawn on the calling thread
  };
  const Case cases[] = {
      {{10, 5, 13, 20}, {{10, 5, 13, 20}}},
      {{10, 5, 14, 20}, {{10, 5, 12, 20}, {12, 5, 14, 20}}},
      {{10, 5, 15, 20}, {{10, 5, 13, 20}, {13, 5, 16, 20}}},
      {{-1, -1, -1, -1}, {{-1, -1, -1, -1}}},
  };
  for (const Case& c : cases) {
    recorder.calls.clear();
    recorder.dirty = c.dirty;
    EXPECT_EQ(RunBlendBanded(object, nullptr), 1);
    ASSERT_EQ(recorder.calls.size(), c.strips.size());
    for (const BlendStrip& strip : c.strips) {
      bool found = false;
      for (const Call& call : recorder.calls) {
        if (!Same(call.strip, strip)) continue;
        found = true;
        EXPECT_EQ(call.kernel, 'o');
        EXPECT_EQ(call.thread == std::this_thread::get_id(), c.strips.size() == 1);
      }
      EXPECT_TRUE(found) << strip.left << ".." << strip.right;
    }
  }
  EXPECT_EQ(recorder.locks.load(), 4);
  EXPECT_EQ(recorder.unlocks.load(), 4);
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
  ASSERT_EQ(recorder.calls.size(), 2u);
  EXPECT_EQ(recorder.calls[0].kernel, 'm');
  EXPECT_NE(recorder.calls[0].thread, std::this_thread::get_id());
}

TEST_F(BlendWorkersTest, MissedDeadlineDropsToOneThreadForGood) {
  Start(2);
  ImageObject* object = Recording();
  recorder.sleepMs = 1500;
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(RunBlendBanded(object, nullptr), 0);  // neither worker delivered in time
  // The late workers finished before the blit returned and unlocked the frame.
  EXPECT_EQ(recorder.finished.load(), 2);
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

TEST_F(BlendWorkersTest, WorkersDrawTheSamePixelsAsTheCallingThread) {
  // A straight copy has no pairs to disagree on, so both ways give the same frame.
  std::vector<uint32_t> pixels(64 * 32);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u);
  std::vector<uint32_t> frames[2];
  for (int workers : {1, 2}) {
    Start(workers);
    BlendScene local;
    local.Show(MakeImage(64, 32, ImageFormatPng, pixels), 101, 40);
    recorder.frame.assign(recorder.frame.size(), 0);
    recorder.dirty = {90, 30, 171, 80};
    EXPECT_EQ(RunBlendBanded(local.object, nullptr), 1);
    frames[workers - 1] = recorder.frame;
    StopBlendWorkers();
  }
  EXPECT_EQ(frames[0], frames[1]);
  EXPECT_EQ(frames[0][45 * kScreenWidth + 101], pixels[5 * 64]);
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
