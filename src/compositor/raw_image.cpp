// The engine's raw image file KVSI: a 26-byte head and the pixels, rows top to
// bottom, spare rows not stored.
#include <cstring>
#include <vector>

#include "compositor/image_decoders.h"
#include "core/disk_path.h"
#include "core/file_stream.h"
#include "core/heap_blocks.h"
#include "platform/byte_reader.h"

namespace orv {

Image* ReadRawImage(std::string_view path) {
  FileStream stream;
  if (!OpenFileStream(stream, path) || !stream.ReadAll()) return nullptr;
  return DecodeRawImage(stream.Bytes(), static_cast<size_t>(stream.size));
}

Image* DecodeRawImage(const uint8_t* bytes, size_t size) {
  ByteReader reader(bytes, size);
  if (!reader.Need(8) || std::memcmp(reader.cursor(), "KVSI", 4) != 0) return nullptr;
  reader.Skip(4);
  if (reader.U32() != kRawImageMarker) return nullptr;
  // The shared bit marks an image the preload table owns; one read from a file
  // belongs to its reader, whatever the file says (else it is never freed).
  const uint16_t format = reader.U16() & static_cast<uint16_t>(~ImageShared);
  const int64_t stride = static_cast<int32_t>(reader.U32());
  const int64_t width = static_cast<int32_t>(reader.U32());
  const int64_t rows = static_cast<int32_t>(reader.U32());
  const int64_t height = static_cast<int32_t>(reader.U32());
  if (!reader.ok() || stride <= 0 || rows <= 0 || stride > kMaxDecodedSide || rows > kMaxDecodedSide) return nullptr;
  // The logical size must lie inside the stored pixels.
  if (width <= 0 || width > stride || height <= 0 || height > rows) return nullptr;
  const uint64_t pixelBytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(rows) * 4;
  if (!reader.Need(pixelBytes)) return nullptr;
  uint32_t* pixels = detail::AllocDecodedPixels(stride * 4, rows);
  if (!pixels) return nullptr;
  Image* image = NewImage();
  if (!image) {
    HeapFree64(pixels);
    return nullptr;
  }
  std::memcpy(pixels, reader.cursor(), pixelBytes);
  image->pixels = pixels;
  image->format = format;
  image->stride = static_cast<int32_t>(stride);
  image->width = static_cast<int32_t>(width);
  image->rows = static_cast<int32_t>(rows);
  image->height = static_cast<int32_t>(height);
  if (!BuildImageRows(image)) {
    ReleaseImage(&image);
    return nullptr;
  }
  return image;
}

bool EncodeRawImage(const Image* image, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (!image || !image->pixels || image->stride <= 0 || image->rows <= 0) return false;
  const uint64_t pixelBytes = static_cast<uint64_t>(image->stride) * static_cast<uint64_t>(image->rows) * 4;
  if (pixelBytes > kMaxDecodedBytes) return false;
  bytes.assign(kRawImageHeadBytes + pixelBytes, 0);
  ByteWriter head;
  head.Bytes("KVSI", 4);
  head.U32(kRawImageMarker);
  head.U16(image->format & static_cast<uint16_t>(~ImageShared));
  head.U32(static_cast<uint32_t>(image->stride));
  head.U32(static_cast<uint32_t>(image->width));
  head.U32(static_cast<uint32_t>(image->rows));
  head.U32(static_cast<uint32_t>(image->height));
  std::memcpy(bytes.data(), head.bytes().data(), kRawImageHeadBytes);
  std::memcpy(bytes.data() + kRawImageHeadBytes, image->pixels, pixelBytes);
  return true;
}

int WriteRawImage(const Image* image, std::string_view path) {
  std::vector<uint8_t> bytes;
  if (!EncodeRawImage(image, bytes)) return 0;
  // The file is replaced as a whole: a failed write leaves the old one.
  if (path.empty() || path.size() >= kMaxPathBytes) return 0;
  return WriteDiskFileAtomically(path, bytes.data(), bytes.size()) ? 1 : 0;
}

}  // namespace orv
