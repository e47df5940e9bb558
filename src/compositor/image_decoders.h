// The image decoders: JPEG, PNG and BMP files held whole in a FileStream, and
// the engine's own raw image file KVSI.
//
// A decoder returns 1 when the file was of its kind and decoded: the image's
// pixels (blue, green, red, alpha), format word, stride, rows, width and
// height are then set, the row table is not built yet. It returns 0 for a
// file of another kind and for a corrupt, truncated or oversized one, and
// leaves the image untouched in that case.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "compositor/image.h"

namespace orv {

struct FileStream;

// Largest picture a decoder accepts: each side at most this many pixels and
// the pixel block at most kMaxDecodedBytes.
constexpr int64_t kMaxDecodedSide = 16384;
constexpr uint64_t kMaxDecodedBytes = 256ull << 20;

// KVSI file: "KVSI", marker, format word, stride, width, rows, height, pixels.
constexpr uint32_t kRawImageMarker = 0xF1F122C4u;
constexpr size_t kRawImageHeadBytes = 26;

int IsJpegSignature(const FileStream& stream);
int DecodeJpegMemory(const FileStream& stream, Image* image);
int DecodePngMemory(Image* image, const FileStream& stream);
int DecodeBmp(const FileStream& stream, Image* image);

// Reads a KVSI file (plain or in a KVSF container); null on any failure.
Image* ReadRawImage(std::string_view path);
// The same over the file's bytes held in memory.
Image* DecodeRawImage(const uint8_t* bytes, size_t size);
// The KVSI file of an image, as bytes; false for an image without pixels or
// one larger than the decoders accept.
bool EncodeRawImage(const Image* image, std::vector<uint8_t>& out);
// Writes the image as a KVSI file; 1 when the whole file was written.
int WriteRawImage(const Image* image, std::string_view path);

// Decodes bytes held in memory by content (JPEG, PNG, BMP in this order) into
// a complete image with its row table; null when no decoder accepts them.
Image* DecodeImageBytes(const uint8_t* bytes, size_t size);

namespace detail {
// Allocates a zero-filled pixel block of bytesPerRow x (rows + 2) bytes after
// checking the sizes against the caps in 64-bit arithmetic; null when refused.
uint32_t* AllocDecodedPixels(int64_t bytesPerRow, int64_t rows);
}  // namespace detail

}  // namespace orv
