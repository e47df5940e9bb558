#include <cstdio>
#include <string>

#include "core/file_stream.h"
#include "core/settings.h"
#include "core/startup_steps.h"

namespace orv {

// Until the backlog itself is built here, the step keeps its one start-up
// duty: a game without a readable settings file does not start. The reason
// goes to stderr, since the window may never have been seen.
int InitBacklog() {
  std::string text;
  if (!ReadWholeFile(kSystemIniPath, text)) {
    std::fprintf(stderr, "ORVANTH: cannot read %s in the game folder\n", kSystemIniPath);
    return 0;
  }
  return 1;
}

// Stand-in until the backlog is freed here.
int FreeBacklog() { return 1; }

}  // namespace orv
