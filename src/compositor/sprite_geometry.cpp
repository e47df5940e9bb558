/*
 * Turns a sprite's corners into one horizontal span per screen row, each with a start position and
 * steps in the texture. InitGeometry and SetOrigin place the corners around the origin, with y
 * pointing up. UpdateSpriteTransform scales, turns and projects them to 16-bit screen positions,
 * and BuildSpans scans the edges between them into the edge table and derives the spans. The
 * geometry remembers which rows the last build could have written, so the next one clears only
 * those. Texture positions and steps are 16.16 fixed point.
 */
#include "compositor/sprite_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string_view>

#include "platform/cp932.h"

namespace orv {

namespace {

// Both tables hold zeros until InitTrigTables has run. RotationMatrix does not use them.
double g_sine[2048];
double g_cosine[2048];

constexpr double kDegrees = std::numbers::pi / 180.0;

// Decimal number at the start of a word (0 when there is none), saturated.
int64_t LeadingNumber(std::string_view word) {
  size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '-' || word[i] == '+')) negative = word[i++] == '-';
  int64_t n = 0;
  for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
    // Digits after the value has reached 2^40 are skipped, so a long word cannot overflow.
    if (n < (int64_t{1} << 40)) n = n * 10 + (word[i] - '0');
  }
  return negative ? -n : n;
}

// Empties the table: only the rows the last build wrote once it is tidy.
void ClearSpans(SpriteGeometry* g) {
  // A table not marked tidy may hold anything in any row, so all of it is cleared once.
  const int32_t top = g->edgesTidy ? g->edgeTop : 0, end = g->edgesTidy ? g->edgeEnd : kScreenRows;
  if (end > top) {
    const size_t bytes = static_cast<size_t>(end - top) * sizeof(int32_t);
    ClearEdgeTable(g->edges + top, end - top);
    std::memset(g->spanLength + top, 0, bytes);
    std::memset(g->spanU + top, 0, bytes);
    std::memset(g->spanV + top, 0, bytes);
    std::memset(g->spanDu + top, 0, bytes);
    std::memset(g->spanDv + top, 0, bytes);
  }
  g->edgesTidy = true;
  // The range is empty again until BuildSpans sets it; rows written outside the range would
  // survive the next clear.
  g->edgeTop = g->edgeEnd = 0;
}

void SetIdentity(Matrix4d m) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0 : 0.0;
}

// trunc(value) as a 32-bit integer, false when it is not finite or too large.
bool TruncToInt(double value, int64_t* out) {
  // The limit also keeps the conversion to an integer defined.
  if (!std::isfinite(value) || std::fabs(value) >= 2147483648.0) return false;
  *out = static_cast<int64_t>(std::trunc(value));
  return true;
}

bool Fits16(int64_t v) { return v >= -32768 && v <= 32767; }

}  // namespace

int InitTrigTables() {
  for (int i = 0; i < 2048; ++i) {
    // A full turn has 2048 entries, so index 512 is 90 degrees.
    const double angle = i * 2.0 * std::numbers::pi / 2048.0;
    g_sine[i] = std::sin(angle);
    g_cosine[i] = std::cos(angle);
  }
  return 1;
}

const double* SineTable() { return g_sine; }
const double* CosineTable() { return g_cosine; }

int InitGeometry(int32_t w, int32_t h, SpriteGeometry* g) {
  const int32_t hw = w >> 1, hh = h >> 1;
  // Corner rows are inclusive at both ends, so an even height loses one row below: h = 4 runs from
  // 2 to -1 and h = 5 from 2 to -2, giving 4 and 5 rows.
  const int32_t bottom = (h % 2 == 0) ? 1 - hh : -hh;
  const int16_t us[4] = {0, static_cast<int16_t>(w - 1), static_cast<int16_t>(w - 1), 0};
  const int16_t vs[4] = {0, 0, static_cast<int16_t>(h - 1), static_cast<int16_t>(h - 1)};
  // Corners run top left, top right, bottom right, bottom left. BuildSpans joins neighbours in
  // this order and SetOrigin writes the same pairs.
  const double xs[4] = {double(-hw), double(hw), double(hw), double(-hw)};
  const double ys[4] = {double(hh), double(hh), double(bottom), double(bottom)};
  for (int i = 0; i < 4; ++i) {
    g->u[i] = us[i];
    g->v[i] = vs[i];
    g->vertices[i][0] = xs[i];
    g->vertices[i][1] = ys[i];
    g->vertices[i][2] = 0.0;
  }
  g->sourceWidth = w;
  g->sourceHeight = h;
  g->originX = hw;
  g->originY = hh;
  g->rotX = g->rotY = g->rotZ = 0;
  g->fineRotX = g->fineRotY = g->fineRotZ = 0.0;
  g->scaleX = g->scaleY = g->scaleZ = 1000;
  g->posX = g->posY = 0.0;
  g->posZ = 1000.0;
  g->vertexCount = 4;
  return 1;
}

int SetOrigin(const char* xWord, SpriteGeometry* g, int32_t w, int32_t h, const char* yWord) {
  if (!g || !xWord || !yWord) return 0;
  const std::string_view xs(xWord), ys(yWord);
  // A missing or overlong word changes nothing at all, whereas the source size below is stored
  // even if a word turns out to be unusable.
  if (xs.size() > 15 || ys.size() > 15) return 0;
  g->sourceWidth = w;
  g->sourceHeight = h;

  auto setX = [g](double origin, double left, double right) {
    g->originX = origin;
    g->vertices[0][0] = g->vertices[3][0] = left;
    g->vertices[1][0] = g->vertices[2][0] = right;
  };
  if (StartsWithNoCase(xs, "left")) {
    setX(0, 0, w);
  } else if (StartsWithNoCase(xs, "right")) {
    setX(w, -w, 0);
  } else if (StartsWithNoCase(xs, "center")) {
    setX(w >> 1, -(w >> 1), w >> 1);
  } else {
    const int64_t n = LeadingNumber(xs);
    // A number outside 0..w leaves the origin and corners of this axis as they were. For w = 100,
    // the word 10 puts the sides at -10 and 90.
    if (n >= 0 && n <= w) setX(double(n), double(-n), double(w - n));
  }

  auto setY = [g](double origin, double top, double bottom) {
    g->originY = origin;
    g->vertices[0][1] = g->vertices[1][1] = top;
    g->vertices[2][1] = g->vertices[3][1] = bottom;
  };
  if (StartsWithNoCase(ys, "top")) {
    setY(0, 0, -h);
  } else if (StartsWithNoCase(ys, "bottom")) {
    setY(h, h, 0);
  } else if (StartsWithNoCase(ys, "middle")) {
    setY(h >> 1, h >> 1, -(h >> 1));
  } else {
    const int64_t n = LeadingNumber(ys);
    // For h = 50, the word 10 puts the top at 10 and the bottom at -40, since y points up.
    if (n >= 0 && n <= h) setY(double(n), double(n), double(n - h));
  }
  return 1;
}

// The result is b times a. Points are row vectors, so b acts first and a second; the calls with
// (step, m, m) append a step to m.
void MultiplyMatrix(const Matrix4d a, const Matrix4d b, Matrix4d out) {
  double r[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += b[i][k] * a[k][j];
      r[i][j] = sum;
    }
  // The product is built aside because out may be the same matrix as a or b.
  std::memcpy(out, r, sizeof r);
}

void RotationMatrix(double ax, double ay, double az, Matrix4d out) {
  const double a = ax * kDegrees, b = ay * kDegrees, c = az * kDegrees;
  const double sa = std::sin(a), ca = std::cos(a);
  const double sb = std::sin(b), cb = std::cos(b);
  const double sc = std::sin(c), cc = std::cos(c);
  // Turns a row vector about x first, then y, then z. With az = 90 a corner on the right moves
  // down, which is clockwise on the screen.
  SetIdentity(out);
  out[0][0] = cb * cc;
  out[0][1] = -cb * sc;
  out[0][2] = sb;
  out[1][0] = ca * sc + sa * sb * cc;
  out[1][1] = ca * cc - sa * sb * sc;
  out[1][2] = -sa * cb;
  out[2][0] = sa * sc - ca * sb * cc;
  out[2][1] = sa * cc + ca * sb * sc;
  out[2][2] = ca * cb;
}

int UpdateSpriteTransform(SpriteGeometry* g, const CameraView* camera, int32_t rowLimit, int32_t x, int32_t y) {
  if (!g) return 0;
  g->posX = x;
  g->posY = y;
  double m[4][4], step[4][4];
  SetIdentity(m);
  // Scales are in thousandths, so 1000 leaves the size unchanged.
  m[0][0] = g->scaleX / 1000.0;
  m[1][1] = g->scaleY / 1000.0;
  m[2][2] = g->scaleZ / 1000.0;
  SetIdentity(step);
  if (!camera) {
    RotationMatrix(g->rotX, g->rotY, g->rotZ, step);
    MultiplyMatrix(step, m, m);
    SetIdentity(step);
    // Without a camera the sprite stands 1000 away and is projected by 1000 / Z, so an unturned
    // sprite keeps its size.
    step[3][2] = 1000.0;
    MultiplyMatrix(step, m, m);
  } else {
    RotationMatrix(double(g->rotX) - camera->angleX, double(g->rotY) - camera->angleY,
                   double(g->rotZ) - camera->angleZ, step);
    MultiplyMatrix(step, m, m);
    SetIdentity(step);
    // With a camera the position goes into the matrix before projection, so it is subject to
    // perspective. The y term is reversed because y points up here and down on the screen.
    step[3][0] = double(x) - camera->baseX + g->originX;
    step[3][1] = double(camera->baseY) - y - g->originY;
    // For an unturned sprite posZ = 0 gives Z = 1000, while posZ = 1000 gives Z = 0, which the
    // loop below refuses.
    step[3][2] = 1000.0 - g->posZ;
    MultiplyMatrix(step, m, m);
  }

  int16_t sx[4], sy[4];
  bool ok = true;
  for (int i = 0; i < 4 && ok; ++i) {
    const double* v = g->vertices[i];
    const double X = v[0] * m[0][0] + v[1] * m[1][0] + v[2] * m[2][0] + m[3][0];
    const double Y = v[0] * m[0][1] + v[1] * m[1][1] + v[2] * m[2][1] + m[3][1];
    const double Z = v[0] * m[0][2] + v[1] * m[1][2] + v[2] * m[2][2] + m[3][2];
    if (Z == 0.0) {
      ok = false;
      break;
    }
    int64_t cx = 0, cy = 0;
    if (!camera) {
      int64_t ox = 0, oy = 0;
      // The projected corner and the position are truncated separately and then added, so the
      // fraction of one never carries into the other.
      ok = TruncToInt(1000.0 * X / Z, &cx) && TruncToInt(-1000.0 * Y / Z, &cy) &&
           TruncToInt(g->posX + g->originX, &ox) && TruncToInt(g->posY + g->originY, &oy);
      cx += ox;
      cy += oy;
    } else {
      const double f = camera->baseZ;
      // Equals (X - 512) x f / Z + 512, a zoom about the screen centre (512, 288): X = 612 at f /
      // Z = 2 lands on 712.
      ok = TruncToInt(X * f / Z - (f / Z - 1.0) * 512.0, &cx) && TruncToInt(-Y * f / Z - (f / Z - 1.0) * 288.0, &cy);
    }
    // Corners are stored as 16-bit values, so one that does not fit rejects the whole sprite.
    ok = ok && Fits16(cx) && Fits16(cy);
    sx[i] = static_cast<int16_t>(cx);
    sy[i] = static_cast<int16_t>(cy);
  }
  if (!ok) {
    // On failure the old spans are removed, so nothing is drawn from an earlier transform; the
    // stored screen corners keep their previous values.
    ClearSpans(g);
    return 0;
  }
  std::memcpy(g->screenX, sx, sizeof sx);
  std::memcpy(g->screenY, sy, sizeof sy);
  return BuildSpans(g, rowLimit);
}

void ClearEdgeTable(EdgeEntry* edges, int32_t count) {
  // The reversed limits let the first point on a row set both ends, and mark an untouched row by
  // xMin >= xMax.
  for (int32_t i = 0; i < count; ++i) edges[i] = EdgeEntry{0x7FFF, -32768, 0, 0, 0, 0};
}

void ScanEdge(EdgeEntry* edges, int32_t xa, int32_t ya, int32_t ua, int32_t va, int32_t xb, int32_t yb, int32_t ub,
              int32_t vb, int32_t rowLimit) {
  // Besides saving work, this guarantees that the row of a level edge is inside the table, since
  // that branch makes no test of its own.
  if ((ya < 0 && yb < 0) || (ya >= rowLimit && yb >= rowLimit)) return;
  // Widens the row to include x and keeps the texture position with whichever end moved.
  auto note = [edges](int32_t row, int64_t x, int64_t u, int64_t v) {
    EdgeEntry& e = edges[row];
    if (x < e.xMin) {
      e.xMin = static_cast<int16_t>(x);
      e.uMin = static_cast<int32_t>(u);
      e.vMin = static_cast<int32_t>(v);
    }
    if (x > e.xMax) {
      e.xMax = static_cast<int16_t>(x);
      e.uMax = static_cast<int32_t>(u);
      e.vMax = static_cast<int32_t>(v);
    }
  };
  if (ya == yb) {
    note(ya, xa, int64_t(ua) * 65536, int64_t(va) * 65536);
    note(ya, xb, int64_t(ub) * 65536, int64_t(vb) * 65536);
    return;
  }
  // Sloping edges are always walked downwards and leave out their last row, which belongs to the
  // next edge or to a level one.
  if (ya > yb) {
    std::swap(xa, xb);
    std::swap(ya, yb);
    std::swap(ua, ub);
    std::swap(va, vb);
  }
  const int64_t rows = int64_t(yb) - ya;
  const int64_t dx = (int64_t(xb - xa) * 65536) / rows;
  const int64_t du = (int64_t(ub - ua) * 65536) / rows;
  int64_t dv = (int64_t(vb - va) * 65536) / rows;
  // An unscaled edge would otherwise repeat a texture row: v from 0 to 47 over 48 rows gives a
  // step of 64170, so it is set to exactly one texel per row. An upside-down edge has a negative v
  // difference and normally keeps its computed step.
  if (du == 0 && std::llabs(rows - (int64_t(vb) - va)) <= 1) dv = 0x10000;
  int64_t x = int64_t(xa) * 65536, u = int64_t(ua) * 65536, v = int64_t(va) * 65536;
  for (int32_t row = ya; row < yb; ++row) {
    // Rows above the screen are still stepped through, so x, u and v are right at the first
    // visible row.
    if (row >= 0 && row < rowLimit) note(row, x >> 16, u, v);
    x += dx;
    u += du;
    v += dv;
  }
}

int BuildSpans(SpriteGeometry* g, int32_t rowLimit) {
  if (!g) return 0;
  if (rowLimit > kScreenRows) rowLimit = kScreenRows;
  if (rowLimit < 0) rowLimit = 0;
  // Must come before the new row range is set, because it clears by the range of the previous
  // build.
  ClearSpans(g);
  // A sprite squashed onto one row gets no spans and still counts as success. An image one pixel
  // high has equal v values and passes on to be drawn.
  if (g->v[3] != g->v[0] && g->screenY[0] == g->screenY[1] && g->screenY[1] == g->screenY[2] &&
      g->screenY[2] == g->screenY[3])
    return 1;
  const int n = g->vertexCount == 3 ? 3 : 4;
  // The edges write only the rows between the highest and lowest corner.
  int32_t top = g->screenY[0], bottom = g->screenY[0];
  for (int i = 1; i < n; ++i) {
    top = std::min<int32_t>(top, g->screenY[i]);
    bottom = std::max<int32_t>(bottom, g->screenY[i]);
  }
  g->edgeTop = std::clamp(top, 0, rowLimit);
  // The end is exclusive and never before the top, so a sprite wholly off the screen gives an
  // empty range.
  g->edgeEnd = std::clamp(bottom + 1, g->edgeTop, rowLimit);
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    ScanEdge(g->edges, g->screenX[i], g->screenY[i], g->u[i], g->v[i], g->screenX[j], g->screenY[j], g->u[j],
             g->v[j], rowLimit);
  }
  for (int row = g->edgeTop; row < g->edgeEnd; ++row) {
    const EdgeEntry& e = g->edges[row];
    // Such a row keeps the length 0 from ClearSpans, which CopySpansAffine skips.
    if (e.xMin >= e.xMax) continue;
    // The column at xMax is not part of the span.
    const int32_t length = e.xMax - e.xMin;
    const int64_t uSpan = int64_t(e.uMax) - e.uMin;
    int32_t du = static_cast<int32_t>(uSpan / length);
    // An unscaled row is stepped by exactly one texel: with a source width and length of 64, u
    // runs over 63 texels and the division gives 64512, which would drift. A mirrored row has a
    // negative u span and keeps the divided step.
    if (du != 0x10000 && (length == g->sourceWidth || length == g->sourceWidth - 1)) {
      const int64_t texels = uSpan >> 16;
      if (texels == g->sourceWidth || texels == g->sourceWidth - 1) du = 0x10000;
    }
    g->spanLength[row] = length;
    g->spanU[row] = e.uMin;
    g->spanV[row] = e.vMin;
    g->spanDu[row] = du;
    // A turned sprite crosses texture rows along a screen row, so v needs its own step per column.
    g->spanDv[row] = static_cast<int32_t>((int64_t(e.vMax) - e.vMin) / length);
  }
  return 1;
}

}  // namespace orv
