/*
 * Encodes the movie a MovieRecipe describes into a Matroska file. WriteMovie opens the encoders,
 * adds a stream for each and writes the header, then goes frame by frame: a picture is filled and
 * sent through Drain, followed by the tone up to the end of that frame's time. Last, the encoders
 * are flushed and the trailer is written. Writer owns the libav objects, so early returns free
 * them, and its one packet and one frame serve both video and audio.
 */
#include "support/movie_fixtures.h"

#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace orv::test {

namespace {

constexpr int kToneRate = kMovieToneRate;
constexpr int kToneChunk = kMovieToneChunk;
constexpr double kToneHz = 440.0;

struct Writer {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // The free functions accept null, so a half set up Writer is released too. The file is closed
  // before the format context that holds its pb; the streams go with that context.
  ~Writer() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format && format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
  }

  // Sends one frame and writes the packets that come out, which may be none or several. EAGAIN
  // means the encoder wants more input, and EOF that it is fully flushed. A null input starts the
  // flush, after which this encoder takes no more frames.
  bool Drain(AVCodecContext* codec, AVStream* stream, const AVFrame* input) {
    if (avcodec_send_frame(codec, input) < 0) return false;
    for (;;) {
      const int r = avcodec_receive_packet(codec, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // The muxer may replace the stream's time base when the header is written. With Matroska's
      // milliseconds, frame 3 at 10 fps goes from 3 to 300.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // Takes over the packet's data and leaves the packet blank, ready for the next receive.
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
  }
};

AVCodecContext* OpenEncoder(AVCodecID id, const std::function<void(AVCodecContext*)>& setup, bool globalHeader) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec) return nullptr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return nullptr;
  // Size, format and time base must be in place before avcodec_open2 reads them.
  setup(c);
  if (globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Freeing also sets c to null, so a failed open returns null.
  if (avcodec_open2(c, codec, nullptr) < 0) avcodec_free_context(&c);
  return c;
}

uint8_t Clamp(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); }

void FillVideoFrame(AVFrame* f, const MovieRecipe& recipe, int n) {
  for (int y = 0; y < recipe.height; ++y) {
    for (int x = 0; x < recipe.width; ++x) {
      const uint32_t rgb = recipe.pixel ? recipe.pixel(n, x, y) : FixtureColour(n);
      const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
      if (recipe.codec == MovieRecipe::kLossless) {
        // Rows are found through linesize, which may be larger than width * 4 because of
        // alignment.
        uint8_t* p = f->data[0] + y * f->linesize[0] + x * 4;
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        p[3] = 0;
      } else {
        // Limited-range BT.601, as the decoder's conversion expects.
        f->data[0][y * f->linesize[0] + x] = Clamp(16 + 0.257 * r + 0.504 * g + 0.098 * b);
        // Each 2x2 block takes its chroma from its top-left pixel, without averaging. Pure red
        // gives Y 82, U 90, V 240.
        if ((x & 1) == 0 && (y & 1) == 0) {
          f->data[1][(y / 2) * f->linesize[1] + x / 2] = Clamp(128 - 0.148 * r - 0.291 * g + 0.439 * b);
          f->data[2][(y / 2) * f->linesize[2] + x / 2] = Clamp(128 + 0.439 * r - 0.368 * g - 0.071 * b);
        }
      }
    }
  }
}

// Whether the tone's piece that begins at this sample is written.
bool ToneKept(const MovieRecipe& recipe, int64_t sample) {
  if (recipe.toneKeptMs.empty()) return true;
  // Rounded down to whole milliseconds: sample 2205 is at 100, so the span [0, 100) leaves it out
  // and [100, 200) keeps it.
  const int64_t ms = sample * 1000 / kToneRate;
  for (auto [from, to] : recipe.toneKeptMs)
    if (ms >= from && ms < to) return true;
  return false;
}

}  // namespace

uint32_t FixtureColour(int n) {
  static const uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF,
                                      0xFF00FF, 0x800000, 0x008000, 0x000080, 0xFFFFFF};
  if (n >= 0 && n < 10) return kColours[n];
  // The multipliers are odd, so each channel goes through all 256 values before it repeats. Frame
  // 10 gives 0x76D23E.
  return static_cast<uint32_t>((n * 0x3F) & 0xFF) << 16 | static_cast<uint32_t>((n * 0x95) & 0xFF) << 8 |
         static_cast<uint32_t>((n * 0xD3) & 0xFF);
}

bool WriteMovie(const std::string& path, const MovieRecipe& recipe) {
  Writer w;
  if (!w.packet || !w.frame) return false;
  // Naming the format keeps the path's extension from choosing the container.
  if (avformat_alloc_output_context2(&w.format, nullptr, "matroska", path.c_str()) < 0) return false;
  // Needed before the encoders open: such a container wants the codec headers in its own header
  // instead of in the packets.
  const bool global = (w.format->oformat->flags & AVFMT_GLOBALHEADER) != 0;
  if (recipe.withVideo) {
    w.video = OpenEncoder(
        recipe.codec == MovieRecipe::kLossless ? AV_CODEC_ID_FFV1 : AV_CODEC_ID_MPEG4,
        [&](AVCodecContext* c) {
          c->width = recipe.width;
          c->height = recipe.height;
          c->time_base = AVRational{1, recipe.fps};
          c->framerate = AVRational{recipe.fps, 1};
          c->pix_fmt = recipe.codec == MovieRecipe::kLossless ? AV_PIX_FMT_0RGB32 : AV_PIX_FMT_YUV420P;
          // A group of 1 makes each lossless frame a key frame; MPEG-4 gets one at least every 5
          // frames.
          c->gop_size = recipe.codec == MovieRecipe::kLossless ? 1 : 5;
          c->bit_rate = 2000000;
          c->thread_count = 1;
        },
        global);
    if (!w.video) return false;
    w.videoStream = avformat_new_stream(w.format, nullptr);
    if (!w.videoStream || avcodec_parameters_from_context(w.videoStream->codecpar, w.video) < 0) return false;
    w.videoStream->time_base = w.video->time_base;
    w.videoStream->avg_frame_rate = AVRational{recipe.fps, 1};
  }
  if (recipe.tone) {
    w.audio = OpenEncoder(
        AV_CODEC_ID_PCM_S16LE,
        [](AVCodecContext* c) {
          c->sample_fmt = AV_SAMPLE_FMT_S16;
          c->sample_rate = kToneRate;
          c->time_base = AVRational{1, kToneRate};
          AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
          av_channel_layout_copy(&c->ch_layout, &mono);
        },
        global);
    if (!w.audio) return false;
    w.audioStream = avformat_new_stream(w.format, nullptr);
    if (!w.audioStream || avcodec_parameters_from_context(w.audioStream->codecpar, w.audio) < 0) return false;
    w.audioStream->time_base = w.audio->time_base;
  }
  if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  // Both streams must have been added and the file opened by now. From here on, a false return
  // leaves a partly written file at path.
  if (avformat_write_header(w.format, nullptr) < 0) return false;

  const int64_t totalSamples = static_cast<int64_t>(recipe.frames) * kToneRate / recipe.fps;
  int64_t samplesDone = 0;
  for (int n = 0; n < recipe.frames || (w.audio && samplesDone < totalSamples); ++n) {
    if (w.video && n < recipe.frames) {
      // The encoder may still hold the previous buffer, so each picture gets a new one. Unref also
      // resets the fields, which is why format and size are set again.
      av_frame_unref(w.frame);
      w.frame->format = w.video->pix_fmt;
      w.frame->width = recipe.width;
      w.frame->height = recipe.height;
      if (av_frame_get_buffer(w.frame, 0) < 0) return false;
      FillVideoFrame(w.frame, recipe, n);
      w.frame->pts = n;
      if (!w.Drain(w.video, w.videoStream, w.frame)) return false;
    }
    // The tone up to the end of this frame's time.
    const int64_t until = std::min(totalSamples, static_cast<int64_t>(n + 1) * kToneRate / recipe.fps);
    // At 10 fps a frame lasts 2205 samples, written as pieces of 1024, 1024 and 157. Since the end
    // is computed from n + 1 rather than added up, rounding does not accumulate at other rates.
    while (w.audio && samplesDone < until) {
      const int count = static_cast<int>(std::min<int64_t>(kToneChunk, until - samplesDone));
      av_frame_unref(w.frame);
      w.frame->format = AV_SAMPLE_FMT_S16;
      w.frame->sample_rate = kToneRate;
      w.frame->nb_samples = count;
      AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
      av_channel_layout_copy(&w.frame->ch_layout, &mono);
      if (av_frame_get_buffer(w.frame, 0) < 0) return false;
      auto* samples = reinterpret_cast<int16_t*>(w.frame->data[0]);
      for (int i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(
            std::lround(recipe.toneAmplitude * std::sin(2 * M_PI * kToneHz * double(samplesDone + i) / kToneRate)));
      // The audio time base is one sample, so the sample position is the timestamp.
      w.frame->pts = samplesDone;
      const bool kept = ToneKept(recipe, samplesDone);
      // Advances for skipped pieces too, so that later ones keep their time and phase.
      samplesDone += count;
      if (kept && !w.Drain(w.audio, w.audioStream, w.frame)) return false;
    }
  }
  // The flush has to come before the trailer, or packets the encoder still holds would be lost.
  if (w.video && !w.Drain(w.video, w.videoStream, nullptr)) return false;
  if (w.audio && !w.Drain(w.audio, w.audioStream, nullptr)) return false;
  return av_write_trailer(w.format) >= 0;
}

}  // namespace orv::test
