/*
 * Builds a node's path by collecting its ancestors up to the root, which is left out, and joining
 * their names in reverse order.
 */
#include "scene/node_full_path.h"

#include <vector>

#include "scene/scene_node.h"

namespace orv {

bool NodeFullPath(const SceneNode* node, std::string& out, size_t limit) {
  out.clear();
  if (node == nullptr || IsRootNode(node)) return false;
  std::vector<const SceneNode*> chain;
  size_t length = 0;
  for (const SceneNode* at = node; at && !IsRootNode(at); at = at->parent) {
    chain.push_back(at);
    // Every name but the first collected adds one for its '/'. "a/bc" counts 4, so it needs a
    // limit of at least 5.
    length += at->name.size() + (chain.size() > 1 ? 1 : 0);
    if (length >= limit) return false;
  }
  out.reserve(length);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!out.empty() || it != chain.rbegin()) out += '/';
    out += (*it)->name;
  }
  return true;
}

bool NodeParentPath(const SceneNode* node, std::string& out, size_t limit) {
  if (!NodeFullPath(node, out, limit)) return false;
  const size_t cut = out.size() - node->name.size();
  // Drops the name and its '/': "a/bc" becomes "a", and a top node gives an empty path.
  out.resize(cut > 0 ? cut - 1 : 0);
  return true;
}

}  // namespace orv
