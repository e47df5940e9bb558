/*
 * Turns a path into one node or null. The walk goes level by level through sibling lists, and the
 * first match at a level is final: if the next component is not among its children, no later
 * sibling is tried. An "@" switches to an alias search over the current draw list, which returns
 * to the walk for what follows its first slash.
 */
#include "scene/node_path.h"

#include <string>

#include "platform/cp932.h"
#include "scene/draw_list.h"
#include "scene/scene_env.h"
#include "scene/scene_node.h"

namespace orv {

namespace {

// Replaces a leading "$" or "#" variable name by the variable's text.
std::string ReplaceVariable(std::string_view component) {
  // A variable that cannot be read leaves the component as written. A value is cut to
  // kNodeNameMax, so FindByAlias does not refuse it for its length.
  if (!component.empty() && (component[0] == '$' || component[0] == '#')) {
    std::string value;
    if (SceneVariableText(component, value)) return std::string(CutOnCharBoundary(value, kNodeNameMax));
  }
  return std::string(component);
}

SceneNode* FindByAlias(std::string_view alias) {
  if (alias.empty() || alias.size() > kNodeNameMax) return nullptr;
  for (SceneNode* node : CurrentDrawList().entries)
    if (node->alias == alias) return node;
  return nullptr;
}

}  // namespace

bool ComponentMatches(std::string_view name, std::string_view component) {
  if (component.empty() || component.size() > kNodeNameMax) return false;
  size_t star = FindChar(component, '*');
  if (star == std::string_view::npos) return name == component;
  // Text after the star is ignored: in "ab*z" the star is at 2, so only "ab" is compared.
  return name.substr(0, star) == component.substr(0, star);
}

SceneNode* FindSiblingByName(SceneNode* firstSibling, std::string_view component) {
  for (SceneNode* s = firstSibling; s; s = s->nextSibling)
    if (ComponentMatches(s->name, component)) return s;
  return nullptr;
}

SceneNode* FindNodeByPath(SceneNode* firstSibling, std::string_view path) {
  while (true) {
    // Tested at each level, so "a/@b" seeks alias b in the whole draw list, not below a.
    if (!path.empty() && path[0] == '@') return ResolveNodeByName(path.substr(1));
    size_t slash = FindChar(path, '/');
    SceneNode* match = FindSiblingByName(firstSibling, path.substr(0, slash));
    if (!match || slash == std::string_view::npos || slash + 1 == path.size()) return match;
    firstSibling = match->firstChild;
    if (!firstSibling) return nullptr;
    path.remove_prefix(slash + 1);
  }
}

SceneNode* ResolveNodeByName(std::string_view name) {
  size_t star = FindChar(name, '*');
  if (star != std::string_view::npos) {
    std::string_view prefix = name.substr(0, star);
    // Nodes without an alias are skipped, else a lone "*" would match them.
    for (SceneNode* node : CurrentDrawList().entries)
      if (!node->alias.empty() && std::string_view(node->alias).substr(0, star) == prefix) return node;
    return nullptr;
  }
  size_t slash = FindChar(name, '/');
  if (slash != std::string_view::npos) {
    SceneNode* base = FindByAlias(ReplaceVariable(name.substr(0, slash)));
    if (!base) return nullptr;
    std::string_view rest = name.substr(slash + 1);
    if (rest.empty()) return base;
    return FindNodeByPath(base->firstChild, rest);
  }
  return FindByAlias(ReplaceVariable(name));
}

}  // namespace orv
