// The full path of a node as saved records name it: the names of the node and
// its ancestors below the root, outermost first, joined by "/".
#pragma once

#include <cstddef>
#include <string>

namespace orv {

struct SceneNode;

// Fills out with the path of node ("a/b/c" for c under b under a; the name
// alone for a top-level node). False (out empty) for no node, a root, or a
// path of limit bytes or more.
bool NodeFullPath(const SceneNode* node, std::string& out, size_t limit);

// The path of the node's parent: the full path without its last component
// ("" for a top-level node). False as NodeFullPath.
bool NodeParentPath(const SceneNode* node, std::string& out, size_t limit);

}  // namespace orv
