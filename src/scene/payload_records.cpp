// The record sections of the small payloads: the node's own words, the camera's
// offset record, the cube, an owned clip area and canvas, the slot codes, the
// slider, the channel's loop points and the choice's event sub-nodes.
#include <algorithm>

#include "compositor/image_object.h"
#include "compositor/mask_canvas.h"
#include "media/sound_channel.h"
#include "platform/byte_reader.h"
#include "scene/camera_record.h"
#include "scene/clip_area.h"
#include "scene/cube_node.h"
#include "scene/node_path.h"
#include "scene/node_record.h"
#include "scene/node_tree.h"
#include "scene/scene_node.h"
#include "scene/slider.h"

namespace orv {

namespace {

// Does not check for a short input itself; callers must test in.ok() afterwards.
void ReadI32s(ByteReader& in, int32_t* values, size_t count) {
  for (size_t i = 0; i < count; ++i) values[i] = in.I32();
}

}  // namespace

// ---- 11. Node words ----

void WriteNodeWordsRecord(const SceneNode& n, ByteWriter& out) {
  // Thirteen words in a fixed order, the sixth a zero that ReadNodeWordsRecord takes as reserved.
  // Changing the order here means changing it in the reader too.
  for (int32_t w : {n.locked, n.disused, n.hideable, n.clickable, n.priority, 0, n.inheritPosition, n.x, n.y, n.z,
                    n.parentOffsetX, n.parentOffsetY, n.parentOffsetZ})
    out.I32(w);
}

bool ReadNodeWordsRecord(ByteReader& in, NodeWordsRecord& r) {
  for (int32_t* w : {&r.locked, &r.disused, &r.hideable, &r.clickable, &r.priority, &r.reserved, &r.inheritPosition,
                     &r.x, &r.y, &r.z, &r.parentOffsetX, &r.parentOffsetY, &r.parentOffsetZ})
    *w = in.I32();
  return in.ok();
}

// Overwrites the node's words without conditions, except the reserved one, which has no
// counterpart in the node.
void RestoreNodeWordsRecord(SceneNode& n, const NodeWordsRecord& r) {
  n.locked = r.locked;
  n.disused = r.disused;
  n.hideable = r.hideable;
  n.clickable = r.clickable;
  n.priority = r.priority;
  n.inheritPosition = r.inheritPosition;
  n.x = r.x;
  n.y = r.y;
  n.z = r.z;
  n.parentOffsetX = r.parentOffsetX;
  n.parentOffsetY = r.parentOffsetY;
  n.parentOffsetZ = r.parentOffsetZ;
}

// ---- 12. Offset record ----

void WriteOffsetRecord(const SceneNode& n, ByteWriter& out) {
  // Only a record the node owns is saved. A borrowed one is written as absent, because it belongs
  // to the section of the node that owns it.
  const CameraRecord* c = n.offsetRecord.OwnedBy(&n) ? n.offsetRecord.get() : nullptr;
  out.U32(c ? 1 : 0);
  if (!c) return;
  for (int32_t w : {c->x, c->y, c->z, c->view.baseX, c->view.baseY, c->view.baseZ, c->view.angleX, c->view.angleY,
                    c->view.angleZ})
    out.I32(w);
}

bool ReadOffsetRecord(ByteReader& in, OffsetRecord& r) {
  if (!ReadRecordFlag(in, r.present)) return false;
  // The values keep the written order: position at 0 to 2, view base at 3 to 5, angles at 6 to 8.
  // RestoreOffsetRecord relies on these indexes.
  if (r.present) ReadI32s(in, r.values.data(), r.values.size());
  return in.ok();
}

bool RestoreOffsetRecord(SceneNode& n, const OffsetRecord& r) {
  if (!r.present) return true;
  // Restoring fills a record that must already exist and belong to the node; none is created. An
  // absent section succeeds without touching anything, while a present one with no record to take
  // it fails.
  CameraRecord* c = n.offsetRecord.OwnedBy(&n) ? n.offsetRecord.get() : nullptr;
  if (!c) return false;
  const auto& v = r.values;
  c->x = v[0], c->y = v[1], c->z = v[2];
  c->view.baseX = v[3], c->view.baseY = v[4], c->view.baseZ = v[5];
  c->view.angleX = v[6], c->view.angleY = v[7], c->view.angleZ = v[8];
  // Flags the record as changed, since its values were replaced directly.
  c->changed = 1;
  return true;
}

// ---- 13. Cube ----

void WriteCubeRecord(const SceneNode& n, ByteWriter& out) {
  const CubeObject* cube = n.cube.get();
  out.U32(cube ? 1 : 0);
  if (!cube) return;
  const CubeTransform& t = cube->transform;
  out.U32(t.fov);
  // The last two words are the dirty mark and a reserved zero, and the three angles follow as
  // doubles.
  for (int32_t w : {t.x, t.y, t.z, t.scaleX, t.scaleY, t.scaleZ, t.valid, cube->dirty, 0}) out.I32(w);
  out.F64(t.angleX);
  out.F64(t.angleY);
  out.F64(t.angleZ);
}

bool ReadCubeRecord(ByteReader& in, CubeRecord& r) {
  if (!ReadRecordFlag(in, r.present)) return false;
  if (!r.present) return true;
  r.fov = in.U32();
  for (int32_t* w : {&r.x, &r.y, &r.z, &r.scaleX, &r.scaleY, &r.scaleZ, &r.valid, &r.dirty}) *w = in.I32();
  // The word must be read even though it is dropped, or the angles after it would be taken from
  // the wrong bytes.
  in.U32();  // reserved
  r.angleX = in.F64();
  r.angleY = in.F64();
  r.angleZ = in.F64();
  return in.ok();
}

bool RestoreCubeRecord(SceneNode& n, const CubeRecord& r) {
  if (!r.present) return true;
  CubeObject* cube = n.cube.get();
  if (!cube) return false;
  CubeTransform& t = cube->transform;
  t.fov = r.fov;
  t.x = r.x, t.y = r.y, t.z = r.z;
  t.scaleX = r.scaleX, t.scaleY = r.scaleY, t.scaleZ = r.scaleZ;
  t.valid = r.valid;
  t.angleX = r.angleX, t.angleY = r.angleY, t.angleZ = r.angleZ;
  // Set whatever the saved mark said, because the transform has just been replaced.
  cube->dirty = 1;
  return true;
}

// ---- 14. Clip area ----

void WriteClipRecord(const SceneNode& n, ByteWriter& out) {
  // As with the offset record, a clip area borrowed from another node is written as absent.
  const ClipArea* c = n.clipArea.OwnedBy(&n) ? n.clipArea.get() : nullptr;
  out.U32(c ? 1 : 0);
  if (!c) return;
  for (int32_t w : {c->x, c->y, c->width, c->height, c->boxX, c->boxY, c->boxW, c->boxH, c->clipX, c->clipY, c->clipW,
                    c->clipH, c->screenX, c->screenY, c->screenW, c->screenH})
    out.I32(w);
  // The two boxes make eight words, which the reader keeps as offsets: 0 to 3 for box24 and 4 to 7
  // for box32.
  for (const ClipBox& b : {c->box24, c->box32}) {
    out.I32(b.x);
    out.I32(b.y);
    out.I32(b.width);
    out.I32(b.height);
  }
  // The vertex count goes ahead of the geometry so that the reader can check it first. The flag
  // passed with the geometry must be the same when writing, reading and applying: true here, false
  // for the canvas.
  out.I32(c->geometry.vertexCount);
  WriteGeometrySnapshot(out, c->geometry, true);
}

bool ReadClipRecord(ByteReader& in, ClipRecord& r) {
  if (!ReadRecordFlag(in, r.present)) return false;
  if (!r.present) return true;
  ReadI32s(in, r.boxes.data(), r.boxes.size());
  ReadI32s(in, r.offsets.data(), r.offsets.size());
  r.vertexCount = in.I32();
  // The count is checked before any geometry is read, so a bad one stops the record here.
  if (!in.ok() || !ValidVertexCount(r.vertexCount)) return false;
  return ReadGeometrySnapshot(in, r.geometry, true);
}

bool RestoreClipRecord(SceneNode& n, const ClipRecord& r) {
  if (!r.present) return true;
  ClipArea* c = n.clipArea.OwnedBy(&n) ? n.clipArea.get() : nullptr;
  if (!c) return false;
  const auto& b = r.boxes;
  c->x = b[0], c->y = b[1], c->width = b[2], c->height = b[3];
  c->boxX = b[4], c->boxY = b[5], c->boxW = b[6], c->boxH = b[7];
  c->clipX = b[8], c->clipY = b[9], c->clipW = b[10], c->clipH = b[11];
  c->screenX = b[12], c->screenY = b[13], c->screenW = b[14], c->screenH = b[15];
  const auto& o = r.offsets;
  c->box24 = ClipBox{o[0], o[1], o[2], o[3]};
  c->box32 = ClipBox{o[4], o[5], o[6], o[7]};
  c->geometry.vertexCount = r.vertexCount;
  ApplyGeometrySnapshot(r.geometry, true, c->geometry);
  return true;
}

// ---- 15. Child canvas ----

void WriteCanvasRecord(const SceneNode& n, ByteWriter& out) {
  const NodeCanvas* c = n.childCanvas.OwnedBy(&n) ? n.childCanvas.get() : nullptr;
  // The section counts as present only when the node owns a canvas whose sprite has geometry;
  // anything less is written as 0.
  const SpriteGeometry* g = c && c->sprite ? c->sprite->geometry : nullptr;
  out.U32(g ? 1 : 0);
  if (!g) return;
  out.I32(g->vertexCount);
  WriteGeometrySnapshot(out, *g, false);
}

bool ReadCanvasRecord(ByteReader& in, CanvasRecord& r) {
  if (!ReadRecordFlag(in, r.present)) return false;
  if (!r.present) return true;
  r.vertexCount = in.I32();
  if (!in.ok() || !ValidVertexCount(r.vertexCount)) return false;
  return ReadGeometrySnapshot(in, r.geometry, false);
}

bool RestoreCanvasRecord(SceneNode& n, const CanvasRecord& r) {
  if (!r.present) return true;
  NodeCanvas* c = n.childCanvas.OwnedBy(&n) ? n.childCanvas.get() : nullptr;
  // Follows the same chain as the writer, so a saved geometry needs a canvas, a sprite and a
  // geometry already in place.
  SpriteGeometry* g = c && c->sprite ? c->sprite->geometry : nullptr;
  if (!g) return false;
  g->vertexCount = r.vertexCount;
  ApplyGeometrySnapshot(r.geometry, false, *g);
  // The geometry was changed in place, so the canvas has to be told.
  MarkCanvasChanged(*c);
  return true;
}

// ---- 24. Slot codes ----

void WriteSlotsRecord(const SceneNode& n, ByteWriter& out) {
  // Slots are saved as codes, not as their raw values, and CodeToSlot turns them back on
  // restoring. The section has no presence word and is three words long for every node.
  out.U32(SlotToCode(n.textSlot));
  out.U32(SlotToCode(n.drawSlot));
  out.U32(SlotToCode(n.enterHook));
}

bool ReadSlotsRecord(ByteReader& in, SlotsRecord& r) {
  r.textSlot = in.U32();
  r.drawSlot = in.U32();
  r.enterHook = in.U32();
  return in.ok();
}

void RestoreSlotsRecord(SceneNode& n, const SlotsRecord& r) {
  // 0 and unknown codes keep the slot the replayed command installed.
  if (uint32_t slot = CodeToSlot(r.textSlot)) n.textSlot = slot;
  if (uint32_t slot = CodeToSlot(r.drawSlot)) n.drawSlot = slot;
  if (uint32_t slot = CodeToSlot(r.enterHook)) n.enterHook = slot;
}

// ---- 25. Slider ----

void WriteSliderRecord(const SceneNode& n, ByteWriter& out) {
  const SliderRecord* s = n.slider.get();
  out.U32(s ? 1 : 0);
  if (!s) return;
  out.I32(s->kind);
  out.U32(s->value);
  out.U32(s->max);
  // The value is an index into the track: with three points, 0 to 2 save that point and 3 saves 0,
  // 0.
  const bool inTrack = s->value < s->track.size();
  out.I32(inTrack ? s->track[s->value].x : 0);
  out.I32(inTrack ? s->track[s->value].y : 0);
}

bool ReadSliderRecord(ByteReader& in, SliderRecordSection& r) {
  if (!ReadRecordFlag(in, r.present)) return false;
  if (!r.present) return true;
  r.kind = in.I32();
  r.value = in.U32();
  r.max = in.U32();
  r.pointX = in.I32();
  r.pointY = in.I32();
  // The value may equal max, so with max 10 a value of 10 passes and 11 is refused. Only the two
  // known kinds are let through, which RestoreSliderRecord relies on when it narrows the kind to
  // 16 bits.
  return in.ok() && (r.kind == kSliderHorizontal || r.kind == kSliderVertical) && r.max < kMaxTrackPoints &&
         r.value <= r.max;
}

bool RestoreSliderRecord(SceneNode& n, const SliderRecordSection& r) {
  if (!r.present) return true;
  SliderRecord* s = n.slider.get();
  if (!s) return false;
  s->kind = static_cast<uint16_t>(r.kind);
  // The replayed command built the track for its own count; the index stays on it.
  s->max = r.max;
  s->value = r.value;
  // The rebuilt track can be shorter than the saved index, so the saved point is put in only when
  // it has a place there.
  if (r.value < s->track.size()) {
    s->track[r.value].x = r.pointX;
    s->track[r.value].y = r.pointY;
  }
  // Comes last because the thumb has to follow the value and track point just restored.
  MoveSliderThumb(*s);
  return true;
}

// ---- 26. Loop points ----

void WriteLoopPointsRecord(const SceneNode& n, ByteWriter& out) {
  // Unlike the clip area and canvas sections, this one does not ask whether the node owns the
  // channel.
  const SoundChannel* c = n.soundChannel.get();
  out.U32(c ? 1 : 0);
  if (!c) return;
  out.U32(c->loopStart.load());
  out.U32(c->loopEnd.load());
}

bool ReadLoopPointsRecord(ByteReader& in, LoopPointsRecord& r) {
  if (!ReadRecordFlag(in, r.present)) return false;
  if (!r.present) return true;
  r.start = in.U32();
  r.end = in.U32();
  return in.ok();
}

void RestoreLoopPointsRecord(SceneNode& n, const LoopPointsRecord& r) {
  SoundChannel* c = n.soundChannel.get();
  // A missing channel is passed over without an error, where most of the other restore functions
  // report false.
  if (!r.present || !c) return;
  c->loopStart.store(r.start);
  c->loopEnd.store(r.end);
}

// ---- 28. Choice ----

namespace {
// Looks at direct children only and returns the first with that name.
SceneNode* ChildNamed(const SceneNode& n, std::string_view name) {
  for (SceneNode* c = n.firstChild; c; c = c->nextSibling)
    if (c->name == name) return c;
  return nullptr;
}
}  // namespace

void WriteChoiceRecord(const SceneNode& n, ByteWriter& out) {
  out.U32(n.isChoice ? 1 : 0);
  if (!n.isChoice) return;
  // One word for each event name, in the order of kChoiceEventNames; the reader and
  // RestoreChoiceRecord match them by index.
  for (const char* name : kChoiceEventNames) out.U32(ChildNamed(n, name) ? 1 : 0);
}

bool ReadChoiceRecord(ByteReader& in, ChoiceRecord& r) {
  if (!ReadRecordFlag(in, r.present)) return false;
  if (!r.present) return true;
  // A word other than 0 or 1 makes the whole section fail.
  for (bool& has : r.has)
    if (!ReadRecordFlag(in, has)) return false;
  return true;
}

void RestoreChoiceRecord(SceneNode& n, const ChoiceRecord& r) {
  if (!r.present) return;
  // Restoring only removes: a child whose flag is 0 is deleted with its subtree, while one whose
  // flag is 1 but is missing is not created. A locked child stays, because DeleteNodeTree refuses
  // it.
  for (size_t i = 0; i < r.has.size(); ++i) {
    if (r.has[i]) continue;
    if (SceneNode* child = ChildNamed(n, kChoiceEventNames[i])) DeleteNodeTree(child, n.ownerKey);
  }
}

}  // namespace orv
