// Frame conversion: libswscale writes B,G,R,A straight into the node image's
// rows. In alpha-mask mode the frame holds the picture in its upper half and
// the mask in its lower half: the whole frame is converted into a scratch
// buffer and the two halves are put together, the green of the lower half
// becoming the alpha.
#include <cstring>

#include "compositor/image.h"
#include "media/movie_libraries.h"
#include "media/movie_player.h"

namespace orv {

// The picture goes straight into the compositor as 8-bit opaque B, G, R, A,
// where a level of difference in a channel cannot be seen on moving video.
// Without SWS_ACCURATE_RND libswscale converts a frame of the picture's own
// size with its SIMD colour converter (alpha written as 255); with it, it takes
// the general filter path at over half again the cost of decoding and
// converting a frame. Bilinear only matters should the sizes ever differ.
const int kMovieScaleFlags = SWS_BILINEAR;

namespace {

bool Scale(MoviePlayer& p, const AVFrame* frame, uint8_t* target, int targetLineBytes) {
  const auto format = static_cast<AVPixelFormat>(frame->format);
  p.scaler = Av().sws_getCachedContext(p.scaler, frame->width, frame->height, format, frame->width, frame->height,
                                  AV_PIX_FMT_BGRA, kMovieScaleFlags, nullptr, nullptr, nullptr);
  if (!p.scaler) return false;
  uint8_t* planes[4] = {target, nullptr, nullptr, nullptr};
  int lines[4] = {targetLineBytes, 0, 0, 0};
  return Av().sws_scale(p.scaler, frame->data, frame->linesize, 0, frame->height, planes, lines) == frame->height;
}

bool HasAlpha(const AVFrame* frame) {
  const AVPixFmtDescriptor* d = Av().av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  return d && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
}

}  // namespace

bool ConvertMovieFrame(MoviePlayer& p, const AVFrame* frame, Image& target, bool alphaMask) {
  if (!frame || !target.pixels || !target.rowTable || target.rows <= 0) return false;
  const int w = frame->width, h = frame->height;
  if (w != target.width || target.stride < w) return false;
  if (!alphaMask) {
    if (h != target.rows) return false;
    if (!Scale(p, frame, reinterpret_cast<uint8_t*>(target.rowTable[0]), target.stride * 4)) return false;
    if (HasAlpha(frame))
      for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) target.rowTable[r][x] |= 0xFF000000u;
    return true;
  }
  const int half = h / 2;
  if (half != target.rows || half < 1) return false;
  p.scratch.resize(static_cast<size_t>(w) * h);
  if (!Scale(p, frame, reinterpret_cast<uint8_t*>(p.scratch.data()), w * 4)) return false;
  const int lowerStart = h - half;
  for (int r = 0; r < half; ++r) {
    const uint32_t* colour = p.scratch.data() + static_cast<size_t>(r) * w;
    const uint32_t* mask = p.scratch.data() + static_cast<size_t>(lowerStart + r) * w;
    uint32_t* out = target.rowTable[r];
    for (int x = 0; x < w; ++x) out[x] = (colour[x] & 0x00FFFFFFu) | ((mask[x] & 0x0000FF00u) << 16);
  }
  return true;
}

}  // namespace orv
