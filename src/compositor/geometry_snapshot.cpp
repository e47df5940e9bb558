/*
 * Moves a sprite geometry to and from a fixed byte layout and back into a live geometry. Writer
 * and reader handle the fields in the same order and width, so a change to one needs the same
 * change in the other and in the size constants. The fineAngles flag must also match between
 * writing, reading and applying, since it decides whether 24 more bytes exist.
 */
#include "compositor/geometry_snapshot.h"

#include "platform/byte_reader.h"

namespace orv {

void WriteGeometrySnapshot(ByteWriter& out, const SpriteGeometry& g, bool fineAngles) {
  for (const auto& vertex : g.vertices)
    for (double c : vertex) out.F64(c);
  out.I32(g.sourceWidth);
  out.I32(g.sourceHeight);
  // Each table goes out whole before the next. The cast keeps the bits, so -1 is stored as 0xFFFF
  // and I16 reads it back as -1.
  for (const int16_t* table : {g.u, g.v, g.screenX, g.screenY})
    for (int k = 0; k < 4; ++k) out.U16(static_cast<uint16_t>(table[k]));
  out.F64(g.posX);
  out.F64(g.posY);
  out.F64(g.posZ);
  for (int32_t w : {g.rotX, g.rotY, g.rotZ, g.scaleX, g.scaleY, g.scaleZ}) out.I32(w);
  out.F64(g.originX);
  out.F64(g.originY);
  out.U32(0);  // the clip-span reference: never saved
  out.U32(0);
  if (fineAngles) {
    out.F64(g.fineRotX);
    out.F64(g.fineRotY);
    out.F64(g.fineRotZ);
  }
}

bool ReadGeometrySnapshot(ByteReader& in, GeometrySnapshot& s, bool fineAngles) {
  for (auto& vertex : s.vertices)
    for (double& c : vertex) c = in.F64();
  s.sourceWidth = in.I32();
  s.sourceHeight = in.I32();
  for (int16_t* table : {s.u, s.v, s.screenX, s.screenY})
    for (int k = 0; k < 4; ++k) table[k] = in.I16();
  s.posX = in.F64();
  s.posY = in.F64();
  s.posZ = in.F64();
  for (int32_t* w : {&s.rotX, &s.rotY, &s.rotZ, &s.scaleX, &s.scaleY, &s.scaleZ}) *w = in.I32();
  s.originX = in.F64();
  s.originY = in.F64();
  // Steps over the two zero words, which keeps the fine angles aligned with the writer.
  in.Skip(8);
  if (fineAngles) {
    s.fineRotX = in.F64();
    s.fineRotY = in.F64();
    s.fineRotZ = in.F64();
  }
  // Checked only at the end: on false the snapshot may be partly filled and must not be applied.
  return in.ok();
}

void ApplyGeometrySnapshot(const GeometrySnapshot& s, bool fineAngles, SpriteGeometry& g) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) g.vertices[i][j] = s.vertices[i][j];
  g.sourceWidth = s.sourceWidth;
  g.sourceHeight = s.sourceHeight;
  for (int k = 0; k < 4; ++k) {
    g.u[k] = s.u[k];
    g.v[k] = s.v[k];
    g.screenX[k] = s.screenX[k];
    g.screenY[k] = s.screenY[k];
  }
  g.posX = s.posX;
  g.posY = s.posY;
  g.posZ = s.posZ;
  g.rotX = s.rotX;
  g.rotY = s.rotY;
  g.rotZ = s.rotZ;
  g.scaleX = s.scaleX;
  g.scaleY = s.scaleY;
  g.scaleZ = s.scaleZ;
  g.originX = s.originX;
  g.originY = s.originY;
  if (fineAngles) {
    g.fineRotX = s.fineRotX;
    g.fineRotY = s.fineRotY;
    g.fineRotZ = s.fineRotZ;
  } else {
    // Replaces fine angles left from before, which would otherwise disagree with the restored
    // whole degrees.
    g.fineRotX = s.rotX;
    g.fineRotY = s.rotY;
    g.fineRotZ = s.rotZ;
  }
}

GeometrySnapshot TakeGeometrySnapshot(const SpriteGeometry& g) {
  ByteWriter out;
  // Fine angles are included so that a live geometry keeps its fractions of a degree.
  WriteGeometrySnapshot(out, g, true);
  GeometrySnapshot s;
  ByteReader in(out.bytes());
  ReadGeometrySnapshot(in, s, true);
  return s;
}

}  // namespace orv
