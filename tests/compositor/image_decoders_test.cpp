/*
 * Builds small PNG, JPEG, BMP and raw image files, some of them deliberately damaged, and checks
 * what the decoders and the loader by name make of them. Decoder tests mostly go through Decoded,
 * which hands the bytes to DecodeImageBytes and releases the result; raw-format and loader tests
 * use a temporary folder and release their images by hand. A null image means the input was
 * refused, so pixels are read only after that has been ruled out. Pixels are compared as 32-bit
 * words with blue in the low byte, then green, red and alpha.
 */
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "compositor/image_decoders.h"
#include "compositor/image_loader.h"
#include "compositor/image_object.h"
#include "compositor/load_image_object.h"
#include "core/file_stream.h"
#include "core/lock_table.h"
#include "core/settings.h"
#include "support/failure_lines.h"
#include "support/image_fixtures.h"
#include "support/peak_memory.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using test::MakeBmp;
using test::MakeJpeg;
using test::MakeJpegFrom;
using test::MakePng;

// Holds one decoding result for the length of a scope. The destructor runs for refused files too,
// so ReleaseImage has to accept a pointer to a null image. Do not copy a Decoded: both copies
// would release the same image.
struct Decoded {
  Image* image = nullptr;
  explicit Decoded(const std::string& bytes) {
    image = DecodeImageBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  ~Decoded() { ReleaseImage(&image); }
  // Goes through the row table, so the stride does not matter to the caller. Nothing is checked
  // here: the image must not be null, and x may reach into the padding columns but not past the
  // stride.
  uint32_t At(int x, int y) const { return image->rowTable[y][x]; }
};

// Differences of one or two steps are rounding of the lossy JPEG codec.
void ExpectNear(uint32_t got, uint32_t want, int tolerance) {
  // Compares byte by byte, alpha included. Comparing whole words would turn a difference of one in
  // red into a difference of 65536.
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>(got >> shift & 0xFF), b = static_cast<int>(want >> shift & 0xFF);
    EXPECT_NEAR(a, b, tolerance) << std::hex << got << " vs " << want;
  }
}

TEST(PngDecoder, OddWidthGainsAZeroColumnAndKeepsChannelOrder) {
  // Red grows with x, green with y and blue is constant, so swapped channels, swapped axes or a
  // shifted row all change some pixel.
  auto rgb = [](int x, int y, int c) { return static_cast<unsigned>(c == 0 ? 10 * x : c == 1 ? 20 * y : 200); };
  // The 16-bit case multiplies each sample by 257, which puts the same value in both bytes: 200
  // becomes 0xC8C8. Reduced to 8 bits it is 200 again, so one expected formula serves all three
  // cases; alpha 0x8080 likewise becomes 0x80.
  struct Case {
    const char* name;
    std::string file;
    uint16_t format;
    uint32_t alpha;
  } cases[] = {
      {"rgb", MakePng(7, 3, PNG_COLOR_TYPE_RGB, 8, false, rgb), ImageFormatPng, 0xFF},
      {"rgb interlaced", MakePng(7, 3, PNG_COLOR_TYPE_RGB, 8, true, rgb), ImageFormatPng, 0xFF},
      {"rgba 16-bit", MakePng(7, 3, PNG_COLOR_TYPE_RGB_ALPHA, 16, false,
                              [&](int x, int y, int c) { return c == 3 ? 0x8080u : rgb(x, y, c) * 257; }),
       ImageFormatPngAlpha, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d(c.file);
    ASSERT_NE(d.image, nullptr);
    EXPECT_EQ(d.image->format, c.format);
    EXPECT_EQ(d.image->stride, 8);
    // The logical width grows along with the stride, from 7 to 8, so the added column counts as
    // part of the picture.
    EXPECT_EQ(d.image->width, 8);
    EXPECT_EQ(d.image->rows, 3);
    EXPECT_EQ(d.image->height, 3);
    for (int y = 0; y < 3; ++y) {
      // For pixel (6, 2) red is 60, green 40 and blue 200, which makes 0xFF3C28C8 in the opaque
      // cases.
      for (int x = 0; x < 7; ++x) EXPECT_EQ(d.At(x, y), 200u | (20u * y) << 8 | (10u * x) << 16 | c.alpha << 24);
      // The added column is zero in alpha as well, so it is fully transparent even in a picture
      // that is otherwise opaque.
      EXPECT_EQ(d.At(7, y), 0u);
    }
  }
}

TEST(PngDecoder, PaletteIsExpandedAndGreyIsRefused) {
  Decoded palette(MakePng(4, 2, PNG_COLOR_TYPE_PALETTE, 8, false,
                          [](int x, int y, int) { return static_cast<unsigned>(x + 4 * y); }));
  ASSERT_NE(palette.image, nullptr);
  EXPECT_EQ(palette.image->format, ImageFormatPng);
  // The pixel at (3, 1) stores index 3 + 4 * 1 = 7, and the colour expected for that entry is red
  // 7, green 14, blue 21. An index left unexpanded would give 7 in the wrong place.
  EXPECT_EQ(palette.At(3, 1), 0xFF000000u | 7u << 16 | 14u << 8 | 21u);
  for (int type : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA})
    for (bool interlaced : {false, true}) {
      // Interlacing is tried as well, so that the refusal does not depend on how the rows are
      // stored.
      Decoded grey(MakePng(4, 2, type, 8, interlaced, [](int, int, int) { return 9u; }));
      EXPECT_EQ(grey.image, nullptr) << type << interlaced;
    }
}

TEST(PngDecoder, FileGammaIsCorrectedForTheDisplay) {
  auto mid = [](int, int, int) { return 128u; };
  Decoded plain(MakePng(2, 1, PNG_COLOR_TYPE_RGB, 8, false, mid));
  // The extra argument states a file gamma of 1.0; the samples are the same 128 as in the plain
  // file, so any difference between the two results comes from the gamma correction alone.
  Decoded linear(MakePng(2, 1, PNG_COLOR_TYPE_RGB, 8, false, mid, 1.0));
  ASSERT_NE(plain.image, nullptr);
  ASSERT_NE(linear.image, nullptr);
  EXPECT_EQ(plain.At(0, 0) & 0xFF, 128u);
  // Linear 0.5 shown through a 2.2 display: 255 * 0.5^(1/2.2) = 186.
  EXPECT_NEAR(static_cast<int>(linear.At(0, 0) & 0xFF), 186, 2);
}

TEST(JpegDecoder, ColourAndGreyBecomeOpaqueBlueGreenRed) {
  const uint8_t colour[3] = {200, 100, 30};
  const uint8_t grey[1] = {90};
  Decoded c(MakeJpeg(5, 3, 3, colour));
  Decoded g(MakeJpeg(5, 3, 1, grey));
  ASSERT_NE(c.image, nullptr);
  ASSERT_NE(g.image, nullptr);
  EXPECT_EQ(c.image->format, ImageFormatJpeg);
  // Unlike a PNG, a JPEG of odd width keeps its exact stride: 5 stays 5.
  EXPECT_EQ(c.image->stride, 5);
  EXPECT_EQ(c.image->height, 3);
  // The colour file passes through a lossy colour conversion and gets a tolerance; the grey one
  // has a single channel that is repeated three times, so it is compared exactly.
  ExpectNear(c.At(4, 2), 0xFF000000u | 200u << 16 | 100u << 8 | 30u, 3);
  EXPECT_EQ(g.At(2, 1), 0xFF000000u | 90u << 16 | 90u << 8 | 90u);
}

// A noisy picture in the given sampling (luma factors h x v), as bytes.
std::string NoisyJpeg(int width, int height, int components, int h, int v, bool progressive) {
  // The seed depends only on the size, so a failing case gives the same noise again on the next
  // run.
  std::mt19937 rng(static_cast<unsigned>(width * 131 + height));
  return MakeJpegFrom(
      width, height, components,
      [&](int x, int y, int c) {
        // Here i is the byte position within the row. The ramp plus noise of 0 to 47 wraps at 256
        // in the cast: x = 20, c = 1 with three components gives i = 61 and 305, stored as 49
        // before noise. The wraps add hard edges that make differences in upsampling show.
        const size_t i = static_cast<size_t>(x) * components + c;
        return static_cast<uint8_t>(i * 5 + y * 3 + rng() % 48);
      },
      {.quality = 80, .hSampling = h, .vSampling = v, .progressive = progressive});
}

// The library's own red, green, blue (or grey) rows of a file, packed as the
// engine's pixels.
std::vector<uint32_t> LibraryPixels(const std::string& bytes) {
  jpeg_decompress_struct cinfo;
  // The standard error handler ends the process on a fatal error, so only well-formed files may be
  // passed in. It has to be set before jpeg_create_decompress, which can already report errors
  // through it.
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  // The output size and component count are settled by jpeg_start_decompress, so the line buffer
  // cannot be sized earlier.
  const int n = cinfo.output_components;
  std::vector<uint8_t> line(static_cast<size_t>(cinfo.output_width) * n);
  std::vector<uint32_t> out;
  // The library advances output_scanline itself with each row it delivers; the loop has no counter
  // of its own.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = line.data();
    jpeg_read_scanlines(&cinfo, &row, 1);
    for (size_t x = 0; x < cinfo.output_width; ++x) {
      // With one component both offsets are 0, so green and blue read the same grey byte as red.
      const uint32_t r = line[x * n], g = line[x * n + (n == 3 ? 1 : 0)], b = line[x * n + (n == 3 ? 2 : 0)];
      out.push_back(0xFF000000u | r << 16 | g << 8 | b);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

TEST(JpegDecoder, PixelsAreTheLibrarysOwnForEverySampling) {
  // The cases cover chroma halved both ways, only across, only down and not at all, then grey and
  // progressive; odd sizes leave partial blocks at the right and bottom edges.
  struct Case {
    int width, height, components, h, v;
    bool progressive;
  } cases[] = {
      {1024, 576, 3, 2, 2, false}, {1023, 577, 3, 2, 1, false}, {17, 33, 3, 1, 2, false},
      {7, 5, 3, 1, 1, false},      {333, 101, 1, 1, 1, false},  {641, 481, 3, 2, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.components << " " << c.h << c.v);
    const std::string bytes = NoisyJpeg(c.width, c.height, c.components, c.h, c.v, c.progressive);
    Decoded d(bytes);
    ASSERT_NE(d.image, nullptr);
    // The comparison below walks the pixel block as one run, which is valid only when rows follow
    // each other without padding.
    ASSERT_EQ(d.image->stride, c.width);
    const std::vector<uint32_t> want = LibraryPixels(bytes);
    ASSERT_EQ(want.size(), static_cast<size_t>(c.width) * c.height);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), d.image->pixels));
    // The two spare rows below the picture stay zero.
    for (int x = 0; x < 2 * c.width; ++x) ASSERT_EQ(d.image->pixels[static_cast<size_t>(c.width) * c.height + x], 0u);
  }
}

TEST(JpegDecoder, ShortFileWithTheSignatureIsNoJpeg) {
  FileStream stream;
  const uint8_t ten[10] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'};
  stream.SetData(ten, sizeof ten);
  // The ten bytes begin like a real JFIF file, so it is the length that has to rule them out.
  EXPECT_EQ(IsJpegSignature(stream), 0);
  Image* image = NewImage();
  // On failure the image still belongs to the caller and holds no pixels, so it is released here
  // as usual.
  EXPECT_EQ(DecodeJpegMemory(stream, image), 0);
  EXPECT_EQ(image->pixels, nullptr);
  ReleaseImage(&image);
  EXPECT_EQ(DecodeImageBytes(ten, sizeof ten), nullptr);
}

// A progressive file makes the library keep every coefficient of the picture:
// a header that claims a huge picture is refused before the library sizes its
// buffers, so the memory follows the file and not the claim.
TEST(JpegDecoder, HugeClaimedProgressivePictureIsRefusedBeforeTheLibraryAllocates) {
  const uint8_t colour[3] = {200, 100, 50};
  const std::string file = MakeJpeg(40, 24, 3, colour, true);
  {
    // The untouched file must decode first; otherwise the refusals below could come from its being
    // progressive and not from the claimed size.
    Decoded d(file);
    ASSERT_NE(d.image, nullptr);
    ExpectNear(d.At(39, 23), 0xFF000000u | 200u << 16 | 100u << 8 | 50u, 3);
  }
  // FF C2 marks the frame header of a progressive JPEG. After the marker come two length bytes and
  // one precision byte, so the height starts at offset 5 and the width at offset 7.
  const size_t frame = file.find(std::string("\xFF\xC2", 2));
  ASSERT_NE(frame, std::string::npos);
  // Beyond the side cap, and within it but beyond the pixel budget.
  for (int side : {65000, 16000}) {
    std::string hostile = file;
    // Both sides are stored high byte first: 16000 is 0x3E80, written as 3E 80.
    for (size_t at : {frame + 5, frame + 7}) {
      hostile[at] = static_cast<char>(side >> 8);
      hostile[at + 1] = static_cast<char>(side & 0xFF);
    }
    const size_t growth = test::PeakResidentGrowth([&] {
      Decoded d(hostile);
      EXPECT_EQ(d.image, nullptr) << side;
    });
    // A 16000 x 16000 picture has 256 million pixels, about 1 GB at four bytes each, so a limit of
    // 64 MiB clearly separates an early refusal from an attempt to decode.
    EXPECT_LT(growth, size_t{64} << 20) << side;
  }
}

TEST(BmpDecoder, EveryDepthDecodesBottomUpAsOpaque) {
  // Width 3 makes every row padded; the pixel values are chosen per depth so
  // that each decodes to a known colour.
  struct Case {
    // The 16-bit case stretches five bits to the full range: 31 gives 255, 1 gives 8 and 16 gives
    // 132, where a plain shift by three would give 248 and 128. The 32-bit case stores a zero top
    // byte and still expects alpha 0xFF.
    int bits;
    uint32_t stored;  // what MakeBmp writes for pixel (2, 0)
    uint32_t want;
  } cases[] = {
      {8, 5, 0xFF000000u | 7u << 16 | 250u << 8 | 5u},
      {16, 31u << 10 | 1u << 5 | 16u, 0xFF000000u | 255u << 16 | 8u << 8 | 132u},
      {24, 0x123456, 0xFF123456u},
      {32, 0x00ABCDEF, 0xFFABCDEFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    // Only the top right pixel is set, so a picture with its rows upside down would show the
    // colour in row 1 instead.
    Decoded d(MakeBmp(3, 2, c.bits, [&](int x, int y) { return x == 2 && y == 0 ? c.stored : 0u; }));
    ASSERT_NE(d.image, nullptr);
    EXPECT_EQ(d.image->format, ImageFormatBmp);
    EXPECT_EQ(d.image->width, 3);
    EXPECT_EQ(d.image->height, 2);
    EXPECT_EQ(d.At(2, 0), c.want);
    EXPECT_EQ(d.At(2, 1) >> 24, 0xFFu);
  }
}

TEST(BmpDecoder, RefusesWhatItCannotReadSafely) {
  const std::string good = MakeBmp(3, 2, 8, [](int, int) { return 1u; });
  // Overwrites a header field low byte first, as BMP stores it: patched(28, 4, 2) writes 04 00.
  // Each call starts from a fresh copy, so a case differs from the good file in one field only.
  auto patched = [&](size_t at, uint32_t v, int bytes) {
    std::string s = good;
    for (int k = 0; k < bytes; ++k) s[at + k] = static_cast<char>(v >> (8 * k));
    return s;
  };
  // The offsets are those of the BMP headers: 10 is the start of the pixel data, 18 the width, 22
  // the height, 28 the bit depth, 30 the compression and 46 the number of palette colours. Each
  // pixel of the good file is index 1, so a palette of one colour, with index 0 only, leaves them
  // all out of range.
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"4-bit", patched(28, 4, 2)},
      {"compressed", patched(30, 1, 4)},
      {"top-down", patched(22, static_cast<uint32_t>(-2), 4)},
      {"huge width", patched(18, 0x7FFFFFFF, 4)},
      {"rows past the end", patched(22, 3000, 4)},
      {"offset past the end", patched(10, 0x7FFFFFF0, 4)},
      {"index past a 1-colour palette", patched(46, 1, 4)},
  };
  for (const Case& c : cases) {
    Decoded d(c.file);
    EXPECT_EQ(d.image, nullptr) << c.name;
  }
}

// Each test gets its own fixture object and with it its own folder, so file names can be reused
// between tests.
class RawImageTest : public ::testing::Test {
 protected:
  test::TempDir dir;
};

TEST_F(RawImageTest, RoundTripKeepsFormatSizesAndPixels) {
  Image* image = CreateBlankImage(6, 3, 0x123456, 0x80);
  ASSERT_NE(image, nullptr);
  image->format = ImageFormatCapture;
  // A width of 5 against a stride of 8 makes a mix-up of the two fields visible after reading
  // back.
  image->width = 5;
  // Column 7 of the last row lies in the padding and is the last pixel stored, so it shows that
  // whole strides are written.
  image->rowTable[2][7] = 0xDEADBEEF;
  const std::string path = dir.Path("thumb.kvi");
  ASSERT_EQ(WriteRawImage(image, path), 1);
  // The header takes 26 bytes and the pixels 8 * 3 * 4 = 96, which makes 122; only the three real
  // rows are stored.
  EXPECT_EQ(test::ReadFileBytes(path).size(), 26u + 8 * 3 * 4);
  Image* back = ReadRawImage(path);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->format, ImageFormatCapture);
  EXPECT_EQ(back->stride, 8);
  EXPECT_EQ(back->width, 5);
  EXPECT_EQ(back->rows, 3);
  EXPECT_EQ(back->height, 3);
  EXPECT_EQ(back->rowTable[2][7], 0xDEADBEEFu);
  EXPECT_EQ(back->rowTable[0][0], 0x80123456u);
  ReleaseImage(&back);
  ReleaseImage(&image);
}

// The preload table's ownership bit never travels through a file: an image
// read with it would never be freed.
TEST_F(RawImageTest, SharedBitIsClearedOnWriteAndOnRead) {
  Image* image = CreateBlankImage(4, 2, 0, 255);
  ASSERT_NE(image, nullptr);
  image->format = ImageFormatCapture | ImageShared;
  const std::string path = dir.Path("shared.kvi");
  ASSERT_EQ(WriteRawImage(image, path), 1);
  // The shared bit has to go before the release, because an image that carries it is not freed.
  image->format = ImageFormatCapture;
  ReleaseImage(&image);
  std::string bytes = test::ReadFileBytes(path);
  // The format sits at bytes 8 and 9, low byte first. The casts to uint8_t keep a char of 0x80 or
  // more from being sign-extended.
  EXPECT_EQ(uint8_t(bytes[9]) << 8 | uint8_t(bytes[8]), ImageFormatCapture);
  bytes[9] = static_cast<char>(ImageShared >> 8);  // a file that carries the bit anyway
  Image* back = ReadRawImage(dir.Write("carries.kvi", bytes));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->format, ImageFormatCapture);
  ReleaseImage(&back);
  EXPECT_EQ(back, nullptr);
}

TEST_F(RawImageTest, WrongMarkerAndShortFilesAreRefused) {
  Image* image = CreateBlankImage(4, 2, 0, 255);
  const std::string path = dir.Path("a.kvi");
  ASSERT_EQ(WriteRawImage(image, path), 1);
  ReleaseImage(&image);
  const std::string good = test::ReadFileBytes(path);
  std::string wrongMarker = good;
  // Flipping a bit makes the byte differ from the right marker whatever its value is.
  wrongMarker[4] ^= 1;
  std::string wideLogical = good;
  wideLogical[14] = 9;  // logical width beyond the stride
  // The two cut files fail at different stages: one lacks the last pixel byte, the other ends at
  // byte 20, inside the 26-byte header.
  for (const std::string& bytes : {wrongMarker, good.substr(0, good.size() - 1), wideLogical, good.substr(0, 20)}) {
    const std::string bad = dir.Write("bad.kvi", bytes);
    EXPECT_EQ(ReadRawImage(bad), nullptr);
  }
}

// Every prefix and many single-bit flips of each kind of file: decoding must
// fail or succeed cleanly (the sanitizers catch any stray read).
TEST(ImageDecoders, TruncatedAndFlippedFilesFailCleanly) {
  const uint8_t colour[3] = {1, 2, 3};
  const std::string files[] = {
      MakePng(5, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, [](int x, int y, int c) { return unsigned(x * y + c); }),
      MakePng(5, 4, PNG_COLOR_TYPE_PALETTE, 8, false, [](int x, int, int) { return unsigned(x); }),
      MakeJpeg(9, 7, 3, colour),
      MakeBmp(5, 3, 8, [](int x, int) { return uint32_t(x); }),
      MakeBmp(5, 3, 24, [](int x, int y) { return uint32_t(x + y); }),
  };
  for (const std::string& file : files) {
    // Takes each length below 64, then widens the step as the file goes on (11 bytes from length
    // 640), which keeps large files quick.
    for (size_t n = 0; n < file.size(); n += 1 + n / 64) {
      Decoded d(file.substr(0, n));
      if (d.image) {
        EXPECT_GT(d.image->width, 0);
      }
    }
    // A step of 7 bits touches each byte at least once and moves through the bit positions: bit 0
    // and 7 of byte 0, bit 6 of byte 1, bit 5 of byte 2.
    for (size_t bit = 0; bit < file.size() * 8; bit += 7) {
      std::string flipped = file;
      flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << bit % 8));
      Decoded d(flipped);
      if (d.image) {
        // A flip in a size field may still give a valid file with other dimensions, so success is
        // allowed as long as the size stays within bounds. The cast makes the product 64-bit.
        EXPECT_LE(static_cast<int64_t>(d.image->stride) * d.image->rows, kMaxDecodedSide * kMaxDecodedSide);
      }
    }
  }
}

// Stands in for a screen capture and checks, while the loader is calling it, that this thread does
// not hold the image lock. The loader's caller releases the image it returns.
Image* CaptureHookSeesSlot3Free() {
  EXPECT_EQ(SlotDepthHeldByMe(kSlotImages), 0);
  return CreateBlankImage(4, 4, 0x010203, 255);
}

// The base path and the capture hooks outlive a single test, so both are reset afterwards;
// otherwise a later test would look in a deleted folder or get a captured picture.
class LoadImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLockTable();
    previousBase = GetBasePath();
  }
  void TearDown() override {
    SetBasePath(previousBase);
    SetImageCaptureHooks(nullptr, nullptr, nullptr);
  }
  test::TempDir dir;
  std::string previousBase;
};

TEST_F(LoadImageTest, FilePrefixBaseFolderAndRawFallback) {
  dir.Write("pic.png", MakePng(3, 2, PNG_COLOR_TYPE_RGB, 8, false, [](int, int, int) { return 50u; }));
  Image* direct = LoadImageByName("file:" + dir.Path("pic.png"));
  ASSERT_NE(direct, nullptr);
  // The PNG is 3 wide and gains its padding column on this route too; 50 is 0x32, hence the pixel
  // below.
  EXPECT_EQ(direct->width, 4);
  EXPECT_EQ(direct->rowTable[1][2], 0xFF323232u);
  ReleaseImage(&direct);

  ASSERT_EQ(SetBasePath(dir.path() + "/"), 1);
  Image* based = LoadImageByName("pic.png");
  ASSERT_NE(based, nullptr);
  ReleaseImage(&based);
  EXPECT_EQ(LoadImageByName("file:"), nullptr);
  EXPECT_EQ(LoadImageByName(""), nullptr);
  EXPECT_EQ(LoadImageByName("missing.png"), nullptr);

  // Not an image of any kind and no KVSI file: nothing.
  dir.Write("junk.bin", "not an image at all");
  EXPECT_EQ(LoadImageByName("junk.bin"), nullptr);

  // The object form owns what it loaded and carries a geometry of its size.
  ImageObject* object = LoadImageObject("pic.png");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->ownsImage, 1);
  EXPECT_EQ(object->geometry->u[1], 3);  // width 4 - 1
  FreeImageObject(&object);
  EXPECT_EQ(LoadImageObject("missing.png"), nullptr);
}

// A file that is there but is no image it can read is said, in one line per
// load; a name that is no file (it may name another node's image) is not.
TEST_F(LoadImageTest, DamagedFilesAreSaidAndMissingOnesAreNot) {
  ASSERT_EQ(SetBasePath(dir.path() + "/"), 1);
  const std::string png = MakePng(3, 2, PNG_COLOR_TYPE_RGB, 8, false, [](int, int, int) { return 50u; });
  // Half the file still begins with the PNG signature, so it is reported as a damaged PNG and not
  // as an unknown kind; the 40 bytes of JPEG below work the same way.
  dir.Write("cut.png", png.substr(0, png.size() / 2));
  const uint8_t grey[1] = {90};
  dir.Write("cut.jpg", MakeJpeg(16, 16, 1, grey).substr(0, 40));
  dir.Write("junk.bin", "not an image at all");
  dir.Write("empty.png", "");
  dir.MakeFolder("folder");
  struct Case {
    const char* name;
    const char* line;  // nullptr: nothing is said
  };
  const Case cases[] = {
      {"missing.png", nullptr},
      {"folder", nullptr},
      {"cut.png", "orvanth: \"cut.png\": the PNG image is damaged or of a form that cannot be read"},
      {"cut.jpg", "orvanth: \"cut.jpg\": the JPEG image is damaged or of a form that cannot be read"},
      {"junk.bin", "orvanth: \"junk.bin\": it is no JPEG, PNG, BMP or KVSI image"},
      {"empty.png", "orvanth: \"empty.png\": the image cannot be read: the file is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Created anew for each case, so lines from one load cannot be counted for the next.
    test::FailureLines failures;
    EXPECT_EQ(LoadImageByName(c.name), nullptr);
    if (c.line == nullptr) {
      EXPECT_TRUE(failures.Lines().empty()) << failures.Joined();
    } else {
      // Comparing with a list of one line also fails when the same problem is reported twice.
      EXPECT_EQ(failures.Lines(), std::vector<std::string>{c.line});
    }
  }
}

TEST_F(LoadImageTest, CaptureNamesRunBeforeTheImageLockAndFallBackToFiles) {
  // Without a capture the special name is an ordinary file name.
  EXPECT_EQ(LoadImageByName("SCREEN"), nullptr);
  SetImageCaptureHooks(CaptureHookSeesSlot3Free, nullptr, nullptr);
  // Only the first hook is set, yet all three names must return its picture.
  for (const char* name : {"SCREEN", "VIDEO", "SCENE"}) {
    Image* image = LoadImageByName(name);
    ASSERT_NE(image, nullptr) << name;
    EXPECT_EQ(image->rowTable[0][0], 0xFF010203u);
    ReleaseImage(&image);
  }
  // The special names must match in full; with one more letter the name is looked up as a file,
  // and there is none.
  EXPECT_EQ(LoadImageByName("SCREENX"), nullptr);
}

}  // namespace
}  // namespace orv
