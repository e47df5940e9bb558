// Feeds arbitrary bytes to the KVSI raw image reader; an accepted image must
// have sane sizes, readable rows and no shared bit, and must write back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "compositor/image_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  Image* image = DecodeRawImage(data, size);
  if (!image) return 0;
  if (image->width <= 0 || image->width > image->stride || image->height <= 0 || image->height > image->rows ||
      (image->format & ImageShared))
    std::abort();
  volatile uint32_t last = image->rowTable[image->rows - 1][image->stride - 1];
  (void)last;
  ReleaseImage(&image);
  if (image) std::abort();  // freed, not kept as if the preload table owned it
  return 0;
}
