/*
 * Reads a movie from a FileStream through custom I/O callbacks and turns its packets into video
 * frames and 16-bit stereo sound, both timed in milliseconds from the picture's start.
 * OpenMovieSource builds the chain of I/O context, demuxer, decoders and resampler;
 * ReadMovieSource then feeds packets to the decoders and lets Receive fetch one result per call.
 * At the end of the input the source drains its decoders and reports kEnd until SeekMovieSource
 * resets it. Each entry point that works the libraries sets a MovieLogScope, so that their
 * messages reach this movie's log. Nothing here locks the source's state.
 */
#include "media/movie_source.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/file_failure.h"
#include "core/file_stream.h"
#include "media/movie_libraries.h"
#include "media/movie_log.h"
#include "media/sound_mixer.h"

namespace orv {

namespace {

constexpr int kIoBufferBytes = 32768;
constexpr int kOutBytesPerFrame = 4;

// Every demuxer that would open another file (a playlist, a reference, a
// segment list) asks through io_open: the answer is always no.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

// Read callback of the AVIOContext. Reading nothing has to be told as AVERROR_EOF, because the
// library does not take 0 as the end of the file.
int StreamRead(void* opaque, uint8_t* buffer, int size) {
  auto* stream = static_cast<FileStream*>(opaque);
  if (size <= 0) return 0;
  const size_t got = stream->Read(buffer, 1, static_cast<size_t>(size));
  return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

int64_t StreamSeek(void* opaque, int64_t offset, int whence) {
  auto* stream = static_cast<FileStream*>(opaque);
  // AVSEEK_FORCE is only a hint added to whence; left in, it would make the comparisons below
  // fail.
  whence &= ~AVSEEK_FORCE;
  // A question for the file's size, which must not move the position.
  if (whence == AVSEEK_SIZE) return stream->size;
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
  // The stream takes 32-bit offsets. A seek to 3000000000 is refused here, where the cast would
  // turn it into a negative offset.
  if (offset < INT32_MIN || offset > INT32_MAX) return -1;
  if (stream->Seek(static_cast<int32_t>(offset), whence) != 0) return -1;
  return stream->Tell();
}

int64_t ToMs(int64_t value, AVRational base) {
  return Av().av_rescale_q(value, base, AVRational{1, 1000});
}

}  // namespace

// Owns everything one open movie needs. Members are filled in step by step while opening, and Free
// copes with those still null, so a half-opened source can simply be dropped.
struct MovieSource {
  explicit MovieSource(std::string_view name) : log(name) {}
  MovieLog log;  // declared first: the libraries may still log while the rest is freed
  FileStream stream;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* decoded = nullptr;
  int videoIndex = -1, audioIndex = -1;
  // Both in the time base of their own stream, not in milliseconds.
  int64_t videoStart = 0, audioStart = 0;
  int64_t lastVideoMs = -1;
  // Set once the demuxer gives no more packets and the decoders have been told so; only a seek
  // clears it.
  bool draining = false;
  bool monoOut = false;
  bool videoDrained = false, audioDrained = false;
  MovieSourceInfo info;

  MovieSource(const MovieSource&) = delete;
  MovieSource& operator=(const MovieSource&) = delete;
  ~MovieSource() {
    // Freed before the report, so that messages logged during the release still count.
    Free();
    log.ReportIfDamaged();
  }
  void Free() {
    const MovieLogScope scope(&log);
    Av().av_frame_free(&decoded);
    Av().av_packet_free(&packet);
    Av().swr_free(&resampler);
    Av().avcodec_free_context(&audio);
    Av().avcodec_free_context(&video);
    // The demuxer goes before the I/O context it reads through. With custom I/O it leaves that
    // context alone, so both the context and its buffer are released here. The buffer is taken
    // from io because the library may have replaced the one it was given.
    Av().avformat_close_input(&format);
    if (io) Av().av_freep(&io->buffer);
    Av().avio_context_free(&io);
  }
};

MovieSourceOutput::MovieSourceOutput() : frame(MovieLibrariesLoaded() ? Av().av_frame_alloc() : nullptr) {}
MovieSourceOutput::~MovieSourceOutput() {
  if (frame) Av().av_frame_free(&frame);
}

namespace {

// Returns an opened decoder that the caller must free, or null. When opening fails,
// avcodec_free_context also sets the pointer to null, and that null is what gets returned.
AVCodecContext* OpenDecoder(const AVStream* stream) {
  const AVCodec* codec = Av().avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* context = Av().avcodec_alloc_context3(codec);
  if (!context) return nullptr;
  // One thread keeps the decoder's messages on the calling thread; tLog is thread-local and would
  // be unset on a worker.
  context->thread_count = 1;
  if (Av().avcodec_parameters_to_context(context, stream->codecpar) < 0 || Av().avcodec_open2(context, codec, nullptr) < 0)
    Av().avcodec_free_context(&context);
  return context;
}

// Needs videoIndex and videoStart, so it runs after the video is set up. A failure leaves audio
// and resampler null and audioIndex at -1, and the movie plays without sound.
bool OpenAudio(MovieSource& s) {
  const int index = Av().av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return false;
  const AVStream* stream = s.format->streams[index];
  if (stream->codecpar->sample_rate <= 0 || stream->codecpar->sample_rate > 384000) return false;
  s.audio = OpenDecoder(stream);
  if (!s.audio) return false;
  AVChannelLayout in;
  if (s.audio->ch_layout.nb_channels <= 0 || Av().av_channel_layout_copy(&in, &s.audio->ch_layout) < 0) {
    Av().avcodec_free_context(&s.audio);
    return false;
  }
  // Only the number of channels is known here; the usual layout for that number gives the
  // resampler positions to mix from.
  if (in.order == AV_CHANNEL_ORDER_UNSPEC) Av().av_channel_layout_default(&in, in.nb_channels);
  // Mono is resampled as mono and then doubled, so that it plays at full level
  // on both sides (the resampler's own upmix would lower it by 3 dB).
  s.monoOut = in.nb_channels == 1;
  AVChannelLayout out = s.monoOut ? AVChannelLayout(AV_CHANNEL_LAYOUT_MONO) : AVChannelLayout(AV_CHANNEL_LAYOUT_STEREO);
  const int made = Av().swr_alloc_set_opts2(&s.resampler, &out, AV_SAMPLE_FMT_S16, static_cast<int>(kMixRate), &in,
                                       s.audio->sample_fmt, s.audio->sample_rate, 0, nullptr);
  Av().av_channel_layout_uninit(&in);
  if (made < 0 || Av().swr_init(s.resampler) < 0) {
    Av().swr_free(&s.resampler);
    Av().avcodec_free_context(&s.audio);
    return false;
  }
  s.audioIndex = index;
  // The sound is timed from the picture's origin, not from its own first
  // packet: a sound that begins later than the picture (its first packets
  // lost to damage, or a silent opening left out) is heard that much later.
  s.audioStart = Av().av_rescale_q(s.videoStart, s.format->streams[s.videoIndex]->time_base, stream->time_base);
  return true;
}

// Milliseconds since start, or -1 without a timestamp; a frame before start counts as 0. If the
// picture begins at 1 s, audioStart in a 1/48000 time base is 48000: a sound frame at 72000 yields
// 500 ms, and one at 24000 yields 0.
int64_t FrameTime(const AVFrame* frame, const AVStream* stream, int64_t start) {
  const int64_t pts = frame->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) return -1;
  return std::max<int64_t>(0, ToMs(pts - start, stream->time_base));
}

// The next decoded frame of the decoder, or false when it wants more input
// (or has been drained).
bool Receive(MovieSource& s, AVCodecContext* decoder, MovieSourceOutput& out, MovieRead& kind) {
  // Sixteen damaged frames end this call, so a decoder that keeps failing cannot hold the loop;
  // the caller goes on with the next packet. Skipped frames of another size do not count.
  for (int errors = 0; errors < 16;) {
    const int r = Av().avcodec_receive_frame(decoder, s.decoded);
    // While draining no input will follow, so a decoder asking for more is as finished as one at
    // its end.
    if (r == AVERROR_EOF || (r == AVERROR(EAGAIN) && s.draining)) {
      (decoder == s.video ? s.videoDrained : s.audioDrained) = true;
      return false;
    }
    if (r == AVERROR(EAGAIN)) return false;
    if (r < 0) {  // a damaged frame: the next one
      s.log.NoteReadError("a frame could not be decoded");
      ++errors;
      continue;
    }
    if (decoder == s.video) {
      // The size in info was fixed at opening, and the output promises frames of just that size.
      if (s.decoded->width != s.info.width || s.decoded->height != s.info.height) {
        Av().av_frame_unref(s.decoded);
        continue;
      }
      int64_t ms = FrameTime(s.decoded, s.format->streams[s.videoIndex], s.videoStart);
      // A frame without a timestamp is put one frame after the last: 80 ms and a 40 ms frame
      // duration give 120. With an unknown duration it advances by 1 ms, so that times still grow.
      if (ms < 0) ms = s.lastVideoMs < 0 ? 0 : s.lastVideoMs + std::max<int64_t>(1, s.info.frameDurationMs);
      s.lastVideoMs = ms;
      // av_frame_move_ref overwrites its target without releasing it; a frame the caller left
      // there would leak.
      Av().av_frame_unref(out.frame);
      Av().av_frame_move_ref(out.frame, s.decoded);
      out.timeMs = ms;
      kind = MovieRead::kVideo;
      return true;
    }
    const int64_t ms = FrameTime(s.decoded, s.format->streams[s.audioIndex], s.audioStart);
    // An upper bound that includes samples the resampler still holds from earlier frames.
    const int maxOut = Av().swr_get_out_samples(s.resampler, s.decoded->nb_samples);
    if (maxOut <= 0) {
      Av().av_frame_unref(s.decoded);
      continue;
    }
    // Four bytes per frame even for mono, whose conversion fills only two of them; the other half
    // is the room for doubling in place.
    out.audio.resize(static_cast<size_t>(maxOut) * kOutBytesPerFrame);
    uint8_t* target = out.audio.data();
    const int got = Av().swr_convert(s.resampler, &target, maxOut, const_cast<const uint8_t**>(s.decoded->extended_data),
                                s.decoded->nb_samples);
    Av().av_frame_unref(s.decoded);
    // The resampler may keep all of a short input for later, so no output is no error.
    if (got <= 0) continue;
    if (s.monoOut) {
      auto* samples = reinterpret_cast<int16_t*>(out.audio.data());
      // Backwards, because each sample is written at or beyond its own place: a b c becomes a a b
      // b c c. Going forwards would overwrite b before it is read.
      for (int i = got - 1; i >= 0; --i) samples[2 * i] = samples[2 * i + 1] = samples[i];
    }
    out.audio.resize(static_cast<size_t>(got) * kOutBytesPerFrame);
    out.timeMs = ms;  // -1: no timestamp, the piece follows the one before
    kind = MovieRead::kAudio;
    return true;
  }
  return false;
}

}  // namespace

// Builds the source in order, each step relying on the ones before. A null result may be silent,
// as for a missing file or failed allocations, or reported once through fail.
std::shared_ptr<MovieSource> OpenMovieSource(std::string_view path, bool wantAudio, int minHeight) {
  if (path.empty() || !MovieLibrariesLoaded()) return nullptr;
  auto s = std::make_shared<MovieSource>(path);
  // Declared after s, so it ends first: the thread's earlier log is back before a failed source is
  // destroyed, and Free then sets its own scope.
  const MovieLogScope scope(&s->log);
  auto fail = [&s](const std::string& reason) -> std::shared_ptr<MovieSource> {
    s->log.ReportOpenFailure(reason);
    return nullptr;
  };
  ClearFileFailure();
  if (!OpenFileStream(s->stream, path) || !s->stream.Open()) {
    // A missing file is no damage; one that is there and cannot be read is.
    if (LastFileFailure() != kFileMissing) return fail("the movie cannot be read: " + LastFileFailure());
    return nullptr;
  }
  // Has to come from the libraries' allocator, since they may free or replace it. Until the I/O
  // context exists it belongs to this function.
  auto* buffer = static_cast<uint8_t*>(Av().av_malloc(kIoBufferBytes));
  if (!buffer) return nullptr;
  s->io = Av().avio_alloc_context(buffer, kIoBufferBytes, 0, &s->stream, StreamRead, nullptr, StreamSeek);
  if (!s->io) {
    Av().av_free(buffer);
    return nullptr;
  }
  s->format = Av().avformat_alloc_context();
  if (!s->format) return nullptr;
  s->format->pb = s->io;
  s->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  s->format->io_open = RefuseNestedOpen;
  AVDictionary* options = nullptr;
  Av().av_dict_set(&options, "protocol_whitelist", "", 0);
  const int opened = Av().avformat_open_input(&s->format, nullptr, nullptr, &options);
  Av().av_dict_free(&options);
  if (opened < 0) return fail("it is no movie the movie libraries can read");  // the context was freed by the failed open
  if (Av().avformat_find_stream_info(s->format, nullptr) < 0) return fail("its streams cannot be read");

  s->videoIndex = Av().av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (s->videoIndex < 0) return fail("it holds no video stream");
  const AVStream* stream = s->format->streams[s->videoIndex];
  const int w = stream->codecpar->width, h = stream->codecpar->height;
  if (w < 1 || h < std::max(1, minHeight) || w > kMovieMaxSide || h > kMovieMaxSide)
    return fail("its frames are " + std::to_string(w) + "x" + std::to_string(h) + ", outside 1.." +
                std::to_string(kMovieMaxSide) + (minHeight > 1 ? " (a masked movie needs two rows at least)" : ""));
  s->video = OpenDecoder(stream);
  if (!s->video) return fail("its video cannot be decoded (no decoder opens it)");
  s->info.width = w;
  s->info.height = h;
  s->videoStart = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  // The container's duration is in microseconds: 90500000 becomes 90500 ms. The video stream's own
  // duration is the second choice; without either, durationMs stays 0.
  if (s->format->duration > 0 && s->format->duration != AV_NOPTS_VALUE)
    s->info.durationMs = Av().av_rescale(s->format->duration, 1000, AV_TIME_BASE);
  else if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
    s->info.durationMs = ToMs(stream->duration, stream->time_base);
  const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
  // The inverse of the frame rate, rounded to whole milliseconds: 25/1 gives 40, 30000/1001 gives
  // 33.
  if (rate.num > 0 && rate.den > 0) s->info.frameDurationMs = Av().av_rescale(1000, rate.den, rate.num);
  if (wantAudio) s->info.hasAudio = OpenAudio(*s);

  s->packet = Av().av_packet_alloc();
  s->decoded = Av().av_frame_alloc();
  if (!s->packet || !s->decoded) return nullptr;
  s->log.Opened();
  return s;
}

const MovieSourceInfo& MovieSourceInfoOf(const MovieSource& source) { return source.info; }

// Asks the decoders for finished output before reading on, since one packet may yield several
// frames. A read error is noted in the log and then handled like the end, so the caller gets kEnd
// for both.
MovieRead ReadMovieSource(MovieSource& s, MovieSourceOutput& out) {
  const MovieLogScope scope(&s.log);
  MovieRead kind = MovieRead::kError;
  for (;;) {
    if (!s.videoDrained && Receive(s, s.video, out, kind)) return kind;
    if (s.audio && !s.audioDrained && Receive(s, s.audio, out, kind)) return kind;
    if (s.draining) return MovieRead::kEnd;
    const int r = Av().av_read_frame(s.format, s.packet);
    if (r < 0 && r != AVERROR_EOF) s.log.NoteReadError("the movie could not be read to its end");
    if (r < 0) {
      // The end (or an unreadable rest): flush what the decoders hold.
      s.draining = true;
      Av().avcodec_send_packet(s.video, nullptr);
      if (s.audio) Av().avcodec_send_packet(s.audio, nullptr);
      // Back to the top to collect what the decoders still hold; kEnd follows only when neither
      // has anything left to give.
      continue;
    }
    // Packets of other streams, such as subtitles, find no decoder and are dropped.
    AVCodecContext* decoder = s.packet->stream_index == s.videoIndex ? s.video
                              : s.packet->stream_index == s.audioIndex ? s.audio
                                                                       : nullptr;
    // A packet the decoder refuses is damaged: skipped.
    if (decoder) {
      const int sent = Av().avcodec_send_packet(decoder, s.packet);
      if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF) s.log.NoteReadError("a packet could not be decoded");
    }
    // Each packet's data must be released before the next av_read_frame, which would otherwise
    // overwrite the reference and leak it.
    Av().av_packet_unref(s.packet);
  }
}

// Frames after a seek may begin well before ms, at the key frame; the decode thread drops them by
// their time.
bool SeekMovieSource(MovieSource& s, int64_t ms) {
  const MovieLogScope scope(&s.log);
  const AVStream* stream = s.format->streams[s.videoIndex];
  // The reverse of FrameTime: 2000 ms in a 1/90000 time base with videoStart 90000 gives 270000.
  const int64_t target = Av().av_rescale_q(std::max<int64_t>(0, ms), AVRational{1, 1000}, stream->time_base) + s.videoStart;
  int r = Av().av_seek_frame(s.format, s.videoIndex, target, AVSEEK_FLAG_BACKWARD);
  // If that position cannot be reached, the movie's beginning will do, first by time and then as
  // byte 0. A true result can therefore mean the beginning instead of ms.
  if (r < 0) r = Av().avformat_seek_file(s.format, -1, INT64_MIN, 0, 0, 0);
  if (r < 0) r = Av().av_seek_frame(s.format, -1, 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD);
  // Discards frames from the old position and ends draining; without it a decoder that had reached
  // its end would refuse new packets, and a movie could not loop.
  Av().avcodec_flush_buffers(s.video);
  if (s.audio) Av().avcodec_flush_buffers(s.audio);
  // Closing and starting the resampler anew drops the samples it had buffered, which would
  // otherwise be heard ahead of the sound at the new position.
  if (s.resampler) {
    Av().swr_close(s.resampler);
    Av().swr_init(s.resampler);
  }
  s.draining = false;
  s.videoDrained = s.audioDrained = false;
  s.lastVideoMs = -1;
  return r >= 0;
}

}  // namespace orv
