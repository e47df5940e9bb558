/*
 * Fills two identical sets of weighted colour tables; each product is truncated on its own, so
 * white sums to 76 + 150 + 27 = 253.
 */
#include "compositor/effect_luma.h"

namespace orv {

LumaTableSet effectGreyLuma;
LumaTableSet effectSepiaLuma;

namespace {

void FillSet(LumaTableSet& set) {
  for (int i = 0; i < 256; ++i) {
    set.t77[i] = static_cast<uint8_t>(77 * i >> 8);
    set.t151[i] = static_cast<uint8_t>(151 * i >> 8);
    set.t28[i] = static_cast<uint8_t>(28 * i >> 8);
  }
}

}  // namespace

int BuildLuminanceTables() {
  FillSet(effectGreyLuma);
  FillSet(effectSepiaLuma);
  return 1;
}

}  // namespace orv
