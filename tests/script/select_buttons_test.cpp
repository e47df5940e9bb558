// A script's select statement on real buttons: choices made with
// CreateChoice, hit images under their "MouseUsual" nodes, and the mouse and
// the press flag injected through the scene hooks while the select waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "compositor/presenter.h"
#include "compositor/presenter_capture.h"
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

std::atomic<int32_t> mouseX{0}, mouseY{0}, pressFlag{0};

class SelectButtonsTest : public ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    SetDisplayBackend(&capture_);
    ASSERT_EQ(InitPresenter(), 1);
    ASSERT_EQ(StartSceneEngine(), 1);
    InstallSceneHooks();
    mouseX = mouseY = pressFlag = 0;
    SceneHooks& h = GetSceneHooks();
    h.mousePosition = [](int32_t& x, int32_t& y) {
      x = mouseX.load();
      y = mouseY.load();
    };
    h.inputPressFlag = [] { return pressFlag.load(); };
    NoteGameWindowShown(true);
  }
  void TearDown() override {
    const int32_t owner = MainContext().ownerId.load();
    ScriptRunTest::TearDown();
    if (owner != -1) RemoveSceneOwner(owner);
    StopSceneEngine();
    SetDisplayBackend(nullptr);
    ReleasePresenter();
    NoteGameWindowShown(false);
    ClearHoveredButton();
  }

  int32_t Flags(const std::string& path) {
    SceneLockGuard lock;
    SceneNode* node = FindNodeByPath(FindFirstTopNode(MainContext().ownerId.load()), path);
    return node ? node->buttonFlags : -1;
  }

  // Moves the mouse (with the left button held or not) and signals the input
  // code until the condition holds: an input that arrives while the select is
  // busy testing its cases is dropped when it goes back to waiting.
  bool Input(int x, int y, bool down, int code, const std::function<bool()>& done) {
    mouseX = x;
    mouseY = y;
    pressFlag = down ? 1 : 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (Event* e = GetWaitEvent(code)) e->Set();
      if (WaitUntil(done, 100)) return true;
    }
    return false;
  }

  CaptureDisplay capture_;
};

constexpr int kAnyInput = 768, kLeftDown = 769, kLeftUp = 771;

TEST_F(SelectButtonsTest, ClickChoosesTheCaseAndPressMoveOffReleaseChoosesNothing) {
  Run("\nchapter main {\n"
      "  CreateChoice(\"a\");\n"
      "  CreateColor(\"a/MouseUsual/img\", 10, 100, 100, 40, 40, #FF0000);\n"
      "  CreateChoice(\"b\");\n"
      "  CreateColor(\"b/MouseUsual/img\", 10, 300, 100, 40, 40, #0000FF);\n"
      "  $picked = 0;\n"
      "  $ready = 1;\n"
      "  select {\n"
      "    case \"a\" { $picked = 1; }\n"
      "    case \"b\" { $picked = 2; }\n"
      "  }\n"
      "  $done = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$ready", 1));

  // Press on a, move off while held, release off it.
  ASSERT_TRUE(Input(120, 120, false, kAnyInput, [&] { return Flags("a") == kButtonOver; }));
  ASSERT_TRUE(Input(120, 120, true, kLeftDown, [&] { return Flags("a") == kButtonPressed; }));
  ASSERT_TRUE(Input(500, 500, true, kAnyInput, [&] { return Flags("a") == kButtonLeft; }));
  ASSERT_TRUE(Input(500, 500, false, kLeftUp, [&] { return Flags("a") == 0; }));
  EXPECT_EQ(Number("$picked"), 0);
  EXPECT_EQ(Number("$done"), 0);

  // A click on b.
  ASSERT_TRUE(Input(320, 120, false, kAnyInput, [&] { return Flags("b") == kButtonOver; }));
  ASSERT_TRUE(Input(320, 120, true, kLeftDown, [&] { return Flags("b") == kButtonPressed; }));
  ASSERT_TRUE(Input(320, 120, false, kLeftUp, [&] { return Number("$done") == 1; }));
  EXPECT_EQ(Number("$picked"), 2);
}

}  // namespace
}  // namespace orv::testing_scripts
