/*
 * Applies one operation to the nodes a path pattern selects. ApplyRequestByPath peels off one
 * component per level and recurses into the children of each match; at the last component
 * ApplyRequestToSiblings calls the operation and, for some roles, goes on into the subtree. The
 * NodeRequest is shared by all levels: its pattern is rewritten on the way down and put back on
 * the way up, and its role and flag decide when a walk stops. Both public entry points hold the
 * scene lock for the whole walk.
 */
#include "scene/node_request.h"

#include <string_view>

#include "platform/cp932.h"
#include "scene/draw_list.h"
#include "scene/edit_gates.h"
#include "scene/node_path.h"
#include "scene/node_tree.h"
#include "scene/scene_env.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"

namespace orv {

namespace {

// Alias match of an "@" component (text after the "@"). Empty aliases never match.
bool AliasMatches(const SceneNode& node, std::string_view component) {
  // Without this test "@*" would match nodes that have no alias.
  if (node.alias.empty()) return false;
  return ComponentMatches(node.alias, component);
}

// An operation ends a Busy search by leaving flag at 0; the walks test this after each call so
// that the result passes up through all levels.
bool BusyFound(const NodeRequest& request) { return request.role == NodeOpRole::Busy && request.flag == 0; }

DrawList& ListFor(const NodeRequest& request) {
  return request.fromNormalScreen ? GetDrawList(kNormalScreen) : CurrentDrawList();
}

// Applies the request to the subtree below node with the pattern "*".
void ApplyToChildren(SceneNode& node, NodeRequest& request) {
  std::string saved = std::move(request.pattern);
  request.pattern = "*";
  ApplyRequestToSiblings(node.firstChild, request);
  request.pattern = std::move(saved);
}

}  // namespace

int EmptyOperation(SceneNode&, NodeRequest&) { return 0; }

// A nonzero result tells the walks that the node may be gone and must not be touched again.
int DeleteNodeOperation(SceneNode& node, NodeRequest& request) { return DeleteNodeTree(&node, request.ownerKey); }

int ApplyRequestByPath(SceneNode* firstSibling, NodeRequest& request) {
  std::string_view pattern = request.pattern;
  bool special = !pattern.empty() && (pattern[0] == '@' || pattern[0] == '<');
  // Patterns with "@" or "<" may go on without siblings, since an alias is sought in a draw list.
  if (!firstSibling && !special) return 0;
  std::string saved = request.pattern;
  if (!pattern.empty() && pattern[0] == '<') {
    request.pattern.erase(0, 1);
    // Stays set for the deeper levels, so a later "@" component also searches the normal screen's
    // list.
    request.fromNormalScreen = 1;
  }
  size_t slash = FindChar(request.pattern, '/');
  if (slash == std::string::npos) {
    int result = ApplyRequestToSiblings(firstSibling, request);
    request.pattern = saved;
    return result;
  }
  std::string full = request.pattern;
  std::string_view head = std::string_view(full).substr(0, slash);
  size_t star = FindChar(head, '*');
  // Text between the star and the slash is dropped: "b*x/c" gives component "b*" and rest "c".
  std::string component(head.substr(0, star));
  if (star != std::string_view::npos) component += '*';
  std::string rest = full.substr(slash + 1);

  bool any = false, ok = true;
  auto descend = [&](SceneNode* match) {
    any = true;
    request.pattern = rest;
    int r = ApplyRequestByPath(match->firstChild, request);
    if (!r) ok = false;
    return r;
  };

  if (!component.empty() && component[0] == '@') {
    std::string_view alias = std::string_view(component).substr(1);
    DrawList& list = ListFor(request);
    for (size_t i = 0; i < list.entries.size();) {
      if (SceneQuitting()) break;
      SceneNode* node = list.entries[i];
      if (!AliasMatches(*node, alias)) {
        ++i;
        continue;
      }
      int r = descend(node);
      if (r && request.role == NodeOpRole::Delete) {
        i = 0;  // the list changed
        continue;
      }
      if (BusyFound(request)) break;
      ++i;
    }
  } else {
    for (SceneNode* s = firstSibling; s;) {
      if (SceneQuitting()) break;
      // Read before the descent, which may delete nodes.
      SceneNode* next = s->nextSibling;
      if (ComponentMatches(s->name, component)) {
        descend(s);
        if (BusyFound(request)) break;
      }
      s = next;
    }
  }
  request.pattern = saved;
  return any && ok ? 1 : 0;
}

// Returns 1 if the operation gave nonzero for a node matched here; results from the subtrees below
// are not counted.
int ApplyRequestToSiblings(SceneNode* firstSibling, NodeRequest& request) {
  int result = 0;
  std::string_view pattern = request.pattern;
  if (!pattern.empty() && pattern[0] == '@') {
    // A copy, because the view points into request.pattern, which ApplyToChildren replaces during
    // the loop.
    std::string alias(pattern.substr(1));
    DrawList& list = ListFor(request);
    for (size_t i = 0; i < list.entries.size();) {
      // An operation can end the walk early by setting request.operation to EmptyOperation.
      if (SceneQuitting() || request.operation == EmptyOperation) break;
      SceneNode* node = list.entries[i];
      if (!AliasMatches(*node, alias)) {
        ++i;
        continue;
      }
      int r = request.operation(*node, request);
      if (r) result = 1;
      if (request.role == NodeOpRole::Delete && r) {
        // Deleting a tree can remove several entries, so the old index no longer marks a known
        // place.
        i = 0;
        continue;
      }
      if (BusyFound(request)) break;
      if (node->firstChild && node->inheritPosition && request.role != NodeOpRole::HitTest &&
          request.role != NodeOpRole::SetAlias && request.role != NodeOpRole::Verb) {
        ApplyToChildren(*node, request);
        if (BusyFound(request)) break;
      }
      ++i;
    }
    return result;
  }

  std::string component(pattern);
  bool exact = FindChar(component, '*') == std::string::npos;
  uint32_t hash = NameHash(component);
  for (SceneNode* s = firstSibling; s;) {
    if (SceneQuitting() || request.operation == EmptyOperation) break;
    SceneNode* next = s->nextSibling;
    // The hash rejects most names cheaply; the full comparison still follows because different
    // names can share a hash. A prefix pattern has no usable hash.
    bool match = exact ? (s->nameHash == hash && ComponentMatches(s->name, component))
                       : ComponentMatches(s->name, component);
    if (match) {
      int r = request.operation(*s, request);
      if (r) result = 1;
      bool deleted = request.role == NodeOpRole::Delete && r;
      if (BusyFound(request)) break;
      // A deleted node's children must not be read, but a Delete that returned 0 still goes down
      // to them. The recurse flag also opens nodes that do not inherit their position.
      if (!deleted && s->firstChild && (s->inheritPosition || request.recurse) &&
          request.role != NodeOpRole::SetAlias && request.role != NodeOpRole::Verb &&
          request.role != NodeOpRole::HitTest) {
        ApplyToChildren(*s, request);
        if (BusyFound(request)) break;
      }
    }
    s = next;
  }
  return result;
}

int DeleteNodesByPath(int32_t ownerKey, const std::string& pattern) {
  if (pattern.empty()) return 0;
  // The gates come before the scene lock and are released after it, so a thread waiting on a gate
  // does not keep this one from the lock.
  WaitAndTakeGate(EditGate::Delete, kGateWaitMs);
  WaitAndTakeGate(EditGate::Replace, kGateWaitMs);
  WaitForGate(EditGate::Scan, kGateWaitMs);
  int result;
  {
    SceneLockGuard lock;
    NodeRequest request;
    request.ownerKey = ownerKey;
    request.pattern = pattern;
    request.operation = DeleteNodeOperation;
    request.role = NodeOpRole::Delete;
    result = ApplyRequestByPath(FindFirstTopNode(ownerKey), request);
  }
  ReleaseGate(EditGate::Delete);
  ReleaseGate(EditGate::Replace);
  return result;
}

namespace {
int UnlockOperation(SceneNode& node, NodeRequest&) {
  node.locked = 0;
  return 1;
}
}  // namespace

int UnlockNodesByPath(int32_t ownerKey, const std::string& pattern) {
  SceneLockGuard lock;
  NodeRequest request;
  request.ownerKey = ownerKey;
  request.pattern = pattern;
  request.operation = UnlockOperation;
  // The Verb role keeps the walk from going below the matched nodes, so their children stay locked
  // unless the pattern names them.
  request.role = NodeOpRole::Verb;
  return ApplyRequestByPath(FindFirstTopNode(ownerKey), request);
}

}  // namespace orv
