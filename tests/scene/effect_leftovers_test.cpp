// What an effect leaves on the screen: whatever ends it (its own end, another
// effect put in its place, the node deleted) the next frames show the scene as
// a redraw of the whole screen shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compositor/effect_tables.h"
#include "core/settings.h"
#include "scene/effect_fixture.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

enum class Ending { Replaced, NodeDeleted, ParentDeleted };

const char* EndingName(Ending e) {
  switch (e) {
    case Ending::Replaced: return "replaced";
    case Ending::NodeDeleted: return "node deleted";
    case Ending::ParentDeleted: return "parent deleted";
  }
  return "";
}

struct EffectCase {
  const char* name;
  bool area;  // made by CreateEffect over an area, else drawn on a picture
  int32_t first, second;
};

// Every effect kind, mid-way through a 2-second run.
const EffectCase kEffects[] = {
    {"Plain", true, 0, 0},        {"NegaPosi", true, 0, 0},   {"Monochrome", true, 0, 0},
    {"Sepia", true, 0, 0},        {"TaviroBlue", true, 0, 0}, {"Lens", true, 0, 0},
    {"Drop", true, 0, 0},         {"FloatBubble", false, 0, 0}, {"Rain", true, 0, 0},
    {"LookupRain", true, 0, 0},   {"Mosaic", false, 1000, 0}, {"LowWave", false, 1000, 300},
    {"MiddleWave", false, 300, 0}, {"HighWave", false, 1000, 0}, {"SuperWave", false, 1000, 500},
    {"Spiral", false, 0, 1000},   {"SoftSplit", false, 0, 1000}, {"Split", false, 0, 500},
    {"HardSplit", false, 0, 1000}, {"TurnOver", false, 0, 1000}, {"Ripple", false, 1000, 0},
};

class EffectLeftoversTest : public EffectFrameTest {
 protected:
  void SetUp() override {
    EffectFrameTest::SetUp();
    game_.Write("data/particle.png", MakePng(24, 20, 6, 8, false, [](int x, int y, int c) {
                  return c == 3 ? 200u : unsigned((x * 37 + y * 91 + c * 60) & 255);
                }));
    base_ = GetBasePath();
    ASSERT_EQ(SetBasePath(game_.path() + "/"), 1);
  }
  void TearDown() override {
    SetBasePath(base_);
    EffectFrameTest::TearDown();
  }
  // Pixels that differ between the shown picture and a redraw of the whole
  // screen a frame later (for a scene where nothing moves any more).
  int StalePixels() {
    const std::vector<uint32_t> shown = capture_.Picture();
    WholeTurn();
    return static_cast<int>(capture_.CountDifferences(shown, 0xFFFFFF));
  }

  // Pixels that are not the background outside the rows the node's sprite
  // draws now (a pixel of tolerance at each end of a row).
  int LeftOutsideTheRows(const SceneNode* node, uint32_t background) {
    int left = 0;
    capture_.ReadPicture(
        [&](const uint32_t* shown) { left = CountOutsideTheRows(shown, *node->sprite->geometry, background); });
    return left;
  }
  // Read in place under the capture's mutex, on the thread that runs the
  // frames: the thread checker's look at each pixel only slowed it down.
  __attribute__((no_sanitize("thread"))) static int CountOutsideTheRows(const uint32_t* shown,
                                                                         const SpriteGeometry& g,
                                                                         uint32_t background) {
    int left = 0;
    for (int y = 0; y < kFrameHeight; ++y) {
      const EdgeEntry& e = g.edges[y];
      const bool drawn = e.xMin < kFrameWidth && e.xMax >= 0 && e.xMax >= e.xMin;
      for (int x = 0; x < kFrameWidth; ++x) {
        if (drawn && x >= e.xMin - 1 && x <= e.xMax + 1) continue;
        left += (shown[size_t(y * kFrameWidth + x)] & 0xFFFFFF) != background;
      }
    }
    return left;
  }

  TempDir game_;
  std::string base_;
};

TEST_F(EffectLeftoversTest, NothingOfAnEffectStaysOnceItIsGone) {
  SetRandomSourceForTesting([n = 0u]() mutable { return (n += 7919) & 0x7FFF; });
  MakeImageNode("bg", 0, 0, kFrameWidth, kFrameHeight, 0x336699)->shown = 1;
  for (const EffectCase& c : kEffects) {
    for (Ending ending : {Ending::Replaced, Ending::NodeDeleted, Ending::ParentDeleted}) {
      SCOPED_TRACE(std::string(c.name) + ", " + EndingName(ending));
      SceneNode* parent = MakeImageNode("p", 0, 0, 1, 1, 0x000000, 1);
      parent->shown = 1;
      parent->sprite->opacity = 0;
      SceneNode* node = nullptr;
      if (c.area) {
        ASSERT_TRUE(CreateEffectNode("p/fx", kFrameOwner, "", "", 10, "300", "150", "240", "240", c.name));
        SceneLockGuard lock;
        node = FindNodeByPath(FindFirstTopNode(kFrameOwner), "p/fx");
        ASSERT_NE(node, nullptr);
        node->shown = 1;
      } else {
        node = PatternNode("p/fx", 300, 150, 240, 200);
        node->priority = 10;
        ASSERT_EQ(Attach(node, c.name, 2000, c.first, c.second), 1);
      }
      WholeTurn();
      // 0.64 s in, drawn every fourth frame (each frame drawn is as telling,
      // and a frame is slow under the thread checker).
      for (int i = 0; i < 10; ++i) {
        clock_->Advance(3 * FrameIntervalMs());
        DrawnTurn();
      }
      switch (ending) {
        case Ending::Replaced:
          ASSERT_EQ(Attach(node, "Spiral", 0, 0, 0), 1);  // draws the node as it is
          break;
        case Ending::NodeDeleted: ASSERT_EQ(DeleteNodesByPath(kFrameOwner, "p/fx"), 1); break;
        case Ending::ParentDeleted: ASSERT_EQ(DeleteNodesByPath(kFrameOwner, "p"), 1); break;
      }
      for (int i = 0; i < 3; ++i) DrawnTurn();
      EXPECT_EQ(StalePixels(), 0);
      DeleteNodesByPath(kFrameOwner, "p");
      WholeTurn();
    }
  }
}

// Waves animate the rows' extent: a wave that narrows, or ends, leaves none of
// the wider rows it drew before.
TEST_F(EffectLeftoversTest, WavesLeaveNoRowsBehindAsTheyNarrowAndEnd) {
  struct Wave {
    const char* name;
    int32_t first, second;
  };
  for (const Wave& w : {Wave{"MiddleWave", 300, 0}, Wave{"LowWave", 1000, 200}, Wave{"HighWave", 600, 0},
                        Wave{"SuperWave", 1000, 0}}) {
    SCOPED_TRACE(w.name);
    MakeImageNode("bg", 0, 0, kFrameWidth, kFrameHeight, 0x336699)->shown = 1;
    SceneNode* node = PatternNode("pic", 400, 100, 200, 300);
    node->priority = 1;
    ASSERT_EQ(Attach(node, w.name, 1000, w.first, w.second), 1);
    WholeTurn();
    for (int i = 0; i < 90; ++i) {
      DrawnTurn();
      if (node->effectState) ASSERT_EQ(LeftOutsideTheRows(node, 0x336699u), 0) << "frame " << i;
    }
    EXPECT_EQ(node->effectState != nullptr, w.second != 0) << "ran to its end";
    // Once the wave is gone every pixel beside the picture is the background.
    EXPECT_EQ(LeftOutsideTheRows(node, 0x336699u), 0);
    if (w.second == 0) EXPECT_EQ(StalePixels(), 0);
    DeleteNodesByPath(kFrameOwner, "pic");
    DeleteNodesByPath(kFrameOwner, "bg");
    WholeTurn();
  }
}

}  // namespace
}  // namespace orv::test
