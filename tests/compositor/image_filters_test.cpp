// The image filters: keyword codes, the in-place blur against a byte-wise
// model, the colour filters, and the backup that lets either filter go while
// the other stays.
#include "compositor/image_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "compositor/blend_kernels.h"
#include "compositor/blur_diagonals.h"
#include "compositor/image.h"
#include "compositor/image_decoders.h"
#include "core/heap_blocks.h"
#include "support/filter_model.h"
#include "support/image_fixtures.h"

namespace orv {
namespace {

class ImageFilterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(BuildLumaTables(), 1); }
  void TearDown() override {
    for (Image*& image : images_) ReleaseImage(&image);
  }
  // A stride x rows image of random pixels (an exact stride, as decoders make).
  Image* Random(int32_t stride, int32_t rows, uint32_t seed) {
    Image* image = NewImage();
    image->stride = image->width = stride;
    image->rows = image->height = rows;
    image->format = ImageFormatPngAlpha;
    image->pixels = static_cast<uint32_t*>(HeapAlloc64(ImageBlockPixels(image) * 4));
    EXPECT_EQ(BuildImageRows(image), 1);
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < stride * rows; ++i) image->pixels[i] = rng();
    images_.push_back(image);
    return image;
  }
  std::vector<Image*> images_;
};

std::vector<uint32_t> Block(const Image* image) {
  return std::vector<uint32_t>(image->pixels, image->pixels + ImageBlockPixels(image));
}

TEST(FilterKeywordTest, CodesOfTheKeywords) {
  struct Case {
    const char* word;
    int32_t code;
  } cases[] = {
      {"Monochrome", 759}, {"MONOCHROME", 759}, {"monochrome", 759}, {"Sepia", 370},    {"NegaPosi", 598},
      {"TaviroBlue", 765}, {"NULL", 315},       {"null", 315},       {"Zoom", 293},     {"ZOOM", 293},
      {"zoom", 325},  // 'Z' counts 58 and 'z' 90: the rule's quirk is kept
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FilterKeywordCode(c.word), c.code) << c.word;
  struct Blur {
    const char* word;
    int passes;
  } blurs[] = {{"ExtraLight", 1}, {"Light", 2},       {"Medium", 4},      {"SemiHeavy", 8},
               {"Heavy", 16},     {"ExtraHeavy", 24}, {"Monochrome", 0}, {"NULL", 0}};
  for (const Blur& b : blurs) EXPECT_EQ(BlurPassesOfCode(FilterKeywordCode(b.word)), b.passes) << b.word;
  EXPECT_EQ(BlurPassesOfCode(464), 32);
}

TEST_F(ImageFilterTest, BlurMatchesTheModelForEveryPassCount) {
  const int sizes[][2] = {{3, 3}, {7, 5}, {5, 7}, {13, 11}, {1, 1}, {1, 5}, {5, 1}, {2, 2}, {2, 6}, {6, 2}};
  uint32_t seed = 1;
  for (const auto& size : sizes) {
    for (int32_t code : {764, 376, 449, 683, 381, 769, 464}) {
      Image* image = Random(size[0], size[1], seed++);
      const std::vector<uint32_t> original = Block(image);
      std::vector<uint32_t> model = original;
      test::ModelBlur(model, size[0], size[1], BlurPassesOfCode(code));
      ASSERT_EQ(ApplyImageBlur(image, code), 1);
      ASSERT_EQ(Block(image), model) << size[0] << "x" << size[1] << " code " << code;
      EXPECT_EQ(image->blurCode, code);
      // Every tone on top, then both removed: the original block, spare rows too.
      for (int32_t tone : {759, 370, 598, 765}) ASSERT_EQ(ApplyImageColorFilter(tone, image), 1);
      ASSERT_EQ(ApplyImageBlur(image, 592), 1);
      ASSERT_EQ(ApplyImageColorFilter(315, image), 1);
      EXPECT_EQ(Block(image), original);
      EXPECT_EQ(image->backup, nullptr);
    }
  }
}

// Each kernel level's blur, checked level by level; a level the processor
// lacks is reported as skipped.
class ImageFilterLevelTest : public ImageFilterTest, public ::testing::WithParamInterface<BlendLevel> {
 protected:
  void SetUp() override {
    ImageFilterTest::SetUp();
    if (!BlendLevelSupported(GetParam())) GTEST_SKIP() << "this processor lacks the " << Name(GetParam()) << " level";
  }
  void TearDown() override {
    SetBlendLevel(BestBlendLevel());
    ImageFilterTest::TearDown();
  }

 public:
  static const char* Name(BlendLevel level) {
    switch (level) {
      case BlendLevel::Scalar: return "Scalar";
      case BlendLevel::Sse2: return "Sse2";
      case BlendLevel::Avx2: return "Avx2";
      case BlendLevel::Avx512: return "Avx512";
    }
    return "?";
  }
};

// The SIMD levels run every pass at once over the picture's diagonals: each
// level must give the model's bytes for every shape of diagonal (wide, tall,
// a few pixels across, long enough for many registers) and for sums at their
// largest (white) and smallest.
TEST_P(ImageFilterLevelTest, EveryKernelLevelBlursAsTheModel) {
  const int sizes[][2] = {{3, 3}, {4, 3}, {3, 4}, {9, 40}, {40, 9}, {67, 41}, {130, 7}, {5, 130}, {200, 150}};
  const BlendLevel level = GetParam();
  ASSERT_TRUE(SetBlendLevel(level));
  uint32_t seed = 100;
  for (const auto& size : sizes) {
    // Three calls of one pass: each starts from the last one's edges.
    const struct {
      int32_t code;
      int passes, calls;
    } blurs[] = {{764, 1, 1}, {376, 2, 1}, {764, 1, 3}, {683, 8, 1}, {464, 32, 1}};
    for (const auto& blur : blurs) {
      for (int fill = 0; fill < 3; ++fill) {
        Image* image = Random(size[0], size[1], seed++);
        if (fill == 1) std::fill(image->pixels, image->pixels + size[0] * size[1], 0xFFFFFFFFu);
        if (fill == 2)
          for (int32_t i = 0; i < size[0] * size[1]; ++i) image->pixels[i] = i % 3 ? 0xFFFFFFFFu : 0u;
        std::vector<uint32_t> model = Block(image);
        for (int i = 0; i < blur.calls; ++i) {
          test::ModelBlur(model, size[0], size[1], blur.passes);
          ASSERT_EQ(ApplyImageBlur(image, blur.code), 1);
        }
        ASSERT_EQ(Block(image), model) << Name(level) << ", " << size[0] << "x" << size[1] << ", " << blur.passes
                                       << " passes x " << blur.calls << ", fill " << fill;
      }
    }
  }
}

// The SIMD levels only: the scalar level is the reference here.
class ImageFilterSweepTest : public ImageFilterLevelTest {};

// Each pass of the sweep takes the sums the pass before it left in the same
// step, so every pass count is its own case: the SIMD levels must give the
// scalar level's bytes for 1 to 32 passes, over odd shapes whose diagonals
// are cut short by the top, the bottom or both, and one whose diagonals run
// through many registers.
TEST_P(ImageFilterSweepTest, SweepGivesTheScalarBytesForEveryPassCount) {
  const int sizes[][2] = {{3, 3},  {4, 5},  {5, 4},  {9, 40},   {40, 9},   {31, 17},
                          {17, 31}, {70, 6}, {6, 70}, {133, 77}, {260, 120}};
  const BlendLevel level = GetParam();
  uint32_t seed = 500;
  for (const auto& size : sizes)
    for (int passes = 1; passes <= 32; ++passes) {
      Image* image = Random(size[0], size[1], seed);
      Image* reference = Random(size[0], size[1], seed++);
      BlurImagePasses(reference, passes, BlendLevel::Scalar);
      BlurImagePasses(image, passes, level);
      ASSERT_EQ(Block(image), Block(reference)) << Name(level) << ", " << size[0] << "x" << size[1] << ", " << passes
                                                << " passes";
    }
}

std::string LevelName(const ::testing::TestParamInfo<BlendLevel>& info) {
  return ImageFilterLevelTest::Name(info.param);
}
INSTANTIATE_TEST_SUITE_P(Levels, ImageFilterLevelTest,
                         ::testing::Values(BlendLevel::Scalar, BlendLevel::Sse2, BlendLevel::Avx2, BlendLevel::Avx512),
                         LevelName);
INSTANTIATE_TEST_SUITE_P(Levels, ImageFilterSweepTest,
                         ::testing::Values(BlendLevel::Sse2, BlendLevel::Avx2, BlendLevel::Avx512), LevelName);

TEST_F(ImageFilterTest, OnePassOverThreeByThreeGivesTheAverageEverywhere) {
  Image* image = Random(3, 3, 9);
  for (int i = 0; i < 9; ++i) image->pixels[i] = 0xFF000000u | uint32_t(i * 10);  // blue 0..80
  ASSERT_EQ(ApplyImageBlur(image, FilterKeywordCode("ExtraLight")), 1);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(image->pixels[i], 0xFF000028u) << i;  // 360 / 9 = 40
}

TEST_F(ImageFilterTest, ColourFiltersOverATableOfColours) {
  struct Case {
    uint32_t in;
    uint32_t grey, sepia, blue, negative;
  } cases[] = {
      // Pure red turns grey 76, pure blue 27, white 253; alpha stays.
      {0x80FF0000u, 0x804C4C4Cu, 0x806A6A4Cu, 0x804C609Cu, 0x8000FFFFu},
      {0x000000FFu, 0x001B1B1Bu, 0x0039391Bu, 0x001B2F6Bu, 0x00FFFF00u},
      {0xFFFFFFFFu, 0xFFFDFDFDu, 0xFFFFFFFDu, 0xFFFDFFFFu, 0xFF000000u},
      {0x12000000u, 0x12000000u, 0x121E1E00u, 0x12001450u, 0x12FFFFFFu},
      // Grey 226: sepia's green and red are 255.
      {0xFFE4E4E4u, 0xFFE2E2E2u, 0xFFFFFFE2u, 0xFFE2F6FFu, 0xFF1B1B1Bu},
      // Grey 176 and 235: the blue tint's blue, then its green, reach 255.
      {0xFFB1B1B1u, 0xFFB0B0B0u, 0xFFCECEB0u, 0xFFB0C4FFu, 0xFF4E4E4Eu},
      {0xFFEDEDEDu, 0xFFEBEBEBu, 0xFFFFFFEBu, 0xFFEBFFFFu, 0xFF121212u},
  };
  for (const Case& c : cases) {
    Image* image = Random(4, 1, 0);
    for (int i = 0; i < 4; ++i) image->pixels[i] = c.in;
    int (*filters[])(Image*) = {FilterGrey, FilterSepia, FilterBlueTint, FilterNegative};
    const uint32_t expected[] = {c.grey, c.sepia, c.blue, c.negative};
    for (int f = 0; f < 4; ++f) {
      image->pixels[3] = c.in;  // a padding column is filtered too
      image->pixels[0] = c.in;
      ASSERT_EQ(filters[f](image), 1);
      EXPECT_EQ(image->pixels[0], expected[f]) << std::hex << c.in << " filter " << f;
      EXPECT_EQ(image->pixels[3], expected[f]) << std::hex << c.in << " filter " << f;
    }
  }
  EXPECT_EQ(FilterGrey(nullptr), 0);
  EXPECT_EQ(FilterNegative(nullptr), 0);
}

TEST_F(ImageFilterTest, RefusalsLeaveTheImageAsItWas) {
  Image* image = Random(5, 4, 3);
  const std::vector<uint32_t> original = Block(image);
  EXPECT_EQ(ApplyImageColorFilter(315, image), 0) << "no tone to remove";
  EXPECT_EQ(ApplyImageBlur(image, 592), 0) << "no blur to remove";
  EXPECT_EQ(ApplyImageBlur(image, 315), 0);
  EXPECT_EQ(ApplyImageBlur(image, 759), 0) << "a tone code is no blur";
  EXPECT_EQ(ApplyImageColorFilter(764, image), 0) << "a blur code is no tone";
  EXPECT_EQ(ApplyImageBlur(nullptr, 764), 0);
  EXPECT_EQ(ApplyImageColorFilter(759, nullptr), 0);
  EXPECT_EQ(Block(image), original);
  EXPECT_EQ(image->backup, nullptr);
  EXPECT_EQ(image->blurCode, 0);
  EXPECT_EQ(image->toneCode, 0);
  // A picture the preload table owns is never changed in place.
  image->format |= ImageShared;
  EXPECT_EQ(ApplyImageColorFilter(598, image), 0);
  EXPECT_EQ(Block(image), original);
  image->format &= ~ImageShared;
}

TEST_F(ImageFilterTest, RemovingOneFilterKeepsTheOther) {
  Image* image = Random(9, 7, 5);
  std::vector<uint32_t> grey = Block(image);
  {
    Image* model = Random(9, 7, 5);
    FilterGrey(model);
    grey = Block(model);
  }
  // Blur 2 passes, then Monochrome, then remove the blur: the grey of the
  // unfiltered image, unblurred.
  ASSERT_EQ(ApplyImageBlur(image, 376), 1);
  ASSERT_NE(image->backup, nullptr);
  ASSERT_EQ(ApplyImageColorFilter(759, image), 1);
  ASSERT_EQ(ApplyImageBlur(image, 592), 1);
  EXPECT_EQ(image->blurCode, 0);
  EXPECT_EQ(image->toneCode, 759);
  EXPECT_EQ(Block(image), grey);
  ASSERT_NE(image->backup, nullptr) << "the tone still needs it";

  // Blur, tone, another blur, remove the blur, remove the tone: the original.
  Image* other = Random(6, 6, 6);
  const std::vector<uint32_t> original = Block(other);
  ASSERT_EQ(ApplyImageBlur(other, 449), 1);
  ASSERT_EQ(ApplyImageColorFilter(370, other), 1);
  ASSERT_EQ(ApplyImageBlur(other, 764), 1);
  ASSERT_EQ(ApplyImageBlur(other, 592), 1);
  EXPECT_EQ(other->toneCode, 370);
  ASSERT_EQ(ApplyImageColorFilter(315, other), 1);
  EXPECT_EQ(Block(other), original);
  EXPECT_EQ(other->backup, nullptr);
  EXPECT_EQ(other->blurCode, 0);
  EXPECT_EQ(other->toneCode, 0);

  // Removing the tone re-applies the blur in force over the restored pixels.
  Image* third = Random(6, 5, 8);
  std::vector<uint32_t> blurred = Block(third);
  test::ModelBlur(blurred, 6, 5, 1);
  ASSERT_EQ(ApplyImageColorFilter(598, third), 1);
  ASSERT_EQ(ApplyImageBlur(third, 764), 1);
  ASSERT_EQ(ApplyImageColorFilter(315, third), 1);
  EXPECT_EQ(Block(third), blurred);
  EXPECT_EQ(third->blurCode, 764);
}

// A removed filter's backup is kept for the next image of that size: every
// image must still get its own pixels back, also while two filters share the
// size at once, and its block stays where it is.
TEST_F(ImageFilterTest, BackupsReusedBetweenImagesRestoreEachImagesOwnPixels) {
  Image* a = Random(8, 6, 21);
  Image* b = Random(8, 6, 22);
  Image* c = Random(8, 7, 23);  // same stride, other rows
  const std::vector<uint32_t> originalA = Block(a), originalB = Block(b), originalC = Block(c);
  uint32_t* const blockA = a->pixels;
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(ApplyImageBlur(a, 464), 1);
    ASSERT_EQ(ApplyImageBlur(a, 592), 1);
    EXPECT_EQ(Block(a), originalA);
    EXPECT_EQ(a->pixels, blockA);
    // The spare from a serves b; a, filtered again meanwhile, needs a new one.
    ASSERT_EQ(ApplyImageColorFilter(598, b), 1);
    ASSERT_EQ(ApplyImageBlur(a, 376), 1);
    ASSERT_EQ(ApplyImageColorFilter(759, c), 1);
    ASSERT_EQ(ApplyImageColorFilter(315, b), 1);
    EXPECT_EQ(Block(b), originalB);
    ASSERT_EQ(ApplyImageBlur(a, 315), 1);
    EXPECT_EQ(Block(a), originalA);
    ASSERT_EQ(ApplyImageColorFilter(315, c), 1);
    EXPECT_EQ(Block(c), originalC);
  }
}

TEST_F(ImageFilterTest, SevenPixelJpegKeepsItsStrideThroughBlurAndRestore) {
  const uint8_t colour[3] = {200, 100, 50};
  const std::string jpeg = test::MakeJpeg(7, 5, 3, colour);
  Image* image = DecodeImageBytes(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size());
  ASSERT_NE(image, nullptr);
  images_.push_back(image);
  ASSERT_EQ(image->stride, 7);
  std::mt19937 rng(11);
  for (int i = 0; i < 7 * 5; ++i) image->pixels[i] = rng();
  const std::vector<uint32_t> original = Block(image);
  ASSERT_EQ(ApplyImageBlur(image, 683), 1);
  EXPECT_EQ(image->backup->stride, 7);
  EXPECT_EQ(image->backup->rows, 5);
  ASSERT_EQ(ApplyImageBlur(image, 315), 1);
  EXPECT_EQ(image->stride, 7);
  EXPECT_EQ(image->rows, 5);
  EXPECT_EQ(image->rowTable[4], image->pixels + 28);
  EXPECT_EQ(Block(image), original);
}

}  // namespace
}  // namespace orv
