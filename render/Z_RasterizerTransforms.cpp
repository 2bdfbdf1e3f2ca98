// The camera side of Z_Rasterizer: world, view and projection transforms, the
// view's half extents at the near plane, the frustum and camera axes, pick
// rays and the projection of world points to pixels. Matrices are row-vector
// (p' = p * M); the view is right-handed.
#include <cmath>
#include <cstring>

#include "foundation/SineTable.h"
#include "foundation/Z_Frustum.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Rect.h"
#include "foundation/Z_Vector.h"
#include "platform/GfxDevice.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerState.h"

using namespace platform;

namespace {

Z_RasterizerState& R = g_rasterizer;

// Copies the elements as raw bytes, so both matrix types must hold the same floats in the same
// order.
GfxMatrix ToGfx(const Z_Matrix& m) {
  GfxMatrix g;
  std::memcpy(g.m, m.m, sizeof g.m);
  return g;
}

void SendTransform(uint32_t state, const Z_Matrix& m, int error) {
  // Without a device the setters still update the matrices and camera values in g_rasterizer; only
  // the sending is left out.
  if (!R.device) return;
  GfxResult r = R.device->SetTransform(state, ToGfx(m));
  if (GfxFailed(r)) Z_Rasterizer::ReportError(error, r);
}

// a x b in the usual right-handed sense.
Z_Vector CrossOf(const Z_Vector& a, const Z_Vector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 1.0f};
}

float DotOf(const Z_Vector& a, const Z_Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Z_Vector Unit(const Z_Vector& v) {
  float len = std::sqrt(DotOf(v, v));
  // A zero vector comes back as zero instead of being divided by its length.
  if (len == 0.0f) return {0.0f, 0.0f, 0.0f, 1.0f};
  return {v.x / len, v.y / len, v.z / len, 1.0f};
}

// The right-handed look-at view.
void LookAtRH(const Z_Vector& eye, const Z_Vector& at, const Z_Vector& up, Z_Matrix& out) {
  // z points from the target back to the eye, because a right-handed view looks along its negative
  // z axis.
  Z_Vector z = Unit({eye.x - at.x, eye.y - at.y, eye.z - at.z, 1.0f});
  // up must not be parallel to the line of sight: the cross product would then be zero, and x and
  // y would both vanish.
  Z_Vector x = Unit(CrossOf(up, z));
  // No Unit is needed here, since z and x are already perpendicular and of length 1.
  Z_Vector y = CrossOf(z, x);
  out.m[0][0] = x.x; out.m[0][1] = y.x; out.m[0][2] = z.x; out.m[0][3] = 0.0f;
  out.m[1][0] = x.y; out.m[1][1] = y.y; out.m[1][2] = z.y; out.m[1][3] = 0.0f;
  out.m[2][0] = x.z; out.m[2][1] = y.z; out.m[2][2] = z.z; out.m[2][3] = 0.0f;
  // The last row moves the eye to the origin. With the eye at (0, -5, 0) looking at the origin and
  // up (0, 0, 1), z is (0, -1, 0) and m[3][2] is -5, so the target lies 5 units in front.
  out.m[3][0] = -DotOf(x, eye);
  out.m[3][1] = -DotOf(y, eye);
  out.m[3][2] = -DotOf(z, eye);
  out.m[3][3] = 1.0f;
}

// Column j of the view's rotation part is camera axis j in world space: 0 right, 1 up, 2 backward.
Z_Vector Column(const Z_Matrix& m, int j) { return {m.m[0][j], m.m[1][j], m.m[2][j], 1.0f}; }

// Reads the view, the eye, the plane distances and the half extents, so callers store the values
// they change before calling it.
void RebuildFrustum() {
  R.frustum.BuildFromView(R.view, R.eye, R.projectionParameters.nearPlane, R.projectionParameters.farPlane,
                          R.halfWidth, R.halfHeight);
}

}  // namespace

void Z_Rasterizer::InitMatrices() {
  Z_Matrix identity;
  identity.Identity();
  SetWorldMatrix(identity);
  // Set before the view, because SetViewMatrix tests the eye's distance against nearPlane. The
  // frustum it builds still has the earlier half extents; SetProjectionMatrix then rebuilds it
  // with the new ones.
  R.projectionParameters = Z_ProjectionParameters{};
  SetViewMatrix({0.0f, -5.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f});
  SetProjectionMatrix(Z_ProjectionParameters{});
  if (!R.device) return;
  GfxViewport vp;
  GfxResult r = R.device->GetViewport(vp);
  if (GfxFailed(r)) ReportError(38, r);
  else R.viewport = Z_Viewport{vp.x, vp.y, vp.width, vp.height, vp.minZ, vp.maxZ};
}

void Z_Rasterizer::SetWorldMatrix(const Z_Matrix& world) {
  R.world = world;
  SendTransform(GfxTS::World, world, 39);
}

void Z_Rasterizer::SetViewMatrix(const Z_Vector& eye, const Z_Vector& target, const Z_Vector& up) {
  float nearPlane = R.projectionParameters.nearPlane;
  // A target nearer than the near plane is ignored and the whole previous view stays. Comparing
  // squares avoids the root.
  if (Z_Vector::DistanceSquared(eye, target) < nearPlane * nearPlane) return;
  LookAtRH(eye, target, up, R.view);
  SendTransform(GfxTS::View, R.view, 45);
  R.eye = eye;
  R.target = target;
  R.up = up;
  RebuildFrustum();
  R.cameraUp = Column(R.view, 1);
  Z_Vector back = Column(R.view, 2);
  R.cameraForward = {-back.x, -back.y, -back.z, 1.0f};
  R.cameraRight = CrossOf(R.cameraForward, R.cameraUp);
}

void Z_Rasterizer::SetViewFromDirection(const Z_Vector& direction, const Z_Vector& eye, const Z_Vector& up) {
  if (direction.IsZero()) return;
  Z_Vector d = Unit(direction);
  // The target is put one unit beyond the near plane distance, so the distance test in
  // SetViewMatrix does not reject it.
  float reach = R.projectionParameters.nearPlane + 1.0f;
  Z_Vector target{eye.x + d.x * reach, eye.y + d.y * reach, eye.z + d.z * reach, 1.0f};
  SetViewMatrix(eye, target, up);
}

void Z_Rasterizer::SetProjectionMatrix(const Z_ProjectionParameters& p) {
  // The right-handed field-of-view projection, then widened by the aspect so
  // the field of view is horizontal.
  float half = p.fieldOfView * 0.5f;
  float yScale = float(std::cos(double(half)) / std::sin(double(half)));
  float xScale = yScale / p.aspect;
  // Together with m[3][2] this maps view z = -nearPlane to depth 0 and z = -farPlane to depth 1.
  // The two planes must differ, or the divisor is zero.
  float depth = p.farPlane / (p.nearPlane - p.farPlane);
  Z_Matrix& m = R.projection;
  std::memset(m.m, 0, sizeof m.m);
  // The aspect cancels out here and stays in the y scale. For a 90 degree field and aspect 4/3,
  // half is 45 degrees, so m[0][0] is 1 and m[1][1] is 1.333.
  m.m[0][0] = xScale * p.aspect;
  m.m[1][1] = yScale * p.aspect;
  m.m[2][2] = depth;
  // Puts -z into w, so that points in front of the eye get a positive w to be divided by.
  m.m[2][3] = -1.0f;
  m.m[3][2] = p.nearPlane * depth;
  SendTransform(GfxTS::Projection, m, 48);
  R.projectionParameters = p;
  R.orthographic = false;
  // Half the near rectangle in world units. In the 90 degree, 4/3 case with nearPlane 1 it is 1
  // wide and 0.75 high.
  R.halfWidth = p.nearPlane * FastSin(half) / FastCos(half);
  R.halfHeight = R.halfWidth / p.aspect;
  RebuildFrustum();
}

void Z_Rasterizer::SetOrthographicProjection(const Z_ProjectionParameters& p) {
  Z_Matrix& m = R.projection;
  std::memset(m.m, 0, sizeof m.m);
  m.m[0][0] = 2.0f / p.orthoWidth * p.aspect;
  m.m[1][1] = 2.0f / p.orthoHeight * p.aspect;
  // Depth again runs from 0 at the near plane to 1 at the far plane, but linearly, because w stays
  // 1 and nothing is divided by distance.
  m.m[2][2] = 1.0f / (p.nearPlane - p.farPlane);
  m.m[3][2] = p.nearPlane / (p.nearPlane - p.farPlane);
  m.m[3][3] = 1.0f;
  SendTransform(GfxTS::Projection, m, 48);
  R.projectionParameters = p;
  R.orthographic = true;
  R.halfWidth = p.orthoWidth * 0.5f;
  R.halfHeight = p.orthoHeight * 0.5f;
}

const Z_Matrix& Z_Rasterizer::GetWorldMatrix() { return R.world; }
const Z_Matrix& Z_Rasterizer::GetViewMatrix() { return R.view; }
const Z_Matrix& Z_Rasterizer::GetProjectionMatrix() { return R.projection; }
const Z_ProjectionParameters& Z_Rasterizer::GetProjectionParameters() { return R.projectionParameters; }
bool Z_Rasterizer::IsOrthographic() { return R.orthographic; }

void Z_Rasterizer::GetViewParameters(Z_Vector& eye, Z_Vector& target, Z_Vector& up) {
  eye = R.eye;
  target = R.target;
  up = R.up;
}

void Z_Rasterizer::GetCameraRightVector(Z_Vector& out) { out = R.cameraRight; }
void Z_Rasterizer::GetCameraForwardVector(Z_Vector& out) { out = R.cameraForward; }
void Z_Rasterizer::GetCameraUpVector(Z_Vector& out) { out = R.cameraUp; }
float Z_Rasterizer::GetHalfWidth() { return R.halfWidth; }
float Z_Rasterizer::GetHalfHeight() { return R.halfHeight; }
const Z_Frustum& Z_Rasterizer::GetFrustum() { return R.frustum; }

// Fills the caller's frustum for a pixel rectangle and leaves R.frustum alone. The edges are cut
// to whole pixels, and a negative screen size becomes 0 before the unsigned cast.
void Z_Rasterizer::BuildViewFrustum(Z_Frustum& frustum, const Z_Rect& pixels) {
  int w = 0, h = 0;
  GetScreenSize(w, h);
  frustum.BuildFromScreenRect(int32_t(pixels.minX), int32_t(pixels.minY), int32_t(pixels.maxX),
                              int32_t(pixels.maxY), uint32_t(w > 0 ? w : 0), uint32_t(h > 0 ? h : 0), R.view, R.eye,
                              R.projectionParameters.nearPlane, R.projectionParameters.farPlane, R.halfWidth,
                              R.halfHeight);
}

bool Z_Rasterizer::IsSphereInView(const Z_Vector& centre, float radius) {
  return R.frustum.IntersectsSphere(centre, radius);
}

bool Z_Rasterizer::ClassifySphere(const Z_Vector& centre, float radius, bool& whollyInside) {
  return R.frustum.TestSphere(centre, radius, whollyInside);
}

// x and y count from the rectangle's own top left corner, since only its size enters the sum. The
// result is a unit direction in world space; the ray starts at the eye.
void Z_Rasterizer::GetPickRay(const Z_Rect& pixels, int x, int y, Z_Vector& direction) {
  float w2 = (pixels.maxX - pixels.minX) * 0.5f;
  float h2 = (pixels.maxY - pixels.minY) * 0.5f;
  // Maps the pixel to the near rectangle: in one 800 wide, x = 600 gives (600 - 400) / 400, half
  // of halfWidth to the right. An empty rectangle gives 0.
  float sx = w2 != 0.0f ? R.halfWidth * (float(x) - w2) / w2 : 0.0f;
  // Negated because pixel rows grow downwards while the camera's y axis points up.
  float sy = h2 != 0.0f ? -R.halfHeight * (float(y) - h2) / h2 : 0.0f;
  float n = R.projectionParameters.nearPlane;
  Z_Vector c0 = Column(R.view, 0), c1 = Column(R.view, 1), c2 = Column(R.view, 2);
  Z_Vector d{sx * c0.x + sy * c1.x - n * c2.x, sx * c0.y + sy * c1.y - n * c2.y, sx * c0.z + sy * c1.z - n * c2.z,
             1.0f};
  direction = Unit(d);
}

void Z_Rasterizer::WorldToScreen(const Z_Vector& point, int& x, int& y) {
  Z_Vector p = point;
  Z_Matrix::TransformPoint(R.view, p);
  // A point level with the eye has no projection, and dividing by its z would fail, so it is
  // answered as 0, 0.
  if (p.z == 0.0f) {
    x = y = 0;
    return;
  }
  int hw = int(R.viewport.width / 2), hh = int(R.viewport.height / 2);
  float n = R.projectionParameters.nearPlane;
  // z is negative in front of the eye, hence the minus for x and the plus for y. With hw 400 and
  // halfWidth equal to the near distance, a point at x 5, z -10 lands on 400 + 200 = 600.
  x = hw - int(n / R.halfWidth * p.x / p.z * float(hw));
  y = hh + int(n / R.halfHeight * p.y / p.z * float(hh));
}
