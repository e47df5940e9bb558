// The creation cores of the create commands. Every core follows one pattern
// (NodeCreation): take the scene lock, create the node at its path (replacing
// any node there), store the block scope and the command text, attach the
// payload, place the node, install its slots and verbs, mark it dirty, and
// release the lock on every way out. A core that fails after the node was made
// deletes it again by path. Every core returns 1 on success, 0 on failure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/thread_table.h"

namespace orv {

struct SceneNode;
struct ImageObject;

// The frame shared by the cores. Construction takes the scene lock and creates
// the node; node() is null when that failed. The destructor releases the lock
// and, unless Succeed() was called, deletes the node it created (after the
// lock was let go, under the edit gates).
class NodeCreation {
 public:
  NodeCreation(std::string_view path, int32_t ownerKey, std::string_view scope, std::string_view commandText);
  ~NodeCreation();
  NodeCreation(const NodeCreation&) = delete;
  NodeCreation& operator=(const NodeCreation&) = delete;

  SceneNode* node() const { return node_; }
  // Places the node with ParsePosition; false when the texts are refused.
  bool Place(std::string_view posX, std::string_view posY);
  // Shows the object as the node's sprite, borrowed until the core succeeds
  // (a failure leaves it to the caller), and places the node; false when the
  // texts are refused, the sprite then dropped again.
  bool PlaceSprite(ImageObject* object, std::string_view posX, std::string_view posY);
  // Marks the node dirty and keeps it. Returns 1.
  int Succeed();

 private:
  int32_t ownerKey_;
  SceneNode* node_ = nullptr;
  bool locked_ = false;
  bool kept_ = false;
};

// For nodes that draw a sprite, after placing: sets the node's priority (under
// a camera the priority is the sprite's depth and the camera's z is added to
// the node's priority), gives the sprite the node's position and clip boxes and
// builds its spans. The caller holds the scene lock.
void PlaceNodeSprite(SceneNode& node, ImageObject& object, int32_t priority);

// "TRUE" in any letter case, exactly four letters.
bool IsTrueWord(std::string_view text);

// Image nodes (CreateColor, CreateTexture, CreateClipTexture,
// CreateDifferenceTexture, CreateFrame, CreateSurface): the node shows the
// image object. On success the node owns the object; on failure it stays the
// caller's, who frees it.
int CreateImageNode(ImageObject* imageObject, int32_t ownerKey, std::string_view scope,
                    std::string_view commandText, std::string_view path, int32_t priority, std::string_view posX,
                    std::string_view posY);

// Window nodes: own a clip area of width x height at the placed position that
// clips their subtree. Width and height must be integer texts. Unless
// keepOffset is "TRUE" (any case) the node does not pass its position on.
int CreateWindowNode(std::string_view commandText, int32_t ownerKey, std::string_view scope, std::string_view path,
                     int32_t priority, std::string_view posX, std::string_view posY, std::string_view width,
                     std::string_view height, std::string_view keepOffset);

// Camera nodes: a camera record at the placed position with z from zText
// (an integer text), inherited by every node created below it.
int CreateCameraNode(std::string_view commandText, int32_t ownerKey, std::string_view scope, std::string_view path,
                     std::string_view posX, std::string_view posY, std::string_view zText);

// A script block that runs on its own thread under a node. The script side
// fills it: `destroy` stops the block's thread when the node is freed.
struct ProcessObject {
  SceneNode* owner = nullptr;
  ThreadHandle thread = kNoThread;
  void* block = nullptr;  // the ScriptBlock
  uint32_t blockId = 0;   // the block's identity, checked before the block is touched
  void (*destroy)(ProcessObject& process, int32_t ownerKey) = nullptr;
  // The block's state word, reached through the script side: its value (-1
  // when the block is gone), a compare-and-swap that leaves the current value
  // in expected when it fails, and a pulse of the block's wake event.
  int32_t (*loadState)(ProcessObject& process) = nullptr;
  bool (*exchangeState)(ProcessObject& process, int32_t& expected, int32_t desired) = nullptr;
  void (*wake)(ProcessObject& process) = nullptr;
};

// Process nodes: the node holds the process (the core takes it over on every
// path; on failure it is dropped without running its destroy operation). After
// the lock is released, the process's thread (created suspended) is resumed.
int CreateProcessNode(std::string_view commandText, int32_t ownerKey, std::string_view scope, std::string_view path,
                      int32_t priority, std::string_view posX, std::string_view posY,
                      std::unique_ptr<ProcessObject> process);

}  // namespace orv
