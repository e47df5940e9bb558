// The luma tables of the screen filter effects: two sets of T77, T151 and T28
// (entry i = factor x i >> 8), one read by Monochrome, one by Sepia. The grey
// of a pixel is T77[red] + T151[green] + T28[blue], at most 253.
#pragma once

#include <cstdint>

namespace orv {

struct LumaTableSet {
  uint8_t t77[256];
  uint8_t t151[256];
  uint8_t t28[256];
};

extern LumaTableSet effectGreyLuma;
extern LumaTableSet effectSepiaLuma;

// Fills both sets; the last step of BuildTrigTables. Returns 1.
int BuildLuminanceTables();

}  // namespace orv
