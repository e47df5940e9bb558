// Full node paths of the command handlers: a name under the block's scope.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

// Node paths fill a 256-byte field: 255 bytes and the terminating zero.
inline constexpr size_t kNodePathSize = 256;

// Builds the path of name under scope into out (cleared first). Fails on an
// empty name and on a path that would not fit its 256 bytes.
// - Under a non-empty scope, a name not starting with "@" or "<" is put below
//   the scope; a scope starting with the byte 0x01 keeps only the name's last
//   part (after its last "/") and puts it below the rest of the scope.
// - Otherwise the path is the name without a final ">".
bool BuildNodePath(std::string_view name, std::string& out, std::string_view scope);

}  // namespace orv
