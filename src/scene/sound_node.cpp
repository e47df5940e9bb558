/*
 * Ties a sound channel to a scene node and serves the media verbs, the scene pause and the sound
 * queries through it. Creation moves the channel's handle into the node; the functions after it
 * fetch the raw channel from that handle and treat null as a node without sound. The scene pause
 * and resume also require the node to be the handle's owner. Functions that take a path search the
 * trees under the scene lock, while those given a node take no lock here.
 */
#include "scene/sound_node.h"

#include <algorithm>
#include <climits>
#include <string>

#include "media/sound_channel.h"
#include "scene/creation_cores.h"
#include "scene/node_path.h"
#include "scene/node_request.h"
#include "scene/request_verbs.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"

namespace orv {

int CreateSoundNode(std::string_view path, int32_t ownerKey, std::string_view scope, std::string_view commandText,
                    std::shared_ptr<SoundChannel> channel) {
  if (!channel) return 0;
  NodeCreation creation(path, ownerKey, scope, commandText);
  SceneNode* node = creation.node();
  if (!node) return 0;  // dropping the handle releases the channel
  // The back pointer is set before the move below, which leaves the local handle empty.
  channel->ownerNode = node;
  node->soundChannel.ptr = std::move(channel);
  node->soundChannel.owner = node;
  node->needsRedraw = 1;
  node->verbHandler = HandleMediaVerb;
  return creation.Succeed();
}

int SoundMediaVerb(SceneNode& node, NodeRequest& request) {
  SoundChannel* ch = node.soundChannel.get();
  if (!ch) return -1;
  const std::string_view v = request.verb;
  if (VerbIs(v, "Play")) return PlaySoundChannel(ch);
  if (VerbIs(v, "Pause")) return PauseSoundChannel(ch);
  if (VerbIs(v, "Resume")) return ResumeSoundChannel(ch);
  if (VerbIs(v, "Stop")) return StopSoundChannel(ch);
  if (VerbIs(v, "CompulsorySuspend")) {
    // Only the flag changes here; PauseNodeSound reads it when the scene is paused.
    ch->compulsorySuspend.store(1);
    return 1;
  }
  if (VerbIs(v, "EntrustSuspend")) {
    ch->compulsorySuspend.store(0);
    return 1;
  }
  return -1;
}

bool NodeSoundPlaying(const SceneNode& node) { return IsSoundChannelPlaying(node.soundChannel.get()) != 0; }

void PauseNodeSound(SceneNode& node) {
  SoundChannel* ch = node.soundChannel.get();
  if (!ch || !node.soundChannel.OwnedBy(&node)) return;
  const bool effectOrVoice = ch->kind == kSoundTypeSe || ch->kind == kSoundTypeVoice;
  if (!effectOrVoice && !ch->compulsorySuspend.load()) return;
  // ResumeNodeSound looks for this state, so it is stored only after the pause succeeded.
  if (PauseSoundChannel(ch)) ch->state.store(kSoundPaused);
}

void ResumeNodeSound(SceneNode& node) {
  SoundChannel* ch = node.soundChannel.get();
  if (ch && node.soundChannel.OwnedBy(&node) && ch->state.load() == kSoundPaused) ResumeSoundChannel(ch);
}

SoundChannel* FindSoundByPath(std::string_view path) {
  if (path.empty()) return nullptr;
  SceneLockGuard lock;
  for (int32_t key : SceneOwnerKeys()) {
    SceneNode* node = FindNodeByPath(FindFirstTopNode(key), path);
    // A node without a channel does not end the search; the next owner's tree is tried.
    if (node && node->soundChannel) return node->soundChannel.get();
  }
  return nullptr;
}

int32_t SoundRemainMs(SceneNode& node) {
  SoundChannel* ch = node.soundChannel.get();
  // Capped so that a huge unsigned time cannot turn negative and pass for -1: 3000000000 gives
  // 2147483647.
  return ch ? static_cast<int32_t>(std::min<uint32_t>(GetSoundRemainingTime(ch), INT32_MAX)) : -1;
}

int32_t SoundDurationMs(SceneNode& node) {
  SoundChannel* ch = node.soundChannel.get();
  return ch ? static_cast<int32_t>(std::min<uint32_t>(ch->lengthMs, INT32_MAX)) : -1;
}

int32_t SoundLevelAt(std::string_view path, int32_t ownerKey) {
  if (path.empty()) return 0;
  SceneLockGuard lock;
  const SceneNode* node = FindNodeByPath(FindFirstTopNode(ownerKey), path);
  return node ? NodeSoundLevel(*node) : 0;
}

int32_t NodeSoundLevel(const SceneNode& node) {
  SoundChannel* ch = node.soundChannel.get();
  return ch ? ch->level.load() : 0;
}

}  // namespace orv
