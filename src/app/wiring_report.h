// What the program's wiring filled: one entry per service, hook or table entry
// that a lower layer declares for a higher one, so that a test after the real
// start-up can tell what the running program is connected to and what is
// still empty.
#pragma once

#include <string>
#include <vector>

namespace orv {

struct WiringEntry {
  std::string name;  // "<layer>.<table>.<entry>"
  bool installed = false;
  // Empty, the caller falls back on a function of its own layer that does the
  // job (for example the window's own cursor position).
  bool hasDefault = false;
};

std::vector<WiringEntry> WiringReport();

}  // namespace orv
