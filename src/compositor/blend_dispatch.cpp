/*
 * Gives an image object the three kernels it is drawn with (opaque, opacity and mask) and the
 * blendMode that matches them, and holds the table of byte products. The four fields are set
 * together, so an object does not end up with kernels of two modes.
 */
#include "compositor/blend_kernels.h"
#include "compositor/blend_workers.h"
#include "compositor/image_object.h"

namespace orv {

namespace {

struct ProductTableData {
  uint8_t entries[256 * 256];
  ProductTableData() { Fill(); }
  void Fill() {
    // Row i, column j holds the floored product: 128 and 200 give 100, while 255 and 255 give 254,
    // not 255.
    for (int i = 0; i < 256; ++i)
      for (int j = 0; j < 256; ++j) entries[i * 256 + j] = static_cast<uint8_t>((i * j) >> 8);
  }
};

ProductTableData g_product;

}  // namespace

const uint8_t* ProductTable() { return g_product.entries; }

int SelectBlendKernels(ImageObject* object, uint32_t mode) {
  if (!object) return 0;
  switch (mode & 0xFFF) {
    case BlendAdd:
      object->blendMode = BlendAdd;
      object->kernelOpaque = KernelAdd, object->kernelOpacity = KernelAddOpacity, object->kernelMask = KernelAddMask;
      return 1;
    case BlendSub:
      object->blendMode = BlendSub;
      object->kernelOpaque = KernelSub, object->kernelOpacity = KernelSubOpacity, object->kernelMask = KernelSubMask;
      return 1;
    case BlendOverlay:
      object->blendMode = BlendOverlay;
      object->kernelOpaque = KernelOverlay, object->kernelOpacity = KernelOverlayOpacity;
      object->kernelMask = KernelOverlayMask;
      return 1;
    case BlendMul:
      object->blendMode = BlendMul;
      object->kernelOpaque = KernelMul, object->kernelOpacity = KernelMulOpacity, object->kernelMask = KernelMulMask;
      return 1;
    default:
      break;
  }
  // Smoothing comes from the object's previous blendMode, not from the request, so it must be
  // tested before blendMode is overwritten. Unrecognised modes end as BlendNormal below.
  if ((mode & 0xFFF) == BlendNormal && (object->blendMode & BlendSmoothFlag)) {
    object->blendMode = BlendSmooth;
    object->kernelOpaque = KernelSmooth, object->kernelOpacity = KernelSmoothOpacity;
    object->kernelMask = KernelSmoothMask;
    return 1;
  }
  object->blendMode = BlendNormal;
  object->kernelOpaque = KernelNormal, object->kernelOpacity = KernelNormalOpacity;
  object->kernelMask = KernelNormalMask;
  return 1;
}

}  // namespace orv
