// CreateChoice and SetNextFocus run by scripts on the real script threads,
// against a real scene tree, with the frame thread drawing into a capture
// display.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "compositor/presenter_capture.h"
#include "core/cursor_state.h"
#include "core/settings.h"
#include "core/thread_table.h"
#include "core/window_focus.h"
#include "scene/button_hit_test.h"
#include "scene/node_path.h"
#include "scene/scene_engine.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"
#include "script/script_run_fixture.h"

namespace orv::testing_scripts {
namespace {

// Starts the presenter on the capture display, then the scene engine, then the hooks through which
// script commands reach the scene. TearDown first gets the script thread out of its Wait, and only
// then removes the nodes, stops the engine and detaches the display.
class ChoiceCommandTest : public ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    SetBasePath(dir_ + "/");
    // Set before InitPresenter, so that the presenter starts on the capture display.
    SetDisplayBackend(&capture_);
    ASSERT_EQ(InitPresenter(), 1);
    ASSERT_EQ(StartSceneEngine(), 1);
    InstallSceneHooks();
    capture_.Reset();
  }
  void TearDown() override {
    // Read before the base class ends the script run, because the owner's nodes are removed only
    // after that.
    const int32_t owner = MainContext().ownerId.load();
    // The scripts end in a long Wait. A state change that lands after the
    // Wait looked at the state but before it cleared its events would be
    // missed, so the change is signalled until the script thread has left.
    SetEngineState(kStateStart);
    const ThreadHandle thread = MainContext().thread;
    // A thread that was never started counts as gone. Otherwise every poll signals the event again
    // before it reports "not yet".
    EXPECT_TRUE(WaitUntil([&] {
      if (thread == kNoThread || !IsThreadRunning(thread)) return true;
      Engine().stateChangedEvent.Set();
      return false;
    }));
    ScriptRunTest::TearDown();
    // An owner of -1 means that there are no scene nodes to remove.
    if (owner != -1) RemoveSceneOwner(owner);
    StopSceneEngine();
    // capture_ is a member of this fixture, so the display pointer must be cleared before the
    // fixture is destroyed.
    SetDisplayBackend(nullptr);
    ReleasePresenter();
    SetBasePath("");
  }

  // Runs the statements in the main chapter, or in a cut "menu" that the
  // chapter calls, and waits until they are done. The block then waits on, so
  // that the nodes of its scope stay until the test ends.
  void RunMain(const std::string& body) {
    Run("\nchapter main {\n" + body + kDoneAndStay + "}\n");
    // A failed ASSERT leaves only this helper, not the test that called it, so tests still have to
    // check the nodes they look up for null.
    ASSERT_TRUE(WaitForNumber("$done", 1));
  }
  // chapterBody runs first, outside the cut, so its nodes carry no "menu" scope; those from
  // sceneBody are found under "menu/".
  void RunInScene(const std::string& chapterBody, const std::string& sceneBody) {
    Run("\nchapter main {\n" + chapterBody + "  call_cut menu;\n}\ncut menu {\n" + sceneBody + kDoneAndStay +
        "}\n");
    ASSERT_TRUE(WaitForNumber("$done", 1));
  }
  // $done is set before the Wait, so the test can inspect the scene while the block is still open.
  static constexpr const char* kDoneAndStay = "  $done = 1;\n  Wait(3600000);\n";
  // The lock covers only the search. The returned pointer is used after the lock is released,
  // which relies on the script sitting in its final Wait and no longer changing the tree.
  SceneNode* At(const std::string& path) {
    SceneLockGuard lock;
    return FindNodeByPath(FindFirstTopNode(MainContext().ownerId.load()), path);
  }
  // The names come in sibling order, so comparing the list also checks the order of the children.
  std::vector<std::string> ChildNames(SceneNode* node) {
    std::vector<std::string> names;
    SceneLockGuard lock;
    for (SceneNode* c = node->firstChild; c; c = c->nextSibling) names.push_back(c->name);
    return names;
  }
  // Masks off the top byte, so comparisons see only the three colour channels.
  uint32_t Pixel(int x, int y) { return capture_.PixelAt(x, y) & 0xFFFFFF; }

  CaptureDisplay capture_;
};

// Parameters missing at the end become -1, but one left empty between commas becomes 0: "10, , 30"
// gives 10, 0, 30, -1, -1, -1. Text is read up to its first non-digit, so "8ms" is 8 and "x" is 0.
TEST_F(ChoiceCommandTest, ChoiceIsAClickableButtonWithFourHiddenStateChildren) {
  struct Case {
    const char* args;
    std::array<int32_t, 6> params;
  } cases[] = {
      {"\"all\", 100, 200, 300, 400, 500, 600", {100, 200, 300, 400, 500, 600}},
      {"\"none\"", {-1, -1, -1, -1, -1, -1}},
      {"\"gaps\", 10, , 30", {10, 0, 30, -1, -1, -1}},
      {"\"signs\", -5, +7, 8ms, x, 0, 2", {-5, 7, 8, 0, 0, 2}},
  };
  std::string body;
  for (const Case& c : cases) body += std::string("  CreateChoice(") + c.args + ");\n";
  RunMain(body);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // Cuts the name out of the quoted first argument: in "all" the closing quote is at index 4, so
    // three characters are taken from index 1.
    SceneNode* choice = At(std::string(c.args).substr(1, std::string(c.args).find('"', 1) - 1));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->isChoice, 1);
    EXPECT_EQ(choice->clickable, 1);
    EXPECT_EQ(choice->choiceParams, c.params);
    EXPECT_EQ(choice->hidden, 0) << "the choice itself is not hidden";
    EXPECT_EQ(ChildNames(choice), (std::vector<std::string>{"MouseUsual", "MouseOver", "MouseLeave", "MouseClick"}));
    for (SceneNode* child = choice->firstChild; child; child = child->nextSibling) {
      SCOPED_TRACE(child->name);
      EXPECT_EQ(child->hidden, 1);
      EXPECT_EQ(child->drawSlot, kHiddenSlot);
      // The state children do not take over the choice's position, so images placed below them
      // keep the coordinates written in the script.
      EXPECT_EQ(child->inheritPosition, 0);
      EXPECT_EQ(child->isChoice, 0);
      EXPECT_EQ(child->clickable, 0);
      EXPECT_EQ(child->commandText, choice->commandText);
      EXPECT_EQ(child->firstChild, nullptr);
    }
  }
  // The stored command text is rebuilt from the arguments, without the blanks that the script had
  // after its commas.
  EXPECT_EQ(At("all")->commandText, "CreateChoice(\"all\",100,200,300,400,500,600);");
}

TEST_F(ChoiceCommandTest, ChoiceInACalledCutTakesItsScope) {
  RunInScene("", "  CreateChoice(\"b\", 1);\n");
  SceneNode* choice = At("menu/b");
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->scope, "menu");
  for (SceneNode* child = choice->firstChild; child; child = child->nextSibling) EXPECT_EQ(child->scope, "menu");
  EXPECT_EQ(ChildNames(choice).size(), 4u);
}

// The second call starts from nothing: the parameter that was 2 is back at -1, the image under the
// old "MouseUsual" is gone, and there are four children, not eight.
TEST_F(ChoiceCommandTest, MakingAChoiceAgainReplacesItAndItsImages) {
  RunMain(
      "  CreateChoice(\"b\", 1, 2);\n"
      "  CreateColor(\"b/MouseUsual/img\", 1, 0, 0, 8, 8, #FF0000);\n"
      "  CreateChoice(\"b\", 3);\n");
  SceneNode* choice = At("b");
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->choiceParams[0], 3);
  EXPECT_EQ(choice->choiceParams[1], -1);
  EXPECT_EQ(At("b/MouseUsual/img"), nullptr);
  EXPECT_EQ(ChildNames(choice).size(), 4u);
}

// The images of a button go under its "MouseUsual" child. They must show once
// the scene is drawn, at the place the script gives, which is also where the
// hit test looks for them.
TEST_F(ChoiceCommandTest, UsualImagesAreDrawnWhereTheScriptPlacesThem) {
  RunMain(
      "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #0000C0);\n"
      "  CreateChoice(\"btn\");\n"
      "  CreateColor(\"btn/MouseUsual/img\", 1, 100, 50, 40, 20, #FF0000);\n"
      "  CreateColor(\"btn/MouseOver/img\", 1, 300, 50, 40, 20, #00FF00);\n"
      "  Fade(\"btn/MouseOver/img\", 0, 0);\n"
      "  Draw();\n");
  SceneNode* image = At("btn/MouseUsual/img");
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(image->sprite);
  EXPECT_EQ(image->x, 100);
  EXPECT_EQ(image->y, 50);
  // The node and the sprite that is drawn each hold a position, and the two must agree.
  EXPECT_EQ(image->sprite->x, 100);
  EXPECT_EQ(image->sprite->y, 50);

  // Pixels can be read only after a frame has reached the capture display.
  ASSERT_GT(capture_.ShotCount(), 0u);
  // Compares the three channels one by one and allows a difference of 1 for rounding while
  // drawing.
  auto near = [](uint32_t a, uint32_t b) {
    for (int s = 0; s < 24; s += 8)
      if (std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)) > 1) return false;
    return true;
  };
  const uint32_t blue = 0x0000C0, red = 0xFF0000;
  // The image starts at (100, 50) and is 40 by 20, so it covers x 100 to 139 and y 50 to 69. The
  // probes take its first and last pixel, then neighbours just outside, which must show the
  // background.
  EXPECT_TRUE(near(Pixel(100, 50), red)) << std::hex << Pixel(100, 50);
  EXPECT_TRUE(near(Pixel(139, 69), red)) << std::hex << Pixel(139, 69);
  EXPECT_TRUE(near(Pixel(99, 50), blue)) << std::hex << Pixel(99, 50);
  EXPECT_TRUE(near(Pixel(140, 69), blue)) << std::hex << Pixel(140, 69);
  EXPECT_TRUE(near(Pixel(100, 70), blue)) << std::hex << Pixel(100, 70);
  EXPECT_TRUE(near(Pixel(310, 60), blue)) << "a faded-out over image " << std::hex << Pixel(310, 60);
}

// The layout CreateChoice builds is the one the hit test reads: the first
// child ("MouseUsual") holds the hit images.
TEST_F(ChoiceCommandTest, ChoiceAnswersTheHitTestOnItsUsualImage) {
  CursorState cursor;
  ASSERT_EQ(CreateCursorState(&cursor), 1);
  NoteGameWindowShown(true);
  // Declared after cursor, so it is destroyed first and the cursor state is released while cursor
  // still exists. It also runs when an ASSERT returns early, and it clears the hovered button
  // before TearDown removes the node.
  struct Restore {
    ~Restore() {
      ClearHoveredButton();
      NoteGameWindowShown(false);
      ReleaseCursorState();
    }
  } restore;
  RunMain(
      "  CreateChoice(\"btn\", 0, 0, 0, 0, 0, 0);\n"
      "  CreateColor(\"btn/MouseUsual/img\", 1, 100, 50, 40, 20, #FF0000);\n"
      "  CreateColor(\"btn/MouseOver/img\", 2, 100, 50, 40, 20, #00FF00);\n"
      "  Fade(\"btn/MouseOver/img\", 0, 0);\n"
      "  Draw();\n");
  const int32_t owner = MainContext().ownerId.load();
  // The last argument is the button state, 1 for pressed. A click is reported only by the call
  // that sees the release: at x 99, one pixel left of the image, the whole sequence gives 0, while
  // at (139, 69) move and press give 0 and the release gives 1.
  EXPECT_EQ(UpdateButtons(owner, 99, 60, "btn", 0), 0);
  EXPECT_EQ(UpdateButtons(owner, 99, 60, "btn", 1), 0);
  EXPECT_EQ(UpdateButtons(owner, 99, 60, "btn", 0), 0) << "pressed and released beside the image";
  EXPECT_EQ(UpdateButtons(owner, 139, 69, "btn", 0), 0);
  EXPECT_EQ(HoveredButton(), At("btn"));
  EXPECT_EQ(UpdateButtons(owner, 139, 69, "btn", 1), 0);
  EXPECT_EQ(UpdateButtons(owner, 139, 69, "btn", 0), 1) << "pressed and released on its last pixel";
}

// The direction is matched in either case by how the word begins, so "LEFTxyz" still means left,
// but "U" is too short to mean up. An unknown direction or neighbour leaves all four links null.
TEST_F(ChoiceCommandTest, NextFocusLinksTheNamedNeighbourByItsDirection) {
  // Field: 0 up, 1 down, 2 left, 3 right, -1 none.
  struct Case {
    const char* from;
    const char* neighbour;
    const char* direction;
    int field;
  } cases[] = {
      {"a", "\"b\"", "up", 0},       {"c", "b", "Down", 1},        {"d", "\"b\"", "LEFTxyz", 2},
      {"e", "\"b\"", "rIGHT", 3},    {"f", "\"b\"", "north", -1},  {"g", "\"b\"", "U", -1},
      {"h", "\"b\"", "", -1},        {"i", "\"nosuch\"", "up", -1}, {"j", "\"\"", "down", -1},
  };
  std::string body = "  CreateChoice(\"b\");\n";
  // All choices are created before the first link is made, so a missing link comes from the row's
  // own arguments and not from a node that does not exist yet.
  for (const Case& c : cases) body += std::string("  CreateChoice(\"") + c.from + "\");\n";
  for (const Case& c : cases)
    body += std::string("  SetNextFocus(\"") + c.from + "\", " + c.neighbour + ", " + c.direction + ");\n";
  // A missing starting node must be ignored without stopping the script, or $done would never be
  // set.
  body += "  SetNextFocus(\"nosuch\", \"b\", up);\n";
  RunMain(body);
  SceneNode* b = At("b");
  ASSERT_NE(b, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.direction);
    SceneNode* node = At(c.from);
    ASSERT_NE(node, nullptr);
    const std::array<SceneNode*, 4> links = {node->focusUp, node->focusDown, node->focusLeft, node->focusRight};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(links[i], i == c.field ? b : nullptr) << "field " << i;
  }
  // Links go one way: row "c" points down to b, and a link made in both directions would have set
  // b's up link.
  EXPECT_EQ(b->focusUp, nullptr);
}

// The chapter's "b" exists outside the scope, but a name used inside the cut is looked up only as
// "menu/b"; there is no second try without the scope.
TEST_F(ChoiceCommandTest, NextFocusFindsBothNamesUnderTheBlockScope) {
  RunInScene("  CreateChoice(\"b\");\n",
             "  CreateChoice(\"one\");\n"
             "  CreateChoice(\"two\");\n"
             "  SetNextFocus(\"one\", \"two\", DOWN);\n"
             "  SetNextFocus(\"two\", \"b\", UP);\n");
  SceneNode* one = At("menu/one");
  SceneNode* two = At("menu/two");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(one->focusDown, two);
  EXPECT_EQ(two->focusUp, nullptr) << "\"b\" names menu/b, which does not exist";
}

}  // namespace
}  // namespace orv::testing_scripts
