// Creating, replacing and deleting scene nodes.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

struct SceneNode;

// Creates the node at path in the owner's tree, replacing (deleting) a node
// that already exists there. The caller holds the scene lock, which is let go
// while the replace gate is awaited. Null when the parent is missing, the path
// is malformed or the old node is locked.
SceneNode* CreateNodeByPath(int32_t ownerKey, std::string_view path);
// A new node after the last sibling of node (same parent), or as the first
// child of node; initialised and added to the current draw list.
SceneNode* AppendSiblingNode(SceneNode* node);
SceneNode* CreateFirstChildNode(SceneNode* node);

// Deletes the node and its whole subtree (locked descendants too). Fails for a
// locked node, a null node and key -1. A root node keeps its place.
int DeleteNodeTree(SceneNode* node, int32_t ownerKey);
// Releases everything the node owns, clears every reference other nodes hold
// to it, takes it off its draw list and frees the record.
void FreeNodePayloads(SceneNode* node);
// Deletes a disused node once nothing runs on it and every edit gate is open.
// 1 when deleted.
int AutoDeleteDisused(SceneNode* node);
bool IsAutoDeleteRunning();

// Something that keeps a pointer to nodes (the hovered button, a focus) and
// must forget a node before it is freed.
using NodeFreedListener = void (*)(SceneNode* node);
void AddNodeFreedListener(NodeFreedListener listener);

// Releases of payload parts that other subsystems own (null = nothing to do).
struct NodeReleaseHooks {
  void (*deleteTextImage)(uint32_t id) = nullptr;
  void (*resetBacklogView)() = nullptr;
  // Extra activity of the node's payloads (voice or sound playing, a process
  // that has not finished), asked by the busy check.
  bool (*payloadBusy)(const SceneNode& node) = nullptr;
};
NodeReleaseHooks& GetNodeReleaseHooks();

// Number of node records alive (for leak checks).
int64_t LiveNodeCount();
// The identity the next node gets (tests that rebuild a scene number its nodes
// as the saved one did). 0 and 0xFFFFFFFF are skipped.
void SetNextNodeId(uint32_t id);

}  // namespace orv
