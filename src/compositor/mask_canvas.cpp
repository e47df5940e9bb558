/*
 * Builds a screen-sized mask by starting from the parent mask's pixels, or black, and combining
 * the sprite's sampled rows into them. ComposeMaskCanvas copies the parent as it stands, so a
 * changed parent must be composed before its children. Pixels the sprite does not cover keep the
 * starting value.
 */
#include "compositor/mask_canvas.h"

#include <cstring>
#include <new>

#include "compositor/blend_rows.h"
#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "core/heap_blocks.h"

namespace orv {

namespace {

// One channel of a covered pixel over the parent's value p.
inline uint32_t CombineChannel(int32_t s, int32_t p, bool multiply) {
  // With s 255 and p 128 multiplying gives 127, while the other mode gives 128 + 63 = 191. Both
  // give 0 for p 0 and stay within 0..255, so Combine can join the channels without masking.
  if (multiply) return static_cast<uint32_t>((s * p) >> 8);
  return static_cast<uint32_t>(p + ((s - p) * p >> 8));  // floor, also for s < p
}

inline uint32_t Combine(uint32_t s, uint32_t p, bool multiply) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    out |= CombineChannel(static_cast<int32_t>(s >> shift & 0xFF), static_cast<int32_t>(p >> shift & 0xFF), multiply)
           << shift;
  }
  return out;
}

inline bool Black(uint32_t p) { return (p & 0xFFFFFF) == 0; }
inline bool White(uint32_t p) { return (p & 0xFFFFFF) == 0xFFFFFF; }

}  // namespace

MaskCanvas* AllocMaskCanvas() {
  auto* canvas = new (std::nothrow) MaskCanvas{};
  if (!canvas) return nullptr;
  canvas->pixels = static_cast<uint32_t*>(HeapAlloc64(kMaskCanvasBytes));
  canvas->rowTable = static_cast<uint32_t**>(HeapAlloc64(kMaskCanvasRows * sizeof(uint32_t*)));
  if (!canvas->pixels || !canvas->rowTable) {
    // The canvas starts with null members, so a half-built one can go through the normal release.
    FreeMaskCanvas(&canvas);
    return nullptr;
  }
  for (int32_t r = 0; r < kMaskCanvasRows; ++r) canvas->rowTable[r] = canvas->pixels + r * kMaskCanvasWidth;
  return canvas;
}

void FreeMaskCanvas(MaskCanvas** slot) {
  if (!slot || !*slot) return;
  MaskCanvas* canvas = *slot;
  if (canvas->sprite && canvas->sprite->release) canvas->sprite->release(&canvas->sprite);
  HeapFree64(canvas->rowTable);
  HeapFree64(canvas->pixels);
  delete canvas;
  *slot = nullptr;
}

int ComposeMaskCanvas(MaskCanvas* canvas, const MaskCanvas* parent) {
  if (!canvas || canvas->changed <= 0) return 1;
  LockFrameBuffer();
  if (parent && parent->pixels) {
    std::memcpy(canvas->pixels, parent->pixels, kMaskCanvasBytes);
  } else {
    std::memset(canvas->pixels, 0, kMaskCanvasBytes);
  }
  const ImageObject* sprite = canvas->sprite;
  if (sprite && sprite->geometry && sprite->image) {
    // The sprite is placed against the whole screen: its clip box applies,
    // the clip spans of its owner's window do not.
    SpriteGeometry* unclipped = new (std::nothrow) SpriteGeometry(*sprite->geometry);
    RowPlan* plans = new (std::nothrow) RowPlan[kScreenRows];
    uint32_t* texels = new (std::nothrow) uint32_t[kScreenWidth];
    if (unclipped && plans && texels) {
      // Only this copy loses its clip spans; the sprite's own geometry keeps them for other
      // drawing. The object copy is shallow and owns nothing.
      unclipped->clipSpans = nullptr;
      ImageObject placed = *sprite;
      placed.geometry = unclipped;
      const BlendStrip screen{0, 0, kScreenWidth, kScreenRows - 1};
      const int count = PlanRows(&placed, &screen, plans);
      const bool multiply = canvas->value != 0;
      const bool withParent = parent != nullptr;
      for (int i = 0; i < count; ++i) {
        const RowPlan& row = plans[i];
        const uint32_t* s = SampleNearest(sprite->image, row, texels);
        uint32_t* d = canvas->rowTable[row.y] + row.start;
        // Combining with the black start would leave black, so without a parent the sprite is
        // copied as it is.
        if (!withParent) {
          std::memcpy(d, s, static_cast<size_t>(row.count) * 4);
          continue;
        }
        int x = 0;
        for (; x + 1 < row.count; x += 2) {
          // Black in the parent stays black whatever the sprite holds, so such a pair needs no
          // work.
          if (Black(d[x]) && Black(d[x + 1])) continue;
          // A white parent lets the sprite through unchanged; multiplying would turn 255 into 254.
          // Mixed pairs take the full formula.
          if (White(d[x]) && White(d[x + 1])) {
            d[x] = s[x];
            d[x + 1] = s[x + 1];
            continue;
          }
          d[x] = Combine(s[x], d[x], multiply);
          d[x + 1] = Combine(s[x + 1], d[x + 1], multiply);
        }
        if (x < row.count) d[x] = Combine(s[x], d[x], multiply);
      }
    }
    delete unclipped;
    delete[] plans;
    delete[] texels;
  }
  UnlockFrameBuffer();
  canvas->changed = 0;
  return 1;
}

}  // namespace orv
