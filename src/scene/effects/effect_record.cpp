// The record section of a node's layer effect: the effect's name, then its own
// saved state as the effect's save routine writes it.
#include "platform/byte_reader.h"
#include "scene/effects/layer_effect.h"
#include "scene/node_record.h"
#include "scene/scene_node.h"

namespace orv {

void WriteEffectRecord(const SceneNode& node, ByteWriter& out) {
  const bool present = !node.effectName.empty();
  out.U32(present ? 1 : 0);
  if (!present) return;
  WriteRecordString(out, node.effectName);
  SaveLayerEffectState(node.effectName)(node, out);
}

bool ReadEffectRecord(ByteReader& in, EffectRecord& r) {
  if (!ReadRecordFlag(in, r.present)) return false;
  if (!r.present) return true;
  if (!ReadRecordString(in, r.name, kEffectNameMax)) return false;
  r.stateOffset = in.pos();
  return CheckLayerEffectState(r.name, in) && in.ok();
}

bool RestoreEffectRecord(SceneNode& node, const EffectRecord& r, ByteReader& record) {
  if (!r.present) return true;
  SetEffectName(node, r.name);
  if (!record.Seek(r.stateOffset)) return false;
  return LoadLayerEffectState(r.name)(node, record) && record.ok();
}

}  // namespace orv
