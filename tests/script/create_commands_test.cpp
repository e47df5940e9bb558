// The create commands run by scripts on the real script threads, against a
// real scene tree; image files are written by the PNG writer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "compositor/image_object.h"
#include "core/settings.h"
#include "scene/camera_record.h"
#include "scene/clip_area.h"
#include "scene/draw_list.h"
#include "scene/held_image_node.h"
#include "scene/edit_gates.h"
#include "scene/node_path.h"
#include "scene/node_request.h"
#include "scene/creation_cores.h"
#include "scene/node_tree.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"
#include "script/command_dispatch.h"
#include "script/commands_create.h"
#include "script/scene_script_fixture.h"
#include "support/image_fixtures.h"

namespace orv::testing_scripts {
namespace {

// Runs create commands as script text, then looks up the resulting nodes by path and checks their
// position, pixels, stored command text and ownership. Most tests pass a block of statements to
// the fixture; those that must act while the script is still going use script variables to tell
// both sides when to go on. The image difference is tested by direct calls, without a script. This
// counter is shared by the fixture and the frame hook, and is atomic because script threads can
// raise it while the test thread reads it.
std::atomic<int> g_suspends{0};

// Pixel (x, y) of the 4x4 test picture, as the decoder stores it (B, G, R, A).
uint32_t PicturePixel(int x, int y) { return 200u | (y * 40u + 10) << 8 | (x * 40u + 10) << 16 | 0xFF000000u; }

class CreateCommandTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    g_suspends = 0;
    // The hook gets 0 to suspend and another value to resume, so counting the zeros gives the
    // number of suspensions and leaves out the matching resumes.
    GetSceneHooks().suspendFrames = [](int resume) {
      if (resume == 0) ++g_suspends;
    };
    // Colour type 6 with 8 bits is RGBA, so v is in R, G, B, A order while PicturePixel builds the
    // decoded word. Pixel (1, 2) is written as 50, 90, 200, 255 and must read back as 0xFF325AC8.
    Write("pic.png", test::MakePng(4, 4, 6, 8, false, [](int x, int y, int c) -> unsigned {
            const unsigned v[4] = {x * 40u + 10, y * 40u + 10, 200, 255};
            return v[c];
          }));
  }

  // Gives null both for a missing node and for a node without a sprite, so a null result alone
  // does not tell which of the two happened.
  const Image* SpriteImage(const std::string& path) {
    SceneNode* node = At(path);
    return node && node->sprite ? node->sprite->image : nullptr;
  }
};

// The first two commands are valid. The other six each spoil one argument: trailing letters, an
// empty height, a zero width, a negative height, no colour and an unknown position word. Since
// they all run in one block, a refusal must also not stop the statements after it.
TEST_F(CreateCommandTest, ColourNodeAndItsChecks) {
  RunStatements(
      "  CreateColor(\"bg\", 5, 10, 20, 4, 2, #FF8000);\n"
      "  CreateColor(\"half\", 0, 0, 0, 4, 4, #11223380);\n"
      "  CreateColor(\"w\", 0, 0, 0, 4x, 4, #FF0000);\n"
      "  CreateColor(\"h\", 0, 0, 0, 4, , #FF0000);\n"
      "  CreateColor(\"zero\", 0, 0, 0, 0, 4, #FF0000);\n"
      "  CreateColor(\"neg\", 0, 0, 0, 4, -2, #FF0000);\n"
      "  CreateColor(\"nocolour\", 0, 0, 0, 4, 4, );\n"
      "  CreateColor(\"place\", 0, NOWHERE, 0, 4, 4, #FF0000);\n");
  SceneNode* bg = At("bg");
  ASSERT_NE(bg, nullptr);
  // The stored text has the blanks between arguments removed but keeps the quotes and the colour
  // as written.
  EXPECT_EQ(bg->commandText, "CreateColor(\"bg\",5,10,20,4,2,#FF8000);");
  EXPECT_EQ(bg->priority, 5);
  EXPECT_EQ(bg->x, 10);
  EXPECT_EQ(bg->y, 20);
  const Image* image = bg->sprite->image;
  EXPECT_EQ(image->format, ImageFormatColor);
  EXPECT_EQ(image->rows, 2);
  // Row 1, column 3 is the last pixel of the 4x2 area, so the fill must reach the far corner. Six
  // colour digits give an opaque pixel.
  EXPECT_EQ(image->rowTable[1][3], 0xFFFF8000u);
  // With eight digits the last pair is the alpha: #11223380 has alpha 80, which moves to the top
  // byte of the stored pixel.
  EXPECT_EQ(SpriteImage("half")->rowTable[0][0], 0x80112233u);
  for (const char* refused : {"w", "h", "zero", "neg", "nocolour", "place"}) EXPECT_EQ(At(refused), nullptr) << refused;
  EXPECT_EQ(g_suspends.load(), 0) << "a chapter block does not suspend the frames";
}

TEST_F(CreateCommandTest, ClipTableTakesOnlyRectanglesInsideTheSource) {
  // The four numbers are x, y, width and height in the 4x4 picture. "1, 2, 3, 2" just fits, as 1+3
  // and 2+2 both give 4. The two cases with 2147483647 guard the bounds check against wrapping: in
  // 32 bits that value plus 2 turns negative and would look smaller than 4.
  struct Case {
    const char* rect;
    bool made;
  } cases[] = {
      {"0, 0, 4, 4", true},   {"1, 2, 3, 2", true},   {"3, 3, 1, 1", true},     {"1, 0, 4, 4", false},
      {"0, 1, 4, 4", false},  {"4, 0, 1, 1", false},  {"-1, 0, 2, 2", false},   {"0, -1, 2, 2", false},
      {"0, 0, 0, 2", false},  {"0, 0, 2, -1", false}, {"2147483647, 0, 2, 1", false},
      {"0, 2147483647, 1, 2", false}, {"0, 0, 2x, 2", false}, {"0, 0, 2, ", false},
  };
  std::string body;
  // The case index becomes the node name, which ties a result back to its rectangle. The last case
  // ends in a comma, so the command gets an empty height argument there.
  for (size_t i = 0; i < std::size(cases); ++i)
    body += "  CreateClipTexture(\"c" + std::to_string(i) + "\", 0, 0, 0, " + cases[i].rect + ", \"pic.png\");\n";
  RunStatements(body);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(At("c" + std::to_string(i)) != nullptr, cases[i].made) << cases[i].rect;

  const Image* whole = SpriteImage("c0");
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->rowTable[3][3], PicturePixel(3, 3)) << "exact fit";
  const Image* part = SpriteImage("c1");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->rows, 2);
  // The clip starts at (1, 2), so its pixel (0, 0) is source pixel (1, 2) and its last one, (2,
  // 1), is source pixel (3, 3).
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(part->rowTable[y][x], PicturePixel(1 + x, 2 + y)) << x << "," << y;
  EXPECT_EQ(part->rowTable[0][3], 0u) << "the rounded-up column stays clear";
}

// Calls the difference function directly with hand-made pixels, as alpha combinations like these
// are easier to set here than through files.
TEST(DifferenceImage, KeepsVisiblePixelsOfAThatDifferInColour) {
  Image* a = CreateBlankImage(4, 2, 0, 0);
  Image* b = CreateBlankImage(4, 2, 0, 0);
  // The pairs are compared by index. At 3 the colours differ by one in the lowest byte, so A's
  // pixel stays with its alpha of 80; at 4 an alpha of 01 still counts as visible; at 7 the
  // colours match and the differing alpha is ignored.
  const uint32_t pa[8] = {0xFF112233, 0xFF112233, 0x00445566, 0x80112233,
                          0x01000001, 0xFFFFFFFF, 0xFF000000, 0x7F010203};
  const uint32_t pb[8] = {0xFF112233, 0x00112233, 0xFF000000, 0xFF112234,
                          0x01000000, 0xFFFFFFFF, 0xFF000001, 0x00010203};
  std::memcpy(a->pixels, pa, sizeof pa);
  std::memcpy(b->pixels, pb, sizeof pb);
  ImageObject* diff = DifferenceImageObject(*a, *b);
  ASSERT_NE(diff, nullptr);
  // Same colour (alpha aside), transparent in A, or equal: cleared.
  const uint32_t expected[8] = {0, 0, 0, 0x80112233, 0x01000001, 0, 0xFF000000, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(diff->image->pixels[i], expected[i]) << i;
  FreeImageObject(&diff);

  // One image differs from A in height alone (3 against 2) and the other in width alone (8 against
  // 4), so each dimension has to be checked by itself to get null both times.
  Image* c = CreateBlankImage(4, 3, 0, 0);
  Image* d = CreateBlankImage(8, 2, 0, 0);
  EXPECT_EQ(DifferenceImageObject(*a, *c), nullptr);
  EXPECT_EQ(DifferenceImageObject(*a, *d), nullptr);
  // The inputs still belong to the caller after the comparison, so the test releases them, apart
  // from the result object freed above.
  for (Image* image : {a, b, c, d}) ReleaseImage(&image);
}

TEST_F(CreateCommandTest, FrameIsEightPixelsLargerOnEverySideAndPlacedEightUp) {
  RunStatements("  CreateFrame(\"f\", 0, 100, 50, \"#0080FF\", \"pic.png\");\n"
                "  CreateFrame(\"nocolour\", 0, 100, 50, \"\", \"pic.png\");\n"
                "  CreateFrame(\"nofile\", 0, 100, 50, \"#0080FF\", \"missing.png\");\n");
  EXPECT_EQ(At("nocolour"), nullptr);
  EXPECT_EQ(At("nofile"), nullptr);
  SceneNode* f = At("f");
  ASSERT_NE(f, nullptr);
  // 100 - 8 and 50 - 8: the node moves by the border width, so that the picture inside it still
  // shows at the position the script asked for.
  EXPECT_EQ(f->x, 92);
  EXPECT_EQ(f->y, 42);
  const Image* image = f->sprite->image;
  EXPECT_EQ(image->format, ImageFormatFrame);
  // 8 + 4 + 8 = 20 in both directions.
  EXPECT_EQ(image->stride, 20);
  EXPECT_EQ(image->rows, 20);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(image->rowTable[8 + y][8 + x], PicturePixel(x, y));
  // The border keeps the colour and fades out towards the edge.
  const uint32_t edge = image->rowTable[0][0], inner = image->rowTable[6][6];
  EXPECT_EQ(edge & 0xFFFFFF, 0x0080FFu);
  EXPECT_EQ(inner & 0xFFFFFF, 0x0080FFu);
  EXPECT_LT(edge >> 24, inner >> 24);
  EXPECT_GT(inner >> 24, 0u);
  EXPECT_LE(inner >> 24, 127u);
}

TEST_F(CreateCommandTest, TextureFromAFileSurfaceWindowAndCamera) {
  RunStatements(
      "  CreateTexture(\"tex\", 2, CENTER, MIDDLE, \"pic.png\");\n"
      "  CreateTexture(\"none\", 2, 0, 0, \"missing.png\");\n"
      "  CreateSurface(\"keep\", 1, 0, 0, FALSE);\n"
      "  CreateSurface(\"clear\", 1, 0, 0, true);\n"
      "  CreateWindow(\"win\", 3, 100, 50, 200, 100, TRUE);\n"
      "  CreateWindow(\"badwin\", 3, 100, 50, 200, wide, TRUE);\n"
      "  CreateCamera(\"cam\", 10, 20, 300);\n"
      "  CreateCamera(\"badcam\", 10, 20, far);\n");
  const Image* tex = SpriteImage("tex");
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->rowTable[2][1], PicturePixel(1, 2));
  // Centred on a width of 1024, the 4 pixel wide picture starts at (1024 - 4) / 2 = 510.
  EXPECT_EQ(At("tex")->x, 510);
  EXPECT_EQ(At("none"), nullptr);
  // The last argument selects the image format of the surface, and lower-case "true" is accepted
  // like TRUE.
  EXPECT_EQ(SpriteImage("keep")->format, 8);
  EXPECT_EQ(SpriteImage("clear")->format, ImageFormatCanvas);
  EXPECT_EQ(SpriteImage("clear")->stride, 1024);
  SceneNode* win = At("win");
  ASSERT_NE(win, nullptr);
  // The window node must own its clip area, not merely refer to one, and the area takes its width
  // from the command's fifth argument.
  EXPECT_TRUE(win->clipArea.OwnedBy(win));
  EXPECT_EQ(win->clipArea.get()->screenW, 200);
  EXPECT_EQ(At("badwin"), nullptr);
  SceneNode* cam = At("cam");
  ASSERT_NE(cam, nullptr);
  // A camera keeps its position in a record of its own, where the third number is z.
  EXPECT_EQ(cam->offsetRecord.get()->z, 300);
  EXPECT_EQ(At("badcam"), nullptr);
}

TEST_F(CreateCommandTest, TextureTakesAHeldImageBeforeTheFile) {
  // A file of the same name exists too: the node's image is taken, nothing loaded.
  Write("held", test::MakePng(4, 4, 6, 8, false, [](int, int, int) -> unsigned { return 9; }));
  // The script creates a node to show it has started, then spins on $go. This gives the test
  // thread a gap in which to add the held image before CreateTexture looks for it.
  Run("\nchapter main {\n"
      "  CreateName(\"ready\");\n"
      "  while ($go == 0) { $spin = 1; }\n"
      "  CreateTexture(\"tex\", 0, 0, 0, \"held\");\n"
      "  CreateTexture(\"file\", 0, 0, 0, \"pic.png\");\n"
      "  $done = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitUntil([&] { return At("ready") != nullptr; }));
  ImageObject* held = CreateImageObject(8, 2, 0x123456, 255);
  // Remembered before the object is handed over, because the check below compares pointers: equal
  // pixels would not prove that the image was borrowed.
  Image* heldImage = held->image;
  ASSERT_EQ(LoadImageNode("held", MainContext().ownerId.load(), "", "LoadImage(\"held\",\"x\");", held), 1);
  SetVariableNumber("$go", 1);
  ASSERT_TRUE(WaitForNumber("$done", 1));
  SceneNode* tex = At("tex");
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->sprite->image, heldImage);
  // The texture borrows the image, so its sprite must not free it. The owner field names the
  // holding node, which is how the link can be undone when that node goes.
  EXPECT_EQ(tex->sprite->ownsImage, 0);
  EXPECT_EQ(tex->spriteImageOwner, At("held"));
  EXPECT_EQ(SpriteImage("file")->rowTable[1][2], PicturePixel(2, 1)) << "no such node: the file is loaded";
  // The holder goes: the texture lets go of the image.
  ASSERT_EQ(DeleteNodesByPath(MainContext().ownerId.load(), "held"), 1);
  EXPECT_EQ(At("tex")->sprite, nullptr);
}

TEST_F(CreateCommandTest, FailureAfterCreationLeavesNoNode) {
  // The bad arguments here are noticed after the node has been made, so the command has to take it
  // out again. The last case does this below a parent, whose child list must end up empty.
  RunStatements(
      "  CreateTexture(\"t\", 0, 0, 0, \"pic.png\");\n"
      "  CreateTexture(\"t\", 0, BOGUS, 0, \"pic.png\");\n"
      "  CreateWindow(\"w\", 0, 0, BOGUS, 10, 10, );\n"
      "  CreateName(\"t2\");\n"
      "  CreateTexture(\"t2/child\", 0, CENTERX, 0, \"pic.png\");\n");
  EXPECT_EQ(At("t"), nullptr) << "the old node was replaced, the new one removed";
  EXPECT_EQ(At("w"), nullptr);
  ASSERT_NE(At("t2"), nullptr);
  EXPECT_EQ(At("t2/child"), nullptr);
  EXPECT_EQ(At("t2")->firstChild, nullptr);
}

TEST_F(CreateCommandTest, CreateNameSuspendsTheFramesOnlyInABareBlock) {
  // The block in braces inside the PRE text is the bare one. Running the chapter does not run it,
  // so the first half can check that CreateName in a chapter leaves the count at 0.
  Write("main.txt",
        "\nchapter main {\n"
        "  CreateName(\"inChapter\");\n"
        "  $done = 1;\n"
        "<PRE t>\n[a] one {CreateName(\"inBare\"); $bare = 1;}\n</PRE>\n"
        "}\n");
  ASSERT_EQ(StartMainScript(), 1);
  ASSERT_TRUE(WaitForNumber("$done", 1));
  EXPECT_NE(At("inChapter"), nullptr);
  EXPECT_EQ(g_suspends.load(), 0);

  ScriptBlock* bare = nullptr;
  // The first block is embedded in the context and the rest are linked from it. Entries not in use
  // can remain in the list, so inUse is checked before kind.
  for (ScriptBlock* b = &MainContext().firstBlock; b; b = b->next)
    if (b->inUse && b->kind == BlockKind::kBare) bare = b;
  ASSERT_NE(bare, nullptr);
  // The test starts this block by hand, so it sets the running state itself before the thread
  // begins.
  bare->state.store(BlockState::kRunning);
  ASSERT_NE(StartBlockThread(*bare), kNoThread);
  ASSERT_TRUE(WaitForNumber("$bare", 1));
  EXPECT_NE(At("inBare"), nullptr);
  EXPECT_EQ(g_suspends.load(), 1);
}

TEST_F(CreateCommandTest, ProcessRunsUpToItsRestartPointBeforeTheScriptGoesOn) {
  // Each $after variable copies $pro right after CreateProcess, so 1 and 2 prove that the lines
  // before "begin:" had finished when the command returned. $body must stay 0, as the thread
  // pauses at the label.
  Run("\nchapter main {\n"
      "  CreateProcess(\"p\", 3, 0, 0, \"proc\");\n"
      "  $afterFirst = $pro;\n"
      "  CreateProcess(\"p\", 4, 0, 0, \"proc\");\n"
      "  $afterSecond = $pro;\n"
      "  CreateProcess(\"q\", 0, 0, 0, \"nosuch\");\n"
      "  $done = 1;\n"
      "}\n"
      "cut proc {\n"
      "  $pro = $pro + 1;\n"
      "  CreateProcess(\"self\", 0, 0, 0, \"proc\");\n"
      "begin:\n"
      "  $body = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  EXPECT_EQ(Number("$afterFirst"), 1);
  EXPECT_EQ(Number("$afterSecond"), 2) << "restarted: the old thread ended, the new one ran the prologue";
  EXPECT_EQ(Number("$body"), 0);
  SceneNode* p = At("p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->priority, 4);
  ASSERT_TRUE(p->process);
  ScriptBlock* proc = BlockNamed("proc");
  ASSERT_NE(proc, nullptr);
  // The block's scope is the path of its node. The prologue's "self" would therefore have become
  // "p/self", which is the path looked up below.
  EXPECT_EQ(proc->scope, "p");
  EXPECT_EQ(proc->state.load(), BlockState::kPausedAtRestart);
  EXPECT_EQ(p->process.get()->thread, proc->thread);
  EXPECT_EQ(At("p/self"), nullptr) << "a process cannot restart its own block";
  EXPECT_EQ(At("q"), nullptr);

  // Deleting the node ends the process thread.
  const ThreadHandle thread = proc->thread;
  ASSERT_EQ(DeleteNodesByPath(MainContext().ownerId.load(), "p"), 1);
  EXPECT_EQ(IsThreadRunning(thread), 0);
  EXPECT_EQ(proc->thread, kNoThread);
}

TEST_F(CreateCommandTest, StoredCommandTextsReplayToTheSameNodes) {
  // Equals pic.png except at (1, 2), where red is 0 instead of 50. The difference texture thus has
  // one differing pixel to show.
  Write("other.png", test::MakePng(4, 4, 6, 8, false, [](int x, int y, int c) -> unsigned {
          return x == 1 && y == 2 && c == 0 ? 0 : (c == 3 ? 255 : (c == 2 ? 200 : (c == 0 ? x * 40u + 10 : y * 40u + 10)));
        }));
  Write("main.txt",
        "\nchapter main {\n"
        "  $img = \"pic.png\";\n"
        "  CreateName(\"group\");\n"
        "  CreateColor(\"group/bg\", 1, @5, 6, 8, 4, #102030);\n"
        "  CreateTexture(\"tex\", 2, INRIGHT, 0, $img);\n"
        "  CreateClipTexture(\"clip\", 3, 1, 2, 1, 1, 2, 3, \"pic.png\");\n"
        "  CreateDifferenceTexture(\"diff\", 4, 0, 0, \"pic.png\", \"other.png\");\n"
        "  CreateFrame(\"frame\", 5, 40, 40, \"#FF0000\", \"pic.png\");\n"
        "  CreateSurface(\"surface\", 6, 0, 0, TRUE);\n"
        "  CreateWindow(\"win\", 7, 10, 10, 50, 60, true);\n"
        "  CreateCamera(\"cam\", 1, 2, 3);\n"
        "  $done = 1;\n"
        "}\n");
  ASSERT_EQ(StartMainScript(), 1);
  ASSERT_TRUE(WaitForNumber("$done", 1));
  EXPECT_EQ(At("tex")->commandText, "CreateTexture(\"tex\",2,INRIGHT,0,\"pic.png\");") << "the variable's value is stored";

  // The name node goes last: made again, it replaces its subtree.
  const char* paths[] = {"group/bg", "tex", "clip", "diff", "frame", "surface", "win", "cam", "group"};
  std::vector<StoredNode> before;
  for (const char* p : paths) {
    ASSERT_NE(At(p), nullptr) << p;
    before.push_back(Store(p));
  }
  EXPECT_FALSE(before[3].pixels.empty());
  for (const StoredNode& s : before) ExpectReplayMakesTheSame(s);
}

}  // namespace
}  // namespace orv::testing_scripts
