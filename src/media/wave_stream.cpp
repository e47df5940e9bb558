// Our reader of RIFF WAVE files with uncompressed PCM. The chunk walk reads
// small records through the channel's file stream and parses them with the
// bounded reader; every size is checked against the file before it is used.
#include <cstdio>

#include "core/engine_state.h"
#include "media/sound_channel.h"
#include "platform/byte_reader.h"

namespace orv {
namespace {

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

int WaveSeek(SoundChannel& ch, uint32_t offset) {
  if (offset > 0x7FFFFFFFu) return 0;
  return ch.stream.Seek(static_cast<int32_t>(offset), SEEK_SET) == 0 ? 1 : 0;
}

uint32_t WaveRead(SoundChannel& ch, uint8_t* destination, uint32_t bytes) {
  if (ch.formatFlag != 1) return 0;
  return static_cast<uint32_t>(ch.stream.Read(destination, 1, bytes));
}

void WaveClose(SoundChannel&) {}  // the file stream is released with the channel

const SoundDecoderOps kWaveOps = {WaveSeek, WaveRead, WaveClose};

// Reads exactly n bytes at the stream's position into a bounded reader's store.
bool ReadRecord(FileStream& stream, uint8_t* out, size_t n) { return stream.Read(out, 1, n) == n; }

// Skips n bytes (and a pad byte when n is odd) when they lie inside the file.
bool SkipInside(FileStream& stream, uint64_t n) {
  int64_t position = stream.Tell();
  if (position < 0) return false;
  n += n & 1;
  if (uint64_t(position) + n > uint64_t(stream.size)) return false;
  return stream.Seek(static_cast<int32_t>(position + int64_t(n)), SEEK_SET) == 0;
}

// The format chunk: at least 16 bytes, plain PCM that the mixer plays, with a
// consistent block align and average rate and at least 1000 bytes a second.
bool ReadWaveFormat(SoundChannel& ch) {
  uint8_t sizeBytes[4];
  if (!ReadRecord(ch.stream, sizeBytes, 4)) return false;
  uint32_t size = ByteReader(sizeBytes, 4).U32();
  if (size < 16) return false;
  uint8_t body[16];
  if (!ReadRecord(ch.stream, body, 16)) return false;
  ByteReader r(body, 16);
  PcmFormat f;
  f.formatTag = r.U16();
  f.channels = r.U16();
  f.samplesPerSec = r.U32();
  f.avgBytesPerSec = r.U32();
  f.blockAlign = r.U16();
  f.bitsPerSample = r.U16();
  if (!SkipInside(ch.stream, size - 16ull)) return false;
  if (f.formatTag == kWaveFormatExtensible) {
    ch.formatFlag = -2;
    return false;
  }
  if (f.formatTag != kWaveFormatPcm || !IsPlayableFormat(f) || f.avgBytesPerSec < 1000) return false;
  ch.format = f;
  ch.formatFlag = 1;
  return true;
}

}  // namespace

int OpenWaveStream(SoundChannel& ch) {
  FileStream& stream = ch.stream;
  if (stream.Seek(0, SEEK_SET) != 0) return 0;
  uint8_t head[12];
  if (!ReadRecord(stream, head, 12)) return 0;
  ByteReader r(head, 12);
  if (r.View(4) != "RIFF") return 0;
  r.Skip(4);
  if (r.View(4) != "WAVE") return 0;
  ch.formatFlag = 0;
  const uint64_t fileSize = uint64_t(stream.size);
  while (!Quitting()) {
    uint8_t chunk[8];
    if (!ReadRecord(stream, chunk, 8)) return 0;
    ByteReader c(chunk, 8);
    std::string_view id = c.View(4);
    uint32_t size = c.U32();
    if (id.substr(0, 3) == "fmt") {
      stream.Seek(-4, SEEK_CUR);  // the format reader takes the size itself
      if (!ReadWaveFormat(ch)) return 0;
    } else if (id == "data") {
      // Sound data is only sized once the format is known.
      if (ch.formatFlag != 1) return 0;
      int32_t start = stream.Tell();
      if (start < 0) return 0;
      uint64_t present = fileSize - uint64_t(start);
      uint64_t length = size < present ? size : present;
      length -= length % ch.format.blockAlign;
      ch.dataStart = static_cast<uint32_t>(start);
      ch.dataLength = static_cast<uint32_t>(length);
      ch.decoder = &kWaveOps;
      return 1;
    } else if (!SkipInside(stream, size)) {
      return 0;
    }
    int32_t position = stream.Tell();
    if (position < 0 || uint64_t(position) > fileSize) return 0;
  }
  return 0;
}

}  // namespace orv
