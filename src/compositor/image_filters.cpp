#include "compositor/image_filters.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "compositor/blur_diagonals.h"
#include "compositor/image.h"
#include "core/heap_blocks.h"

namespace orv {

namespace {

// Two sets of the same tables: one read by the grey filter, one by sepia.
struct LumaTables {
  uint8_t red[256], green[256], blue[256];
};
LumaTables greyTables, sepiaTables;

void FillLumaTables(LumaTables& t) {
  for (int i = 0; i < 256; ++i) {
    t.red[i] = static_cast<uint8_t>((77 * i) >> 8);
    t.green[i] = static_cast<uint8_t>((151 * i) >> 8);
    t.blue[i] = static_cast<uint8_t>((28 * i) >> 8);
  }
}

struct BlurEntry {
  int32_t code;
  int passes;
};
constexpr BlurEntry kBlurTable[] = {{764, 1}, {376, 2}, {449, 4}, {683, 8}, {381, 16}, {769, 24}, {464, 32}};

bool HasPixels(const Image* image) {
  return image && image->pixels && image->rowTable && image->stride > 0 && image->rows > 0;
}

// The backup is taken over by the image on removal and its block freed with
// the image, so only images that own their block may be filtered.
bool OwnsItsPixels(const Image* image) {
  return HasPixels(image) && image->release == ReleaseImage && !(image->format & ImageShared);
}

// The record and block of the last backup that was put back, kept for the
// next filter on a picture of the same size: a fresh full-screen block costs a
// page fault every 4 KiB when it is first written, several times the copy.
std::mutex spareLock;
Image* spareBackup = nullptr;

// The spare backup if it has the image's stride and rows (its row table then
// points into its own block as it should); nullptr otherwise.
Image* TakeSpareBackup(const Image* image) {
  std::lock_guard<std::mutex> lock(spareLock);
  Image* spare = spareBackup;
  if (!spare || spare->stride != image->stride || spare->rows != image->rows) return nullptr;
  spareBackup = nullptr;
  return spare;
}

// Keeps a backup whose pixels are no longer needed as the spare; the spare
// it replaces is freed.
void KeepSpareBackup(Image* backup) {
  Image* old;
  {
    std::lock_guard<std::mutex> lock(spareLock);
    old = spareBackup;
    spareBackup = backup;
  }
  ReleaseImage(&old);
}

Image* NewBackup(const Image* image) {
  if (Image* spare = TakeSpareBackup(image)) return spare;
  Image* backup = NewImage();
  if (!backup) return nullptr;
  backup->pixels = static_cast<uint32_t*>(HeapAlloc64Large(ImageBlockPixels(image) * 4));
  backup->stride = image->stride;
  backup->rows = image->rows;
  if (!backup->pixels || !BuildImageRows(backup)) ReleaseImage(&backup);
  return backup;
}

// An unfiltered copy with exactly the image's stride and rows (spare rows
// included), so that copying it back restores every pixel in place.
bool MakeBackup(Image* image) {
  if (image->backup) return true;
  Image* backup = NewBackup(image);
  if (!backup) return false;
  backup->format = image->format;
  backup->width = image->width;
  backup->height = image->height;
  std::memcpy(backup->pixels, image->pixels, ImageBlockPixels(image) * 4);
  image->backup = backup;
  return true;
}

// The backup's pixels go back into the image's own block, which stays where
// it is (an image's stride and rows never change); the backup is kept as the
// spare.
void RestoreBackup(Image* image) {
  Image* backup = image->backup;
  image->backup = nullptr;
  std::memcpy(image->pixels, backup->pixels, ImageBlockPixels(image) * 4);
  KeepSpareBackup(backup);
}

// The blue-and-red and the green-and-alpha bytes of a pixel, each in a 32-bit
// lane of a 64-bit word, so that nine of them add up without carries and the
// sums divide by 9 together.
inline uint64_t LowLanes(uint32_t p) { return (p & 0xFFu) | (static_cast<uint64_t>(p & 0xFF0000u) << 16); }
inline uint64_t HighLanes(uint32_t p) { return ((p >> 8) & 0xFFu) | (static_cast<uint64_t>(p & 0xFF000000u) << 8); }

// floor(s / 9) in both lanes: s * 7282 >> 16 is exact for s up to 9 x 255.
inline uint64_t NinthLanes(uint64_t sum) { return ((sum * 7282) >> 16) & 0x000000FF000000FFull; }

inline uint32_t PackLanes(uint64_t low, uint64_t high) {
  return static_cast<uint32_t>((low & 0xFF) | ((low >> 16) & 0xFF0000u) | ((high & 0xFF) << 8) |
                               ((high >> 8) & 0xFF000000u));
}

void CopyEdges(Image* image) {
  const int32_t rows = image->rows, stride = image->stride;
  const size_t rowBytes = static_cast<size_t>(stride) * 4;
  // A single row or column has no neighbour to copy from.
  if (rows >= 2) {
    std::memcpy(image->rowTable[0], image->rowTable[1], rowBytes);
    std::memcpy(image->rowTable[rows - 1], image->rowTable[rows - 2], rowBytes);
  }
  if (stride >= 2) {
    for (int32_t r = 0; r < rows; ++r) {
      uint32_t* row = image->rowTable[r];
      row[0] = row[1];
      row[stride - 1] = row[stride - 2];
    }
  }
}

using PixelFilter = int (*)(Image*);

PixelFilter ToneFilterOfCode(int32_t code) {
  switch (code) {
    case kToneCodeGrey: return FilterGrey;
    case kToneCodeSepia: return FilterSepia;
    case kToneCodeNegative: return FilterNegative;
    case kToneCodeBlueTint: return FilterBlueTint;
    default: return nullptr;
  }
}

template <class Map>
int MapPixels(Image* image, Map map) {
  if (!HasPixels(image)) return 0;
  for (int32_t r = 0; r < image->rows; ++r) {
    uint32_t* row = image->rowTable[r];
    for (int32_t c = 0; c < image->stride; ++c) row[c] = map(row[c]);
  }
  return 1;
}

inline uint32_t Grey(uint32_t p, uint32_t g) { return (p & 0xFF000000u) | g << 16 | g << 8 | g; }

}  // namespace

int BuildLumaTables() {
  FillLumaTables(greyTables);
  FillLumaTables(sepiaTables);
  return 1;
}

int32_t FilterKeywordCode(std::string_view keyword) {
  int32_t code = 0;
  for (unsigned char byte : keyword) code += byte >= 90 ? byte - 32 : byte;
  return code;
}

bool IsShadeKeywordCode(int32_t code) {
  return code == kBlurCodeRemove || code == kFilterCodeNull || BlurPassesOfCode(code) > 0;
}

bool IsToneKeywordCode(int32_t code) { return code == kFilterCodeNull || ToneFilterOfCode(code) != nullptr; }

int BlurPassesOfCode(int32_t code) {
  for (const BlurEntry& e : kBlurTable)
    if (e.code == code) return e.passes;
  return 0;
}

void BlurInnerPixels(Image* image) {
  if (!HasPixels(image) || image->rows < 3 || image->stride < 3) return;
  const size_t stride = static_cast<size_t>(image->stride);
  // Per column, the lanes of the pixel above plus the pixel below: the row
  // above already holds its new values, the row below still its old ones.
  // Everything but the new left neighbour is known before a row starts, so
  // each pixel waits only for one addition and one division.
  std::vector<uint64_t> pairLow(stride), pairHigh(stride), fixedLow(stride), fixedHigh(stride);
  for (int32_t r = 1; r < image->rows - 1; ++r) {
    const uint32_t* above = image->rowTable[r - 1];
    uint32_t* row = image->rowTable[r];
    const uint32_t* below = image->rowTable[r + 1];
    for (size_t c = 0; c < stride; ++c) {
      pairLow[c] = LowLanes(above[c]) + LowLanes(below[c]);
      pairHigh[c] = HighLanes(above[c]) + HighLanes(below[c]);
    }
    for (size_t c = 1; c + 1 < stride; ++c) {
      fixedLow[c] = pairLow[c - 1] + pairLow[c] + pairLow[c + 1] + LowLanes(row[c]) + LowLanes(row[c + 1]);
      fixedHigh[c] = pairHigh[c - 1] + pairHigh[c] + pairHigh[c + 1] + HighLanes(row[c]) + HighLanes(row[c + 1]);
    }
    // The ninths come out in lane form, ready to be the next pixel's left.
    uint64_t low = LowLanes(row[0]), high = HighLanes(row[0]);
    for (size_t c = 1; c + 1 < stride; ++c) {
      low = NinthLanes(fixedLow[c] + low);
      high = NinthLanes(fixedHigh[c] + high);
      row[c] = PackLanes(low, high);
    }
  }
}

int ApplyImageBlur(Image* image, int32_t code) {
  if (!OwnsItsPixels(image)) return 0;
  if (code == kBlurCodeRemove || code == kFilterCodeNull) {
    if (!image->backup) return 0;
    RestoreBackup(image);
    image->blurCode = 0;
    if (image->toneCode) ApplyImageColorFilter(image->toneCode, image);
    return 1;
  }
  const int passes = BlurPassesOfCode(code);
  if (passes == 0 || !MakeBackup(image)) return 0;
  image->blurCode = code;
  BlurImagePasses(image, passes, CurrentBlendLevel());
  CopyEdges(image);
  return 1;
}

int ApplyImageColorFilter(int32_t code, Image* image) {
  if (!OwnsItsPixels(image)) return 0;
  if (code == kFilterCodeNull) {
    if (!image->backup) return 0;
    RestoreBackup(image);
    image->toneCode = 0;
    if (image->blurCode) ApplyImageBlur(image, image->blurCode);
    return 1;
  }
  const PixelFilter filter = ToneFilterOfCode(code);
  if (!filter || !MakeBackup(image)) return 0;
  image->toneCode = code;
  return filter(image);
}

int FilterGrey(Image* image) {
  const LumaTables& t = greyTables;
  return MapPixels(image, [&t](uint32_t p) {
    return Grey(p, static_cast<uint32_t>(t.red[(p >> 16) & 0xFF] + t.green[(p >> 8) & 0xFF] + t.blue[p & 0xFF]));
  });
}

int FilterSepia(Image* image) {
  const LumaTables& t = sepiaTables;
  return MapPixels(image, [&t](uint32_t p) {
    const uint32_t g = t.red[(p >> 16) & 0xFF] + t.green[(p >> 8) & 0xFF] + t.blue[p & 0xFF];
    const uint32_t warm = g > 225 ? 255 : g + 30;
    return (p & 0xFF000000u) | warm << 16 | warm << 8 | g;
  });
}

int FilterBlueTint(Image* image) {
  return MapPixels(image, [](uint32_t p) {
    const uint32_t g = ((((p >> 16) & 0xFF) * 77) >> 8) + ((((p >> 8) & 0xFF) * 151) >> 8) + (((p & 0xFF) * 28) >> 8);
    const uint32_t green = g >= 236 ? 255 : g + 20;
    const uint32_t blue = g >= 176 ? 255 : g + 80;
    return (p & 0xFF000000u) | g << 16 | green << 8 | blue;
  });
}

int FilterNegative(Image* image) {
  return MapPixels(image, [](uint32_t p) { return p ^ 0x00FFFFFFu; });
}

}  // namespace orv
