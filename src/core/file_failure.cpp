/*
 * Keeps one short failure cause per thread, set as text or from an errno value and read back on
 * that same thread by whoever reports the failure.
 */
#include "core/file_failure.h"

#include <cerrno>
#include <cstring>

namespace orv {
namespace {

thread_local std::string lastCause;

}  // namespace

void ClearFileFailure() { lastCause.clear(); }

void NoteFileFailure(std::string_view cause) { lastCause = std::string(cause); }

void NoteFileError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: NoteFileFailure(kFileMissing); break;
    case EACCES:
    case EPERM: NoteFileFailure("permission denied"); break;
    case EISDIR: NoteFileFailure("it is a folder"); break;
    default: {
      char buffer[128];
      // The text may lie in the local buffer, so it must be copied before this block ends.
      NoteFileFailure(strerror_r(error, buffer, sizeof buffer));  // the GNU form returns the text
      break;
    }
  }
}

std::string LastFileFailure() { return lastCause.empty() ? std::string("it cannot be read") : lastCause; }

}  // namespace orv
