// The order of the sections in a node record, and the record sizes.
#include "platform/byte_reader.h"
#include "save/scene_snapshot.h"
#include "scene/node_full_path.h"
#include "scene/scene_node.h"

namespace orv {

namespace {

// A missing node is written as id 0.
uint32_t IdOf(const SceneNode* node) { return node ? node->id : 0; }

}  // namespace

// The node's features choose the fixed size, and content that fits gets exactly that size. Only
// content larger than it is given a size in steps.
uint32_t NodeRecordSize(const SceneNode& node, size_t contentBytes) {
  const bool large = node.textObject || (node.trail.active && node.trail.copies) || !node.effectName.empty();
  const uint32_t fixed = large ? kLargeRecordBytes : kSmallRecordBytes;
  if (contentBytes <= fixed) return fixed;
  // Rounds up to a whole number of steps: one byte over two steps gives three, while exactly two
  // steps stays at two.
  return static_cast<uint32_t>((contentBytes + kRecordSizeStep - 1) / kRecordSizeStep * kRecordSizeStep);
}

// The two fixed sizes pass whether or not they are multiples of the step. The test for more than 0
// is needed because 0 would pass the remainder test.
bool ValidRecordSize(uint32_t size) {
  return size == kSmallRecordBytes || size == kLargeRecordBytes ||
         (size % kRecordSizeStep == 0 && size > 0 && size <= kMaxRecordBytes);
}

// Appends the content only; the zero fill that ParseNodeRecord accepts after it is not written
// here. On false, out already holds the sections before the one that failed, so it is no usable
// record.
bool SerializeNode(const SceneNode& node, ByteWriter& out, SnapshotImages& images,
                   const std::vector<SceneNode*>& drawList) {
  std::string parentPath;
  NodeParentPath(&node, parentPath, kCommandTextMax + 1);
  out.I32(node.ownerKey);                           // 1
  out.U32(node.id);                                 // 2
  WriteTextSettingsRecord(node, out);               // 3
  WriteRecordString(out, node.commandText);         // 4
  WriteRecordString(out, node.scope);               // 5
  WriteRecordString(out, node.name);                // 6
  WriteRecordString(out, parentPath);               // 7
  WriteRecordString(out, node.alias);               // 8
  out.U32(node.id);                                 // 9
  // ParseNodeRecord stores these four by position, so their order is part of the format.
  for (const SceneNode* f : {node.focusLeft, node.focusRight, node.focusUp, node.focusDown}) out.U32(IdOf(f));  // 10
  WriteNodeWordsRecord(node, out);                  // 11
  WriteOffsetRecord(node, out);                     // 12
  WriteCubeRecord(node, out);                       // 13
  WriteClipRecord(node, out);                       // 14
  WriteCanvasRecord(node, out);                     // 15
  // This section and the next are the ones that use images, and the only ones whose failure stops
  // the record.
  if (!WriteSpriteRecord(node, out, images)) return false;     // 16
  if (!WriteHeldImageRecord(node, out, images)) return false;  // 17
  WriteTextObjectRecord(node, out);                 // 18
  WriteActionsRecord(node, out);                    // 19
  WriteTrailRecord(node, out);                      // 20
  WriteEffectRecord(node, out);                     // 21
  WriteSoundRecord(node, out);                      // 22
  WriteMovieRecord(node, out);                      // 23
  WriteSlotsRecord(node, out);                      // 24
  WriteSliderRecord(node, out);                     // 25
  WriteLoopPointsRecord(node, out);                 // 26
  // The only section that needs the draw list besides the node itself.
  WriteImageSourceRecord(node, out, drawList);      // 27
  WriteChoiceRecord(node, out);                     // 28
  WriteSoundEffectRecord(node, out);                // 29
  return true;
}

}  // namespace orv
