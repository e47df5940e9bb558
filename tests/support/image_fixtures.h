// Image files made in memory by the libpng and libjpeg writers and by hand
// (BMP), for the decoder tests and the tests that need image files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orv::test {

// A PNG of the colour type and bit depth; channel(x, y, c) gives the sample
// of channel c (palette files: c = 0 is the index, the palette is i -> (i, 2i, 3i)).
std::string MakePng(int width, int height, int colourType, int depth, bool interlaced,
                    const std::function<unsigned(int x, int y, int c)>& channel, double gamma = 0);

// How a JPEG is written: quality, the luma sampling factors (0: the
// library's default) and progressive scans.
struct JpegOptions {
  int quality = 100;
  int hSampling = 0;
  int vSampling = 0;
  bool progressive = false;
};

// A JPEG with 1 (grey) or 3 (red, green, blue) components; sample(x, y, c)
// gives each byte.
std::string MakeJpegFrom(int width, int height, int components,
                         const std::function<uint8_t(int x, int y, int c)>& sample, const JpegOptions& options = {});

// A baseline (or progressive) JPEG with 1 or 3 components filled with one
// value per channel.
std::string MakeJpeg(int width, int height, int components, const uint8_t* value, bool progressive = false);

// An uncompressed bottom-up BMP; pixel(x, y) gives 0x00RRGGBB (8 bits:
// the palette index, the palette is i -> (b i, g 255 - i, r 7)).
std::string MakeBmp(int width, int height, int bits, const std::function<uint32_t(int x, int y)>& pixel);

}  // namespace orv::test
