// Which installed font family serves a face name. fontconfig's own best match
// for the usual Japanese Windows faces is a Latin font, so those names map
// through this table to Japanese families, in order of preference.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv {

// The face as names compare (UTF-8): one leading "@" dropped, full-width
// ASCII made ASCII, blanks (the double-byte space too) removed, letters upper
// case.
std::string FoldFaceName(std::string_view cp932Face);

// The families the table gives the face, in order; empty for a face it does
// not know.
std::vector<std::string> TableFamilies(std::string_view cp932Face);

// The families of the default proportional Gothic face, which serves any face
// that is neither in the table nor installed with kana.
const std::vector<std::string>& DefaultFamilies();

}  // namespace orv
