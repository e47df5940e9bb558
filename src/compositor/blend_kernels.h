// The blend kernels: each draws one strip of an image object into its
// destination. The opaque member serves opacity 255, the opacity member
// 1..254, the mask member any opacity under a transition mask.
#pragma once

#include "compositor/blend_types.h"

namespace orv {

int KernelNormal(ImageObject* object, const Image* canvas, const BlendStrip* strip);
int KernelNormalOpacity(ImageObject* object, const Image* canvas, const BlendStrip* strip);
int KernelAdd(ImageObject* object, const Image* canvas, const BlendStrip* strip);
int KernelAddOpacity(ImageObject* object, const Image* canvas, const BlendStrip* strip);
int KernelSub(ImageObject* object, const Image* canvas, const BlendStrip* strip);
int KernelSubOpacity(ImageObject* object, const Image* canvas, const BlendStrip* strip);
int KernelMul(ImageObject* object, const Image* canvas, const BlendStrip* strip);
int KernelMulOpacity(ImageObject* object, const Image* canvas, const BlendStrip* strip);
int KernelOverlay(ImageObject* object, const Image* canvas, const BlendStrip* strip);
int KernelOverlayOpacity(ImageObject* object, const Image* canvas, const BlendStrip* strip);
int KernelSmooth(ImageObject* object, const Image* canvas, const BlendStrip* strip);
int KernelSmoothOpacity(ImageObject* object, const Image* canvas, const BlendStrip* strip);

int KernelNormalMask(ImageObject* object, const Image* canvas, const TransitionMask* mask, const BlendStrip* strip);
int KernelSmoothMask(ImageObject* object, const Image* canvas, const TransitionMask* mask, const BlendStrip* strip);
int KernelAddMask(ImageObject* object, const Image* canvas, const TransitionMask* mask, const BlendStrip* strip);
int KernelSubMask(ImageObject* object, const Image* canvas, const TransitionMask* mask, const BlendStrip* strip);
int KernelMulMask(ImageObject* object, const Image* canvas, const TransitionMask* mask, const BlendStrip* strip);
int KernelOverlayMask(ImageObject* object, const Image* canvas, const TransitionMask* mask, const BlendStrip* strip);

// Which pixel arithmetic the kernels use. Every level gives the same pixels;
// Scalar is the reference the others are checked against. At Avx512 the
// blur's sweep has a form of its own and every other kernel runs its AVX2
// form.
enum class BlendLevel { Scalar, Sse2, Avx2, Avx512 };

BlendLevel BestBlendLevel();  // the fastest the processor supports
BlendLevel CurrentBlendLevel();
// Whether the processor has what the level needs.
bool BlendLevelSupported(BlendLevel level);
// False (and nothing changed) when the processor lacks the level.
bool SetBlendLevel(BlendLevel level);

}  // namespace orv
