// The creation core of LoadFont: a node that only keeps the ids of the glyph
// images rendered into the text-image cache; freeing the node deletes them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orv {

// 1 on success (the node keeps the ids); 0 when the node cannot be made (the
// ids stay the caller's).
int CreateFontNode(std::string_view path, int32_t ownerKey, std::string_view scope, std::string_view commandText,
                   const std::vector<uint32_t>& textImageIds);

}  // namespace orv
