/*
 * Joins a name and a scope into one slash-separated path, rebuilding out from scratch and leaving
 * it empty on every failure.
 */
#include "script/node_path.h"

#include "platform/cp932.h"

namespace orv {

bool BuildNodePath(std::string_view name, std::string& out, std::string_view scope) {
  out.clear();
  if (name.empty()) return false;
  if (!scope.empty() && name[0] != '@' && name[0] != '<') {
    // Scope "\x01a/b" with name "x/y" gives "a/b/y"; a scope of the lone byte 0x01 gives just "y",
    // with no leading slash.
    if (scope[0] == '\x01') {
      size_t slash = FindLastChar(name, '/');
      std::string_view part = slash == std::string_view::npos ? name : name.substr(slash + 1);
      std::string_view rest = scope.substr(1);
      if (!rest.empty()) {
        out.append(rest);
        out.push_back('/');
      }
      out.append(part);
    } else {
      out.append(scope);
      out.push_back('/');
      out.append(name);
    }
  } else {
    // '>' lies below the trail-byte range, so the last byte is the last character.
    if (name.back() == '>') name.remove_suffix(1);
    out.append(name);
  }
  if (out.size() >= kNodePathSize) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace orv
