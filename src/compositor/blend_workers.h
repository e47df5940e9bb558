// Blits: drawing one image object through its blend kernels, on the calling
// thread or split into two column strips for the two blend workers; the
// kernel dispatch by blend mode and the product table of the mask kernels.
#pragma once

#include <cstdint>

#include "compositor/blend_types.h"

namespace orv {

struct DibSurface;

// 256 x 256 bytes, entry i * 256 + j = floor(i * j / 256).
const uint8_t* ProductTable();

// Fills the object's kernel triple (and its blendMode word) for a mode.
int SelectBlendKernels(ImageObject* object, uint32_t mode);

}  // namespace orv
