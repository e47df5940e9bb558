// What the present probe writes for every present (see present_probe_shim.c).
#pragma once

#include <stdint.h>

struct PresentNote {
  int64_t ns;     // CLOCK_MONOTONIC after the present
  int32_t green;  // green level at the probed pixel, -1 before it was uploaded
  int32_t unused;
};
