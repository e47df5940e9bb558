// Scene roots: one tree per owner key (a script context's random id), rooted
// in a node named "ROOT".
#pragma once

#include <cstdint>
#include <vector>

#include "scene/scene_node.h"

namespace orv {

struct SceneRoot {
  int32_t ownerKey = -1;
  SceneNode root;
};

// Adds a root for the key (under the scene lock). False for key -1.
bool AddSceneRoot(int32_t ownerKey);
// Unlocks and deletes every top-level node of the key, then drops its root.
// While quitting the deletion skips every node and the root is kept with its
// tree, for FreeSceneRoots.
void RemoveSceneOwner(int32_t ownerKey);
// Frees every tree (locked nodes too, with their payloads and images) and
// drops every root. Only for the shutdown, once no other thread can touch a
// node: it does not stop for the quit flag.
void FreeSceneRoots();
// Drops every root without freeing nodes (scene engine start).
void ClearSceneRoots();

// Clears a root node record and names it "ROOT".
void InitRootNode(SceneNode& node, int32_t ownerKey);

SceneNode* FindRootNode(int32_t ownerKey);
SceneNode* FindFirstTopNode(int32_t ownerKey);
void SetFirstTopNode(int32_t ownerKey, SceneNode* node);
// The key of the root above the node, or -1.
int32_t FindNodeOwnerKey(const SceneNode* node);
// The owner keys of every root, in list order (the caller holds the scene lock).
std::vector<int32_t> SceneOwnerKeys();

}  // namespace orv
