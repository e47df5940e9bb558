// CreateEffect and DrawEffect run by scripts on the real script threads against
// a real scene tree.
#include <gtest/gtest.h>

#include "compositor/image_object.h"
#include "core/variable_store.h"
#include "scene/effects/layer_effect.h"
#include "script/command_dispatch.h"
#include "script/scene_script_fixture.h"
#include "support/image_fixtures.h"

namespace orv::testing_scripts {
namespace {

// Tests the two ways a script uses effects: CreateEffect, which makes a node covering an area, and
// DrawEffect, which attaches an effect to an existing texture. Scripts run on their own threads
// while the test thread reads the nodes, waiting on script variables or holding the command lock
// where the order matters.
class EffectCommandTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    Write("pic.png", test::MakePng(32, 32, 2, 8, false, [](int x, int y, int c) -> unsigned {
            return c == 0 ? x * 8u : c == 1 ? y * 8u : (x * y) & 255u;
          }));
  }
};

TEST_F(EffectCommandTest, CreateEffectMakesAnAreaNodeOnlyForAreaEffects) {
  // The effect name works quoted or bare, as "plain" shows. "mosaic" and "lens" have valid sizes
  // and fail because of the effect they name, while "bad" and "none" fail because of their width.
  RunStatements(
      "  CreateEffect(\"mono\", 5, 10, 20, 50, 40, \"Monochrome\");\n"
      "  CreateEffect(\"plain\", 6, 0, 0, 8, 8, Plain);\n"
      "  CreateEffect(\"mosaic\", 5, 0, 0, 50, 40, \"Mosaic\");\n"
      "  CreateEffect(\"bad\", 5, 0, 0, 50x, 40, \"Sepia\");\n"
      "  CreateEffect(\"none\", 5, 0, 0, 0, 40, \"Sepia\");\n"
      "  CreateEffect(\"lens\", 5, 0, 0, 60, 40, \"Lens\");\n");
  SceneNode* mono = At("mono");
  ASSERT_NE(mono, nullptr);
  ASSERT_NE(mono->sprite, nullptr);
  EXPECT_EQ(mono->sprite->image->height, 40);
  EXPECT_EQ(mono->x, 10);
  EXPECT_EQ(mono->y, 20);
  EXPECT_EQ(mono->priority, 5);
  EXPECT_EQ(mono->commandText, "CreateEffect(\"mono\",5,10,20,50,40,\"Monochrome\");");
  ASSERT_NE(At("plain"), nullptr);
  EXPECT_EQ(At("plain")->effectName, "Plain");
  for (const char* missing : {"mosaic", "bad", "none", "lens"}) EXPECT_EQ(At(missing), nullptr) << missing;
  // The stored command text must be enough to make the same node again, for the quoted and for the
  // bare name.
  for (const char* path : {"mono", "plain"}) ExpectReplayMakesTheSame(Store(path));
}

TEST_F(EffectCommandTest, DrawEffectAttachesToTexturesAndFailsForAreaEffects) {
  // The last argument may be left empty, but its comma stays. "other" names an effect that
  // CreateEffect accepts for an area, and DrawEffect must attach nothing for it.
  RunStatements(
      "  CreateTexture(\"tex\", 1, 0, 0, \"pic.png\");\n"
      "  CreateTexture(\"other\", 1, 100, 0, \"pic.png\");\n"
      "  CreateTexture(\"third\", 1, 200, 0, \"pic.png\");\n"
      "  DrawEffect(\"tex\", 1000, \"Mosaic\", 1000, 0, InQuad);\n"
      "  DrawEffect(\"other\", 1000, \"Monochrome\", 0, 0, );\n"
      "  DrawEffect(\"third\", 1000, \"Ripple\", 1000, 1000, );\n");
  SceneNode* tex = At("tex");
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->effectName, "Mosaic");
  EXPECT_TRUE(tex->effectState);
  EXPECT_EQ(tex->commandText, "CreateTexture(\"tex\",1,0,0,\"pic.png\");") << "DrawEffect builds no command text";
  // The node keeps the effect state without its type, so the test casts it back to reach the
  // animation.
  const auto* state = static_cast<const EffectState*>(tex->effectState.get());
  ASSERT_NE(state->animation, nullptr);
  EXPECT_EQ(state->animation->tempo, "InQuad");
  // The script's 1000 counts as thousandths of a hundredfold percent scale no further than the
  // result shown: 32 / 10 = 3.2, cut to 3.
  EXPECT_EQ(state->animation->start, 3);  // a tenth of 32
  EXPECT_FALSE(At("other")->effectState);
  EXPECT_EQ(At("third")->effectName, "Ripple");
}

TEST_F(EffectCommandTest, DrawEffectWaitsForABusyCommandLock) {
  Run("\nchapter main {\n"
      "  CreateTexture(\"tex\", 1, 0, 0, \"pic.png\");\n"
      "  $ready = 1;\n"
      "  while ($go == 0) {\n"
      "    Wait(5);\n"
      "  }\n"
      "  DrawEffect(\"tex\", 1000, \"LowWave\", 100, 0, );\n"
      "  $drawn = 1;\n"
      "}\n");
  // The texture exists once $ready is set, so the lock taken next can hold up the later DrawEffect
  // but not the creation.
  ASSERT_TRUE(WaitForNumber("$ready", 1));
  ASSERT_TRUE(TryTakeCommandLock());
  ASSERT_TRUE(SetVariableNumber("$go", 1));
  // This wait is meant to run out: 300 is long enough for the script to leave its loop and reach
  // DrawEffect, which must then stand still without having attached anything.
  EXPECT_FALSE(WaitForNumber("$drawn", 1, 300));
  EXPECT_FALSE(At("tex")->effectState);
  ReleaseCommandLock();
  ASSERT_TRUE(WaitForNumber("$drawn", 1));
  EXPECT_EQ(At("tex")->effectName, "LowWave");
}

}  // namespace
}  // namespace orv::testing_scripts
