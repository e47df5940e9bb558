// What the present probe writes for every present (see present_probe_shim.c),
// and once when it is loaded.
#pragma once

#include <stdint.h>

// The green level of the note written when the probe is loaded: the dynamic
// loader has then mapped every library the program needs.
#define PRESENT_NOTE_LOADED (-2)

struct PresentNote {
  int64_t ns;      // CLOCK_MONOTONIC after the present (or at the load)
  int32_t green;   // green level at the probed pixel, -1 before it was uploaded
  int32_t faults;  // the program's minor page faults so far
  int32_t drawn;   // 1 once an upload carried a pixel that is not black
};
