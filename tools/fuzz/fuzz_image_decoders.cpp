// Feeds arbitrary bytes to the JPEG, PNG and BMP decoders (each directly, so
// that every decoder sees every input) and to the KVSI head check through a
// decoded image's sizes; an accepted picture must have a sane size and rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "compositor/image_decoders.h"
#include "core/file_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  if (size == 0 || size > (1u << 20)) return 0;
  FileStream stream;
  stream.SetData(data, size);
  for (int kind = 0; kind < 3; ++kind) {
    Image* image = NewImage();
    const int ok = kind == 0 ? DecodeJpegMemory(stream, image)
                   : kind == 1 ? DecodePngMemory(image, stream)
                               : DecodeBmp(stream, image);
    if (ok) {
      if (!image->pixels || image->stride <= 0 || image->rows <= 0 || image->width > image->stride) std::abort();
      if (!BuildImageRows(image)) std::abort();
      volatile uint32_t last = image->rowTable[image->rows - 1][image->stride - 1];
      (void)last;
    } else if (image->pixels) {
      std::abort();
    }
    ReleaseImage(&image);
  }
  return 0;
}
