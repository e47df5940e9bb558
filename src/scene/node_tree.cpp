/*
 * Creates and deletes scene nodes while keeping sibling links, draw lists and shared payloads
 * consistent. Creation by path finds the parent, replaces a node already there and ends in
 * LinkNewNode, which links, initialises and lists the new record. Deletion starts in
 * DeleteNodeTree: the subtree goes first, then the node is unlinked, and FreeNodePayloads tells
 * the listeners, clears what other nodes borrowed and frees the record. Tree links have no guard
 * of their own, so callers must hold the scene lock, while the counters are atomic and the
 * listener list has its own mutex.
 */
#include "scene/node_tree.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/cp932.h"
#include "scene/draw_list.h"
#include "scene/edit_gates.h"
#include "scene/motion_trail.h"
#include "scene/node_path.h"
#include "scene/node_request.h"
#include "scene/request_verbs.h"
#include "scene/scene_draw.h"
#include "scene/scene_env.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"

namespace orv {

namespace {

std::atomic<uint32_t> nodeIdCounter{0};
std::atomic<int64_t> liveNodes{0};
std::atomic<int> autoDeleteRunning{0};
NodeReleaseHooks releaseHooks;

std::mutex listenersMutex;
std::vector<NodeFreedListener> listeners;

uint32_t NextNodeId() {
  uint32_t id;
  // When the counter wraps, the loop steps past both reserved values, so 0xFFFFFFFE is followed by
  // 1.
  do id = ++nodeIdCounter;
  while (id == 0 || id == 0xFFFFFFFFu);
  return id;
}

// Paired with DeleteNodeRecord: a record made or freed without the two would put LiveNodeCount
// off.
SceneNode* NewNode() {
  SceneNode* node = new SceneNode();
  liveNodes.fetch_add(1);
  return node;
}

void DeleteNodeRecord(SceneNode* node) {
  delete node;
  liveNodes.fetch_sub(1);
}

// Lets another node drop everything it borrowed from the freed node.
void DropBorrowed(SceneNode& n, SceneNode* freed) {
  bool dropped = false;
  // Clears a handle just when the freed node is its owner, so payloads that n owns or borrows
  // elsewhere stay.
  auto drop = [&](auto& held) {
    if (held.ptr && held.owner == freed) {
      held.Reset();
      dropped = true;
    }
  };
  drop(n.childCanvas);
  drop(n.heldImage);
  drop(n.textObject);
  drop(n.clipArea);
  drop(n.offsetRecord);
  drop(n.soundChannel);
  drop(n.process);
  // A borrowed image takes the whole sprite with it, and the slider and the draw and enter slots
  // that go with the sprite. The node's own canvas is released before the sprite.
  if (n.sprite && n.spriteImageOwner == freed) {
    if (n.childCanvas.OwnedBy(&n)) n.childCanvas.Reset();
    n.slider.reset();
    n.sprite.reset();
    n.spriteImageOwner = nullptr;
    n.spriteMaskOwner = nullptr;
    n.drawSlot = kIdleSlot;
    n.enterHook = kIdleSlot;
    dropped = true;
  }
  if (n.spriteMaskOwner == freed) {
    // Without its weighting image the node draws whole: all of it again.
    n.spriteMaskOwner = nullptr;
    MarkNodeDirty(n);
    dropped = true;
  }
  // Focus links are plain pointers, so they must be cleared here or they would dangle. Losing one
  // does not count as a dropped payload and leaves inSnapshot alone.
  if (n.focusUp == freed) n.focusUp = nullptr;
  if (n.focusDown == freed) n.focusDown = nullptr;
  if (n.focusLeft == freed) n.focusLeft = nullptr;
  if (n.focusRight == freed) n.focusRight = nullptr;
  if (dropped) n.inSnapshot = 0;
}

void ResetActions(SceneNode& node) {
  for (ActionState& a : node.actions) a = ActionState{};
  node.fadeSlot = node.moveSlot = node.zoomSlot = kIdleSlot;
  node.rotateSlot = node.shakeSlot = node.transitionSlot = kIdleSlot;
  StopTrail(node);
}

// Frees every child of node (and their subtrees), locked ones too.
void FreeChildren(SceneNode* node) {
  // The list is detached first and each next pointer read before its child is freed, because
  // FreeNodePayloads deletes the record. The children need no unlinking one by one, as the whole
  // list goes.
  SceneNode* child = node->firstChild;
  node->firstChild = nullptr;
  while (child) {
    SceneNode* next = child->nextSibling;
    child->locked = 0;
    FreeChildren(child);
    FreeNodePayloads(child);
    child = next;
  }
}

// Links a fresh node under parent after prev (null = as the first child).
SceneNode* LinkNewNode(SceneNode* parent, SceneNode* prev) {
  // The links are set before InitSceneNode runs, which keeps them and reads the parent through
  // them.
  SceneNode* node = NewNode();
  node->parent = parent;
  node->prevSibling = prev;
  if (prev) {
    node->nextSibling = prev->nextSibling;
    if (node->nextSibling) node->nextSibling->prevSibling = node;
    prev->nextSibling = node;
  } else {
    node->nextSibling = parent ? parent->firstChild : nullptr;
    if (node->nextSibling) node->nextSibling->prevSibling = node;
    if (parent) parent->firstChild = node;
  }
  InitSceneNode(*node);
  AddToDrawList(node);
  return node;
}

}  // namespace

NodeReleaseHooks& GetNodeReleaseHooks() { return releaseHooks; }

int64_t LiveNodeCount() { return liveNodes.load(); }

// Stores one less because NextNodeId increments first: 5 stores 4 and the next node gets 5. For 0
// the store wraps to 0xFFFFFFFF, the increment gives 0, which is skipped, and the node gets 1.
void SetNextNodeId(uint32_t id) { nodeIdCounter.store(id - 1); }

bool IsAutoDeleteRunning() { return autoDeleteRunning.load() != 0; }

void AddNodeFreedListener(NodeFreedListener listener) {
  std::lock_guard<std::mutex> lock(listenersMutex);
  listeners.push_back(listener);
}

// Only the first four characters count, so any name that begins with ROOT passes.
bool IsRootNode(const SceneNode* node) { return node && node->name.compare(0, 4, "ROOT") == 0; }

// A plain sum of bytes that ignores their order: "AB" and "BA" both give 131. Equal hashes
// therefore do not prove equal names.
uint32_t NameHash(std::string_view name) {
  uint32_t sum = 0;
  for (unsigned char c : name) sum += c;
  return sum;
}

void InitSceneNode(SceneNode& node) {
  SceneNode* parent = node.parent;
  SceneNode* prev = node.prevSibling;
  SceneNode* next = node.nextSibling;
  // This assignment wipes the whole record, so the three links are saved before it and put back
  // after. A name or payload set earlier would be lost.
  node = SceneNode{};
  node.parent = parent;
  node.prevSibling = prev;
  node.nextSibling = next;
  node.id = NextNodeId();
  SetNodeUpdateTime(node, SceneNowUs());
  node.creationSeq = ++CurrentDrawList().creationCounter;
  node.verbHandler = HandleGenericVerb;
  if (parent) {
    node.ownerKey = parent->ownerKey;
    if (parent->inheritPosition) {
      node.x = node.parentOffsetX = parent->x;
      node.y = node.parentOffsetY = parent->y;
      node.z = node.parentOffsetZ = parent->z;
    }
    // These handles are shared from the parent whether or not the position is inherited;
    // DropBorrowed clears them when their owner is freed.
    node.childCanvas = parent->childCanvas;
    node.clipArea = parent->clipArea;
    node.offsetRecord = parent->offsetRecord;
  }
}

SceneNode* AppendSiblingNode(SceneNode* node) {
  if (!node) return nullptr;
  SceneNode* last = node;
  while (last->nextSibling) last = last->nextSibling;
  return LinkNewNode(node->parent, last);
}

SceneNode* CreateFirstChildNode(SceneNode* node) {
  if (!node) return nullptr;
  return LinkNewNode(node, nullptr);
}

SceneNode* CreateNodeByPath(int32_t ownerKey, std::string_view path) {
  if (ownerKey == -1 || path.empty()) return nullptr;
  // Check the shape first so that a malformed path never deletes anything.
  size_t slash = FindLastChar(path, '/');
  std::string_view parentPath, name = path;
  // For "a/b/c" the parent path is "a/b" and the name "c"; "/c" and "a/" are refused because one
  // half is empty.
  if (slash != std::string_view::npos) {
    parentPath = path.substr(0, slash);
    name = path.substr(slash + 1);
    if (parentPath.empty() || name.empty() || parentPath.size() > kNodeNameMax) return nullptr;
  }
  if (name.size() > kNodeNameMax) return nullptr;

  if (FindNodeByPath(FindFirstTopNode(ownerKey), path)) {
    // Waiting with the scene lock held would keep everyone else out of the scene. Node pointers a
    // caller got before this call may be stale after it.
    UnlockScene();
    WaitAndTakeGate(EditGate::Replace, kGateWaitMs);
    LockScene();
    // The tree may have changed while the lock was let go: look again.
    SceneNode* old = FindNodeByPath(FindFirstTopNode(ownerKey), path);
    // A node that vanished during the wait counts as deleted. The gate is released before the
    // result is checked, so the failing path gives it back too.
    int deleted = old ? DeleteNodeTree(old, ownerKey) : 1;
    ReleaseGate(EditGate::Replace);
    if (!deleted) return nullptr;
  }

  SceneNode* node = nullptr;
  // The parent is looked up only now, since the tree may have changed during the wait. A parent
  // path starting with "@" is resolved by name instead, and a path without a slash goes under the
  // owner's root.
  if (slash != std::string_view::npos) {
    SceneNode* parent = parentPath[0] == '@' ? ResolveNodeByName(parentPath.substr(1))
                                             : FindNodeByPath(FindFirstTopNode(ownerKey), parentPath);
    if (!parent) return nullptr;
    node = parent->firstChild ? AppendSiblingNode(parent->firstChild) : CreateFirstChildNode(parent);
  } else {
    SceneNode* root = FindRootNode(ownerKey);
    if (!root) return nullptr;
    node = root->firstChild ? AppendSiblingNode(root->firstChild) : CreateFirstChildNode(root);
  }
  if (!node) return nullptr;
  node->name.assign(name);
  node->nameHash = NameHash(node->name);
  return node;
}

int DeleteNodeTree(SceneNode* node, int32_t ownerKey) {
  if (ownerKey == -1 || !node || node->locked) return 0;
  // Only the node's own lock was checked above; FreeChildren unlocks and frees every descendant.
  FreeChildren(node);
  // A parentless root loses its children but keeps its record and payloads, and that still counts
  // as success.
  if (IsRootNode(node) && !node->parent) return 1;
  SceneNode* parent = node->parent;
  if (node->prevSibling) {
    node->prevSibling->nextSibling = node->nextSibling;
  } else if (parent) {
    parent->firstChild = node->nextSibling;
  }
  if (node->nextSibling) node->nextSibling->prevSibling = node->prevSibling;
  FreeNodePayloads(node);
  return 1;
}

// Does not touch sibling or parent links, so the caller must have unlinked the node or detached
// its list.
void FreeNodePayloads(SceneNode* node) {
  if (!node) return;
  {
    std::lock_guard<std::mutex> lock(listenersMutex);
    // Listeners run first, while the node is still whole. They are called under listenersMutex, so
    // one must not call AddNodeFreedListener.
    for (NodeFreedListener l : listeners) l(node);
  }
  // A borrower may stand on either of the two draw lists, so both are searched.
  for (int i = 0; i < 2; ++i)
    for (SceneNode* other : GetDrawList(i).entries)
      if (other != node) DropBorrowed(*other, node);

  MarkNodeDirty(*node);
  StopTrail(*node);  // its copies still on screen go with it
  // The effect ends while the node still has its sprite and clip area: what
  // it drew beyond them (pieces, moved rows) is marked for the redraw.
  if (node->effectState && node->effectDestroy) node->effectDestroy(*node, 1);
  node->effectState.reset();

  if (node->childCanvas.OwnedBy(node)) node->childCanvas.Reset();
  if (releaseHooks.deleteTextImage)
    for (uint32_t id : node->textImageIds) releaseHooks.deleteTextImage(id);
  node->textImageIds.clear();
  node->slider.reset();
  node->heldImage.Reset();
  node->sprite.reset();
  node->textObject.Reset();
  node->clipArea.Reset();
  node->offsetRecord.Reset();
  node->soundChannel.Reset();
  node->process.Reset();
  node->movie.reset();
  node->cube.reset();

  if (node->drawSlot == kBacklogDrawSlot && releaseHooks.resetBacklogView) releaseHooks.resetBacklogView();
  node->trail = TrailState{};
  ResetActions(*node);

  // Taken off the list before the record goes, or the list would keep a dangling pointer.
  RemoveFromDrawList(node);
  DeleteNodeRecord(node);
}

int AutoDeleteDisused(SceneNode* node) {
  if (!node || !node->disused || node->locked) return 0;
  // The destructor clears the mark on every return below, the early ones included.
  struct Marker {
    Marker() { autoDeleteRunning.store(1); }
    ~Marker() { autoDeleteRunning.store(0); }
  } marker;
  NodeRequest busy;
  busy.flag = 1;
  busy.role = NodeOpRole::Busy;
  if (IsNodeBusy(*node, busy)) return 0;
  // The scan gate is only tested, while the other two are taken without waiting, so a gate in use
  // gives 0 and the node stays for a later call.
  if (!IsGateOpen(EditGate::Scan)) return 0;
  if (!TryTakeGate(EditGate::Replace)) return 0;
  if (!TryTakeGate(EditGate::Delete)) {
    ReleaseGate(EditGate::Replace);
    return 0;
  }
  int deleted = DeleteNodeTree(node, node->ownerKey);
  ReleaseGate(EditGate::Delete);
  ReleaseGate(EditGate::Replace);
  return deleted;
}

}  // namespace orv
