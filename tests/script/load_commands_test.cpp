// The load commands and the mask commands run by scripts on the real script
// threads, against a real scene tree; image files come from the PNG writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "compositor/image_loader.h"
#include "compositor/image_object.h"
#include "compositor/load_image_object.h"
#include "core/preload_table.h"
#include "core/settings.h"
#include "scene/clip_area.h"
#include "scene/draw_list.h"
#include "scene/edit_gates.h"
#include "scene/node_path.h"
#include "scene/node_tree.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"
#include "script/command_dispatch.h"
#include "script/commands_load.h"
#include "script/scene_script_fixture.h"
#include "support/image_fixtures.h"

namespace orv::testing_scripts {
namespace {

// Alpha of column x of the test picture: transparent, half, opaque, opaque.
constexpr unsigned kAlpha[4] = {0, 128, 255, 255};
// Packs a pixel as 0xAARRGGBB: blue is a constant 200, green comes from the row, red and alpha
// from the column. PicturePixel(3, 2) has red 130, green 90 and alpha 255, so it is 0xFF825AC8.
// For the 4x4 picture no channel leaves its byte, and each of the sixteen pixels differs from the
// others.
uint32_t PicturePixel(int x, int y) {
  return 200u | (y * 40u + 10) << 8 | (x * 40u + 10) << 16 | kAlpha[x] << 24;
}

// Gives each test a 4x4 pic.png whose pixels PicturePixel can predict, so a test can tell exactly
// which source pixel ended up where.
class LoadCommandTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    // Colour type 6 at 8 bits is RGBA, so c runs over red, green, blue and alpha in that order.
    // These formulas must stay in step with PicturePixel, which computes the same values in packed
    // form.
    Write("pic.png", test::MakePng(4, 4, 6, 8, false, [](int x, int y, int c) -> unsigned {
            const unsigned v[4] = {x * 40u + 10, y * 40u + 10, 200, kAlpha[x]};
            return v[c];
          }));
  }

  // Null means either that no node has this path or that the node holds no picture. Callers that
  // dereference the result at once count on the load having worked.
  const Image* HeldImage(const std::string& path) {
    SceneNode* node = At(path);
    return node && node->heldImage ? node->heldImage.get()->image : nullptr;
  }
};

TEST_F(LoadCommandTest, ImageAndColourNodesHoldTheirPictureAndAreNeverDrawn) {
  // The last three commands each spoil one argument of a valid LoadColor: a width that is no
  // number, a zero width and a missing colour.
  RunStatements(
      "  LoadImage(\"pic\", \"pic.png\");\n"
      "  LoadImage(\"none\", \"missing.png\");\n"
      "  LoadColor(\"col\", 4, 2, #FF8000);\n"
      "  LoadColor(\"half\", 4, 1, #11223380);\n"
      "  LoadColor(\"w\", 4x, 2, #FF8000);\n"
      "  LoadColor(\"zero\", 0, 2, #FF8000);\n"
      "  LoadColor(\"nocolour\", 4, 2, );\n");
  SceneNode* pic = At("pic");
  ASSERT_NE(pic, nullptr);
  // The stored text is rebuilt from the arguments, so the blank after the comma in the script is
  // gone.
  EXPECT_EQ(pic->commandText, "LoadImage(\"pic\",\"pic.png\");");
  EXPECT_EQ(pic->sprite, nullptr);
  EXPECT_EQ(pic->drawSlot, kIdleSlot);
  EXPECT_EQ(HeldImage("pic")->rowTable[2][3], PicturePixel(3, 2));
  ASSERT_NE(HeldImage("col"), nullptr);
  EXPECT_EQ(At("col")->commandText, "LoadColor(\"col\",4,2,#FF8000);");
  // A six-digit colour gets full alpha. With eight digits the last pair is the alpha and moves to
  // the top byte, so #11223380 is stored as 0x80112233.
  EXPECT_EQ(HeldImage("col")->rowTable[1][3], 0xFFFF8000u);
  EXPECT_EQ(HeldImage("half")->rowTable[0][0], 0x80112233u);
  for (const char* refused : {"none", "w", "zero", "nocolour"}) EXPECT_EQ(At(refused), nullptr) << refused;
}

// A rectangle is accepted when its origin is not negative, its size is positive and origin plus
// size stays within 4. "1, 0, 4, 4" fails because 1 + 4 = 5. The cases with 2147483647 would wrap
// to a negative sum in 32-bit arithmetic and must still be refused.
TEST_F(LoadCommandTest, ClipRectanglesMustLieInsideTheSource) {
  struct Case {
    const char* rect;
    bool made;
  } cases[] = {
      {"0, 0, 4, 4", true},   {"1, 2, 3, 2", true},     {"1, 0, 4, 4", false},  {"0, 1, 4, 4", false},
      {"-1, 0, 2, 2", false}, {"0, 0, 0, 2", false},    {"0, 0, 2, -1", false}, {"2147483647, 0, 2, 1", false},
      {"0, 2147483647, 1, 2", false}, {"0, 0, 2x, 2", false},
  };
  std::string body;
  for (size_t i = 0; i < std::size(cases); ++i)
    body += "  LoadClipImage(\"c" + std::to_string(i) + "\", " + cases[i].rect + ", \"pic.png\");\n";
  // The rectangle is valid here, so the missing file alone is the reason that no node appears.
  body += "  LoadClipImage(\"nofile\", 0, 0, 1, 1, \"missing.png\");\n";
  RunStatements(body);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(At("c" + std::to_string(i)) != nullptr, cases[i].made) << cases[i].rect;
  EXPECT_EQ(At("nofile"), nullptr);
  EXPECT_EQ(HeldImage("c0")->rowTable[3][3], PicturePixel(3, 3)) << "exact fit";
  const Image* part = HeldImage("c1");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->rows, 2);
  // c1 was cut at (1, 2), so its pixel (0, 0) is source pixel (1, 2) and its last, (2, 1), is
  // source pixel (3, 3).
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(part->rowTable[y][x], PicturePixel(1 + x, 2 + y)) << x << "," << y;
}

// The colour bytes never matter. Mode 255 makes only fully opaque pixels white and mode 0 only
// fully transparent ones. Mode 1 picks the partly transparent ones, here alphas 0x80 and 0x01.
// Mode 128 copies the alpha into all four bytes, so 0x80123456 becomes 0x80808080.
TEST(StencilModes, EachModeReadsTheAlphaByte) {
  const uint32_t source[4] = {0x00FFFFFF, 0x80123456, 0xFF000000, 0x01ABCDEF};
  struct Case {
    int32_t mode;
    uint32_t expected[4];
  } cases[] = {
      {255, {0, 0, 0xFFFFFFFF, 0}},
      {0, {0xFFFFFFFF, 0, 0, 0}},
      {128, {0, 0x80808080, 0xFFFFFFFF, 0x01010101}},
      {1, {0, 0xFFFFFFFF, 0, 0xFFFFFFFF}},
  };
  for (const Case& c : cases) {
    // The conversion overwrites its input, so each mode starts from a new image filled with the
    // source pixels.
    Image* image = CreateBlankImage(4, 1, 0, 0);
    std::copy(source, source + 4, image->rowTable[0]);
    ConvertToStencil(*image, c.mode);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(image->rowTable[0][i], c.expected[i]) << "mode " << c.mode << " px " << i;
    ReleaseImage(&image);
  }
}

TEST(UnshareImageBeforeChange, OnlyPreloadedImagesAreCopied) {
  Image* shared = CreateBlankImage(4, 2, 0x123456, 0x80);
  shared->format |= ImageShared;
  ImageObject* object = CreateImageObjectFromImage(shared);
  object->ownsImage = 1;  // even when owned, a shared picture is never changed
  ASSERT_TRUE(UnshareImageBeforeChange(&object));
  ASSERT_NE(object->image, shared);
  EXPECT_EQ(object->ownsImage, 1);
  EXPECT_EQ(object->image->format & ImageShared, 0);
  // The original is read after the object has moved to its copy, so unsharing must neither free
  // nor alter it.
  EXPECT_EQ(object->image->rowTable[1][3], shared->rowTable[1][3]);
  FreeImageObject(&object);

  // Another node's picture, and an image of its own, are used as they are.
  shared->format &= ~ImageShared;
  // This object does not own the picture: freeing it must leave the picture alive for the
  // ReleaseImage below.
  ImageObject* borrowed = CreateImageObjectFromImage(shared);
  ASSERT_TRUE(UnshareImageBeforeChange(&borrowed));
  EXPECT_EQ(borrowed->image, shared);
  FreeImageObject(&borrowed);
  ReleaseImage(&shared);

  Image* own = CreateBlankImage(4, 2, 0, 0);
  ImageObject* owner = CreateImageObjectFromImage(own);
  // With ownership set, FreeImageObject also disposes of the picture, which is why no ReleaseImage
  // follows for it.
  owner->ownsImage = 1;
  ASSERT_TRUE(UnshareImageBeforeChange(&owner));
  EXPECT_EQ(owner->image, own);
  FreeImageObject(&owner);
}

TEST_F(LoadCommandTest, MaskAndStencilConvertTheSourceNodesPictureButNeverAPreloadedFile) {
  ScopedPreloadImageHooks preload;
  // The preloaded file is a second copy under its own name. Had pic.png been preloaded, "src"
  // would hold a shared picture and the in-place changes checked below would not happen.
  const std::string pre = dir_ + "/pre.png";
  std::filesystem::copy_file(dir_ + "/pic.png", pre);
  // The script runs in three stages. It raises $masked, $stencilled or $done when a stage is
  // finished and spins on $go in between, so the tree stands still while the test reads it.
  Run("\nchapter main {\n"
      "  LoadFile(\"" + pre + "\", TRUE);\n"
      "  LoadImage(\"src\", \"pic.png\");\n"
      "  CreateMask(\"mfile\", 2, 0, 0, \"pre.png\", );\n"
      "  CreateMask(\"mnode\", 3, 10, 0, \"src\", TRUE);\n"
      "  CreateStencil(\"s255\", 4, 0, 0, 255, \"pre.png\", );\n"
      "  CreateMask(\"none\", 2, 0, 0, \"missing.png\", );\n"
      "  CreateStencil(\"bad\", 2, NOWHERE, 0, 0, \"pre.png\", );\n"
      "  $masked = 1;\n"
      "  while ($go == 0) { }\n"
      "  CreateStencil(\"s128\", 4, 0, 0, 128, \"src\", );\n"
      "  $stencilled = 1;\n"
      "  while ($go == 1) { }\n"
      "  Delete(\"src\");\n"
      "  $done = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$masked", 1));
  // The mask and the stencil of the preloaded file worked on copies: a new
  // load of the file still gives its own pixels.
  ImageObject* fresh = LoadImageObject("pre.png");
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh->image->format & ImageShared, 0) << "the preloaded picture itself";
  // This pixel has alpha 0 but colour bytes that are not zero (0x000A32C8), so a mask that had
  // cleared the shared picture would show here as 0.
  EXPECT_EQ(fresh->image->rowTable[1][0], PicturePixel(0, 1));
  EXPECT_EQ(fresh->image->rowTable[1][1], PicturePixel(1, 1));
  FreeImageObject(&fresh);
  SceneNode* mfile = At("mfile");
  ASSERT_NE(mfile, nullptr);
  EXPECT_EQ(mfile->drawSlot, kComposeCanvasSlot);
  EXPECT_TRUE(mfile->childCanvas.OwnedBy(mfile));
  EXPECT_EQ(mfile->sprite->image->rowTable[1][0], 0u) << "transparent mask pixels are cleared";
  // Mode 255 keeps column 2, whose alpha is 255, and drops column 1, whose alpha is 128.
  EXPECT_EQ(At("s255")->sprite->image->rowTable[0][2], 0xFFFFFFFFu);
  EXPECT_EQ(At("s255")->sprite->image->rowTable[0][1], 0u);
  EXPECT_EQ(At("none"), nullptr);
  EXPECT_EQ(At("bad"), nullptr);

  // The mask over the node's picture cleared that picture's transparent pixels.
  SceneNode* mnode = At("mnode");
  ASSERT_NE(mnode, nullptr);
  EXPECT_EQ(mnode->x, 10);
  EXPECT_EQ(mnode->inheritPosition, 1);
  // Both nodes point at one picture, so whatever a later command does to it is seen through either
  // of them.
  EXPECT_EQ(mnode->sprite->image, HeldImage("src"));
  EXPECT_EQ(HeldImage("src")->rowTable[1][0], 0u);
  EXPECT_EQ(HeldImage("src")->rowTable[1][1], PicturePixel(1, 1));

  // A stencil over the node's picture turns that picture into the stencil.
  SetVariableNumber("$go", 1);
  ASSERT_TRUE(WaitForNumber("$stencilled", 1));
  SceneNode* s128 = At("s128");
  ASSERT_NE(s128, nullptr);
  EXPECT_EQ(s128->drawSlot, kComposeCanvasSlot);
  EXPECT_EQ(s128->priority, 4);
  EXPECT_EQ(s128->sprite->image->rowTable[0][1], 0x80808080u);
  EXPECT_EQ(HeldImage("src")->rowTable[0][1], 0x80808080u);

  // Deleting the source takes the masks drawn from its picture with it.
  SetVariableNumber("$go", 2);
  ASSERT_TRUE(WaitForNumber("$done", 1));
  EXPECT_EQ(At("src"), nullptr);
  // The nodes themselves survive and lose only their sprites. "mfile" keeps its sprite because it
  // draws from a copy of the preloaded file, not from the picture of "src".
  EXPECT_EQ(At("s128")->sprite, nullptr);
  EXPECT_EQ(At("mnode")->sprite, nullptr);
  EXPECT_NE(At("mfile")->sprite, nullptr);
}

TEST_F(LoadCommandTest, PreloadedFilesAndTheNoOpCommand) {
  std::string path = dir_ + "/pic.png";
  // The preload table is searched by the lower-case path, although the script gave the path as it
  // is. The unsigned char parameter matters because tolower is undefined for negative values.
  std::string lowered = path;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
  RunStatements("  LoadFile(\"" + path + "\", );\n  $loaded = 1;\n  LoadKVT(\"anything at all\");\n  $after = 1;\n");
  EXPECT_NE(FindPreloadBlock(lowered), nullptr);
  EXPECT_EQ(Number("$after"), 1) << "LoadKVT consumes its statement";
  size_t cursor = 0;
  // Runs the command directly on the test's thread, with the cursor at the start of the text.
  ASSERT_EQ(RunCommandText("", MainContext(), "UnloadFile();", cursor), 1);
  EXPECT_EQ(FindPreloadBlock(lowered), nullptr) << "no argument releases every file";
}

TEST_F(LoadCommandTest, StoredCommandTextsReplayToTheSameNodes) {
  // The stencil gets a source node of its own because it rewrites that node's picture; taking
  // "img" would spoil the pixels compared for "img". Mode 128 can also be applied twice without a
  // change, since 0x80808080 has alpha 0x80 and converts to itself.
  RunStatements(
      "  $img = \"pic.png\";\n"
      "  LoadImage(\"img\", $img);\n"
      "  LoadClipImage(\"clip\", 1, 1, 2, 3, \"pic.png\");\n"
      "  LoadColor(\"col\", 4, 2, #102030);\n"
      "  CreateMask(\"mask\", 2, 5, 6, \"pic.png\", );\n"
      "  LoadImage(\"source\", $img);\n"
      "  CreateStencil(\"sten\", 3, 1, 1, 128, \"source\", true);\n");
  EXPECT_EQ(At("img")->commandText, "LoadImage(\"img\",\"pic.png\");") << "the variable's value is stored";
  for (const char* p : {"img", "clip", "col", "mask", "sten"}) {
    SCOPED_TRACE(p);
    const StoredNode stored = Store(p);
    EXPECT_FALSE(stored.pixels.empty());
    ExpectReplayMakesTheSame(stored);
  }
}

}  // namespace
}  // namespace orv::testing_scripts
