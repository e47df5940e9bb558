// The settings the engine core keeps from "system/System.ini" and the setters
// through which scripts change them later.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// The base path: the prefix the script runtime puts before data names.
// 0 when path is 260 bytes or longer.
int SetBasePath(std::string_view path);
std::string GetBasePath();

// The save folder (CP932; "./save" or $XDG_DATA_HOME/<bland>/<name>/<version>).
std::string GetSaveFolder();
void SetSaveFolder(std::string_view folder);

}  // namespace orv
