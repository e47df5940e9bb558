// Why the last file open or whole read on this thread failed, in a few words
// for the messages that must name the cause ("the start script ... cannot be
// loaded: permission denied"). Set where the failure is found, read right
// after the call that failed.
#pragma once

#include <string>
#include <string_view>

namespace orv {

// The cause recorded for a file that is not there.
constexpr char kFileMissing[] = "the file does not exist";

// Forgets the last cause (before a call whose failure will be reported).
void ClearFileFailure();
// Records the cause of a failure.
void NoteFileFailure(std::string_view cause);
// Records the cause named by an errno value of open/read.
void NoteFileError(int error);
// The last cause, or "it cannot be read" when none was recorded.
std::string LastFileFailure();

}  // namespace orv
