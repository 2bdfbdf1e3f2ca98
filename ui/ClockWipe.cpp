#include "ui/ClockWipe.h"

#include <cmath>

#include "foundation/SineTable.h"
#include "render/UVAnimationCache.h"
#include "render/Z_TextureManager.h"
#include "ui/ClockWipeManager.h"
#include "ui/ScreenVertex.h"

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

// Pixel positions land on texel centres: truncated toward zero, less half a pixel.
float Snap(float v) { return std::trunc(v) - 0.5f; }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

struct Point {
  float x, y, u, v;
};

}  // namespace

void ClockWipe::ClearLink() {
  if (linkedGear != -1) ClockWipeManager::ClearGearReference(linkedGear);
  linkedGear = -1;
}

void ClockWipe::ReleaseTexture() {
  if (texture) Z_TextureManager::ReleaseTexture(texture);
  texture = 0;
}

void ClockWipe::Reset() {
  ClearLink();
  ReleaseTexture();
  uvAnimation = -1;
  x = y = width = height = 0.0f;
  color = Z_Color(0xFFFFFFFFu);
  durationMs = 0;
  speed = 1.0f;
  progress = 0.0f;
  uLeft = vTop = uRight = vBottom = 0.0f;
  firstVertex = 0;
  triangleCount = 0;
}

void ClockWipe::SetPicture(int32_t uvAnimationIndex) {
  ReleaseTexture();
  uvAnimation = uvAnimationIndex;
  if (uvAnimationIndex < 0) return;
  UVAnimationCache& cache = UVAnimationCache::Instance();
  const uint32_t handle = cache.Acquire(uint32_t(uvAnimationIndex));
  if (const UVAnimation* a = cache.Get(handle)) {
    float uv[4][2] = {};
    a->GetFrameUVs(0, uv, a->rotation, a->flip);
    // Slot 2 is the top-left pair, slot 1 the bottom-right one.
    uLeft = uv[2][0];
    vTop = uv[2][1];
    uRight = uv[1][0];
    vBottom = uv[1][1];
    if (a->texture) texture = Z_TextureManager::AddRef(a->texture);
  }
  if (handle) cache.Release(handle);
}

void ClockWipe::SetLinkedGear(int32_t gearId) {
  ClearLink();
  linkedGear = gearId;
}

void ClockWipe::BuildFan(ScreenVertex* out, float screenWidth, float screenHeight) {
  // A saved or mistaken progress outside 0..1 would ask for more than the ten
  // vertices reserved for the entry.
  const float p = progress > 0.0f ? (progress < 1.0f ? progress : 1.0f) : 0.0f;
  const float X = x * screenWidth, Y = y * screenHeight;
  const float w = width * screenWidth, h = height * screenHeight;
  const float s = w * 0.5f;
  const float uMid = (uLeft + uRight) * 0.5f, vMid = (vTop + vBottom) * 0.5f;
  const float fan = std::ceil((1.0f - p) * 8.0f);
  triangleCount = fan > 0.0f ? (fan < 8.0f ? uint32_t(fan) : 8u) : 0u;

  auto put = [&](uint32_t i, const Point& pt) {
    ScreenVertex& v = out[i];
    v = ScreenVertex{};
    v.x = pt.x;
    v.y = pt.y;
    v.color = color.argb;
    v.u = pt.u;
    v.v = pt.v;
  };
  put(0, {Snap(X + w * 0.5f), Snap(Y + h * 0.5f), uMid, vMid});

  // The fixed points counter-clockwise from 12 o'clock.
  const Point fixed[8] = {
      {Snap(X + s), Snap(Y), uMid, vTop},         {Snap(X), Snap(Y), uLeft, vTop},
      {Snap(X), Snap(Y + s), uLeft, vMid},        {Snap(X), Snap(Y + h), uLeft, vBottom},
      {Snap(X + s), Snap(Y + h), uMid, vBottom},  {Snap(X + w), Snap(Y + h), uRight, vBottom},
      {Snap(X + w), Snap(Y + s), uRight, vMid},   {Snap(X + w), Snap(Y), uRight, vTop},
  };

  const float A = p * 360.0f;  // degrees clockwise from 12 o'clock
  Point b{0.0f, 0.0f, 0.0f, 0.0f};
  uint32_t k = 0;
  if (A < 360.0f) {
    const float radians = A * kRadiansPerDegree;
    const float t = FastSin(radians) / FastCos(radians);
    float bx = 0.0f, by = 0.0f;
    // The ray meets the border on one edge; it is kept on that edge, so a
    // table value a hair off at an octant's start still lands on the corner.
    if (A < 45.0f || A >= 315.0f) {
      bx = Clamp(X + s + s * t, X, X + w);
      by = Y;
    } else if (A < 135.0f) {
      bx = X + w;
      by = Clamp(Y + s - s / t, Y, Y + h);
    } else if (A < 225.0f) {
      bx = Clamp(X + s - s * t, X, X + w);
      by = Y + h;
    } else {
      bx = X;
      by = Clamp(Y + s + s / t, Y, Y + h);
    }
    const float fu = w != 0.0f ? (bx - X) / w : 0.0f;
    const float fv = h != 0.0f ? (by - Y) / h : 0.0f;
    b = {Snap(bx), Snap(by), uLeft + fu * (uRight - uLeft), vTop + fv * (vBottom - vTop)};
    // The fixed points after P0 that the sweep has not reached yet.
    k = 7;
    for (uint32_t i = 1; i <= 7; ++i)
      if (A >= 45.0f * float(i)) --k;
  }
  // The fan never reaches past the vertices written for it.
  if (triangleCount > k + 1) triangleCount = k + 1;
  for (uint32_t i = 0; i <= k; ++i) put(1 + i, fixed[i]);
  put(k + 2, b);
}
