/*
 * Makes 16-bit test samples, interleaved by channel, and packs sound into WAVE or Ogg Vorbis files
 * in memory. MakeWave takes raw bytes, which SampleBytes can produce from samples, and follows a
 * WaveSpec that may declare sizes differing from the real ones or put the data before the format.
 * MakeOgg takes the samples themselves and runs them through libvorbis. The one state kept between
 * calls is MakeOgg's stream serial number.
 */
#include "support/sound_fixtures.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/byte_reader.h"

namespace orv::test {

// Writes each sample low byte first, as WAVE expects: -2 becomes FE FF.
std::vector<uint8_t> SampleBytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    out[2 * i] = static_cast<uint8_t>(samples[i]);
    out[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
  }
  return out;
}

// The same seed gives the same samples. Magnitudes run from 100 to 20099, so no sample is zero,
// and a separate bit of the state picks the sign.
std::vector<int16_t> PatternSamples(uint32_t frames, uint32_t channels, uint32_t seed) {
  std::vector<int16_t> out(size_t(frames) * channels);
  uint32_t x = seed * 2654435761u + 12345;
  for (auto& s : out) {
    x = x * 1103515245u + 12345u;
    int v = static_cast<int>((x >> 16) % 20000) + 100;
    s = static_cast<int16_t>((x & 0x100) ? v : -v);
  }
  return out;
}

// Each channel gets the same value. The amplitude must stay within the 16-bit range, since nothing
// clamps it.
std::vector<int16_t> ToneSamples(uint32_t frames, uint32_t channels, uint32_t rate, double hz, double amplitude) {
  std::vector<int16_t> out(size_t(frames) * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    double v = amplitude * std::sin(2.0 * M_PI * hz * i / rate);
    for (uint32_t c = 0; c < channels; ++c) out[size_t(i) * channels + c] = static_cast<int16_t>(std::lrint(v));
  }
  return out;
}

std::string MakeWave(const std::vector<uint8_t>& data, const WaveSpec& wave) {
  ByteWriter w;
  w.Bytes(std::string_view(wave.riff, 4));
  w.U32(0);  // patched below
  w.Bytes("WAVE");
  auto list = [&] {
    w.Bytes("LIST");
    w.U32(9);
    w.Bytes("INFOabcde");
    // The declared size of 9 leaves this byte out, but the next chunk must start at an even
    // offset.
    w.U8(0);  // pad byte of the odd size
  };
  // A negative blockAlign means it is derived: 2 channels of 16 bits give 4.
  uint16_t align = wave.blockAlign >= 0 ? uint16_t(wave.blockAlign) : uint16_t(wave.channels * wave.bits / 8);
  auto format = [&] {
    w.Bytes("fmt ");
    w.U32(wave.formatSize);
    w.U16(wave.formatTag);
    w.U16(wave.channels);
    w.U32(wave.rate);
    w.U32(wave.avgBytes >= 0 ? uint32_t(wave.avgBytes) : wave.rate * align);
    w.U16(align);
    w.U16(wave.bits);
    // The 16 bytes of fields above are written whatever formatSize says; a larger size is filled
    // up with zeros, so 18 adds two.
    for (uint32_t i = 16; i < wave.formatSize; ++i) w.U8(0);
    if (wave.formatSize & 1) w.U8(0);
  };
  auto dataChunk = [&] {
    w.Bytes("data");
    w.U32(wave.declaredDataLength >= 0 ? uint32_t(wave.declaredDataLength) : uint32_t(data.size()));
    w.Bytes(data.data(), data.size());
  };
  if (wave.listBeforeFormat) list();
  if (wave.dataBeforeFormat) {
    dataChunk();
    format();
  } else {
    format();
    dataChunk();
  }
  // The RIFF size does not count the first 8 bytes, its own tag and size field.
  w.PatchU32(4, static_cast<uint32_t>(w.size() - 8));
  return std::string(w.bytes().begin(), w.bytes().end());
}

std::string MakeOgg(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, static_cast<long>(channels), static_cast<long>(rate), 0.4f) != 0) std::abort();
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  static int serial = 1000;  // each file its own, so that joined files are separate links
  ogg_stream_init(&os, ++serial);
  std::string out;
  auto writePage = [&](const ogg_page& og) {
    out.append(reinterpret_cast<const char*>(og.header), og.header_len);
    out.append(reinterpret_cast<const char*>(og.body), og.body_len);
  };
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  // Flushing after the three header packets makes the audio start on a new page, as Vorbis in Ogg
  // requires.
  ogg_page og;
  while (ogg_stream_flush(&os, &og)) writePage(og);

  // Samples that do not fill a whole frame at the end are dropped.
  const size_t frames = samples.size() / channels;
  size_t done = 0;
  bool eos = false;
  while (!eos) {
    size_t n = std::min<size_t>(1024, frames - done);
    if (n == 0) {
      // Zero frames tell the encoder that the input has ended, so it can release its last blocks.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      // Splits the interleaved samples into one array per channel, scaled so that -32768 becomes
      // -1.0.
      for (size_t i = 0; i < n; ++i)
        for (uint32_t c = 0; c < channels; ++c) buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        // Gives out only pages that are due, so packets may wait in the stream for later ones.
        while (ogg_stream_pageout(&os, &og)) {
          writePage(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // Once the input has ended, the waiting packets are forced out, and the loop ends even if no
    // page carried the end mark.
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &og)) {
        writePage(og);
        if (ogg_page_eos(&og)) eos = true;
      }
      eos = true;
    }
  }
  // The block and the encoder state refer to vi, so vi is cleared last.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace orv::test
