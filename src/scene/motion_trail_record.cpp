// The record section of an active motion trail: its settings, the copies'
// positions, and each copy's shake offset (x in the low, y in the high half)
// and geometry.
#include "platform/byte_reader.h"
#include "scene/motion_trail.h"
#include "scene/node_record.h"
#include "scene/scene_node.h"

namespace orv {

namespace {
// The record holds every entry whatever copyCount is, so its entry part has a fixed count of 129.
constexpr size_t kEntries = kMaxTrailCopies + 1;

// Each half keeps 16 bits, enough for -32768 to 32767. An offset of -2, 3 packs to 0x0003FFFE.
int32_t PackShake(int32_t dx, int32_t dy) {
  return static_cast<int32_t>((static_cast<uint32_t>(dx) & 0xFFFF) | static_cast<uint32_t>(dy) << 16);
}
}  // namespace

void WriteTrailRecord(const SceneNode& node, ByteWriter& out) {
  const TrailState& t = node.trail;
  const TrailCopies* copies = t.copies.get();
  const bool present = t.active && copies;
  out.U32(present ? 1 : 0);
  if (!present) return;
  uint32_t pending = 0;
  // One byte per kind: flags set for kinds 0 and 2 give 0x00010001.
  for (int k = 0; k < kTrailKindCount; ++k) pending |= uint32_t{t.pending[k]} << (8 * k);
  // The reader picks these words by index, so their order is part of the format.
  for (int32_t w : {t.active, t.drawUnder, t.copyCount, t.opacityPerMille, t.lagMs, static_cast<int32_t>(pending), 0})
    out.I32(w);
  for (int32_t v : copies->x) out.I32(v);
  for (int32_t v : copies->y) out.I32(v);
  for (size_t i = 0; i < kEntries; ++i) {
    out.I32(PackShake(copies->shakeDx[i], copies->shakeDy[i]));
    WriteGeometrySnapshot(out, copies->geometries[i], false);
  }
}

bool ReadTrailRecord(ByteReader& in, TrailRecord& r) {
  if (!ReadRecordFlag(in, r.present)) return false;
  if (!r.present) return true;
  for (int32_t& w : r.words) w = in.I32();
  // The 12 bytes are an entry's x, y and packed shake, four each. This is checked before the
  // arrays are sized.
  if (!in.NeedRecords(kEntries, 12 + kGeometrySnapshotBytes, kEntries)) return false;
  r.x.resize(kEntries);
  r.y.resize(kEntries);
  r.shakes.resize(kEntries);
  r.geometries.resize(kEntries);
  for (int32_t& v : r.x) v = in.I32();
  for (int32_t& v : r.y) v = in.I32();
  for (size_t i = 0; i < kEntries; ++i) {
    r.shakes[i] = in.I32();
    if (!ReadGeometrySnapshot(in, r.geometries[i], false)) return false;
  }
  // The settings SetBlur accepts.
  const int32_t count = r.words[2], opacity = r.words[3], lag = r.words[4];
  return in.ok() && count >= 0 && count <= kMaxTrailCopies && opacity >= 1 && opacity <= 1000 && lag >= 0;
}

bool RestoreTrailRecord(SceneNode& node, const TrailRecord& r) {
  if (!r.present) return true;
  // Must come first: it allocates the copies, and it resets the flags and entries that are filled
  // in below. It also starts each kind with its full lag and the current time.
  if (!SetupTrail(node, r.words[2], r.words[3], r.words[4], r.words[1])) return false;
  TrailCopies* copies = node.trail.copies.get();
  if (!copies) return false;
  for (int k = 0; k < kTrailKindCount; ++k)
    node.trail.pending[k] = static_cast<uint8_t>(static_cast<uint32_t>(r.words[5]) >> (8 * k));
  for (size_t i = 0; i < kEntries; ++i) {
    copies->x[i] = r.x[i];
    copies->y[i] = r.y[i];
    // The cast to int16_t brings the sign back: 0xFFFE becomes -2 again.
    copies->shakeDx[i] = static_cast<int16_t>(r.shakes[i] & 0xFFFF);
    copies->shakeDy[i] = static_cast<int16_t>(static_cast<uint32_t>(r.shakes[i]) >> 16);
    ApplyGeometrySnapshot(r.geometries[i], false, copies->geometries[i]);
  }
  return true;
}

}  // namespace orv
