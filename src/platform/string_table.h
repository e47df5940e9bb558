// The engine's compiled-in string table: CP932 texts by their numbers.
#pragma once

#include <string_view>

namespace orv {

enum : int {
  StrGameTitle = 103,
  StrDirectSoundFailed = 104,
  StrNoHardwareInterpolation = 105,
  StrDirect3DFailed = 106,
  StrGameWindowClass = 109,
  StrQuitQuestion = 111,
  StrMovieQuitQuestion = 112,
  StrLoadFailed = 113,
  StrCpuQuestion = 122,
};

// The text of a string id; empty for an id the table does not have.
std::string_view LoadResourceString(int id);

}  // namespace orv
