/*
 * Clips a segment in place to a range on x or y: Clip picks a branch by the segment's direction
 * along the axis, rejects a segment wholly outside, and has MoveTo slide whichever ends stick out.
 */
#include "foundation/Z_LineSegment.h"

void InitLineSegment(Z_LineSegment& s) {
  s.start = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  s.end = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
}

void Z_LineSegment::Set(float x0, float y0, float z0, float x1, float y1, float z1) {
  start.x = x0;
  start.y = y0;
  start.z = z0;
  end.x = x1;
  end.y = y1;
  end.z = z1;
}

namespace {

float& Axis(Z_Vector& v, int axis) { return axis == 0 ? v.x : v.y; }

// Moves `moved` along the segment to coordinate value on the axis; t is
// measured from `from` toward `to`.
void MoveTo(Z_Vector& moved, const Z_Vector& from, const Z_Vector& to, int axis, float value) {
  // Copies are needed because Clip passes the same point as moved and from.
  Z_Vector a = from, b = to;
  const float t = (value - Axis(a, axis)) / (Axis(b, axis) - Axis(a, axis));
  moved.x = a.x + t * (b.x - a.x);
  moved.y = a.y + t * (b.y - a.y);
  moved.z = a.z + t * (b.z - a.z);
  Axis(moved, axis) = value;
}

bool Clip(Z_LineSegment& seg, int axis, float a, float b) {
  const float s = Axis(seg.start, axis), e = Axis(seg.end, axis);
  if (s < e) {
    if (s >= a && e <= b) return true;
    if (e < a || s > b) return false;
    if (s < a) MoveTo(seg.start, seg.start, seg.end, axis, a);
    // With x running from 0 to 10 and a range of 2 to 6, start is already at 2, so t = (6 - 2) /
    // (10 - 2) = 0.5.
    if (b < Axis(seg.end, axis)) MoveTo(seg.end, seg.start, seg.end, axis, b);
    return true;
  }
  // Equal ends also come here and leave by one of these two returns, so their zero distance never
  // becomes a divisor.
  if (e >= a && s <= b) return true;
  if (s < a || e > b) return false;
  if (e < a) MoveTo(seg.end, seg.end, seg.start, axis, a);
  if (b < Axis(seg.start, axis)) MoveTo(seg.start, seg.end, seg.start, axis, b);
  return true;
}

}  // namespace

bool Z_LineSegment::ClipToXRange(float a, float b) { return Clip(*this, 0, a, b); }
bool Z_LineSegment::ClipToYRange(float a, float b) { return Clip(*this, 1, a, b); }
