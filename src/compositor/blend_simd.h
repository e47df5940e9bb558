// The SIMD pixel arithmetic of the kernels, written once over a vector traits
// type T (SSE2: four pixels per register, AVX2: eight). Each pixel's channels
// are widened to 16-bit lanes; products keep their low 16 bits and are shifted
// logically, which reproduces the reference formulas exactly. Pairs line up
// with the registers because a row starts at index 0 and a register holds an
// even number of pixels; what is left at the end of a row goes to the
// reference code, which starts there on a pair boundary.
//
// Included by one .cpp per instruction set, inside an unnamed namespace after
// that file's traits, so that each instruction set gets its own copy.

template <class T>
struct SimdBlend {
  using V = typename T::V;

  // Per-pixel 32-bit mask set where both pixels of the pair have the flag.
  static V PairBoth(V m) { return T::And(m, T::SwapPairs(m)); }

  static V Normal(V s, V d, V w) {
    const V t = T::Mullo16(T::Sub16(s, d), w);
    return T::And(T::Add16(T::template Srli16<8>(t), d), T::Set16(0xFF));
  }

  // Normal on whole pixels, one weight per pixel in both 16-bit halves of its
  // lane (w | w << 16, w <= 256): the even bytes (blue, red) and the odd ones
  // (green, alpha) each sit in 16-bit lanes without widening. The odd result
  // stays in the high byte: adding d's byte there carries nothing from below.
  static V NormalPacked(V s, V d, V w) {
    const V even = T::Set32(0x00FF00FF), odd = T::Set32(0xFF00FF00);
    const V se = T::And(s, even), de = T::And(d, even);
    const V so = T::template Srli16<8>(s), dd = T::template Srli16<8>(d);
    const V e = T::And(T::Add16(T::template Srli16<8>(T::Mullo16(T::Sub16(se, de), w)), de), even);
    const V o = T::And(T::Add16(T::Mullo16(T::Sub16(so, dd), w), T::And(d, odd)), odd);
    return T::Or(e, o);
  }

  // s * w >> 8 in every byte of whole pixels (w <= 256 in both 16-bit halves
  // of a lane): each product stays below 2^16.
  static V WeighPacked(V s, V w) {
    const V even = T::Set32(0x00FF00FF), odd = T::Set32(0xFF00FF00);
    return T::Or(T::template Srli16<8>(T::Mullo16(T::And(s, even), w)),
                 T::And(T::Mullo16(T::template Srli16<8>(s), w), odd));
  }
  // Add and sub on bytes, saturated as the reference clamps.
  template <BlendOp Op>
  static V AddOrSub(V d, V weighted) {
    if constexpr (Op == BlendOp::Add) return T::AddsU8(d, weighted);
    else return T::SubsU8(d, weighted);
  }

  template <BlendOp Op>
  static V Mode(V s, V d, V w) {
    if constexpr (Op == BlendOp::Normal) {
      return Normal(s, d, w);
    } else if constexpr (Op == BlendOp::Add) {
      return T::Add16(d, T::template Srli16<8>(T::Mullo16(s, w)));
    } else if constexpr (Op == BlendOp::Sub) {
      return T::Sub16(d, T::template Srli16<8>(T::Mullo16(s, w)));
    } else if constexpr (Op == BlendOp::Mul) {
      return Normal(T::template Srli16<8>(T::Mullo16(s, d)), d, w);
    } else {
      const V full = T::Set16(255), low = T::Set16(0xFF);
      const V x = T::template Srli16<7>(T::Mullo16(T::Sub16(full, s), T::Sub16(full, d)));
      const V screen = T::And(T::Sub16(full, x), low);
      const V product = T::And(T::template Srli16<7>(T::Mullo16(s, d)), low);
      const V above = T::CmpGt16(d, T::Set64x16(127, 127, 127, 0));
      const V v = T::Or(T::And(above, screen), T::AndNot(above, product));
      return Normal(v, d, w);
    }
  }

  // One half of a register (Hi selects the upper pixel pair of each 128-bit lane).
  template <bool Hi>
  static V Widen(V x) {
    if constexpr (Hi) return T::UnpackHi8(x, T::Zero());
    else return T::UnpackLo8(x, T::Zero());
  }
  template <bool Hi>
  static V WidenMask(V m) {
    if constexpr (Hi) return T::UnpackHi32(m, m);
    else return T::UnpackLo32(m, m);
  }

  template <BlendOp Op, bool Opaque, bool Alpha, bool Canvas, bool Hi>
  static V Half(V s, V d, V c, V skip, V direct, V opacity) {
    const V s16 = Widen<Hi>(s), d16 = Widen<Hi>(d);
    V w;
    if constexpr (!Canvas) {
      if constexpr (Alpha) {
        const V a = T::BroadcastAlpha16(s16);
        if constexpr (Opaque) w = a;
        else w = T::template Srli16<8>(T::Mullo16(a, opacity));
      } else {
        w = Opaque ? T::Set16(256) : opacity;
      }
    } else {
      V c16 = Widen<Hi>(c);
      const V a = T::BroadcastAlpha16(s16);
      if constexpr (Op == BlendOp::Overlay) {
        const V colour = T::Set64x16(0xFFFF, 0xFFFF, 0xFFFF, 0);
        c16 = T::And(c16, colour);
        if constexpr (Alpha) c16 = T::Or(c16, T::AndNot(colour, a));
      }
      if constexpr (Alpha) {
        if constexpr (Opaque) {
          w = T::template Srli16<8>(T::Mullo16(a, c16));
        } else if constexpr (Op == BlendOp::Overlay) {
          w = T::template Srli16<8>(T::Mullo16(T::template Srli16<8>(T::Mullo16(a, opacity)), c16));
        } else {
          w = T::template Srli16<8>(T::Mullo16(T::template Srli16<8>(T::Mullo16(a, c16)), opacity));
        }
      } else {
        if constexpr (Opaque) w = c16;
        else w = T::template Srli16<8>(T::Mullo16(c16, opacity));
      }
    }
    const V skip16 = WidenMask<Hi>(skip), direct16 = WidenMask<Hi>(direct);
    w = T::AndNot(skip16, w);
    w = T::Or(T::AndNot(direct16, w), T::And(direct16, T::Set16(256)));
    return Mode<Op>(s16, d16, w);
  }

  // Normal, add, sub, mul (pair rules) and overlay (per pixel); Smooth is the
  // smoothed opaque kernel without canvas.
  template <BlendOp Op, bool Opaque, bool Alpha, bool Canvas, bool Smooth>
  static void Run(const CombineArgs& args, uint32_t* dst, const uint32_t* src, int n) {
    constexpr bool kPairs = Op != BlendOp::Overlay;
    const V opacity = T::Set16(static_cast<uint16_t>(args.opacity));
    const V colourMask = T::Set32(0xFFFFFF), zero = T::Zero();
    // In locals, as in RunMasked.
    const uint32_t* const canvas = args.canvas;
    const bool rotated = args.rotated;
    const uint32_t plainWeight = args.opacity;
    int i = 0;
    for (; i + T::kPixels <= n; i += T::kPixels) {
      V s = T::Load(src + i);
      if constexpr (Alpha) {
        // Whole registers of clear pixels are left alone, of solid ones copied.
        const V alphaBits = T::And(s, T::Set32(0xFF000000));
        if (T::AllSet(T::CmpEq32(alphaBits, zero))) continue;
        if constexpr (Op == BlendOp::Normal && Opaque && !Canvas && !Smooth) {
          if (T::AllSet(T::CmpEq32(alphaBits, T::Set32(0xFF000000)))) {
            T::Store(dst + i, s);
            continue;
          }
        }
      }
      const V d = T::Load(dst + i);
      const V c = Canvas ? T::Load(canvas + i) : zero;
      const V alpha = T::template Srli32<24>(s);
      V skip = zero, direct = zero;
      if constexpr (kPairs) {
        if constexpr (Canvas) skip = PairBoth(T::CmpEq32(T::And(c, colourMask), zero));
        if constexpr (Alpha) skip = T::Or(skip, PairBoth(T::CmpEq32(alpha, zero)));
        if constexpr (Smooth) {
          direct = PairBoth(rotated ? T::CmpEq32(alpha, T::Set32(251)) : T::CmpGt32(alpha, T::Set32(250)));
        } else if constexpr (Opaque && Alpha && !Canvas) {
          direct = PairBoth(T::CmpEq32(alpha, T::Set32(255)));
        } else if constexpr (Opaque && !Alpha && !Canvas) {
          direct = T::CmpEq32(zero, zero);
        } else if constexpr (Opaque && !Alpha && Canvas) {
          direct = PairBoth(T::CmpEq32(T::And(c, colourMask), colourMask));
        }
        direct = T::AndNot(skip, direct);
      } else {
        if constexpr (Alpha) skip = T::CmpEq32(alpha, zero);
        if constexpr (Canvas) skip = T::Or(skip, T::CmpEq32(T::And(c, colourMask), zero));
        if constexpr (Opaque && !Alpha && !Canvas) direct = T::CmpEq32(zero, zero);
      }
      if (T::AllSet(skip)) continue;
      if constexpr (Smooth) s = T::AddsU8(s, T::Set32(0x04000000));
      if constexpr (Op == BlendOp::Normal) {
        if (T::AllSet(direct)) {
          T::Store(dst + i, s);
          continue;
        }
      }
      if constexpr (!Canvas) {
        // One weight for all four channels: built per pixel, then widened.
        V w;
        if constexpr (Alpha || Smooth) {
          w = T::template Srli32<24>(s);
          if constexpr (!Opaque) w = T::template Srli32<8>(T::Mullo16(w, opacity));
        } else {
          w = Opaque ? T::Set32(256) : T::Set32(plainWeight);
        }
        w = T::AndNot(skip, w);
        w = T::Or(T::AndNot(direct, w), T::And(direct, T::Set32(256)));
        w = T::Or(w, T::template Slli32<16>(w));
        const V lo = Mode<Op>(Widen<false>(s), Widen<false>(d), WidenMask<false>(w));
        const V hi = Mode<Op>(Widen<true>(s), Widen<true>(d), WidenMask<true>(w));
        T::Store(dst + i, T::PackUs16(lo, hi));
      } else {
        const V lo = Half<Op, Opaque, Alpha || Smooth, Canvas, false>(s, d, c, skip, direct, opacity);
        const V hi = Half<Op, Opaque, Alpha || Smooth, Canvas, true>(s, d, c, skip, direct, opacity);
        T::Store(dst + i, T::PackUs16(lo, hi));
      }
    }
    if (i < n) {
      CombineArgs rest = args;
      if (rest.canvas) rest.canvas += i;
      ScalarCombine(rest, dst + i, src + i, n - i);
    }
  }

  // Transition-mask kernels: each pixel weighted by its own e in all channels.
  template <BlendOp Op, bool Canvas, bool AlphaOf>
  static void RunMasked(const CombineArgs& args, uint32_t* dst, const uint32_t* src, int n) {
    const V low = T::Set32(0xFF);
    // In locals: as far as the compiler knows the stores to dst could change
    // args, which it would then read again after every store, and such a read
    // waits for any store whose address matches its low 12 bits (where the
    // stack lies decided the speed).
    const uint8_t* const rule = args.rule;
    const uint32_t* const weights = args.ruleWeights;
    const uint32_t* const canvas = args.canvas;
    const uint32_t* const alphaOf = args.alphaOf;
    int i = 0;
    for (; i + T::kPixels <= n; i += T::kPixels) {
      V e = T::LookupBytes(rule + i, weights);
      if constexpr (Canvas) e = T::template Srli32<8>(T::Mullo16(e, T::And(T::Load(canvas + i), low)));
      if constexpr (AlphaOf) e = T::template Srli32<8>(T::Mullo16(e, T::template Srli32<24>(T::Load(alphaOf + i))));
      if (T::AllSet(T::CmpEq32(e, T::Zero()))) continue;
      e = T::Or(e, T::template Slli32<16>(e));
      const V s = T::Load(src + i), d = T::Load(dst + i);
      if constexpr (Op == BlendOp::Normal) {
        T::Store(dst + i, NormalPacked(s, d, e));
        continue;
      }
      const V lo = Mode<Op>(Widen<false>(s), Widen<false>(d), WidenMask<false>(e));
      const V hi = Mode<Op>(Widen<true>(s), Widen<true>(d), WidenMask<true>(e));
      T::Store(dst + i, T::PackUs16(lo, hi));
    }
    if (i < n) {
      CombineArgs rest = args;
      rest.rule += i;
      if (rest.canvas) rest.canvas += i;
      if (rest.alphaOf) rest.alphaOf += i;
      ScalarCombine(rest, dst + i, src + i, n - i);
    }
  }

  template <BlendOp Op>
  static CombineFn MaskedFor(const CombineArgs& a) {
    switch ((a.canvas ? 2 : 0) | (a.alphaOf ? 1 : 0)) {
      case 0: return RunMasked<Op, false, false>;
      case 1: return RunMasked<Op, false, true>;
      case 2: return RunMasked<Op, true, false>;
      default: return RunMasked<Op, true, true>;
    }
  }

  template <BlendOp Op, bool Opaque>
  static void AlphaStep(uint32_t* dst, V s, V opacity) {
    // Each pixel's weight in both 16-bit halves of its lane, from its alpha
    // (the odd bytes shifted down hold green and alpha).
    V w = T::OddToBoth16(T::template Srli16<8>(s));
    if constexpr (!Opaque) {
      w = T::template Srli16<8>(T::Mullo16(w, opacity));
    } else if constexpr (Op != BlendOp::Overlay) {
      w = T::Sub16(w, PairBoth(T::CmpEq32(w, T::Set32(0x00FF00FF))));
    }
    const V d = T::Load(dst);
    if constexpr (Op == BlendOp::Normal) {
      T::Store(dst, NormalPacked(s, d, w));
      return;
    } else if constexpr (Op == BlendOp::Add || Op == BlendOp::Sub) {
      T::Store(dst, AddOrSub<Op>(d, WeighPacked(s, w)));
      return;
    }
    const V lo = Mode<Op>(Widen<false>(s), Widen<false>(d), WidenMask<false>(w));
    const V hi = Mode<Op>(Widen<true>(s), Widen<true>(d), WidenMask<true>(w));
    T::Store(dst, T::PackUs16(lo, hi));
  }

  template <BlendOp Op, bool Opaque>
  static void RunAlpha(const CombineArgs& args, uint32_t* dst, const uint32_t* src, int n) {
    constexpr bool kCopySolid = Op == BlendOp::Normal && Opaque;
    constexpr int K = T::kPixels;
    const V opacity = T::Set16(static_cast<uint16_t>(args.opacity)), alphaBits = T::Set32(0xFF000000), zero = T::Zero();
    int i = 0;
    for (; i + 4 * K <= n; i += 4 * K) {
      const V s0 = T::Load(src + i), s1 = T::Load(src + i + K), s2 = T::Load(src + i + 2 * K),
              s3 = T::Load(src + i + 3 * K);
      const V all = T::And(T::And(s0, s1), T::And(s2, s3));
      if constexpr (kCopySolid) {
        if (T::AllSet(T::CmpEq32(T::And(all, alphaBits), alphaBits))) {
          T::Store(dst + i, s0);
          T::Store(dst + i + K, s1);
          T::Store(dst + i + 2 * K, s2);
          T::Store(dst + i + 3 * K, s3);
          continue;
        }
      }
      if (T::AllSet(T::CmpEq32(T::And(T::Or(T::Or(s0, s1), T::Or(s2, s3)), alphaBits), zero))) continue;
      if constexpr (Opaque && (Op == BlendOp::Add || Op == BlendOp::Sub)) {
        if (T::AllSet(T::CmpEq32(T::And(all, alphaBits), alphaBits))) {
          T::Store(dst + i, AddOrSub<Op>(T::Load(dst + i), s0));
          T::Store(dst + i + K, AddOrSub<Op>(T::Load(dst + i + K), s1));
          T::Store(dst + i + 2 * K, AddOrSub<Op>(T::Load(dst + i + 2 * K), s2));
          T::Store(dst + i + 3 * K, AddOrSub<Op>(T::Load(dst + i + 3 * K), s3));
          continue;
        }
      }
      AlphaStep<Op, Opaque>(dst + i, s0, opacity);
      AlphaStep<Op, Opaque>(dst + i + K, s1, opacity);
      AlphaStep<Op, Opaque>(dst + i + 2 * K, s2, opacity);
      AlphaStep<Op, Opaque>(dst + i + 3 * K, s3, opacity);
    }
    for (; i + K <= n; i += K) AlphaStep<Op, Opaque>(dst + i, T::Load(src + i), opacity);
    if (i < n) ScalarCombine(args, dst + i, src + i, n - i);
  }

  // The smoothed opaque kernel without canvas: alpha raised by 4 (saturating);
  // a pair of clear samples is left alone, a pair of (nearly) solid ones copied
  // raised, which a weight of 256 gives; runs of either skip the arithmetic.
  template <bool Rotated>
  static void SmoothStep(uint32_t* dst, V s) {
    const V a = T::template Srli32<24>(s);
    const V skip = PairBoth(T::CmpEq32(a, T::Zero()));
    const V copy = PairBoth(Rotated ? T::CmpEq32(a, T::Set32(251)) : T::CmpGt32(a, T::Set32(250)));
    const V raised = T::AddsU8(s, T::Set32(0x04000000));
    const V w = T::Sub16(T::AndNot(skip, T::OddToBoth16(T::template Srli16<8>(raised))), copy);
    T::Store(dst, NormalPacked(raised, T::Load(dst), w));
  }

  template <bool Rotated>
  static void RunSmooth(const CombineArgs& args, uint32_t* dst, const uint32_t* src, int n) {
    constexpr int K = T::kPixels;
    const V alphaBits = T::Set32(0xFF000000), zero = T::Zero(), raise = T::Set32(0x04000000);
    int i = 0;
    // Four registers at a time while a run goes on: clear ones left alone and
    // (not rotated) nearly solid ones, alpha 251 and up, copied raised, which
    // is where raising leaves 255. Any other four are weighed whole.
    for (; i + 4 * K <= n; i += 4 * K) {
      const V s0 = T::Load(src + i), s1 = T::Load(src + i + K), s2 = T::Load(src + i + 2 * K),
              s3 = T::Load(src + i + 3 * K);
      if (T::AllSet(T::CmpEq32(T::And(T::Or(T::Or(s0, s1), T::Or(s2, s3)), alphaBits), zero))) continue;
      if constexpr (!Rotated) {
        const V r0 = T::AddsU8(s0, raise), r1 = T::AddsU8(s1, raise), r2 = T::AddsU8(s2, raise),
                r3 = T::AddsU8(s3, raise);
        if (T::AllSet(T::CmpEq32(T::And(T::And(T::And(r0, r1), T::And(r2, r3)), alphaBits), alphaBits))) {
          T::Store(dst + i, r0);
          T::Store(dst + i + K, r1);
          T::Store(dst + i + 2 * K, r2);
          T::Store(dst + i + 3 * K, r3);
          continue;
        }
      }
      SmoothStep<Rotated>(dst + i, s0);
      SmoothStep<Rotated>(dst + i + K, s1);
      SmoothStep<Rotated>(dst + i + 2 * K, s2);
      SmoothStep<Rotated>(dst + i + 3 * K, s3);
    }
    for (; i + K <= n; i += K) SmoothStep<Rotated>(dst + i, T::Load(src + i));
    if (i < n) ScalarCombine(args, dst + i, src + i, n - i);
  }

  template <BlendOp Op>
  static CombineFn ByFlags(const CombineArgs& a) {
    switch ((a.opaque ? 4 : 0) | (a.alpha ? 2 : 0) | (a.canvas ? 1 : 0)) {
      case 0: return Run<Op, false, false, false, false>;
      case 1: return Run<Op, false, false, true, false>;
      case 2: return RunAlpha<Op, false>;
      case 3: return Run<Op, false, true, true, false>;
      case 4: return Run<Op, true, false, false, false>;
      case 5: return Run<Op, true, false, true, false>;
      case 6: return RunAlpha<Op, true>;
      default: return Run<Op, true, true, true, false>;
    }
  }

  // Two filtered source rows blended by the row fraction fy, each channel
  // weighed with a high multiply (p * (w << 8) >> 16 is p * w >> 8).
  static void DownRow(const uint32_t* top, const uint32_t* bottom, uint32_t fy, uint32_t* out, int n) {
    const V wTop = T::Set16(static_cast<uint16_t>((255 - fy) << 8)), wBottom = T::Set16(static_cast<uint16_t>(fy << 8));
    int i = 0;
    for (; i + T::kPixels <= n; i += T::kPixels) {
      const V t = T::Load(top + i), b = T::Load(bottom + i);
      const V lo = T::Add16(T::MulHiU16(Widen<false>(t), wTop), T::MulHiU16(Widen<false>(b), wBottom));
      const V hi = T::Add16(T::MulHiU16(Widen<true>(t), wTop), T::MulHiU16(Widen<true>(b), wBottom));
      T::Store(out + i, T::PackUs16(lo, hi));
    }
    if (i < n) DownRowScalar(top + i, bottom + i, fy, out + i, n - i);
  }

  static void Copy(const CombineArgs&, uint32_t* dst, const uint32_t* src, int n) {
    std::memmove(dst, src, static_cast<size_t>(n) * 4);
  }

  // The row function for rows of these flags (what CombineFn's caller keeps
  // while the flags stay).
  static CombineFn For(const CombineArgs& a) {
    if (a.rule) {
      switch (a.op) {
        case BlendOp::Normal: return MaskedFor<BlendOp::Normal>(a);
        case BlendOp::Add: return MaskedFor<BlendOp::Add>(a);
        case BlendOp::Sub: return MaskedFor<BlendOp::Sub>(a);
        case BlendOp::Mul: return MaskedFor<BlendOp::Mul>(a);
        case BlendOp::Overlay: return MaskedFor<BlendOp::Overlay>(a);
      }
    }
    if (a.smoothRaise) return a.rotated ? RunSmooth<true> : RunSmooth<false>;
    if (a.op == BlendOp::Normal && a.opaque && !a.alpha && !a.canvas) return Copy;
    switch (a.op) {
      case BlendOp::Normal: return ByFlags<BlendOp::Normal>(a);
      case BlendOp::Add: return ByFlags<BlendOp::Add>(a);
      case BlendOp::Sub: return ByFlags<BlendOp::Sub>(a);
      case BlendOp::Mul: return ByFlags<BlendOp::Mul>(a);
      case BlendOp::Overlay: break;
    }
    return ByFlags<BlendOp::Overlay>(a);
  }

  static void Combine(const CombineArgs& a, uint32_t* dst, const uint32_t* src, int n) {
    if (n > 0) For(a)(a, dst, src, n);
  }
};
