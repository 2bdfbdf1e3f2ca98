/*
 * Answers closest-point, crossing and containment queries on segments, triangles, spheres and
 * rectangles, and grows bounding spheres. The functions keep no state and return results through
 * reference parameters. The two triangle crossing tests first find the point on the plane and then
 * leave the edge check to PointInTriangle, so the plane's normal must agree with the winding of
 * the vertices. Divisions are mostly put off until the cases that would divide by zero have been
 * handled.
 */
#include "foundation/Z_Geometry.h"

#include <cmath>
#include <initializer_list>

#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Plane.h"
#include "foundation/Z_Point2D.h"
#include "foundation/Z_Rect.h"
#include "foundation/Z_Vector.h"

namespace {

// The ordinary cross product u × v (Z_Vector::Cross(a, b) is b × a).
Z_Vector CrossUV(const Z_Vector& u, const Z_Vector& v) {
  Z_Vector out{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector::Cross(v, u, out);
  return out;
}

// Callers rely on the direction: the result leads from the first point to the second.
Z_Vector Diff(const Z_Vector& from, const Z_Vector& to) {
  Z_Vector d;
  Z_Vector::SetDifference(from, to, d);
  return d;
}

}  // namespace

// Compares the undivided projection d with e, the squared length, and divides only between the
// ends. For a segment from (0,0,0) to (10,0,0) and p = (4,3,0), d = 40 and e = 100, so k = 0.4 and
// the result is (4,0,0). Coinciding ends give d = 0 and return the start before the division.
void ClosestPointOnSegment(const Z_LineSegment& seg, const Z_Vector& p, Z_Vector& out) {
  const Z_Vector ab = Diff(seg.start, seg.end);
  const float d = Z_Vector::Dot(Diff(seg.start, p), ab);
  if (d <= 0.0f) {
    out = seg.start;
    return;
  }
  const float e = Z_Vector::Dot(ab, ab);
  if (d >= e) {
    out = seg.end;
    return;
  }
  const float k = d / e;
  const Z_Vector a = seg.start;
  out = Z_Vector{a.x + k * ab.x, a.y + k * ab.y, a.z + k * ab.z, 1.0f};
}

// Here k is not clamped, so the result may lie before the start or beyond the end.
void ProjectPointOnLine(const Z_LineSegment& seg, const Z_Vector& p, Z_Vector& out) {
  const Z_Vector ab = Diff(seg.start, seg.end);
  const float lengthSquared = Z_Vector::Dot(ab, ab);
  // A segment whose ends coincide has no direction: the start is the answer, not 0/0.
  const float k = lengthSquared == 0.0f ? 0.0f : Z_Vector::Dot(Diff(seg.start, p), ab) / lengthSquared;
  const Z_Vector a = seg.start;
  out = Z_Vector{a.x + k * ab.x, a.y + k * ab.y, a.z + k * ab.z, 1.0f};
}

bool PointInTriangle(const Z_Vector& n, const Z_Vector& p, const Z_Vector& v0, const Z_Vector& v1,
                     const Z_Vector& v2, float tol) {
  // With a zero normal or a zero-length edge the products below would be 0 and pass, so such input
  // is refused first.
  if (n.IsZero() || v0 == v1 || v1 == v2 || v2 == v0) return false;
  const Z_Vector* v[3] = {&v0, &v1, &v2};
  for (int i = 0; i < 3; ++i) {
    const Z_Vector& a = *v[i];
    const Z_Vector& b = *v[(i + 1) % 3];
    // For a unit normal, c is the edge length times the distance of p inside the edge. The slack
    // therefore shrinks as edges grow: tol 0.002 on an edge of length 2 lets p lie 0.001 outside.
    // Height above the plane does not affect c.
    const float c = Z_Vector::Dot(CrossUV(Diff(a, b), Diff(a, p)), n);
    if (c < -tol) return false;
  }
  return true;
}

bool IntersectRayTriangle(const Z_LineSegment& ray, const Z_Vector& v0, const Z_Vector& v1, const Z_Vector& v2,
                          const Z_Plane& plane, Z_Vector& out) {
  const Z_Vector& o = ray.start;
  const Z_Vector& d = ray.end;
  const float den = Z_Vector::Dot(plane.normal, d);
  if (den == 0.0f) return false;
  // t counts lengths of d, which need not be a unit vector. From 6 above the plane with d = 2
  // straight down, den = -2 and t = 6 * 0.5 = 3.
  const float t = Z_Plane::Distance(plane, o) * (-1.0f / den);
  if (t < 0.0f) return false;
  const Z_Vector p{o.x + t * d.x, o.y + t * d.y, o.z + t * d.z, 1.0f};
  out = p;
  return PointInTriangle(plane.normal, p, v0, v1, v2, 0.002f);
}

bool IntersectSegmentTriangle(const Z_Plane& plane, const Z_Vector& a, const Z_Vector& b, const Z_Vector& v0,
                              const Z_Vector& v1, const Z_Vector& v2, Z_Vector& out) {
  const float da = Z_Plane::Distance(plane, a), db = Z_Plane::Distance(plane, b);
  if ((da > 0.0f && db > 0.0f) || (da < 0.0f && db < 0.0f)) return false;
  Z_Vector p;
  // Also catches a segment lying in the plane, where da - db would be 0.
  if (da == 0.0f) {
    p = a;
  } else {
    // Distances 3 and -1 give t = 3 / 4, three quarters of the way from a to b.
    const float t = da / (da - db);
    p = Z_Vector{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), 1.0f};
  }
  p.w = 1.0f;
  out = p;
  return PointInTriangle(plane.normal, p, v0, v1, v2, 0.002f);
}

// Minimises the squared distance from p to v0 + s*e0 + t*e1 over s, t >= 0 and s + t <= 1. For v0
// = (0,0,0), v1 = (4,0,0), v2 = (0,4,0) and p = (1,1,2), s and t come out as 64 with det 256, so
// both become 0.25, the point is (1,1,0) and sq is 4. A radius of 2 then fails, because the test
// is strict.
bool SphereTouchesTriangle(const Z_Vector& v0, const Z_Vector& v1, const Z_Vector& v2, const Z_Vector& p,
                           float radius, Z_Vector& out) {
  const Z_Vector e0 = Diff(v0, v1), e1 = Diff(v0, v2), dv = Diff(p, v0);
  const float a = Z_Vector::Dot(e0, e0), b = Z_Vector::Dot(e0, e1), c = Z_Vector::Dot(e1, e1);
  const float d = Z_Vector::Dot(e0, dv), e = Z_Vector::Dot(e1, dv), f = Z_Vector::Dot(dv, dv);
  const float det = std::fabs(a * c - b * b);
  float s = b * e - c * d, t = b * d - a * e, sq;
  auto interior = [&] { return s * (a * s + b * t + 2.0f * d) + t * (b * s + c * t + 2.0f * e) + f; };
  // Closest point on the edge s = 0 (t in 0..1).
  auto edgeT = [&] {
    s = 0.0f;
    if (e >= 0.0f) {
      t = 0.0f;
      sq = f;
    } else if (-e >= c) {
      t = 1.0f;
      sq = c + 2.0f * e + f;
    } else {
      t = -e / c;
      // Since c * t equals -e here, the full quadratic shortens to e * t + f.
      sq = e * t + f;
    }
  };
  // Closest point on the edge t = 0 (s in 0..1).
  auto edgeS = [&] {
    t = 0.0f;
    if (d >= 0.0f) {
      s = 0.0f;
      sq = f;
    } else if (-d >= a) {
      s = 1.0f;
      sq = a + 2.0f * d + f;
    } else {
      s = -d / a;
      sq = d * s + f;
    }
  };
  // Past the edge s + t = 1 with u below 0 (u, v: s, t or t, s, each with
  // its own coefficients): the closest point on that edge or on u = 0.
  auto pastEdge = [&](float& u, float& v, float uu, float ud, float vv, float vd) {
    const float tmp0 = b + ud, tmp1 = vv + vd;
    // When tmp1 is greater, the distance falls on leaving u = 0 along the far edge, so the nearest
    // point is on that edge; otherwise it is on u = 0.
    if (tmp1 > tmp0) {
      const float numer = tmp1 - tmp0, denom = a - 2.0f * b + c;
      if (numer >= denom) {
        u = 1.0f;
        v = 0.0f;
        sq = uu + 2.0f * ud + f;
      } else {
        u = numer / denom;
        v = 1.0f - u;
        sq = interior();
      }
    } else {
      u = 0.0f;
      if (tmp1 <= 0.0f) {
        v = 1.0f;
        sq = vv + 2.0f * vd + f;
      } else if (vd >= 0.0f) {
        v = 0.0f;
        sq = f;
      } else {
        v = -vd / vv;
        sq = vd * v + f;
      }
    }
  };
  // s and t are still multiplied by det, so they are compared with det instead of 1, and only the
  // interior case divides by it. When both are negative, the sign of d tells whether moving along
  // e0 brings the point nearer.
  if (s + t <= det) {
    if (s < 0.0f) {
      if (t < 0.0f && d < 0.0f) {
        edgeS();
      } else {
        edgeT();
      }
    } else if (t < 0.0f) {
      edgeS();
    } else {
      const float inv = 1.0f / det;
      s *= inv;
      t *= inv;
      sq = interior();
    }
  } else if (s < 0.0f) {
    pastEdge(s, t, a, d, c, e);
  } else if (t < 0.0f) {
    pastEdge(t, s, c, e, a, d);
  } else {
    // Past the far edge, numer / denom is s on the line s + t = 1. With the triangle above and p =
    // (4,4,0), that is 16 / 32, giving the point (2,2,0).
    const float numer = c + e - b - d;
    if (numer <= 0.0f) {
      s = 0.0f;
      t = 1.0f;
      sq = c + 2.0f * e + f;
    } else {
      const float denom = a - 2.0f * b + c;
      if (numer >= denom) {
        s = 1.0f;
        t = 0.0f;
        sq = a + 2.0f * d + f;
      } else {
        s = numer / denom;
        t = 1.0f - s;
        sq = interior();
      }
    }
  }
  // Rounding can leave sq slightly negative, which would let a radius of 0 pass.
  if (sq < 0.0f) sq = 0.0f;
  if (!(sq < radius * radius)) return false;
  out.x = v0.x + s * e0.x + t * e1.x;
  out.y = v0.y + s * e0.y + t * e1.y;
  out.z = v0.z + s * e0.z + t * e1.z;
  out.w = v0.w;
  return true;
}

// Compares squares and takes one root at the end; a count of 0 gives 0.
float BoundingRadius(const Z_Vector* points, const Z_Vector& centre, uint32_t count) {
  float best = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    const float d = Z_Vector::DistanceSquared(points[i], centre);
    if (d > best) best = d;
  }
  return std::sqrt(best);
}

float BoundingRadiusVertical(const Z_Vector* points, const Z_Vector& centre, uint32_t count, float h) {
  float best = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    for (float dz : {-h, h}) {
      Z_Vector q = points[i];
      q.z += dz;
      const float d = Z_Vector::DistanceSquared(q, centre);
      if (d > best) best = d;
    }
  }
  return std::sqrt(best);
}

void MergeSphere(Z_Vector& centre, float& radius, const Z_Vector& p, float r) {
  const float delta = r - radius;
  const float dist2 = Z_Vector::DistanceSquared(p, centre);
  // The centres are no further apart than the radii differ, so one sphere holds the other and the
  // larger is kept.
  if (delta * delta >= dist2) {
    if (delta >= 0.0f) {
      centre = p;
      radius = r;
    }
    return;
  }
  const float dist = std::sqrt(dist2);
  // The new diameter spans both spheres. Radii 1 and 2 with centres 5 apart give grown = 4 and k =
  // 3 / 5, moving the centre 3 towards p.
  const float grown = (r + radius + dist) * 0.5f;
  const float k = dist != 0.0f ? (grown - radius) / dist : 0.0f;
  centre.x += k * (p.x - centre.x);
  centre.y += k * (p.y - centre.y);
  centre.z += k * (p.z - centre.z);
  radius = grown;
}

bool IntersectSegments2D(const Z_Segment2D& a, const Z_Segment2D& b, bool& parallel, float tol, Z_Point2D& point) {
  parallel = false;
  const float dax = a.x1 - a.x0, day = a.y1 - a.y0;
  const float den = (b.x0 - b.x1) * day - (b.y0 - b.y1) * dax;
  // A segment of zero length also ends here, as do overlapping segments on one line.
  if (den == 0.0f) {
    parallel = true;
    return false;
  }
  const float rx = a.x0 - b.x0, ry = a.y0 - b.y0;
  float ta = (rx * (b.y0 - b.y1) - ry * (b.x0 - b.x1)) / den;
  const float tb = (ry * dax - rx * day) / den;
  const float tol2 = tol * tol;
  // Tolerance is measured as distance past the end, not as a fraction: on a segment of length 10,
  // ta = 1.05 overshoots by 0.5.
  if (ta < 0.0f || ta > 1.0f) {
    const float qx = a.x0 + ta * dax, qy = a.y0 + ta * day;
    const float ex = ta < 0.0f ? a.x0 : a.x1, ey = ta < 0.0f ? a.y0 : a.y1;
    if ((qx - ex) * (qx - ex) + (qy - ey) * (qy - ey) > tol2) return false;
  }
  if (tb < 0.0f || tb > 1.0f) {
    const float dbx = b.x1 - b.x0, dby = b.y1 - b.y0;
    const float qx = b.x0 + tb * dbx, qy = b.y0 + tb * dby;
    const float ex = tb < 0.0f ? b.x0 : b.x1, ey = tb < 0.0f ? b.y0 : b.y1;
    if ((qx - ex) * (qx - ex) + (qy - ey) * (qy - ey) > tol2) return false;
  }
  // Clamping comes after the tolerance checks, which need the overshoot, and keeps the point on
  // segment a.
  if (ta < 0.0f) ta = 0.0f;
  if (ta > 1.0f) ta = 1.0f;
  point.x = a.x0 + ta * dax;
  point.y = a.y0 + ta * day;
  return true;
}

bool IntersectSegments2DVector(const Z_Segment2D& a, const Z_Segment2D& b, bool& parallel, float tol,
                               Z_Vector& point) {
  Z_Point2D p;
  if (!IntersectSegments2D(a, b, parallel, tol, p)) return false;
  point.x = p.x;
  point.y = p.y;
  point.z = 0.0f;
  return true;
}

bool IntersectSegmentRect2D(float x0, float y0, float x1, float y1, const Z_Rect& rect, Z_Point2D& hit) {
  float dx = x1 - x0, dy = y1 - y0;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len == 0.0f) return false;
  // With a unit direction, t is a distance and can be compared with len at the end.
  dx /= len;
  dy /= len;
  const float lo[2] = {rect.minX < rect.maxX ? rect.minX : rect.maxX, rect.minY < rect.maxY ? rect.minY : rect.maxY};
  const float hi[2] = {rect.minX < rect.maxX ? rect.maxX : rect.minX, rect.minY < rect.maxY ? rect.maxY : rect.minY};
  const float o[2] = {x0, y0}, d[2] = {dx, dy};
  float t[2] = {0.0f, 0.0f};
  bool candidate[2] = {false, false};
  bool outside = false;
  for (int i = 0; i < 2; ++i) {
    if (d[i] == 0.0f) {
      if (o[i] < lo[i] || o[i] > hi[i]) return false;
      continue;
    }
    // Only the side facing the start matters on each axis. An axis already within range keeps t =
    // 0, so its candidate is the start itself, which the box check below judges on both axes.
    candidate[i] = true;
    if (o[i] < lo[i]) {
      t[i] = (lo[i] - o[i]) / d[i];
      outside = true;
    } else if (o[i] > hi[i]) {
      t[i] = (hi[i] - o[i]) / d[i];
      outside = true;
    }
  }
  if (!outside) {
    hit.x = x0;
    hit.y = y0;
    return true;
  }
  bool found = false;
  float bestT = 0.0f, bestX = 0.0f, bestY = 0.0f;
  for (int i = 0; i < 2; ++i) {
    if (!candidate[i]) continue;
    if (found && !(t[i] < bestT)) continue;
    const float px = x0 + t[i] * dx, py = y0 + t[i] * dy;
    // The crossing is widened by 0.005 each way along the segment, so rounding does not push a
    // border point off the rectangle.
    float ax = px - 0.005f * dx, bx = px + 0.005f * dx;
    float ay = py - 0.005f * dy, by = py + 0.005f * dy;
    if (ax > bx) {
      const float s = ax;
      ax = bx;
      bx = s;
    }
    if (ay > by) {
      const float s = ay;
      ay = by;
      by = s;
    }
    if (bx >= lo[0] && ax <= hi[0] && by >= lo[1] && ay <= hi[1]) {
      found = true;
      bestT = t[i];
      bestX = px;
      bestY = py;
    }
  }
  if (!found || bestT < 0.0f) return false;
  // hit is written even when the crossing lies past the segment's end and the result is false.
  hit.x = bestX;
  hit.y = bestY;
  return bestT <= len;
}

bool IntersectsSegmentRect2D(float x0, float y0, float x1, float y1, const Z_Rect& rect) {
  Z_Point2D hit;
  return IntersectSegmentRect2D(x0, y0, x1, y1, rect, hit);
}
