// Sound nodes: a node that carries a sound channel (CreateSound, and the voice
// cues that text and backlog make). The node owns the channel's handle, so the
// channel is released when the node is freed. The verbs, the scene-media pause
// and resume and the busy check reach the channel through the functions here.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace orv {

struct SceneNode;
struct NodeRequest;
struct SoundChannel;

// The creation core of CreateSound: the node at path carries the channel and
// answers the media verbs. 1 on success; on failure the channel is released.
int CreateSoundNode(std::string_view path, int32_t ownerKey, std::string_view scope, std::string_view commandText,
                    std::shared_ptr<SoundChannel> channel);

// The sound verbs "Play", "Pause", "Resume", "Stop", "CompulsorySuspend" and
// "EntrustSuspend": 1 or 0 as a handler; -1 when the verb is none of them or
// the node has no channel (the verb chain goes on).
int SoundMediaVerb(SceneNode& node, NodeRequest& request);

// True while the node's channel plays: the scene waits (WaitPlay, WaitAction)
// go on waiting for it.
bool NodeSoundPlaying(const SceneNode& node);

// A system screen takes over: a playing SE or VOICE channel, or one whose
// suspend flag is set, is suspended (state 20).
void PauseNodeSound(SceneNode& node);
// The scene runs again: a suspended channel plays on.
void ResumeNodeSound(SceneNode& node);

// The channel of the first node at path (trees in list order) that has one.
SoundChannel* FindSoundByPath(std::string_view path);

// RemainTime and DurationTime of a sound node (ms), or -1 when the node has
// no channel.
int32_t SoundRemainMs(SceneNode& node);
int32_t SoundDurationMs(SceneNode& node);

// The level of the node's sound (0 when it has none), as SoundAmplitude reads it.
int32_t NodeSoundLevel(const SceneNode& node);
// The same for the node at path in the owner's tree (0 when there is none).
int32_t SoundLevelAt(std::string_view path, int32_t ownerKey);

}  // namespace orv
