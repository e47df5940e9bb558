// The set commands, Request, Position and CreateScrollbar run by scripts on
// the real script threads against a real scene tree; image files are written
// by the PNG writer.
#include <gtest/gtest.h>

#include <string>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "core/lock_table.h"
#include "scene/node_request.h"
#include "scene/slider.h"
#include "script/builtin_arguments.h"
#include "script/scene_script_fixture.h"
#include "support/image_fixtures.h"

namespace orv::testing_scripts {
namespace {

// Pixel (x, y) of the 2x2 source picture as the decoder stores it.
uint32_t SourcePixel(int x, int y) { return 0xFF000000u | (10u + x) << 16 | (20u + y) << 8 | 30u; }
// Full alpha in the top byte, then red, green and blue, as in SourcePixel.
constexpr uint32_t kTarget = 0xFF0000FFu;  // the blue targets

// Adds a small picture with a different colour in each pixel, and helpers that read the pixels a
// node's sprite would show, so the tests can tell which source pixel landed where.
class SetCommandTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    // Channel c is picked from red, green, blue and alpha. The formula must stay in step with
    // SourcePixel, which the tests compare against.
    Write("sq.png", test::MakePng(2, 2, 6, 8, false, [](int x, int y, int c) -> unsigned {
            const unsigned v[4] = {10u + x, 20u + y, 30, 255};
            return v[c];
          }));
  }
  // Null when the node is missing or has no sprite, so a test can assert on it before reading
  // pixels.
  const Image* SpriteImage(const std::string& path) {
    SceneNode* node = At(path);
    return node && node->sprite ? node->sprite->image : nullptr;
  }
  // Rows come first in the table, hence y before x. There is no null check: the node must have a
  // sprite image, and x and y must lie inside it.
  uint32_t SpritePixel(const std::string& path, int x, int y) { return SpriteImage(path)->rowTable[y][x]; }
};

// An alias belongs to one node at a time. The first Position through @al reads a at 10, 20; after
// the second SetAlias the same text reads b at 30, 40, and a has lost the alias.
TEST_F(SetCommandTest, AliasMovesAndPositionAndRequestFindIt) {
  RunStatements(
      "  CreateColor(\"a\", 0, 10, 20, 4, 4, #0000FF);\n"
      "  CreateColor(\"b\", 0, 30, 40, 4, 4, #0000FF);\n"
      "  SetAlias(\"a\", \"al\");\n"
      "  Position(\"@al\", $ax, $ay);\n"
      "  SetAlias(\"b\", \"al\");\n"
      "  Position(\"@al\", $bx, $by);\n"
      "  Position(\"b\", $px, $py);\n"
      "  Position(\"missing\", $mx, $my);\n"
      "  Request(\"@al\", \"Lock\");\n"
      "  Request(\"a\", \"AddRender\");\n"
      "  Request(\"b\", \"lock\");\n");
  EXPECT_EQ(Number("$ax"), 10);
  EXPECT_EQ(Number("$ay"), 20);
  EXPECT_EQ(Number("$bx"), 30);
  EXPECT_EQ(Number("$by"), 40);
  EXPECT_EQ(Number("$px"), 30);
  EXPECT_FALSE(FindVariable("$mx")) << "nothing is written when no node matches";
  EXPECT_EQ(At("a")->alias, "");
  EXPECT_EQ(At("b")->alias, "al");
  EXPECT_EQ(At("a")->locked, 0);
  // Lock went through the alias to b, leaving a unlocked. The lower-case request that follows
  // leaves the value at 1.
  EXPECT_EQ(At("b")->locked, 1);
  EXPECT_EQ(At("a")->sprite->blendMode, uint32_t{BlendAdd});
  // Releases the lock the script took on b before the fixture is torn down.
  UnlockNodesByPath(MainContext().ownerId.load(), "b");
}

// A 2x2 source is laid on a 4x4 target at the given offset. At -1, 2 the source pixel (1, 1) lands
// on -1 + 1 = 0 and 2 + 1 = 3. Offsets 4 and -2 are the first that leave no overlap, and 1x is not
// taken as the number 1.
TEST_F(SetCommandTest, CompositeFitsAndIsCutOnEverySide) {
  struct Case {
    const char* at;
    int x, y;           // target pixel that receives
    int sx, sy;         // source pixel it receives
    bool changed;
  } cases[] = {
      {"1, 1", 1, 1, 0, 0, true}, {"1, 1", 2, 2, 1, 1, true},  // fits
      {"3, 3", 3, 3, 0, 0, true},                             // cut at the right and bottom
      {"-1, -1", 0, 0, 1, 1, true},                           // cut at the left and top
      {"-1, 2", 0, 3, 1, 1, true},
      {"4, 0", 0, 0, 0, 0, false}, {"0, 4", 0, 0, 0, 0, false},  // beyond the image
      {"1x, 0", 0, 0, 0, 0, false}, {"-2, -2", 0, 0, 0, 0, false},
  };
  std::string body;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Each case has a node of its own, so one composite can't hide the result of another.
    const std::string name = "t" + std::to_string(i);
    body += "  CreateColor(\"" + name + "\", 0, 0, 0, 4, 4, #0000FF);\n";
    body += "  SetComposite(\"" + name + "\", " + cases[i].at + ", \"sq.png\");\n";
  }
  RunStatements(body);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string name = "t" + std::to_string(i);
    ASSERT_NE(SpriteImage(name), nullptr) << name;
    EXPECT_EQ(SpritePixel(name, c.x, c.y), c.changed ? SourcePixel(c.sx, c.sy) : kTarget) << c.at;
    // The format tells whether the composite happened at all: an image that received nothing stays
    // a plain colour image.
    EXPECT_EQ(SpriteImage(name)->format, c.changed ? ImageFormatComposite : ImageFormatColor) << c.at;
  }
  // Only what the source covers changes.
  EXPECT_EQ(SpritePixel("t2", 2, 3), kTarget);
  // At -1, -1 only the source pixel (1, 1) is inside, on target (0, 0), so the neighbour keeps its
  // blue.
  EXPECT_EQ(SpritePixel("t3", 1, 0), kTarget);
}

// The texture first shows the image held by src. Compositing onto it must give the texture an
// image of its own, or the picture would be drawn into src and every node showing it. The last
// command names no node and must do no harm.
TEST_F(SetCommandTest, CompositeOnABorrowedImageLeavesTheLoadedNodeAlone) {
  RunStatements(
      "  LoadColor(\"src\", 4, 4, #0000FF);\n"
      "  CreateTexture(\"t\", 0, 0, 0, \"src\");\n"
      "  SetComposite(\"t\", 0, 0, \"sq.png\");\n"
      "  SetComposite(\"src2\", 0, 0, \"sq.png\");\n");
  SceneNode* src = At("src");
  ASSERT_NE(src, nullptr);
  ASSERT_TRUE(src->heldImage);
  EXPECT_EQ(src->heldImage.get()->image->rowTable[0][0], kTarget) << "the loaded image is untouched";
  EXPECT_EQ(SpritePixel("t", 0, 0), SourcePixel(0, 0));
  EXPECT_NE(SpriteImage("t"), src->heldImage.get()->image);
  // The new image belongs to t, and the link to the node it was borrowed from is gone.
  EXPECT_EQ(SpriteImage("t")->owner, At("t"));
  EXPECT_EQ(At("t")->spriteImageOwner, nullptr);
}

// n takes a file and m takes the image of another node. The final SetImage on n names a missing
// file, so the checks on n also show that a failed load keeps the earlier picture.
TEST_F(SetCommandTest, SetImageTakesAFileOrAnotherNodesImageAndKeepsThePlace) {
  RunStatements(
      "  LoadColor(\"held\", 3, 3, #00FF00);\n"
      "  CreateColor(\"n\", 0, 50, 60, 4, 4, #0000FF);\n"
      "  CreateColor(\"m\", 0, 70, 80, 4, 4, #0000FF);\n"
      "  SetImage(\"n\", \"sq.png\");\n"
      "  SetImage(\"m\", \"held\");\n"
      "  SetImage(\"n\", \"missing.png\");\n");
  SceneNode* n = At("n");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->sprite->image->width, 2);
  EXPECT_EQ(SpritePixel("n", 1, 1), SourcePixel(1, 1));
  // The new picture is 2 wide instead of 4, but the position given at creation stays.
  EXPECT_EQ(n->sprite->x, 50);
  EXPECT_EQ(n->sprite->y, 60);
  EXPECT_EQ(n->sprite->image->owner, n);
  const Image* held = At("held")->heldImage.get()->image;
  EXPECT_NE(SpriteImage("m"), held) << "a node's image is copied";
  EXPECT_EQ(SpriteImage("m")->width, held->width);
  EXPECT_EQ(SpritePixel("m", 2, 2), 0xFF00FF00u);
  // Copying for m does not take the image away from the node that holds it.
  EXPECT_EQ(held->owner, At("held"));
}

// The mask is given once by alias and once by path. The later commands separate two failures: a
// name that matches no node removes the mask from c, while bare exists without a sprite and leaves
// the mask on b as it was.
TEST_F(SetCommandTest, SurfaceTakesAnAliasAsWrittenAndAPathUnderTheScope) {
  RunStatements(
      "  CreateColor(\"mask\", 0, 0, 0, 8, 8, #FFFFFF);\n"
      "  SetAlias(\"mask\", \"m\");\n"
      "  CreateColor(\"a\", 0, 0, 0, 4, 4, #0000FF);\n"
      "  CreateColor(\"b\", 0, 0, 0, 4, 4, #0000FF);\n"
      "  CreateName(\"bare\");\n"
      "  CreateColor(\"c\", 0, 0, 0, 4, 4, #0000FF);\n"
      "  SetSurface(\"a\", \"@m\");\n"
      "  SetSurface(\"b\", \"mask\");\n"
      "  SetSurface(\"c\", \"mask\");\n"
      "  SetSurface(\"c\", \"none\");\n"
      "  SetSurface(\"b\", \"bare\");\n");
  EXPECT_EQ(At("a")->spriteMaskOwner, At("mask"));
  EXPECT_EQ(At("b")->spriteMaskOwner, At("mask")) << "a node without a sprite changes nothing";
  EXPECT_EQ(At("c")->spriteMaskOwner, nullptr) << "no such node: no mask";
  // The pixel routine has to go together with the mask.
  EXPECT_EQ(At("c")->pixelRoutine, nullptr);
}

// Two usable scrollbars and one without a thumb image, then speed and activation commands with
// good and bad arguments. The numbers after the priority are the two ends of the track, followed
// by the start value in thousandths.
TEST_F(SetCommandTest, ScrollbarCommandsAndTheirChecks) {
  Write("thumb.png", test::MakePng(10, 10, 6, 8, false, [](int, int, int) -> unsigned { return 255; }));
  RunStatements(
      "  CreateScrollbar(\"bar\", 3, 100, 500, 500, 500, 500, HORIZONTAL, \"thumb.png\");\n"
      "  CreateScrollbar(\"nothumb\", 3, 100, 500, 500, 500, 500, HORIZONTAL, \"missing.png\");\n"
      "  CreateScrollbar(\"vbar\", 3, 0, 10, 0, 110, 1000, HORIZ, \"thumb.png\");\n"
      "  SetScrollSpeed(\"bar\", 10);\n"
      "  SetScrollSpeed(\"vbar\", 5x);\n"
      "  SetScrollSpeed(\"vbar\", -3);\n"
      "  SetScrollbar(\"vbar\", \"vbar\");\n"
      "  SetScrollbar(\"bar\", \"nothing\");\n");
  SceneNode* bar = At("bar");
  ASSERT_NE(bar, nullptr);
  // The stored command text is rebuilt from the arguments, without the spaces of the script.
  EXPECT_EQ(bar->commandText, "CreateScrollbar(\"bar\",3,100,500,500,500,500,HORIZONTAL,\"thumb.png\");");
  ASSERT_TRUE(bar->slider);
  EXPECT_EQ(bar->slider->kind, kSliderHorizontal);
  // The track runs from 100 to 500, so there are 400 steps. A start value of 500 thousandths gives
  // step 200 and puts the thumb at x = 100 + 200 = 300.
  EXPECT_EQ(bar->slider->max, 400u);
  EXPECT_EQ(bar->slider->value, 200u);
  EXPECT_EQ(bar->sprite->x, 300);
  EXPECT_EQ(bar->priority, 3);
  EXPECT_EQ(bar->slider->speed, 10);
  // The second name in SetScrollbar matches no node, so bar is not activated; vbar, which names
  // itself, is.
  EXPECT_EQ(bar->slider->active, 0);
  // Without a thumb image no node is left behind.
  EXPECT_EQ(At("nothumb"), nullptr);
  SceneNode* vbar = At("vbar");
  ASSERT_NE(vbar, nullptr);
  EXPECT_EQ(vbar->slider->kind, kSliderVertical) << "a kind word of six characters or fewer";
  // The track from 10 to 110 has 100 steps and the start value is the full 1000, so the thumb
  // stands at the far end, y = 110.
  EXPECT_EQ(vbar->slider->value, 100u);
  EXPECT_EQ(vbar->sprite->y, 110);
  // Neither 5x nor -3 becomes the speed.
  EXPECT_EQ(vbar->slider->speed, 1);
  EXPECT_EQ(vbar->slider->active, 1);
  // The value is the step divided by the track length: 100 of 100 here and 200 of 400 for bar. An
  // unknown name gives 0.
  EXPECT_DOUBLE_EQ(GetScrollbarValue("vbar"), 1.0);
  EXPECT_DOUBLE_EQ(GetScrollbarValue("bar"), 0.5);
  EXPECT_DOUBLE_EQ(GetScrollbarValue("nothing"), 0.0);
}

// The time and scrollbar queries as a script reads them: a fresh 1000 ms fade
// with no frame run yet, and a scrollbar stepped by its verbs.
TEST_F(SetCommandTest, TimeAndScrollbarBuiltInsReadTheScene) {
  RegisterBuiltinFunctions();  // as the program's start-up does
  Write("thumb.png", test::MakePng(10, 10, 6, 8, false, [](int, int, int) -> unsigned { return 255; }));
  RunStatements(
      "  CreateColor(\"n\", 0, 0, 0, 4, 4, #FFFFFF);\n"
      "  $before = RemainTime(\"n\");\n"
      "  Fade(\"n\", 1000, 0);\n"
      "  $remain = RemainTime(\"n\");\n"
      "  $duration = DurationTime(\"n\");\n"
      "  $missing = RemainTime(\"missing\") + DurationTime(\"missing\");\n"
      "  CreateScrollbar(\"bar\", 3, 100, 500, 500, 500, 0, HORIZONTAL, \"thumb.png\");\n"
      "  $v0 = ScrollbarValue(\"bar\");\n"
      "  Request(\"bar\", \"Next\");\n"
      "  $v1 = ScrollbarValue(\"bar\");\n"
      "  Request(\"bar\", \"Increment\");\n"
      "  $v2 = ScrollbarValue(\"bar\");\n"
      "  Request(\"bar\", \"Decrement\");\n"
      "  Request(\"bar\", \"Prev\");\n"
      "  $v3 = ScrollbarValue(\"bar\");\n");
  EXPECT_EQ(Number("$before"), 0);
  // The remaining time already reads below the full duration, although the two queries follow the
  // Fade directly.
  EXPECT_EQ(Number("$remain"), 960);
  EXPECT_EQ(Number("$duration"), 1000);
  EXPECT_EQ(Number("$missing"), 0);
  SceneNode* bar = At("bar");
  ASSERT_TRUE(bar && bar->slider);
  EXPECT_EQ(Number("$v0"), 0);
  EXPECT_GT(Number("$v1"), 0) << "Next pages on";
  EXPECT_GT(Number("$v2"), Number("$v1")) << "Increment steps on";
  EXPECT_LE(Number("$v2"), 1.0);
  // Decrement and Prev take back the one Increment and the one Next.
  EXPECT_EQ(Number("$v3"), 0) << "and back to the start";
  EXPECT_EQ(bar->slider->value, 0u);
}

// The test holds the command lock itself, so the script thread must stop at SetChip. $before shows
// that the script got that far and $between that it did not get past.
TEST_F(SetCommandTest, SetChipAndDisableWaitForTheCommandLockAndChangeNothing) {
  ASSERT_TRUE(TryTakeCommandLock());
  Run("\nchapter main {\n"
      "  $before = 1;\n"
      "  SetChip(\"a\", 1, 2, 3, 4);\n"
      "  $between = 1;\n"
      "  Disable(\"a\");\n"
      "  $done = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$before", 1));
  // Gives the script time to run on, so that a SetChip that ignored the lock would be noticed.
  Pause(100);
  EXPECT_EQ(Number("$between"), 0) << "retried while the lock is busy";
  // Must come before the wait for $done, since the script can't finish while the lock is held.
  ReleaseCommandLock();
  ASSERT_TRUE(WaitForNumber("$done", 1));
  EXPECT_EQ(Number("$between"), 1);
  // Succeeds only if both commands gave the lock back. Taking it here means it has to be released
  // once more below.
  EXPECT_TRUE(TryTakeCommandLock()) << "released again";
  ReleaseCommandLock();
}

// Only the exact word, in upper or lower case, switches a flag on: TRUEX and 1 leave the blur off,
// and TRUE1 leaves only draw-under off. A missing lag is read as 0 and accepted, but a missing
// opacity refuses the whole command.
TEST_F(SetCommandTest, BlurFlagsAreTheWordTrueAndMissingNumbersZero) {
  struct Case {
    const char* args;
    int32_t active, count, opacity, lag, under;
  } cases[] = {
      {"tRuE, 3, 400, 20, true", 1, 3, 400, 20, 1},
      {"TRUE, 2, 300", 1, 2, 300, 0, 0},       // lag and draw-under missing
      {"TRUE, 2, 300, 10, TRUE1", 1, 2, 300, 10, 0},
      {"TRUEX, 3, 400, 20", 0, 0, 0, 0, 0},    // not the word: off
      {"1, 3, 400, 20", 0, 0, 0, 0, 0},
      {"TRUE, 3", 0, 0, 0, 0, 0},              // opacity 0 is refused
  };
  std::string body;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "\"a" + std::to_string(i) + "\"";
    body += "  CreateColor(" + name + ", 0, 10, 20, 4, 4, #0000FF);\n  SetBlur(" + name + ", " + cases[i].args + ");\n";
  }
  // Here the blur is first switched on, so FALSE alone has something to switch off and needs no
  // further numbers.
  body += "  CreateColor(\"off\", 0, 10, 20, 4, 4, #0000FF);\n  SetBlur(\"off\", TRUE, 2, 300);\n  SetBlur(\"off\", FALSE);\n";
  RunStatements(body);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const TrailState& t = At("a" + std::to_string(i))->trail;
    EXPECT_EQ(t.active, c.active) << c.args;
    // For a refused blur only the active flag is checked; the zeros in its table row are fillers.
    if (!c.active) continue;
    EXPECT_EQ(t.copyCount, c.count) << c.args;
    EXPECT_EQ(t.opacityPerMille, c.opacity) << c.args;
    EXPECT_EQ(t.lagMs, c.lag) << c.args;
    EXPECT_EQ(t.drawUnder, c.under) << c.args;
  }
  EXPECT_EQ(At("off")->trail.active, 0);
}

}  // namespace
}  // namespace orv::testing_scripts
