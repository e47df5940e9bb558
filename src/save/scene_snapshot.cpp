// The frames block of a slot: the saved nodes of the normal screen in creation
// order, each as a record of its own size.
#include <algorithm>
#include <cstring>

#include "core/engine_state.h"
#include "core/save_block_header.h"
#include "core/scene_lock.h"
#include "platform/byte_reader.h"
#include "save/scene_snapshot.h"
#include "scene/draw_list.h"
#include "scene/scene_node.h"

namespace orv {

namespace {

void SetWhy(std::string* why, const char* text) {
  if (why) *why = text;
}

}  // namespace

bool BuildSceneSnapshot(int slot, std::vector<uint8_t>& frames, std::vector<GeneratedImage>& images,
                        std::string* why) {
  frames.clear();
  images.clear();
  if (Quitting()) {
    SetWhy(why, "quitting");
    return false;
  }
  SceneLockGuard lock;
  // A quit that came while this waited for the lock: the shutdown is on its way.
  if (Quitting()) {
    SetWhy(why, "quitting");
    return false;
  }
  std::vector<SceneNode*> list = GetDrawList(kNormalScreen).entries;
  const auto end = std::find(list.begin(), list.end(), nullptr);
  list.erase(end, list.end());
  std::stable_sort(list.begin(), list.end(),
                   [](const SceneNode* a, const SceneNode* b) { return a->creationSeq < b->creationSeq; });

  SnapshotImages stored{slot, &images, false};
  ByteWriter block;
  WriteSaveBlockHeader(block, kSceneSnapshotMagic, 0, 0);  // total size and record count set at the end
  uint32_t count = 0;
  ByteWriter content;
  for (const SceneNode* node : list) {
    if (node->inSnapshot != 1 || node->hidden != 0) continue;
    content.bytes().clear();
    if (!SerializeNode(*node, content, stored, list)) {
      SetWhy(why, "a generated image could not be stored");
      images.clear();
      return false;
    }
    const uint32_t size = NodeRecordSize(*node, content.size());
    block.U32(size);
    block.Bytes(content.bytes().data(), content.size());
    block.bytes().resize(block.size() + (size - content.size()), 0);
    ++count;
  }
  block.PatchU32(8, static_cast<uint32_t>(block.size()));
  block.PatchU32(12, count);
  frames = std::move(block.bytes());
  return true;
}

}  // namespace orv
