// Node paths: "/" separates levels; in a component "*" ends a prefix ("b*"
// matches every name that begins with b, "*" alone every name); a name that
// begins with "@" is an alias looked up over the current screen's draw list.
// The callers hold the scene lock.
#pragma once

#include <string_view>

namespace orv {

struct SceneNode;

// Finds one node by path, walking from a sibling list (normally the owner's
// first top-level node). "a/" finds a.
SceneNode* FindNodeByPath(SceneNode* firstSibling, std::string_view path);
// The first sibling whose name matches the component.
SceneNode* FindSiblingByName(SceneNode* firstSibling, std::string_view component);
// Finds a node by alias over the current screen's draw list. A first component
// that begins with "$" or "#" is replaced by that variable's text.
SceneNode* ResolveNodeByName(std::string_view name);

// True when the name matches the component: a prefix before "*", else exactly.
bool ComponentMatches(std::string_view name, std::string_view component);

}  // namespace orv
