// Feeds arbitrary bytes to the sound openers (Ogg Vorbis, then WAVE, as a
// channel tries them) through a file stream; an accepted file is decoded from
// the start and from a seek into its middle.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/sound_channel.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/orv-fuzz-sound-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  FILE* f = std::fopen("input.snd", "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  SoundChannel ch;
  if (!OpenFileStream(ch.stream, "input.snd") || !ch.stream.Open()) return 0;
  if (!OpenVorbisStream(ch) && !OpenWaveStream(ch)) return 0;
  if (!IsPlayableFormat(ch.format)) std::abort();
  std::vector<uint8_t> pcm(65536);
  uint32_t want = ch.dataLength < pcm.size() ? ch.dataLength : uint32_t(pcm.size());
  ch.decoder->seek(ch, ch.dataStart);
  if (ch.decoder->read(ch, pcm.data(), want) > want) std::abort();
  uint32_t middle = ch.dataLength / 2;
  middle -= middle % ch.format.blockAlign;
  ch.decoder->seek(ch, ch.dataStart + middle);
  ch.decoder->read(ch, pcm.data(), want);
  ComputeSoundLevel(pcm.data(), want, ch);
  return 0;
}
