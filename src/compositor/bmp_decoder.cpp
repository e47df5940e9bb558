// Uncompressed bottom-up BMP: 8-bit with a palette, 16-bit 5-5-5, 24-bit and
// 32-bit, all decoded as opaque. Every offset, row and palette index is
// checked against the file before it is read.
#include "compositor/image_decoders.h"
#include "core/file_stream.h"
#include "core/heap_blocks.h"
#include "platform/byte_reader.h"

namespace orv {

namespace {

uint32_t Opaque(uint32_t b, uint32_t g, uint32_t r) { return b | g << 8 | r << 16 | 0xFF000000u; }

// The top three bits are repeated below the five, so the full range is reached: 0 stays 0, 16
// gives 128 + 4 = 132 and 31 gives 248 + 7 = 255.
uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }

}  // namespace

int DecodeBmp(const FileStream& stream, Image* image) {
  const uint8_t* bytes = stream.Bytes();
  const int64_t fileSize = stream.size;
  // An image that already holds pixels is refused, so no buffer is overwritten. The 54 bytes are
  // the 14-byte file header and the smallest info header, 40 bytes.
  if (!image || image->pixels || !bytes || fileSize < 54 || bytes[0] != 'B' || bytes[1] != 'M') return 0;
  ByteReader head(bytes, static_cast<size_t>(fileSize));
  head.Seek(10);
  // Read as signed: an offset with its top bit set turns negative and fails the test against the
  // headers' end below.
  const int64_t dataOffset = static_cast<int32_t>(head.U32());
  const int64_t headerSize = head.U32();
  const int64_t width = static_cast<int32_t>(head.U32());
  const int64_t height = static_cast<int32_t>(head.U32());
  head.Skip(2);
  const uint32_t bits = head.U16();
  const uint32_t compression = head.U32();
  head.Seek(46);
  const int64_t declaredColours = head.U32();
  if (!head.ok()) return 0;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
  // Top-down (negative height) and compressed files are refused.
  if (compression != 0 || width <= 0 || height <= 0 || width > kMaxDecodedSide || height > kMaxDecodedSide) return 0;
  if (headerSize < 40 || dataOffset < 14 + headerSize || dataOffset > fileSize) return 0;
  // File rows are padded to a multiple of four bytes: 3 pixels of 24 bits take 9 bytes, stored as
  // 12.
  const int64_t rowBytes = (width * (bits / 8) + 3) & ~int64_t{3};
  if (rowBytes * height > fileSize - dataOffset) return 0;
  int64_t paletteEntries = 0;
  const int64_t paletteStart = 14 + headerSize;
  if (bits == 8) {
    const int64_t declared = declaredColours;
    // A count of 0 or above 256 stands for 256; the room between the header and the pixel data
    // then limits it, so no accepted index reads past dataOffset.
    paletteEntries = declared > 0 && declared <= 256 ? declared : 256;
    const int64_t room = (dataOffset - paletteStart) / 4;
    if (room < paletteEntries) paletteEntries = room;
    if (paletteEntries <= 0) return 0;
  }
  uint32_t* pixels = detail::AllocDecodedPixels(width * 4, height);
  if (!pixels) return 0;
  for (int64_t fileRow = 0; fileRow < height; ++fileRow) {
    const uint8_t* in = bytes + dataOffset + fileRow * rowBytes;
    // The file's first row is the picture's bottom one: with height 3, file row 0 lands in row 2.
    uint32_t* out = pixels + (height - 1 - fileRow) * width;
    for (int64_t x = 0; x < width; ++x) {
      switch (bits) {
        case 8: {
          const int64_t index = in[x];
          if (index >= paletteEntries) {
            // The image does not own the buffer yet, so it must be freed here.
            HeapFree64(pixels);
            return 0;
          }
          const uint8_t* p = bytes + paletteStart + index * 4;
          out[x] = Opaque(p[0], p[1], p[2]);
          break;
        }
        case 16: {
          const uint32_t v = static_cast<uint32_t>(in[2 * x] | in[2 * x + 1] << 8);
          out[x] = Opaque(Expand5(v & 31), Expand5(v >> 5 & 31), Expand5(v >> 10 & 31));
          break;
        }
        case 24:
          out[x] = Opaque(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
          break;
        default:
          out[x] = Opaque(in[4 * x], in[4 * x + 1], in[4 * x + 2]);
          break;
      }
    }
  }
  // Set only once every pixel is decoded: a failed decode leaves the image as it was.
  image->pixels = pixels;
  image->alignOffset = 0;
  image->format = ImageFormatBmp;
  image->stride = image->width = static_cast<int32_t>(width);
  image->rows = image->height = static_cast<int32_t>(height);
  return 1;
}

}  // namespace orv
