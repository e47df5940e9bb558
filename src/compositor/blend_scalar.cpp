// The reference pixel arithmetic of every blend kernel, written as the
// formulas read. The SIMD versions are checked against this file.
#include <algorithm>

#include "compositor/blend_combine.h"

namespace orv {

namespace {

int Channel(uint32_t pixel, int k) { return static_cast<int>((pixel >> (8 * k)) & 0xFF); }
int Alpha(uint32_t pixel) { return Channel(pixel, 3); }
bool IsBlack(uint32_t canvas) { return (canvas & 0xFFFFFF) == 0; }
bool IsWhite(uint32_t canvas) { return (canvas & 0xFFFFFF) == 0xFFFFFF; }

// floor(x / 256), also for negative x.
int Floor256(int x) { return x >> 8; }

// Overlay value of source s over destination d with threshold t.
int OverlayValue(int s, int d, int t) {
  if (d > t) {
    const int x = (255 - s) * (255 - d) / 128;
    return 255 - (x % 256);
  }
  return (s * d / 128) % 256;
}

int Weighted(BlendOp op, int s, int d, int w, int k) {
  switch (op) {
    case BlendOp::Normal:
      return d + Floor256((s - d) * w);
    case BlendOp::Add:
      return std::min(255, d + Floor256(s * w));
    case BlendOp::Sub:
      return std::max(0, d - Floor256(s * w));
    case BlendOp::Mul:
      return d + Floor256((Floor256(s * d) - d) * w);
    case BlendOp::Overlay:
      return d + Floor256((OverlayValue(s, d, k == 3 ? 0 : 127) - d) * w);
  }
  return d;
}

int Direct(BlendOp op, int s, int d, int k) {
  switch (op) {
    case BlendOp::Normal:
      return s;
    case BlendOp::Add:
      return std::min(255, d + s);
    case BlendOp::Sub:
      return std::max(0, d - s);
    case BlendOp::Mul:
      return Floor256(s * d);
    case BlendOp::Overlay:
      return OverlayValue(s, d, k == 3 ? 0 : 127);
  }
  return d;
}

// weights[k] per channel; a weight of 256 stands for the direct result.
uint32_t Blend(BlendOp op, uint32_t s, uint32_t d, const int weights[4]) {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    const int sk = Channel(s, k), dk = Channel(d, k);
    const int r = weights[k] == 256 ? Direct(op, sk, dk, k) : Weighted(op, sk, dk, weights[k], k);
    out |= static_cast<uint32_t>(r & 0xFF) << (8 * k);
  }
  return out;
}

// Weight of channel k for the plain modes (normal, add, sub, mul).
int PlainWeight(const CombineArgs& a, uint32_t s, const uint32_t* canvas, int k) {
  const int o = static_cast<int>(a.opacity);
  if (!canvas) {
    if (a.alpha) return a.opaque ? Alpha(s) : Floor256(Alpha(s) * o);
    return a.opaque ? 256 : o;
  }
  const int c = Channel(*canvas, k);
  if (a.alpha) {
    const int ac = Floor256(Alpha(s) * c);
    return a.opaque ? ac : Floor256(ac * o);
  }
  return a.opaque ? c : Floor256(c * o);
}

void BlendWeighted(const CombineArgs& a, uint32_t* dst, uint32_t s, const uint32_t* canvas) {
  int w[4];
  for (int k = 0; k < 4; ++k) w[k] = PlainWeight(a, s, canvas, k);
  *dst = Blend(a.op, s, *dst, w);
}

void BlendDirect(BlendOp op, uint32_t* dst, uint32_t s) {
  const int w[4] = {256, 256, 256, 256};
  *dst = Blend(op, s, *dst, w);
}

// Normal, add, sub and mul: pixels taken two at a time from index 0.
void CombinePairs(const CombineArgs& a, uint32_t* dst, const uint32_t* src, int n) {
  const uint32_t* cv = a.canvas;
  for (int i = 0; i < n; i += 2) {
    const uint32_t* c0 = cv ? cv + i : nullptr;
    if (i + 1 == n) {
      // The odd last pixel is always weighted (a plain opaque copy stays a copy).
      if (a.opaque && !a.alpha && !cv)
        BlendDirect(a.op, &dst[i], src[i]);
      else
        BlendWeighted(a, &dst[i], src[i], c0);
      break;
    }
    const uint32_t* c1 = cv ? cv + i + 1 : nullptr;
    const int a0 = Alpha(src[i]), a1 = Alpha(src[i + 1]);
    if (cv && IsBlack(*c0) && IsBlack(*c1)) continue;
    if (a.alpha && a0 == 0 && a1 == 0) continue;
    bool direct = false;
    if (a.opaque) {
      if (a.alpha)
        direct = !cv && a0 == 255 && a1 == 255;
      else
        direct = !cv || (IsWhite(*c0) && IsWhite(*c1));
    }
    if (direct) {
      BlendDirect(a.op, &dst[i], src[i]);
      BlendDirect(a.op, &dst[i + 1], src[i + 1]);
    } else {
      BlendWeighted(a, &dst[i], src[i], c0);
      BlendWeighted(a, &dst[i + 1], src[i + 1], c1);
    }
  }
}

// The smoothed opaque kernel without canvas on scaled or rotated rows: a pair
// has its alpha raised by 4 and is copied when both samples are (nearly) solid.
void CombineSmoothPairs(const CombineArgs& a, uint32_t* dst, const uint32_t* src, int n) {
  for (int i = 0; i < n; i += 2) {
    if (i + 1 == n) {
      const int w = Alpha(src[i]);
      const int ws[4] = {w, w, w, w};
      dst[i] = Blend(BlendOp::Normal, src[i], dst[i], ws);
      break;
    }
    const int a0 = Alpha(src[i]), a1 = Alpha(src[i + 1]);
    if (a0 == 0 && a1 == 0) continue;
    const bool copy = a.rotated ? (a0 == 251 && a1 == 251) : (a0 >= 251 && a1 >= 251);
    for (int j = 0; j < 2; ++j) {
      const uint32_t s = src[i + j];
      const int raised = std::min(255, Alpha(s) + 4);
      const uint32_t s2 = (s & 0xFFFFFF) | static_cast<uint32_t>(raised) << 24;
      if (copy) {
        dst[i + j] = s2;
      } else {
        const int ws[4] = {raised, raised, raised, raised};
        dst[i + j] = Blend(BlendOp::Normal, s2, dst[i + j], ws);
      }
    }
  }
}

// Overlay: one pixel at a time; the canvas stands in as (B, G, R, a) for a
// source with alpha and (B, G, R, 0) for one without.
void CombineOverlay(const CombineArgs& a, uint32_t* dst, const uint32_t* src, int n) {
  const int o = static_cast<int>(a.opacity);
  for (int i = 0; i < n; ++i) {
    const uint32_t s = src[i];
    const int sa = Alpha(s);
    if (a.alpha && sa == 0) continue;
    if (a.canvas && IsBlack(a.canvas[i])) continue;
    int w[4];
    for (int k = 0; k < 4; ++k) {
      if (!a.canvas) {
        if (a.alpha)
          w[k] = a.opaque ? sa : Floor256(sa * o);
        else
          w[k] = a.opaque ? 256 : o;
        continue;
      }
      const int c = k == 3 ? (a.alpha ? sa : 0) : Channel(a.canvas[i], k);
      if (a.alpha)
        w[k] = a.opaque ? Floor256(sa * c) : Floor256(Floor256(sa * o) * c);
      else
        w[k] = a.opaque ? c : Floor256(c * o);
    }
    dst[i] = Blend(BlendOp::Overlay, s, dst[i], w);
  }
}

// Transition-mask kernels: every pixel weighted by its own e in all channels.
int MaskWeight(const CombineArgs& a, int i) {
  int e = static_cast<int>(a.ruleWeights[a.rule[i]]);
  if (a.canvas) e = Floor256(Channel(a.canvas[i], 0) * e);
  if (a.alphaOf) e = Floor256(Alpha(a.alphaOf[i]) * e);
  return e;
}

void CombineMasked(const CombineArgs& a, uint32_t* dst, const uint32_t* src, int n) {
  for (int i = 0; i < n; ++i) {
    const int e = MaskWeight(a, i);
    if (e == 0) continue;
    const int w[4] = {e, e, e, e};
    dst[i] = Blend(a.op, src[i], dst[i], w);
  }
}

}  // namespace

void ScalarCombine(const CombineArgs& args, uint32_t* dst, const uint32_t* src, int n) {
  if (n <= 0) return;
  if (args.rule)
    CombineMasked(args, dst, src, n);
  else if (args.op == BlendOp::Overlay)
    CombineOverlay(args, dst, src, n);
  else if (args.smoothRaise)
    CombineSmoothPairs(args, dst, src, n);
  else
    CombinePairs(args, dst, src, n);
}

}  // namespace orv
