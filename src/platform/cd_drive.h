// Finding a mounted disc (or disc image) by its volume label.
#pragma once

#include <string>
#include <string_view>

namespace orv {

// The mount folder (CP932) of the first mounted ISO 9660 or UDF volume, in
// sorted order of mount folders, whose label under /dev/disk/by-label (its
// \xHH escapes decoded) equals the CP932 label converted to UTF-8; empty when
// none does. root ("" for the real system) is put before /proc/self/mountinfo
// and /dev, so tests can use a fake tree.
std::string FindCdDriveByLabel(std::string_view label, const std::string& root = "");

}  // namespace orv
