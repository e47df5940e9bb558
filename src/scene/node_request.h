// A node request: the argument record of one scene command that acts on every
// node a path pattern matches, and the two appliers that run its per-node
// operation. The callers hold the scene lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace orv {

struct SceneNode;
struct Image;
struct NodeRequest;

// Per-node operation: returns nonzero for success.
using NodeOperation = int (*)(SceneNode& node, NodeRequest& request);

// What the appliers need to know about an operation.
enum class NodeOpRole {
  Plain,     // applied to the match and, through inheritance, its subtree
  Delete,    // deletes the match: the walks restart or skip safely
  SetAlias,  // never applied to the subtree
  Verb,      // Request verbs: never applied to the subtree by the name walk
  HitTest,   // button hit test: the match alone
  Busy,      // busy check: the walks stop at the first busy node
};

struct NodeRequest {
  int32_t ownerKey = -1;
  int32_t durationMs = 0;
  int32_t packedA = 0, packedB = 0;
  std::array<int32_t, 8> intArgs = {};
  std::array<std::string, 4> textArgs;
  std::string tempoName;
  std::string verb;
  std::string effectName;
  int32_t flag = 0;
  int32_t recurse = 0;
  int32_t fromNormalScreen = 0;
  std::string pattern;
  std::string secondName;
  Image* image = nullptr;
  SceneNode* otherNode = nullptr;
  uint32_t waitSlot = 0;
  NodeOperation operation = nullptr;
  NodeOpRole role = NodeOpRole::Plain;
};

// Applies the request over its pattern from a sibling list. 1 when every
// matched branch reached its last component and every operation succeeded.
int ApplyRequestByPath(SceneNode* firstSibling, NodeRequest& request);
// Applies the request at the last level. 1 when the operation succeeded on at
// least one node.
int ApplyRequestToSiblings(SceneNode* firstSibling, NodeRequest& request);

// The operation that does nothing and returns 0; an operation installs it to
// end the walk early.
int EmptyOperation(SceneNode& node, NodeRequest& request);
// Deletes the node with its subtree (role Delete).
int DeleteNodeOperation(SceneNode& node, NodeRequest& request);
// Busy check of one node (role Busy): clears `flag` and returns 1 when busy.
int IsNodeBusy(SceneNode& node, NodeRequest& request);

// Deletes every node the pattern matches in the owner's tree, under the edit
// gates. Takes the scene lock itself. 0 for an empty pattern.
int DeleteNodesByPath(int32_t ownerKey, const std::string& pattern);
// Clears the locked mark of every node the pattern matches at its last level.
int UnlockNodesByPath(int32_t ownerKey, const std::string& pattern);

}  // namespace orv
