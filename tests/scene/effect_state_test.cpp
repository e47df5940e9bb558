// Saved effect states: the common animated record, Plain's flag, and loads
// that continue, end at once or fail.
#include <gtest/gtest.h>

#include "platform/byte_reader.h"
#include "scene/effect_fixture.h"
#include "scene/effects/effect_cores.h"
#include "scene/node_path.h"
#include "scene/scene_root.h"

namespace orv::test {
namespace {

using EffectStateTest = EffectFrameTest;

// Builds the bytes of a saved animated effect: three 32-bit numbers, the tempo's characters, a
// four-byte zero that ends them, then the progress. Progress is in 16.16 fixed point, so one step
// is 1 << 16. Without withZero the progress follows the tempo directly.
std::vector<uint8_t> Record(int32_t first, int32_t second, int32_t duration, std::string_view tempo,
                            int32_t progress, bool withZero = true) {
  ByteWriter w;
  w.I32(first);
  w.I32(second);
  w.I32(duration);
  w.Bytes(tempo);
  if (withZero) w.U32(0);
  w.I32(progress);
  return w.bytes();
}

// Loads a state as the effect called name, which both picks the loader and is set on the node
// before it runs. The scene lock is taken here. used receives the read position even when the load
// fails.
bool Load(SceneNode* node, std::string_view name, const std::vector<uint8_t>& bytes, size_t* used = nullptr) {
  SceneLockGuard lock;
  node->effectName = std::string(name);
  ByteReader in(bytes.data(), bytes.size());
  const bool ok = LoadLayerEffectState(name)(*node, in);
  if (used) *used = in.pos();
  return ok;
}

TEST_F(EffectStateTest, AMosaicSavedAtFortyPercentContinuesThere) {
  SceneNode* node = PatternNode("pic", 0, 0, 640, 480);
  Image* own = node->sprite->image;
  ASSERT_EQ(Attach(node, "Mosaic", 1000, 1000, 0, "InQuad"), 1);
  // Setting the progress by hand stands in for 24 frame turns; 24 of 60 steps is the forty
  // percent.
  Animation(node)->progress = 24u << 16;  // 24 of 60 steps
  ByteWriter out;
  SaveLayerEffectState(node->effectName)(*node, out);
  EXPECT_EQ(out.bytes(), Record(1000, 0, 1000, "InQuad", 24 << 16));

  {
    SceneLockGuard lock;
    EndLayerEffect(*node);
  }
  ASSERT_EQ(node->sprite->image, own);
  size_t used = 0;
  ASSERT_TRUE(Load(node, "Mosaic", out.bytes(), &used));
  // The loader must stop exactly at the record's end, or whatever is read next from the same
  // stream would start at the wrong byte.
  EXPECT_EQ(used, out.size());
  ASSERT_NE(Animation(node), nullptr);
  EXPECT_EQ(Animation(node)->progress, 24u << 16);
  EXPECT_EQ(Animation(node)->tempo, "InQuad");
  Turn();
  // One turn adds one step to the loaded progress, which shows that the run goes on from step 24
  // and does not restart.
  EXPECT_EQ(Animation(node)->progress, 25u << 16);
  EXPECT_NE(node->sprite->image, own);
}

// A second number of 0 means the effect goes at its end and the node has its own image again; the
// Mosaic with 500 there stays attached. 1000 ms make 60 steps and 100 ms make 6, so the progress
// values here lie at the end, past it, or, in the last case, well before it.
TEST_F(EffectStateTest, ALoadAtOrPastTheEndRunsTheEndRule) {
  SceneNode* mosaic = PatternNode("mosaic", 0, 0, 64, 64);
  Image* own = mosaic->sprite->image;
  ASSERT_TRUE(Load(mosaic, "Mosaic", Record(1000, 0, 1000, "", 60 << 16)));
  EXPECT_FALSE(mosaic->effectState);
  EXPECT_EQ(mosaic->sprite->image, own);

  SceneNode* kept = PatternNode("kept", 100, 0, 64, 64);
  ASSERT_TRUE(Load(kept, "Mosaic", Record(1000, 500, 1000, "", 70 << 16)));
  EXPECT_TRUE(kept->effectState);
  // The finished effect keeps its state but has no update routine left to advance it.
  EXPECT_EQ(kept->effectUpdateSlot, nullptr);

  SceneNode* wave = PatternNode("wave", 200, 0, 64, 64);
  ASSERT_TRUE(Load(wave, "SuperWave", Record(1000, 0, 100, "", 6 << 16)));
  EXPECT_FALSE(wave->effectState);

  SceneNode* ripple = PatternNode("ripple", 300, 0, 64, 64);
  Image* rippleOwn = ripple->sprite->image;
  ASSERT_TRUE(Load(ripple, "Ripple", Record(500, 0, 100, "", 6 << 16)));
  EXPECT_FALSE(ripple->effectState);
  EXPECT_EQ(ripple->sprite->image, rippleOwn);

  // The same 6 steps that ended the 100 ms ripple are a tenth of this 1000 ms run, so the progress
  // is kept as loaded.
  SceneNode* going = PatternNode("going", 400, 0, 64, 64);
  ASSERT_TRUE(Load(going, "Ripple", Record(500, 1000, 1000, "", 6 << 16)));
  EXPECT_TRUE(going->effectState);
  EXPECT_EQ(Animation(going)->progress, 6u << 16);
}

TEST_F(EffectStateTest, RecordsOutsideTheRulesFail) {
  SceneNode* node = PatternNode("pic", 0, 0, 64, 64);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> cut = Record(1000, 0, 1000, "Tempo", 0);
  // Keeps the three numbers (12 bytes), the five characters of the tempo and only two of the
  // zero's four bytes.
  cut.resize(12 + 5 + 2);
  const Case cases[] = {
      {"tempo without its zero", Record(1000, 0, 1000, "Tempo", 0, false)},
      {"record cut inside the zero", cut},
      {"first number above 1000", Record(1001, 0, 1000, "", 0)},
      {"second number below 0", Record(0, -1, 1000, "", 0)},
      {"negative progress", Record(0, 1000, 1000, "", -5)},
      {"empty record", {}},
  };
  // The cases share one node, so a refused record must leave no state behind for the next one to
  // meet.
  for (const Case& c : cases) {
    EXPECT_FALSE(Load(node, "Mosaic", c.bytes)) << c.what;
    EXPECT_FALSE(node->effectState) << c.what;
  }
  // A name without a state reads nothing.
  size_t used = 1;
  EXPECT_TRUE(Load(node, "Monochrome", Record(0, 0, 0, "", 0), &used));
  EXPECT_EQ(used, 0u);
  // Even an empty buffer succeeds here, while the same empty record fails for Mosaic, which has a
  // state to read.
  EXPECT_TRUE(Load(node, "Unknown", {}, &used));
  EXPECT_EQ(used, 0u);
}

// Plain saves just a four-byte flag, low byte first, that is 1 on a newly created node. Loading 0
// and saving again proves that the load replaced the flag.
TEST_F(EffectStateTest, PlainKeepsItsCaptureFlag) {
  ASSERT_EQ(CreateEffectNode("fx", kFrameOwner, "", "", 0, "0", "0", "64", "64", "Plain"), 1);
  SceneNode* fx;
  {
    SceneLockGuard lock;
    fx = FindNodeByPath(FindFirstTopNode(kFrameOwner), "fx");
  }
  ASSERT_NE(fx, nullptr);
  ByteWriter out;
  SaveLayerEffectState("Plain")(*fx, out);
  EXPECT_EQ(out.bytes(), (std::vector<uint8_t>{1, 0, 0, 0}));
  size_t used = 0;
  ASSERT_TRUE(Load(fx, "Plain", {0, 0, 0, 0}, &used));
  EXPECT_EQ(used, 4u);
  ByteWriter again;
  SaveLayerEffectState("Plain")(*fx, again);
  EXPECT_EQ(again.bytes(), (std::vector<uint8_t>{0, 0, 0, 0}));
  // Two bytes cannot hold the four-byte flag, so the load fails.
  EXPECT_FALSE(Load(fx, "Plain", {0, 0}));
}

}  // namespace
}  // namespace orv::test
