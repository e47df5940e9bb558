// A name node: a node with nothing to draw that only names a place in the tree
// (the scope of a called block, the state children of a choice).
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

struct SceneNode;

// Creates (or replaces) the name node at path, keeping the scope and command
// text. Takes the scene lock. 1/0.
int CreateNameNode(std::string_view path, int32_t ownerKey, std::string_view scope, std::string_view commandText);

// The same for cores that build on a name node: the caller holds the scene
// lock. Null when the node could not be made.
SceneNode* MakeNameNode(std::string_view path, int32_t ownerKey, std::string_view scope, std::string_view commandText);

}  // namespace orv
