/*
 * Builds PNG, JPEG and BMP files in memory and returns each as a string of file bytes, with the
 * pixels coming from a callback. PNG and JPEG go through the libpng and libjpeg writers, while the
 * BMP is laid out by hand in a zero-filled string. The builders share no state. A libpng error
 * gives an empty string, but the JPEG path keeps libjpeg's standard error manager, whose fatal
 * handler prints a message and exits the process.
 */
#include "support/image_fixtures.h"

#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace orv::test {

namespace {

void AppendToString(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// A string needs no flushing, but a null here would select libpng's default flush, which treats
// the io pointer as a FILE*.
void NoFlush(png_structp) {}

// Stores the low 16 bits with the low byte first, over bytes that must already exist: 0x1234
// becomes 34 12.
void Put16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string& s, size_t at, uint32_t v) {
  Put16(s, at, v & 0xFFFF);
  Put16(s, at + 2, v >> 16);
}

}  // namespace

std::string MakePng(int width, int height, int colourType, int depth, bool interlaced,
                    const std::function<unsigned(int, int, int)>& channel, double gamma) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // No error handler was given, so a libpng error in a later call jumps back to this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendToString, NoFlush);
  png_set_IHDR(png, info, width, height, depth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    std::vector<png_color> palette(16);
    for (int i = 0; i < 16; ++i) palette[i] = {static_cast<png_byte>(i), static_cast<png_byte>(2 * i),
                                               static_cast<png_byte>(3 * i)};
    // libpng keeps its own copy, so the vector may end with this block. Index 5, for example, is
    // (5, 10, 15).
    png_set_PLTE(png, info, palette.data(), 16);
  }
  if (gamma > 0) png_set_gAMA(png, info, gamma);
  // Writes the chunks that precede the image data, so the header, palette and gamma have to be set
  // by now.
  png_write_info(png, info);
  int channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                 : colourType == PNG_COLOR_TYPE_GRAY_ALPHA                               ? 2
                                                                                         : 1;
  const int bytesPerSample = depth == 16 ? 2 : 1;
  std::vector<png_byte> rowsData(static_cast<size_t>(width) * channels * bytesPerSample * height);
  std::vector<png_bytep> rows(height);
  for (int y = 0; y < height; ++y) {
    rows[y] = rowsData.data() + static_cast<size_t>(y) * width * channels * bytesPerSample;
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        unsigned v = channel(x, y, c);
        png_bytep p = rows[y] + (static_cast<size_t>(x) * channels + c) * bytesPerSample;
        if (depth == 16) {
          // PNG keeps 16-bit samples high byte first: 0x1234 is stored as 12 34.
          p[0] = static_cast<png_byte>(v >> 8);
          p[1] = static_cast<png_byte>(v);
        } else {
          p[0] = static_cast<png_byte>(v);
        }
      }
  }
  // Takes the whole image at once because Adam7 goes over the rows in several passes, which libpng
  // then handles itself.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string MakeJpegFrom(int width, int height, int components,
                         const std::function<uint8_t(int x, int y, int c)>& sample, const JpegOptions& options) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates and grows this buffer; the caller has to free it.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  // The defaults depend on in_color_space, which must be set before, and they overwrite quality
  // and sampling, which must be set after.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  // Component 0 is luma. For colour the default is 2x2 against 1x1 chroma, so setting both factors
  // to 1 gives full-resolution chroma.
  if (options.hSampling > 0) cinfo.comp_info[0].h_samp_factor = options.hSampling;
  if (options.vSampling > 0) cinfo.comp_info[0].v_samp_factor = options.vSampling;
  if (options.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> line(static_cast<size_t>(width) * components);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c) line[static_cast<size_t>(x) * components + c] = sample(x, y, c);
    JSAMPROW row = line.data();
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The buffer and size are final only after jpeg_finish_compress, and destroying the compressor
  // does not free the buffer.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  free(buffer);
  return out;
}

std::string MakeJpeg(int width, int height, int components, const uint8_t* value, bool progressive) {
  return MakeJpegFrom(width, height, components, [value](int, int, int c) { return value[c]; },
                      {.progressive = progressive});
}

std::string MakeBmp(int width, int height, int bits, const std::function<uint32_t(int, int)>& pixel) {
  const int paletteBytes = bits == 8 ? 256 * 4 : 0;
  // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes, and (15 + 3) &
  // ~3 gives 16.
  const int rowBytes = (width * bits / 8 + 3) & ~3;
  // The file header takes 14 bytes and the info header 40; with the 8-bit palette the pixels start
  // at 1078.
  const int offset = 54 + paletteBytes;
  std::string s(static_cast<size_t>(offset + rowBytes * height), '\0');
  s[0] = 'B';
  s[1] = 'M';
  Put32(s, 2, static_cast<uint32_t>(s.size()));
  Put32(s, 10, offset);
  Put32(s, 14, 40);
  Put32(s, 18, width);
  Put32(s, 22, height);
  Put16(s, 26, 1);
  Put16(s, 28, bits);
  // Entry 1 is 0x07FE01, stored as 01 FE 07 00.
  for (int i = 0; i < paletteBytes / 4; ++i) Put32(s, 54 + 4 * i, static_cast<uint32_t>(i | (255 - i) << 8 | 7 << 16));
  for (int y = 0; y < height; ++y) {
    // A positive height means bottom-up rows, so y = 0 goes last in the file.
    const size_t row = offset + static_cast<size_t>(height - 1 - y) * rowBytes;
    for (int x = 0; x < width; ++x) {
      const uint32_t v = pixel(x, y);
      switch (bits) {
        case 8: s[row + x] = static_cast<char>(v); break;
        // The callback's value is not converted: its low 16 bits are stored as they are.
        case 16: Put16(s, row + 2 * x, v); break;
        case 24: Put16(s, row + 3 * x, v & 0xFFFF); s[row + 3 * x + 2] = static_cast<char>(v >> 16); break;
        default: Put32(s, row + 4 * x, v); break;
      }
    }
  }
  return s;
}

}  // namespace orv::test
