// The saved state of the animated effects, little-endian: first and second
// number, duration in ms (32-bit signed each), the tempo name without its
// terminator followed by a 32-bit zero, and the 16.16 progress (32 bits).
#include <algorithm>
#include <limits>

#include "platform/byte_reader.h"
#include "scene/node_request.h"
#include "scene/effects/effect_routines.h"

namespace orv {

void SaveAnimatedState(const SceneNode& node, ByteWriter& out) {
  const auto* state = static_cast<const EffectState*>(node.effectState.get());
  if (!state || !state->animation) return;
  const EffectAnimation& a = *state->animation;
  out.I32(a.first);
  out.I32(a.second);
  out.I32(a.durationMs);
  out.Bytes(a.tempo);
  out.U32(0);
  out.U32(static_cast<uint32_t>(std::min<uint64_t>(a.progress, std::numeric_limits<int32_t>::max())));
}

namespace {

// The record's fields into the request the create routine takes, and the progress.
bool ReadAnimatedState(ByteReader& in, NodeRequest& request, int32_t& progress) {
  request.intArgs[kEffectFirstArg] = in.I32();
  request.intArgs[kEffectSecondArg] = in.I32();
  request.durationMs = in.I32();
  // The name runs up to its 32-bit zero, which must lie inside the record.
  const size_t at = in.pos();
  const std::string_view rest = in.View(in.remaining());
  const size_t length = rest.find('\0');
  if (!in.ok() || length == std::string_view::npos) {
    in.Fail();
    return false;
  }
  in.Seek(at);
  request.tempoName = std::string(in.View(length));
  if (in.U32() != 0) return false;
  progress = in.I32();
  return in.ok() && progress >= 0 && EffectNumbersValid(request);
}

}  // namespace

bool CheckAnimatedState(ByteReader& in) {
  NodeRequest request;
  int32_t progress = 0;
  return ReadAnimatedState(in, request, progress);
}

bool LoadAnimatedState(SceneNode& node, ByteReader& in, void (*endRule)(SceneNode& node)) {
  NodeRequest request;
  int32_t progress = 0;
  if (!ReadAnimatedState(in, request, progress)) return false;

  request.effectName = node.effectName;
  std::shared_ptr<void> state = CreateLayerEffect(node.effectName)(node, request);
  if (!state) return false;
  node.effectState = std::move(state);
  auto* effect = static_cast<EffectState*>(node.effectState.get());
  if (!effect->animation) return true;
  effect->animation->progress = static_cast<uint64_t>(progress);
  if (EffectStepIndex(*effect->animation) >= effect->animation->steps) endRule(node);
  return true;
}

}  // namespace orv
