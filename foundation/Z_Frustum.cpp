/*
 * Derives the planes, corner rays, corner points and centre of a view volume, and tests points,
 * spheres and boxes against the planes. Both builders reduce their input to five window positions
 * in units of the half-sizes and pass them to BuildPlanes, which fills the rays first because
 * planes and corners come from them. The tests read only the planes, so a build must come first.
 */
#include "foundation/Z_Frustum.h"

#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"

namespace {

// The ordinary cross product u × v, normalised, w = 1.
Z_Vector UnitCross(const Z_Vector& u, const Z_Vector& v) {
  Z_Vector out{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector::Cross(v, u, out);
  out.NormalizeInPlace();
  out.w = 1.0f;
  return out;
}

Z_Vector Along(const Z_Vector& from, const Z_Vector& dir, float k) {
  return Z_Vector{from.x + dir.x * k, from.y + dir.y * k, from.z + dir.z * k, 1.0f};
}

// The axes are columns of the matrix; forward is the negated third one, as view space looks down
// its negative z axis.
void ViewAxes(const Z_Matrix& v, Z_Vector& r, Z_Vector& u, Z_Vector& f) {
  r = Z_Vector{v.m[0][0], v.m[1][0], v.m[2][0], 1.0f};
  u = Z_Vector{v.m[0][1], v.m[1][1], v.m[2][1], 1.0f};
  f = Z_Vector{-v.m[0][2], -v.m[1][2], -v.m[2][2], 1.0f};
}

}  // namespace

// The members are listed by hand, so a new one stays behind until it is added here.
Z_Frustum& Z_Frustum::operator=(const Z_Frustum& o) {
  if (this == &o) return *this;
  for (int i = 0; i < 6; ++i) {
    planes[i].normal = o.planes[i].normal;
    planes[i].d = o.planes[i].d;
  }
  for (int i = 0; i < 5; ++i) rayDirections[i] = o.rayDirections[i];
  for (int i = 0; i < 8; ++i) corners[i] = o.corners[i];
  centre = o.centre;
  nearDistance = o.nearDistance;
  farDistance = o.farDistance;
  return *this;
}

void Z_Frustum::BuildPlanes(const float px[5], const float py[5], const Z_Vector& r, const Z_Vector& u,
                            const Z_Vector& f, const Z_Vector& e, float n, float fa, float halfW, float halfH) {
  // Each ray runs from the eye to a window point at distance n. With n = 1 and halfW = 2, px = -1
  // gives 1 forward and 2 to the left before normalising.
  for (int k = 0; k < 5; ++k) {
    const float a = halfW * px[k], b = halfH * py[k];
    Z_Vector d{f.x * n + r.x * a + u.x * b, f.y * n + r.y * a + u.y * b, f.z * n + r.z * a + u.z * b, 1.0f};
    d.NormalizeInPlace();
    rayDirections[k] = d;
  }
  const Z_Vector* ray = rayDirections;
  // The order inside each UnitCross turns the normal outwards; swapped rays would make the tests
  // reject the inside. The side planes pass through the eye, where the rays meet.
  Z_Plane::Set(UnitCross(ray[1], ray[0]), e, planes[kLeft]);
  Z_Plane::Set(UnitCross(ray[3], ray[2]), e, planes[kRight]);
  Z_Vector back{-ray[4].x, -ray[4].y, -ray[4].z, 1.0f};
  back.NormalizeInPlace();
  Z_Plane::Set(back, Along(e, ray[4], n), planes[kNear]);
  Z_Vector ahead = ray[4];
  ahead.NormalizeInPlace();
  Z_Plane::Set(ahead, Along(e, ray[4], fa), planes[kFar]);
  Z_Plane::Set(UnitCross(ray[2], ray[1]), e, planes[kTop]);
  Z_Plane::Set(UnitCross(ray[0], ray[3]), e, planes[kBottom]);

  Z_Plane nearWork, farWork;
  Z_Plane::Set(ray[4], Along(e, f, n), nearWork);
  Z_Plane::Set(ray[4], Along(e, f, fa), farWork);
  for (int k = 0; k < 4; ++k) {
    Z_Plane::IntersectRay(ray[k], nearWork, e, corners[2 * k]);
    Z_Plane::IntersectRay(ray[k], farWork, e, corners[2 * k + 1]);
  }
  Z_Vector sum{0.0f, 0.0f, 0.0f, 1.0f};
  for (const Z_Vector& c : corners) {
    sum.x += c.x;
    sum.y += c.y;
    sum.z += c.z;
  }
  centre = sum / 8.0f;
}

void Z_Frustum::BuildFromView(const Z_Matrix& view, const Z_Vector& eyePosition, float n, float f, float halfW,
                              float halfH) {
  // Must precede BuildPlanes: n also places the window and so sets the opening angle.
  if (f < n) {
    const float s = n;
    n = f;
    f = s;
  }
  ViewAxes(view, right, up, forward);
  static const float px[5] = {-1.0f, -1.0f, 1.0f, 1.0f, 0.0f};
  static const float py[5] = {-1.0f, 1.0f, 1.0f, -1.0f, 0.0f};
  BuildPlanes(px, py, right, up, forward, eyePosition, n, f, halfW, halfH);
  nearDistance = n;
  farDistance = f;
  halfWidth = halfW;
  halfHeight = halfH;
  eye = eyePosition;
}

void Z_Frustum::BuildFromScreenRect(int32_t left, int32_t top, int32_t rightPx, int32_t bottom, uint32_t width,
                                    uint32_t height, const Z_Matrix& view, const Z_Vector& eyePosition, float n,
                                    float f, float halfW, float halfH) {
  if (f < n) {
    const float s = n;
    n = f;
    f = s;
  }
  Z_Vector r, u, fw;
  ViewAxes(view, r, u, fw);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // Pixels become 0..2 here and -1..1 below, y flipped because rows count downwards. On a width of
  // 800, left 200 and rightPx 600 give 0.5 and 1.5, then -0.5 and 0.5.
  float L = 2.0f * static_cast<float>(left) / w, R = 2.0f * static_cast<float>(rightPx) / w;
  float T = 2.0f * static_cast<float>(top) / h, B = 2.0f * static_cast<float>(bottom) / h;
  auto absf = [](float v) { return v < 0.0f ? -v : v; };
  // With no width or height, corner rays would coincide and their cross product would vanish.
  if (absf(L - R) < 0.01f) R = L + 0.01f;
  if (absf(T - B) < 0.01f) B = T + 0.01f;
  if (L > R) {
    const float s = L;
    L = R;
    R = s;
  }
  if (T > B) {
    const float s = T;
    T = B;
    B = s;
  }
  const float x0 = L - 1.0f, x1 = R - 1.0f, yTop = 1.0f - T, yBottom = 1.0f - B;
  const float px[5] = {x0, x0, x1, x1, x0 + (x1 - x0) * 0.5f};
  const float py[5] = {yBottom, yTop, yTop, yBottom, yTop + (yBottom - yTop) * 0.5f};
  BuildPlanes(px, py, r, u, fw, eyePosition, n, f, halfW, halfH);
  nearDistance = n;
  farDistance = f;
  eye = eyePosition;
  halfWidth = static_cast<float>(rightPx - left) * halfW / w;
  halfHeight = static_cast<float>(bottom - top) * halfH / h;
  // The centre ray exists only after BuildPlanes. An off-centre rectangle looks aside from the
  // camera's forward, so the axes are rebuilt round it.
  forward = rayDirections[4];
  right = UnitCross(forward, u);
  up = UnitCross(right, forward);
}

bool Z_Frustum::ContainsPoint(const Z_Vector& p) const {
  for (const Z_Plane& pl : planes)
    if (!(Z_Plane::Distance(pl, p) < 0.0f)) return false;
  return true;
}

// Errs towards visible: near an edge, a sphere can be within radius of each plane yet miss the
// volume.
bool Z_Frustum::IntersectsSphere(const Z_Vector& c, float radius) const {
  if (radius < 0.0f) return false;
  for (const Z_Plane& pl : planes)
    if (Z_Plane::Distance(pl, c) > radius) return false;
  return true;
}

bool Z_Frustum::TestSphere(const Z_Vector& c, float radius, bool& inside) const {
  inside = false;
  if (radius < 0.0f) return false;
  float d[6];
  bool all = true;
  // With radius 2, a distance of -2 counts as inside that plane, 1 as straddling and 3 as outside.
  for (int i = 0; i < 6; ++i) {
    d[i] = Z_Plane::Distance(planes[i], c);
    if (!(d[i] <= -radius)) all = false;
  }
  if (all) {
    inside = true;
    return true;
  }
  for (int i = 0; i < 6; ++i)
    if (d[i] > radius) return false;
  return true;
}

bool Z_Frustum::IntersectsBox(const Z_OrientedBox& box) const {
  return IntersectsSphere(box.centre, box.halfExtents.Length());
}
