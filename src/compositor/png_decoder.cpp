// PNG through libpng from memory. Palette images are expanded, channels come
// out blue, green, red; 16-bit channels are reduced to 8 and interlaced files
// de-interlaced. Grey images are refused.
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "compositor/image_decoders.h"
#include "core/file_stream.h"
#include "core/heap_blocks.h"

namespace orv {

namespace {

// The unread bytes run from cursor to size. The cursor never passes size, so the subtraction in
// the read callback cannot wrap.
struct PngMemorySource {
  const uint8_t* data;
  size_t cursor;
  size_t size;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* src = static_cast<PngMemorySource*>(png_get_io_ptr(png));
  if (length > src->size - src->cursor) png_error(png, "truncated");
  std::memcpy(out, src->data + src->cursor, length);
  src->cursor += length;
}

void SilentWarning(png_structp, png_const_charp) {}

// libpng requires an error handler that does not return. The jump lands in the setjmp branch of
// DecodePngBytes.
[[noreturn]] void ErrorToJump(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Needs at least 8 bytes with the signature already checked, because reading starts behind it.
int DecodePngBytes(const uint8_t* data, size_t size, Image* image) {
  PngMemorySource source{data, 8, size};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorToJump, SilentWarning);
  if (!png) return 0;
  png_infop info = png_create_info_struct(png);
  // These three are assigned after setjmp and read again after a jump back. Without volatile on
  // the pointers themselves their values would then be indeterminate.
  uint8_t* volatile whole = nullptr;
  png_bytep* volatile rowPointers = nullptr;
  uint32_t* volatile pixels = nullptr;
  // Any png_error further down resumes here, with whichever buffers exist by then; the others are
  // still null.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    delete[] whole;
    delete[] rowPointers;
    HeapFree64(pixels);
    return 0;
  }
  png_set_read_fn(png, &source, ReadFromMemory);
  // Must agree with the cursor's start at 8, or libpng would look for the signature in the wrong
  // place.
  png_set_sig_bytes(png, 8);
  png_set_user_limits(png, kMaxDecodedSide, kMaxDecodedSide);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
  if (colourType != PNG_COLOR_TYPE_RGB && colourType != PNG_COLOR_TYPE_PALETTE &&
      colourType != PNG_COLOR_TYPE_RGB_ALPHA) {
    png_error(png, "colour type");
  }
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (depth == 16) png_set_strip_16(png);
  png_set_bgr(png);
  double fileGamma = 0;
  if (png_get_gAMA(png, info, &fileGamma) && fileGamma > 0) png_set_gamma(png, 2.2, fileGamma);
  png_set_interlace_handling(png);
  // Applies the transformations requested above, so the channel count and row size read next
  // describe the converted rows.
  png_read_update_info(png, info);
  const size_t channels = png_get_channels(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  if ((channels != 3 && channels != 4) || rowBytes < channels * width) png_error(png, "layout");
  // Stride and logical width are even: an odd-width picture gains a zero column.
  const int64_t even = (static_cast<int64_t>(width) + 1) & ~int64_t{1};
  // A width of 5 gives 6 pixels, or 24 bytes, per row; the copy loop below fills only the first 5.
  pixels = detail::AllocDecodedPixels(even * 4, height);
  const uint64_t wholeBytes = static_cast<uint64_t>(rowBytes) * height;
  if (!pixels || wholeBytes > kMaxDecodedBytes) png_error(png, "size");
  whole = new uint8_t[wholeBytes];
  rowPointers = new png_bytep[height];
  for (png_uint_32 r = 0; r < height; ++r) rowPointers[r] = whole + static_cast<size_t>(r) * rowBytes;
  png_read_image(png, rowPointers);
  const bool hasAlpha = colourType == PNG_COLOR_TYPE_RGB_ALPHA;
  for (png_uint_32 r = 0; r < height; ++r) {
    const uint8_t* in = rowPointers[r];
    uint32_t* out = pixels + static_cast<size_t>(r) * static_cast<size_t>(even);
    for (png_uint_32 x = 0; x < width; ++x, in += channels) {
      // A palette file with transparency can also arrive with 4 channels, but its alpha is ignored
      // and becomes 255. Bytes 0x10, 0x20, 0x30 without alpha pack to 0xFF302010.
      const uint32_t alpha = hasAlpha ? in[3] : 255u;
      out[x] = in[0] | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 | alpha << 24;
    }
  }
  // This can still fail, so the image is filled in only afterwards and a failed decode leaves it
  // untouched.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  delete[] whole;
  delete[] rowPointers;
  // The image takes over the pixel block here; the row buffers are already gone.
  image->pixels = pixels;
  image->alignOffset = 0;
  image->format = hasAlpha ? ImageFormatPngAlpha : ImageFormatPng;
  image->stride = image->width = static_cast<int32_t>(even);
  image->rows = image->height = static_cast<int32_t>(height);
  return 1;
}

}  // namespace

int DecodePngMemory(Image* image, const FileStream& stream) {
  const uint8_t* bytes = stream.Bytes();
  // The size test must precede the signature comparison, which reads 8 bytes. An image that
  // already holds pixels is refused, so its block is not overwritten.
  if (!image || image->pixels || !bytes || stream.size < 8 || png_sig_cmp(bytes, 0, 8) != 0) return 0;
  return DecodePngBytes(bytes, static_cast<size_t>(stream.size), image);
}

}  // namespace orv
