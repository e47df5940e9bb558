// Request verbs over real nodes: a generic node, colour and texture image
// nodes, a process node and a scrollbar, each answering through the handler
// its creation core installed, with frames turned on a capture display.
#include "scene/request_verbs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "compositor/image_object.h"
#include "scene/change_cores.h"
#include "scene/creation_cores.h"
#include "scene/frame_fixture.h"
#include "scene/node_path.h"
#include "scene/node_request.h"
#include "scene/slider.h"

namespace orv::test {
namespace {

// Sends verbs to nodes and checks the result, the fields they change and, after WholeTurn, the
// pixels. Verb runs the node's installed handler directly under the scene lock, while Request
// finds its node by path or alias first. The handlers are layered: list verbs fall back to the
// image verbs and those to the generic ones, so a bare node given another handler still answers in
// part. Tables mostly run on one node, each row starting from what the row before left.
class RequestVerbTest : public FrameTest {
 protected:
  SceneNode* At(const std::string& path) {
    SceneLockGuard lock;
    // The lock covers the lookup alone, so the pointer holds only until something deletes the
    // node.
    return FindNodeByPath(FindFirstTopNode(kFrameOwner), path);
  }
  SceneNode* Image(const std::string& path, int x, int y, uint32_t colour, bool colourImage) {
    ImageObject* object = CreateImageObject(20, 20, colour, 255);
    if (colourImage) object->image->format = ImageFormatColor;
    std::string sx = std::to_string(x), sy = std::to_string(y);
    // On success the object belongs to the node; on failure it is still ours to free.
    if (!CreateImageNode(object, kFrameOwner, "", "", path, 0, sx, sy)) {
      FreeImageObject(&object);
      return nullptr;
    }
    SceneNode* node = At(path);
    node->shown = 1;
    return node;
  }
  SceneNode* Plain(const std::string& path) {
    SceneLockGuard lock;
    return CreateNodeByPath(kFrameOwner, path);
  }
  int Verb(SceneNode* node, const std::string& verb) {
    SceneLockGuard lock;
    NodeRequest request;
    request.verb = verb;
    return RunNodeVerb(*node, request);
  }
  int Request(const std::string& pattern, const std::string& verb) { return RequestNodes(pattern, kFrameOwner, verb); }
};

TEST(VerbMatch, WordEndsAtTheEndATabOrASpaceAndCaseMatters) {
  // The verb is cut to 63 characters but the word is not, so a 64 character verb matches its own
  // first 63 and fails to match itself.
  const std::string long63(63, 'A');
  struct Case {
    std::string verb, word;
    bool match;
  } cases[] = {
      {"Lock", "Lock", true},          {"Lock extra", "Lock", true}, {"Lock\tx", "Lock", true},
      {"lock", "Lock", false},         {"Locked", "Lock", false},    {"Loc", "Lock", false},
      {long63 + "B", long63, true},    // compared on a copy of 63 characters
      {long63 + "B", long63 + "B", false},
  };
  for (const Case& c : cases) EXPECT_EQ(VerbIs(c.verb, c.word), c.match) << c.verb << " / " << c.word;
}

TEST_F(RequestVerbTest, GenericVerbsSetTheirFlagsAndUnknownWordsFail) {
  SceneNode* node = Plain("n");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->verbHandler, &HandleGenericVerb);
  struct Case {
    const char* verb;
    int result;
    // Read after the verb has run. The rows build on each other: the refused lock leaves 0, Lock
    // extra words sets 1, UnLock clears it, and Passive succeeds with the flag still 0.
    std::function<int32_t()> field;
    int32_t expected;
  } cases[] = {
      {"Clickable", 1, [&] { return node->clickable; }, 1},
      {"UnClickable", 1, [&] { return node->clickable; }, 0},
      {"Hideable", 1, [&] { return node->hideable; }, 1},
      {"lock", 0, [&] { return node->locked; }, 0},
      {"Lock extra words", 1, [&] { return node->locked; }, 1},
      {"UnLock", 1, [&] { return node->locked; }, 0},
      {"Passive", 1, [&] { return node->locked; }, 0},
      {"NormalRender", 0, [&] { return node->locked; }, 0},  // not a generic verb
      {"Whatever", 0, [&] { return node->locked; }, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Verb(node, c.verb), c.result) << c.verb;
    EXPECT_EQ(c.field(), c.expected) << c.verb;
  }
}

TEST_F(RequestVerbTest, ARequestReachesTheMatchButNotItsChildren) {
  Plain("a");
  Plain("a/b");
  Plain("a/b/c");
  EXPECT_EQ(Request("a", "Lock"), 1);
  EXPECT_EQ(At("a")->locked, 1);
  EXPECT_EQ(At("a/b")->locked, 0);
  ASSERT_EQ(SetNodeAlias("al", kFrameOwner, "a/b"), 1);
  EXPECT_EQ(Request("@al", "Clickable"), 1);
  EXPECT_EQ(At("a/b")->clickable, 1);
  EXPECT_EQ(At("a/b/c")->clickable, 0) << "an alias request stays on its node too";
  // Common rules: empty pattern 0, no match and no tree are success.
  EXPECT_EQ(Request("", "Lock"), 0);
  EXPECT_EQ(Request("nothing", "Lock"), 1);
  // No tree belongs to owner -1: the request succeeds, yet node a keeps its clickable flag at 0.
  EXPECT_EQ(RequestNodes("a", -1, "Clickable"), 1);
  EXPECT_EQ(At("a")->clickable, 0);
  Request("a", "UnLock");
}

TEST_F(RequestVerbTest, RenderModesAndSmoothingChangeTheKernels) {
  SceneNode* colour = Image("colour", 0, 0, 0x808080, true);
  SceneNode* texture = Image("texture", 40, 0, 0x808080, false);
  ASSERT_TRUE(colour && texture);
  EXPECT_EQ(texture->verbHandler, &HandleImageVerb);
  struct Case {
    const char* verb;
    uint32_t mode;
  } modes[] = {{"AddRender", BlendAdd}, {"SubRender", BlendSub}, {"OverlayRender", BlendOverlay},
               {"MulRender", BlendMul}, {"NormalRender", BlendNormal}};
  for (const Case& c : modes) {
    // This is the kernel of the row before, so each blend mode must differ from its predecessor:
    // Add from the fresh sprite's, Sub from Add's.
    const BlendKernel before = texture->sprite->kernelOpaque;
    EXPECT_EQ(Verb(texture, c.verb), 1) << c.verb;
    EXPECT_EQ(texture->sprite->blendMode, c.mode) << c.verb;
    if (c.mode != BlendNormal) {
      EXPECT_NE(texture->sprite->kernelOpaque, before) << c.verb;
    }
  }
  EXPECT_EQ(Verb(colour, "Smoothing"), 0) << "a colour image is never smoothed";
  EXPECT_EQ(colour->sprite->blendMode, BlendNormal);
  // The loop ends on NormalRender, so this is the plain kernel to which UnSmoothing must return.
  const BlendKernel plain = texture->sprite->kernelOpaque;
  EXPECT_EQ(Verb(texture, "Smoothing"), 1);
  EXPECT_EQ(texture->sprite->blendMode, uint32_t{BlendSmooth});
  EXPECT_NE(texture->sprite->kernelOpaque, plain) << "bilinear kernels";
  // Smoothing sets a mode and is no toggle: asking twice keeps it.
  EXPECT_EQ(Verb(texture, "Smoothing"), 1);
  EXPECT_EQ(texture->sprite->blendMode, uint32_t{BlendSmooth});
  EXPECT_EQ(Verb(texture, "UnSmoothing"), 1);
  EXPECT_EQ(texture->sprite->blendMode, uint32_t{BlendNormal});
  EXPECT_EQ(texture->sprite->kernelOpaque, plain);
  // An image handler on a node without a sprite refuses the image verbs but
  // still knows the generic ones.
  SceneNode* bare = Plain("bare");
  bare->verbHandler = HandleImageVerb;
  EXPECT_EQ(Verb(bare, "AddRender"), 0);
  EXPECT_EQ(Verb(bare, "Clickable"), 1);
}

TEST_F(RequestVerbTest, AdditiveImageAddsToWhatLiesBelow) {
  Image("below", 0, 0, 0x404040, false);
  SceneNode* above = Image("above", 10, 0, 0x102030, false);
  above->priority = 1;
  Request("above", "AddRender");
  WholeTurn();
  // The channels add up: 40 + 10, 40 + 20 and 40 + 30 in hex. The lower image ends at x 20, so at
  // 25 the sum is with black.
  EXPECT_EQ(Pixel(15, 5), 0x506070u);
  EXPECT_EQ(Pixel(25, 5), 0x102030u);
}

TEST_F(RequestVerbTest, EraseHidesAndEnterShowsAgain) {
  SceneNode* node = Image("img", 0, 0, 0x00FF00, false);
  WholeTurn();
  ASSERT_EQ(Pixel(5, 5), 0x00FF00u);
  // Erase changes the slots but leaves the node in the tree, which is how Enter can find it again.
  EXPECT_EQ(Request("img", "Erase"), 1);
  EXPECT_EQ(node->drawSlot, kErasedSlot);
  EXPECT_EQ(node->textSlot, kIdleSlot);
  WholeTurn();
  EXPECT_EQ(Pixel(5, 5), 0u);
  EXPECT_EQ(Request("img", "Enter"), 1);
  EXPECT_EQ(node->drawSlot, kDrawImageSlot);
  EXPECT_EQ(node->textSlot, kIdleSlot) << "no text object: the text slot stays idle";
  WholeTurn();
  EXPECT_EQ(Pixel(5, 5), 0x00FF00u);
}

TEST_F(RequestVerbTest, HideableNodesAreNotDrawnWhileTheHideFlagIsSet) {
  Image("img", 0, 0, 0x0000FF, false);
  // The verb only marks the node; it disappears once the scene-wide flag is set as well, and
  // returns without another verb when that is cleared.
  Request("img", "Hideable");
  SetSceneHideFlag(true);
  WholeTurn();
  EXPECT_EQ(Pixel(5, 5), 0u);
  SetSceneHideFlag(false);
  WholeTurn();
  EXPECT_EQ(Pixel(5, 5), 0x0000FFu);
}

TEST_F(RequestVerbTest, DisusedNodesGoOnceIdle) {
  Image("img", 0, 0, 0x0000FF, false);
  Request("img", "Disused");
  EXPECT_NE(At("img"), nullptr) << "deleted by the frames, not by the verb";
  // The node is looked up anew each time, because a kept pointer would dangle once a frame deletes
  // it. Three turns are the most it may take.
  for (int i = 0; i < 3 && At("img"); ++i) WholeTurn();
  EXPECT_EQ(At("img"), nullptr);
}

// A process whose block is a plain atomic word.
struct FakeProcess {
  std::atomic<int32_t> state{17};
  int wakes = 0;
  static FakeProcess& Of(ProcessObject& p) { return *static_cast<FakeProcess*>(p.block); }
};

TEST_F(RequestVerbTest, ProcessVerbsPostTheirStates) {
  FakeProcess fake;
  auto process = std::make_unique<ProcessObject>();
  process->block = &fake;
  process->loadState = [](ProcessObject& p) { return FakeProcess::Of(p).state.load(); };
  process->exchangeState = [](ProcessObject& p, int32_t& expected, int32_t desired) {
    // On failure expected receives the state actually found, which lets the caller look at it and
    // try again.
    return FakeProcess::Of(p).state.compare_exchange_strong(expected, desired);
  };
  process->wake = [](ProcessObject& p) { ++FakeProcess::Of(p).wakes; };
  ASSERT_EQ(CreateProcessNode("", kFrameOwner, "", "proc", 0, "0", "0", std::move(process)), 1);
  SceneNode* node = At("proc");
  EXPECT_EQ(node->verbHandler, &HandleProcessVerb);
  // A result of 0 is a refusal, as for Start from 1 or 2. A verb with nothing to change still
  // gives 1: Open and Pause leave 17 alone, Resume leaves 1 alone. Lock is a generic verb and
  // touches no state.
  struct Case {
    int32_t from;
    const char* verb;
    int result;
    int32_t to;
  } cases[] = {
      {17, "Open", 1, 17}, {22, "Open", 1, 18},  {17, "Start", 1, 19}, {20, "Start", 1, 21},
      {1, "Start", 0, 1},  {2, "Start", 0, 2},   {1, "Pause", 1, 20},  {17, "Pause", 1, 17},
      {20, "Resume", 1, 21}, {1, "Resume", 1, 1}, {1, "Stop", 1, 22},  {17, "Stop", 1, 22},
      {17, "Lock", 1, 17},
  };
  for (const Case& c : cases) {
    // Set directly, so that these rows do not depend on each other.
    fake.state = c.from;
    EXPECT_EQ(Verb(node, c.verb), c.result) << c.from << " " << c.verb;
    EXPECT_EQ(fake.state.load(), c.to) << c.from << " " << c.verb;
  }
  Verb(node, "UnLock");
  // Ten rows are media verbs that succeed, but only seven of them change the state, so one wake
  // for each change would not be enough.
  EXPECT_GE(fake.wakes, 10);
  // Without a process the media verbs fail until sound fills them in.
  SceneNode* bare = Plain("bare");
  bare->verbHandler = HandleProcessVerb;
  EXPECT_EQ(Verb(bare, "Stop"), 0);
}

TEST_F(RequestVerbTest, ListVerbsStepTheSlider) {
  ImageObject* thumb = CreateImageObject(10, 10, 0xFFFFFF, 255);
  ASSERT_EQ(CreateScrollbarNode(kFrameOwner, "", "", "bar", 0, 100, 500, 500, 500, 0, "HORIZONTAL", thumb), 1);
  SceneNode* bar = At("bar");
  EXPECT_EQ(bar->verbHandler, &HandleListVerb);
  SliderRecord& s = *bar->slider;
  EXPECT_EQ(s.active, 0);
  // Increment and Decrement step by 1, Next and Prev by 20. The value is unsigned, and the last
  // row shows that Prev at 0 stays there instead of wrapping round.
  struct Case {
    const char* verb;
    uint32_t value;
  } cases[] = {{"Increment", 1}, {"Next", 21}, {"Decrement", 20}, {"Prev", 0}, {"Prev", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Verb(bar, c.verb), 1) << c.verb;
    EXPECT_EQ(s.value, c.value) << c.verb;
    // In this bar the thumb moves one pixel per step from 100, while the node itself keeps its x.
    EXPECT_EQ(s.thumb->x, 100 + int32_t(c.value)) << c.verb;
  }
  EXPECT_EQ(s.active, 1);
  EXPECT_EQ(bar->x, 100);
  EXPECT_EQ(Verb(bar, "AddRender"), 1) << "falls back to the image verbs";
  EXPECT_EQ(Verb(bar, "Lock"), 1);
  EXPECT_EQ(bar->locked, 1);
  Verb(bar, "UnLock");
  SceneNode* bare = Plain("bare");
  // With no slider to step, the list verbs are refused.
  bare->verbHandler = HandleListVerb;
  EXPECT_EQ(Verb(bare, "Increment"), 0);
}

}  // namespace
}  // namespace orv::test
