/*
 * Changes the sound, and in some cases the movie, of nodes that match a pattern. Each public
 * setter packs its values into a NodeRequest, names one of the operations as the work per node and
 * hands both to ApplyChange. The operation unpacks the values and calls the channel's setter,
 * giving 0 for a node that has nothing to change. Setter and operation have to agree on which
 * argument slot holds which value, as nothing else checks it.
 */
#include "scene/sound_cores.h"

#include "scene/movie_node.h"

#include <string>

#include "media/sound_channel.h"
#include "media/sound_setters.h"
#include "scene/change_cores.h"
#include "scene/easing_curve.h"
#include "scene/movie_node.h"
#include "scene/node_request.h"
#include "scene/scene_node.h"

namespace orv {
namespace {

// A borrowed pointer: the node keeps the channel.
SoundChannel* ChannelOf(SceneNode& node) { return node.soundChannel.get(); }

using ChannelSetter = int (*)(std::string_view, SoundChannel*, int32_t, std::string_view);

// The setter is a template argument because a NodeOperation is a plain function pointer and can't
// carry it along. Pan and frequency each get their own instance.
template <ChannelSetter setter>
int RampedOperation(SceneNode& node, NodeRequest& request) {
  SoundChannel* ch = ChannelOf(node);
  if (!ch) return 0;
  return setter(request.textArgs[0], ch, request.durationMs, request.tempoName);
}

// Volume has its own operation because a request from the normal screen also wakes a channel that
// is pausing or paused, before the new volume is set. Other requests leave the pause in place.
int VolumeOperation(SceneNode& node, NodeRequest& request) {
  SoundChannel* ch = ChannelOf(node);
  if (!ch) return 0;
  // Read once so that both comparisons see the same state, even if it changes meanwhile.
  const uint8_t state = ch->state.load();
  if (request.fromNormalScreen && (state == kSoundPausing || state == kSoundPaused)) ResumeSoundChannel(ch);
  return SetChannelVolume(request.textArgs[0], ch, request.durationMs, request.tempoName);
}

// Shared by volume, pan and frequency, which differ only in the operation. The texts are copied
// into the request, so it doesn't depend on the caller's views.
int RampedChange(std::string_view pattern, int32_t ownerKey, int32_t durationMs, std::string_view value,
                 std::string_view tempo, NodeOperation operation) {
  NodeRequest request;
  request.durationMs = durationMs;
  request.textArgs[0] = std::string(value);
  request.tempoName = std::string(tempo);
  request.operation = operation;
  return ApplyChange(pattern, ownerKey, request);
}

// A sound node's channel, else a movie node's movie.
int LoopOperation(SceneNode& node, NodeRequest& request) {
  if (SoundChannel* ch = ChannelOf(node)) return SetChannelLoop(request.textArgs[0], ch);
  return SetNodeMovieLoop(node, request.textArgs[0]) ? 1 : 0;
}

// Loop points exist for sound channels only; a node with just a movie gives 0.
int LoopPointOperation(SceneNode& node, NodeRequest& request) {
  SoundChannel* ch = ChannelOf(node);
  return ch ? SetChannelLoopPoints(ch, request.intArgs[0], request.intArgs[1]) : 0;
}

int EffectOperation(SceneNode& node, NodeRequest& request) {
  SoundChannel* ch = ChannelOf(node);
  if (!ch) return 0;
  // Rebuilt from the six numbers in the order SetSoundEffect stored them. A change to one side
  // needs the same change on the other, or values such as depth and delay would swap silently.
  SoundEffectParams params;
  params.wetDryMix = request.intArgs[0];
  params.feedback = request.intArgs[1];
  params.leftDelay = request.intArgs[2];
  params.rightDelay = request.intArgs[3];
  params.depth = request.intArgs[4];
  params.delay = request.intArgs[5];
  params.SetName(request.effectName);
  return SetSoundChannelEffect(*ch, params) == kEffectOk ? 1 : 0;
}

// The channel comes first, and a movie is sought only when the node has none. The position is in
// milliseconds, as SetNodesStream receives it.
int StreamOperation(SceneNode& node, NodeRequest& request) {
  if (SoundChannel* ch = ChannelOf(node)) return SeekSoundChannel(ch, request.intArgs[0]);
  return SeekNodeMovie(node, request.intArgs[0]) ? 1 : 0;
}

}  // namespace

int SetSoundVolume(std::string_view pattern, int32_t ownerKey, int32_t durationMs, std::string_view volume,
                   std::string_view tempo) {
  return RampedChange(pattern, ownerKey, durationMs, volume, tempo, VolumeOperation);
}

int SetSoundPan(std::string_view pattern, int32_t ownerKey, int32_t durationMs, std::string_view pan,
                std::string_view tempo) {
  return RampedChange(pattern, ownerKey, durationMs, pan, tempo, RampedOperation<SetChannelPan>);
}

int SetSoundFrequency(std::string_view pattern, int32_t ownerKey, int32_t durationMs, std::string_view frequency,
                      std::string_view tempo) {
  return RampedChange(pattern, ownerKey, durationMs, frequency, tempo, RampedOperation<SetChannelFrequency>);
}

int SetSoundLoop(std::string_view pattern, int32_t ownerKey, std::string_view loop) {
  NodeRequest request;
  request.textArgs[0] = std::string(loop);
  request.operation = LoopOperation;
  return ApplyChange(pattern, ownerKey, request);
}

// The start goes into slot 0 and the end into slot 1, the order LoopPointOperation passes on.
int SetSoundLoopPoint(std::string_view pattern, int32_t ownerKey, int32_t startMs, int32_t endMs) {
  NodeRequest request;
  request.intArgs[0] = startMs;
  request.intArgs[1] = endMs;
  request.operation = LoopPointOperation;
  return ApplyChange(pattern, ownerKey, request);
}

int SetSoundEffect(std::string_view pattern, int32_t ownerKey, const SoundEffectParams& params) {
  NodeRequest request;
  request.intArgs[0] = params.wetDryMix;
  request.intArgs[1] = params.feedback;
  request.intArgs[2] = params.leftDelay;
  request.intArgs[3] = params.rightDelay;
  request.intArgs[4] = params.depth;
  request.intArgs[5] = params.delay;
  // The name travels apart from the numbers as a copy, so the request holds no reference to
  // params.
  request.effectName = std::string(params.Name());
  request.operation = EffectOperation;
  return ApplyChange(pattern, ownerKey, request);
}

int SetNodesStream(std::string_view pattern, int32_t ownerKey, int32_t ms) {
  NodeRequest request;
  request.intArgs[0] = ms;
  request.operation = StreamOperation;
  return ApplyChange(pattern, ownerKey, request);
}

// The tempo name picks the curve, which fills the table for count steps over distance; its result
// is returned unchanged.
int BuildSoundRampSteps(std::vector<double>& table, std::string_view tempo, int32_t count, double distance) {
  return EasingByName(tempo)(table, count, distance);
}

}  // namespace orv
