/*
 * Exercises the lifetime of images and of the objects that draw them: creation, default fields,
 * and which release calls really free memory. Images are built first, then wrapped in objects that
 * either own their image or borrow it. A borrowed image outlives its object, so those tests free
 * the object first and release the image themselves. The release functions take the address of the
 * pointer and null it only when the thing is really freed. The last tests check how texture
 * corners decide the corner order and positions of quads and triangles.
 */
#include <gtest/gtest.h>

#include "compositor/blend_kernels.h"
#include "compositor/image.h"
#include "compositor/image_object.h"

namespace orv {
namespace {

TEST(ImageTest, BlankImageRoundsWidthAndRefusesEmptySizes) {
  // Widths are rounded up to a multiple of 4: 5 becomes 8 here, and 10 becomes 12 in the object
  // test. Width reports the rounded value too, not the requested one.
  Image* image = CreateBlankImage(5, 3, 0, 0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->stride, 8);
  EXPECT_EQ(image->width, 8);
  EXPECT_EQ(image->rows, 3);
  EXPECT_EQ(image->height, 3);
  EXPECT_EQ(image->format, ImageFormatAlpha);
  EXPECT_EQ(image->release, ReleaseImage);
  EXPECT_EQ(ReleaseImage(&image), 1);
  EXPECT_EQ(image, nullptr);

  EXPECT_EQ(CreateBlankImage(0, 4, 0, 255), nullptr);
  EXPECT_EQ(CreateBlankImage(4, 0, 0, 255), nullptr);
  EXPECT_EQ(CreateBlankImage(-4, 4, 0, 255), nullptr);
  // Each size fits an int, but the product is 2^60 pixels, so it must be refused before a narrower
  // product can wrap to a small allocation.
  EXPECT_EQ(CreateBlankImage(1 << 30, 1 << 30, 0, 255), nullptr);
}

TEST(ImageTest, FillCoversSpareRowsAndRowTablePointsPastTheEnd) {
  Image* zero = CreateBlankImage(4, 2, 0, 0);
  Image* red = CreateBlankImage(4, 2, 0xFF0000, 255);
  ASSERT_TRUE(zero && red);
  EXPECT_EQ(red->format, ImageFormatOpaque);
  // Sixteen pixels are the 2 visible rows plus 2 spare rows of 4, so the fill must reach beyond
  // the picture.
  for (int i = 0; i < 4 * 4; ++i) {
    EXPECT_EQ(zero->pixels[i], 0u) << i;
    EXPECT_EQ(red->pixels[i], 0xFFFF0000u) << i;
  }
  // Bytes in memory: blue, green, red, alpha.
  const auto* bytes = reinterpret_cast<const uint8_t*>(red->pixels);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[2], 0xFF);
  EXPECT_EQ(bytes[3], 0xFF);
  for (Image* image : {zero, red}) {
    EXPECT_EQ(image->rowTable[0], image->pixels);
    EXPECT_EQ(image->rowTable[1], image->pixels + 4);
    // Entries past the last row all point at the second spare row (row 3, offset 12), so a row
    // index that runs over still reads allocated memory.
    for (int r = 2; r < 8; ++r) EXPECT_EQ(image->rowTable[r], image->pixels + 3 * 4) << r;
  }
  EXPECT_EQ(BuildImageRows(zero), 0);  // already has a row table
  ReleaseImage(&zero);
  ReleaseImage(&red);
}

TEST(ImageTest, ReleaseHandlesSharedNullAndBackup) {
  Image* none = nullptr;
  EXPECT_EQ(ReleaseImage(&none), 0);
  EXPECT_EQ(ReleaseImage(nullptr), 0);

  Image* shared = CreateBlankImage(4, 4, 0, 255);
  shared->format |= ImageShared;
  Image* keep = shared;
  // A shared image reports 1 but is neither freed nor nulled, so a result of 1 does not prove that
  // the memory is gone.
  EXPECT_EQ(ReleaseImage(&shared), 1);
  EXPECT_EQ(shared, keep);
  // With the bit still set, the release below would keep the image and its backup allocated.
  shared->format &= ~ImageShared;

  // The backup goes with its image (the leak checker sees it otherwise).
  shared->backup = CreateBlankImage(4, 4, 0x123456, 255);
  EXPECT_EQ(ReleaseImage(&shared), 1);
  EXPECT_EQ(shared, nullptr);

  Image* bare = NewImage();
  EXPECT_EQ(BuildImageRows(bare), 0);  // no pixels
  EXPECT_EQ(ReleaseImage(&bare), 1);
}

TEST(ImageObjectTest, NewObjectDefaults) {
  ImageObject* object = CreateImageObject(10, 6, 0, 255);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->ownsImage, 1);
  EXPECT_EQ(object->opacity, 255);
  EXPECT_EQ(object->blendMode, BlendNormal);
  EXPECT_EQ(object->kernelOpaque, KernelNormal);
  EXPECT_EQ(object->kernelOpacity, KernelNormalOpacity);
  EXPECT_EQ(object->kernelMask, KernelNormalMask);
  EXPECT_EQ(object->release, FreeImageObject);
  EXPECT_EQ(object->geometry->sourceWidth, 12);  // the rounded width
  EXPECT_EQ(object->geometry->vertexCount, 4);
  EXPECT_EQ(FreeImageObject(&object), 1);
  EXPECT_EQ(object, nullptr);
  // The first call nulled the pointer, so a repeated free finds nothing and returns 0.
  EXPECT_EQ(FreeImageObject(&object), 0);
  EXPECT_EQ(CreateImageObject(0, 5, 0, 0), nullptr);
  EXPECT_EQ(CreateImageObjectFromImage(nullptr), nullptr);
}

TEST(ImageObjectTest, KeepFlagAndBorrowedImagesSurviveFree) {
  Image* image = CreateBlankImage(8, 8, 0, 255);
  ImageObject* object = CreateImageObjectFromImage(image);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->ownsImage, 0);
  object->keep = 1;
  ImageObject* kept = object;
  // As with shared images, keep makes the call return 1 and leave both object and pointer as they
  // were.
  EXPECT_EQ(FreeImageObject(&object), 1);
  EXPECT_EQ(object, kept);
  object->keep = 0;
  EXPECT_EQ(FreeImageObject(&object), 1);
  EXPECT_EQ(image->pixels[0], 0xFF000000u);  // still alive
  ReleaseImage(&image);
}

TEST(ImageObjectTest, QuadReplacesTextureCorners) {
  Image* image = CreateBlankImage(8, 8, 0, 255);
  // The eight corner values are u, v pairs in vertex order; the last two arguments are the box
  // size, which is independent of the 8 x 8 image.
  ImageObject* object = CreateImageObjectFromQuad(image, 1, 2, 3, 4, 5, 6, 7, 0, 20, 10);
  ASSERT_NE(object, nullptr);
  const int16_t u[4] = {1, 3, 5, 7}, v[4] = {2, 4, 6, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(object->geometry->u[i], u[i]);
    EXPECT_EQ(object->geometry->v[i], v[i]);
  }
  EXPECT_EQ(object->geometry->vertices[1][0], 10.0);  // the 20 x 10 box
  FreeImageObject(&object);
  ReleaseImage(&image);
}

TEST(ImageObjectTest, TrianglePlacesVerticesByTextureCorners) {
  struct Case {
    int16_t uA, vA, uB, vB, uC, vC;
    // Expected x, y of vertices A, B and C. Equal u or v values between corners show which sides
    // are shared, and that picks the box corners.
    double xy[3][2];
  };
  // Box 20 x 10 around the origin: x = +-10, y = +-5 (y up).
  const Case cases[] = {
      {0, 0, 9, 0, 0, 9, {{-10, 5}, {10, 5}, {-10, -5}}},   // uA = uC, vA = vB
      {9, 0, 9, 9, 0, 9, {{10, 5}, {10, -5}, {-10, -5}}},   // uA = uB
      {0, 0, 9, 9, 0, 9, {{-10, 5}, {10, -5}, {-10, -5}}},  // uA = uC, vB = vC
      {0, 0, 9, 0, 9, 9, {{-10, 5}, {10, 5}, {10, -5}}},    // vA = vB, uB = uC
      {1, 2, 3, 4, 5, 6, {{-10, 5}, {10, 5}, {10, -4}}},    // none: the default quad's first three
  };
  Image* image = CreateBlankImage(20, 10, 0, 255);
  for (const Case& c : cases) {
    ImageObject* object = CreateTriangleImageObject(image, 20, 10, c.uA, c.vA, c.uB, c.vB, c.uC, c.vC);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->geometry->vertexCount, 3);
    EXPECT_EQ(object->geometry->u[2], c.uC);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(object->geometry->vertices[i][0], c.xy[i][0]) << c.uA << "," << c.vA << " vertex " << i;
      EXPECT_EQ(object->geometry->vertices[i][1], c.xy[i][1]) << c.uA << "," << c.vA << " vertex " << i;
    }
    FreeImageObject(&object);
  }
  ReleaseImage(&image);
}

}  // namespace
}  // namespace orv
