// JPEG through libjpeg(-turbo) from memory, with our own source manager and an
// error handler that returns to the decoder instead of ending the process.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "compositor/image_decoders.h"
#include "core/file_stream.h"
#include "core/heap_blocks.h"

namespace orv {

namespace {

constexpr size_t kJpegInputBytes = 4096;

// What the library may allocate for one picture: the coefficients of the
// largest accepted picture (three full-resolution components, two bytes
// each) and room for its tables. Beyond it the decode fails (no backing store).
constexpr long kJpegLibraryMemory = static_cast<long>(kMaxDecodedBytes / 4 * 3 * 2 + (64 << 20));

// Each side and the pixel block within the decoders' caps.
bool AcceptedJpegSize(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxDecodedSide && height <= kMaxDecodedSide &&
         ((width * 4 + 15) & ~uint64_t{15}) * (height + 2) <= kMaxDecodedBytes;
}

// The source manager: the whole file in memory and one input buffer, owned
// by the call that decodes (no buffer is shared between threads).
struct JpegMemorySource {
  jpeg_source_mgr pub;
  const uint8_t* data;
  size_t position;
  size_t size;
  JOCTET buffer[kJpegInputBytes];
};

struct JpegErrorExit {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr cinfo) {
  cinfo->src->next_input_byte = nullptr;
  cinfo->src->bytes_in_buffer = 0;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<JpegMemorySource*>(cinfo->src);
  if (src->position >= src->size) {
    // Out of data: hand the decoder an end-of-image marker, as libjpeg expects.
    src->pub.next_input_byte = kEndOfImage;
    src->pub.bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
  }
  size_t count = src->size - src->position;
  if (count > kJpegInputBytes) count = kJpegInputBytes;
  std::memcpy(src->buffer, src->data + src->position, count);
  src->position += count;
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = count;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  size_t remaining = static_cast<size_t>(count);
  while (remaining > src->bytes_in_buffer) {
    remaining -= src->bytes_in_buffer;
    FillInputBuffer(cinfo);
  }
  src->next_input_byte += remaining;
  src->bytes_in_buffer -= remaining;
}

void TermSource(j_decompress_ptr) {}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorExit*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

void OutputMessage(j_common_ptr) {}

// Decodes into pixels allocated here; everything with a destructor stays out
// of this function because the library's errors return by longjmp.
int DecodeJpegBytes(const uint8_t* data, size_t size, Image* image) {
  jpeg_decompress_struct cinfo;
  JpegErrorExit err;
  JpegMemorySource* volatile source = nullptr;
  uint8_t* volatile line = nullptr;
  uint32_t* volatile pixels = nullptr;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.output_message = OutputMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    delete[] line;
    delete source;
    HeapFree64(pixels);
    return 0;
  }
  jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
  source = new JpegMemorySource{};
  source->data = data;
  source->size = size;
  source->pub.init_source = InitSource;
  source->pub.fill_input_buffer = FillInputBuffer;
  source->pub.skip_input_data = SkipInputData;
  source->pub.resync_to_restart = jpeg_resync_to_restart;
  source->pub.term_source = TermSource;
  cinfo.src = &source->pub;
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) ErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
  // The header's sizes are checked before jpeg_start_decompress, which sizes
  // the library's own buffers from them (a progressive file keeps every
  // coefficient of the picture, whatever few bytes the file really holds).
  if (!AcceptedJpegSize(cinfo.image_width, cinfo.image_height)) ErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
  cinfo.mem->max_memory_to_use = kJpegLibraryMemory;
  // Colour and grey pictures come out as the image's own pixels (blue, green,
  // red, then alpha 255), written by the library straight into the rows.
  const bool direct = cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB ||
                      cinfo.jpeg_color_space == JCS_GRAYSCALE;
  if (direct) cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  const int components = cinfo.output_components;
  const int64_t width = cinfo.output_width;
  const int64_t height = cinfo.output_height;
  if ((direct ? components != 4 : components != 3 && components != 1) || width <= 0 || height <= 0 ||
      width > kMaxDecodedSide || height > kMaxDecodedSide) {
    ErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
  }
  pixels = detail::AllocDecodedPixels((4 * width + 15) & ~int64_t{15}, height);
  if (!pixels) ErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
  if (!direct) line = new uint8_t[static_cast<size_t>(components * width)];
  while (cinfo.output_scanline < cinfo.output_height) {
    const size_t row = cinfo.output_scanline;
    uint32_t* out = pixels + row * static_cast<size_t>(width);
    if (direct) {
      // As many rows as the library has ready, at most four.
      JSAMPROW rows[4];
      const size_t count = std::min<size_t>(4, cinfo.output_height - row);
      for (size_t i = 0; i < count; ++i) rows[i] = reinterpret_cast<JSAMPROW>(out + i * static_cast<size_t>(width));
      if (jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count)) == 0)
        ErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
      continue;
    }
    JSAMPROW rows[1] = {line};
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) ErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
    const uint8_t* in = line;
    for (int64_t x = 0; x < width; ++x, in += components) {
      const uint32_t r = in[0], g = components == 3 ? in[1] : in[0], b = components == 3 ? in[2] : in[0];
      out[x] = b | g << 8 | r << 16 | 0xFF000000u;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  delete[] line;
  delete source;
  image->pixels = pixels;
  image->alignOffset = 0;
  image->format = ImageFormatJpeg;
  image->stride = image->width = static_cast<int32_t>(width);
  image->rows = image->height = static_cast<int32_t>(height);
  return 1;
}

}  // namespace

int IsJpegSignature(const FileStream& stream) {
  const uint8_t* bytes = stream.Bytes();
  return bytes && stream.size >= 11 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF ? 1 : 0;
}

int DecodeJpegMemory(const FileStream& stream, Image* image) {
  if (!image || image->pixels || !IsJpegSignature(stream)) return 0;
  return DecodeJpegBytes(stream.Bytes(), static_cast<size_t>(stream.size), image);
}

}  // namespace orv
