// SetShade and SetTone run by scripts: the keyword reaches the filters as its
// code, and a filter changes only the node's own copy, never the picture a
// LoadImage node or the preload table holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "compositor/image.h"
#include "compositor/image_filters.h"
#include "compositor/image_loader.h"
#include "compositor/image_object.h"
#include "compositor/load_image_object.h"
#include "core/preload_table.h"
#include "scene/node_request.h"
#include "script/scene_script_fixture.h"
#include "support/filter_model.h"
#include "support/image_fixtures.h"

namespace orv::testing_scripts {
namespace {

// Pixel (x, y) of the 4x4 test picture, opaque.
uint32_t PicturePixel(int x, int y) { return 0xFF000000u | (x * 60u + 10) << 16 | (y * 50u + 20) << 8 | 200u; }

// Applies tones and shades through scripts and compares whole pictures pixel by pixel with a
// mapping of the source picture. Textures, LoadImage nodes and the preload table can share one
// picture, so the tests look at the filtered node and also at the other holders, and at textures
// made afterwards. The second test checks that removing a filter brings the old pixels back.
class FilterCommandTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    // The tables are built before any script can ask for a tone.
    BuildLumaTables();
    Write("pic.png", test::MakePng(4, 4, 2, 8, false, [](int x, int y, int c) -> unsigned {
            const unsigned v[3] = {x * 60u + 10, y * 50u + 20, 200};
            return v[c];
          }));
  }
  const Image* SpriteImage(const std::string& path) {
    SceneNode* node = At(path);
    return node && node->sprite ? node->sprite->image : nullptr;
  }
  // Reads the picture a LoadImage node holds, which is kept apart from the sprite that SpriteImage
  // looks at. Null means no such node or nothing held.
  const Image* HeldImage(const std::string& path) {
    SceneNode* node = At(path);
    return node && node->heldImage ? node->heldImage.get()->image : nullptr;
  }
  // Every pixel of the picture, mapped.
  template <class Map>
  void ExpectPicture(const Image* image, Map map, const std::string& what) {
    // A failed ASSERT leaves this helper but not the calling test, so the remaining pictures are
    // still checked, and "what" tells which one failed.
    ASSERT_NE(image, nullptr) << what;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(image->rowTable[y][x], map(PicturePixel(x, y))) << what << " at " << x << "," << y;
  }
};

TEST_F(FilterCommandTest, FiltersChangeOnlyTheNodesOwnCopy) {
  // Stays alive to the end of the test, since the preloaded picture is used by the commands and
  // again by the direct load below.
  ScopedPreloadImageHooks preload;
  const std::string pre = dir_ + "/pre.png";
  // A copy under another name has the same pixels, so one expected picture serves both files while
  // just this one goes into the preload table.
  std::filesystem::copy_file(dir_ + "/pic.png", pre);
  // The order matters: the pictures are first shared, then filtered, and "after1" and "after2" are
  // made last, so a filter that wrote into a shared picture would show up in them. An unknown tone
  // and a missing node must change nothing and let the script go on.
  RunStatements(
      "  LoadFile(\"" + pre + "\", TRUE);\n"
      "  LoadImage(\"src\", \"pic.png\");\n"
      "  CreateTexture(\"borrow\", 1, 0, 0, \"src\");\n"
      "  CreateTexture(\"shown\", 1, 10, 0, \"pre.png\");\n"
      "  LoadImage(\"held\", \"pre.png\");\n"
      "  SetTone(\"borrow\", Monochrome);\n"
      "  SetTone(\"shown\", negaposi);\n"
      "  SetTone(\"held\", NEGAPOSI);\n"
      "  SetTone(\"src\", Unknown);\n"
      "  SetShade(\"missing\", Light);\n"
      "  CreateTexture(\"after1\", 1, 20, 0, \"src\");\n"
      "  CreateTexture(\"after2\", 1, 30, 0, \"pre.png\");\n");
  auto same = [](uint32_t p) { return p; };
  // Flips the three colour bytes and keeps alpha: pixel (0, 0) goes from 0xFF0A14C8 to 0xFFF5EB37.
  auto negative = [](uint32_t p) { return p ^ 0x00FFFFFFu; };
  ExpectPicture(SpriteImage("borrow"), test::ModelGrey, "the borrower's copy");
  ExpectPicture(HeldImage("src"), same, "the LoadImage node");
  ExpectPicture(SpriteImage("shown"), negative, "the preloaded file's node");
  ExpectPicture(HeldImage("held"), negative, "a LoadImage node of the preloaded file");
  ExpectPicture(SpriteImage("after1"), same, "a texture made afterwards from the LoadImage node");
  ExpectPicture(SpriteImage("after2"), same, "a texture made afterwards from the preloaded file");
  // Loading the file once more gives access to the table's own picture, recognised by its shared
  // flag, to prove that the entry itself was not inverted.
  ImageObject* fresh = LoadImageObject("pre.png");
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh->image->format & ImageShared, 0) << "the preload table's own picture";
  ExpectPicture(fresh->image, same, "the preload entry");
  FreeImageObject(&fresh);
  // Different pointers show that the borrower got a picture of its own when the tone was set, and
  // the owner field must name the borrowing node.
  EXPECT_NE(SpriteImage("borrow"), HeldImage("src"));
  EXPECT_EQ(SpriteImage("borrow")->owner, At("borrow"));
  EXPECT_EQ(SpriteImage("borrow")->toneCode, kToneCodeGrey);
  // The node that shows the preload table's picture goes before the table lets it go.
  DeleteNodesByPath(MainContext().ownerId.load(), "after2");
}

TEST_F(FilterCommandTest, KeywordsStandBareAndRemovalsRestore) {
  // Each filter is set and then removed with a bare NULL, on separate nodes so that tone and blur
  // cannot hide each other's mistakes.
  RunStatements(
      "  CreateTexture(\"a\", 1, 0, 0, \"pic.png\");\n"
      "  CreateTexture(\"b\", 1, 0, 0, \"pic.png\");\n"
      "  CreateTexture(\"c\", 1, 0, 0, \"pic.png\");\n"
      "  SetTone(\"a\", Sepia);\n"
      "  SetTone(\"a\", NULL);\n"
      "  SetShade(\"b\", ExtraHeavy);\n"
      "  SetShade(\"b\", NULL);\n"
      // A quoted keyword counts its quotes too and names no filter.
      "  SetTone(\"c\", \"Monochrome\");\n");
  auto same = [](uint32_t p) { return p; };
  ExpectPicture(SpriteImage("a"), same, "tone removed");
  ExpectPicture(SpriteImage("b"), same, "blur removed");
  ExpectPicture(SpriteImage("c"), same, "quoted keyword");
  // Matching pixels are not enough: after removal the backup must be gone and the blur code back
  // to 0, so that the image counts as unfiltered.
  EXPECT_EQ(SpriteImage("a")->backup, nullptr);
  EXPECT_EQ(SpriteImage("b")->blurCode, 0);
}

}  // namespace
}  // namespace orv::testing_scripts
