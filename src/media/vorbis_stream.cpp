// Ogg Vorbis through libvorbisfile, reading the channel's file stream. Only
// seekable streams are taken, and only when every link has the same rate and
// channel count (the buffer's format cannot change while it plays).
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "media/sound_channel.h"

namespace orv {
namespace {

constexpr int kReadPiece = 4096;
// Holes in a row that a read passes before it gives up: a damaged stretch of
// a file is a few pages, a file of garbage is not a sound.
constexpr int kMaxHoles = 64;

size_t StreamRead(void* out, size_t size, size_t count, void* source) {
  return static_cast<FileStream*>(source)->Read(out, size, count);
}

int StreamSeek(void* source, ogg_int64_t offset, int whence) {
  if (offset < INT32_MIN || offset > INT32_MAX) return -1;
  return static_cast<FileStream*>(source)->Seek(static_cast<int32_t>(offset), whence) == 0 ? 0 : -1;
}

// The channel owns its file stream and releases it itself.
int StreamClose(void*) { return 0; }

long StreamTell(void* source) { return static_cast<FileStream*>(source)->Tell(); }

OggVorbis_File* File(SoundChannel& ch) { return static_cast<OggVorbis_File*>(ch.decoderState.get()); }

int VorbisSeek(SoundChannel& ch, uint32_t offset) {
  OggVorbis_File* vf = File(ch);
  if (!vf || !ch.format.blockAlign) return 0;
  return ov_pcm_seek(vf, offset / ch.format.blockAlign) == 0 ? 1 : 0;
}

uint32_t VorbisRead(SoundChannel& ch, uint8_t* destination, uint32_t bytes) {
  OggVorbis_File* vf = File(ch);
  if (!vf) return 0;
  uint32_t done = 0;
  int holes = 0;
  while (done < bytes) {
    int piece = static_cast<int>(std::min<uint32_t>(bytes - done, kReadPiece));
    int link = 0;
    long got = ov_read(vf, reinterpret_cast<char*>(destination + done), piece, 0, 2, 1, &link);
    // A damaged or missing page is a hole: the decoder has skipped it and
    // the sound goes on behind it.
    if (got == OV_HOLE && ++holes <= kMaxHoles) continue;
    if (got <= 0) break;
    holes = 0;
    done += static_cast<uint32_t>(got);
  }
  return done;
}

void VorbisClose(SoundChannel& ch) { ch.decoderState.reset(); }

const SoundDecoderOps kVorbisOps = {VorbisSeek, VorbisRead, VorbisClose};

}  // namespace

int OpenVorbisStream(SoundChannel& ch) {
  ch.stream.Seek(0, SEEK_SET);
  auto* vf = new OggVorbis_File{};
  const ov_callbacks callbacks = {StreamRead, StreamSeek, StreamClose, StreamTell};
  if (ov_open_callbacks(&ch.stream, vf, nullptr, 0, callbacks) < 0) {
    delete vf;  // a failed open has cleared the decoder already
    return 0;
  }
  std::shared_ptr<OggVorbis_File> file(vf, [](OggVorbis_File* f) {
    ov_clear(f);
    delete f;
  });
  if (!ov_seekable(vf)) return 0;
  vorbis_info* info = ov_info(vf, -1);
  if (!info || info->channels < 1 || info->channels > 2) return 0;
  for (long link = 1; link < ov_streams(vf); ++link) {
    vorbis_info* other = ov_info(vf, static_cast<int>(link));
    if (!other || other->channels != info->channels || other->rate != info->rate) return 0;
  }
  PcmFormat f;
  f.formatTag = 1;
  f.channels = static_cast<uint16_t>(info->channels);
  f.samplesPerSec = static_cast<uint32_t>(info->rate);
  f.bitsPerSample = 16;
  f.blockAlign = static_cast<uint16_t>(f.channels * 2);
  f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
  if (info->rate <= 0 || !IsPlayableFormat(f)) return 0;
  ogg_int64_t frames = ov_pcm_total(vf, -1);
  if (frames < 0 || frames > ogg_int64_t(0xFFFFFFFFu / f.blockAlign)) return 0;
  ch.format = f;
  ch.dataLength = static_cast<uint32_t>(frames) * f.blockAlign;
  ch.formatFlag = 1;
  ch.dataStart = 0;
  ch.decoderState = std::move(file);
  ch.decoder = &kVorbisOps;
  ov_pcm_seek(vf, 0);
  return 1;
}

}  // namespace orv
