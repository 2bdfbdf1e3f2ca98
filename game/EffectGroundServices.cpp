#include "game/EffectGroundServices.h"

#include <algorithm>
#include <cfloat>

#include "effects/EffectGroundHooks.h"
#include "effects/GroundCollisionQuery.h"
#include "foundation/Z_LineSegment.h"
#include "game/World.h"
#include "terrain/WaterSurfaces.h"
#include "terrain/Z_Terrain.h"

namespace {

const Z_Terrain* Terrain() { return World::Battle().GetTerrain(); }

// x and y kept inside the map.
void ClampToMap(const Z_Terrain& t, float& x, float& y) {
  x = std::clamp(x, 0.0f, std::max(t.Width() - 0.01f, 0.0f));
  y = std::clamp(y, 0.0f, std::max(t.Depth() - 0.01f, 0.0f));
}

float DistanceSquared(const Z_Vector& a, const Z_Vector& b) { return Z_Vector::DistanceSquared(a, b); }

// The share of the step from `from` to `to` at which `at` lies, in the first
// of z, y and x in which the ends differ, kept within the step.
float StepFraction(const Z_Vector& from, const Z_Vector& to, const Z_Vector& at) {
  float f = 1.0f;
  if (to.z != from.z)
    f = (at.z - from.z) / (to.z - from.z);
  else if (to.y != from.y)
    f = (at.y - from.y) / (to.y - from.y);
  else if (to.x != from.x)
    f = (at.x - from.x) / (to.x - from.x);
  return f >= 0.0f ? std::min(f, 1.0f) : 0.0f;
}

}  // namespace

namespace EffectGroundServices {

void Install() { EffectGroundHooks::Set(Collision, HeightAboveGround, GroundNormal); }
void Uninstall() { EffectGroundHooks::Set(nullptr, nullptr, nullptr); }

bool Collision(GroundCollisionQuery& q) {
  const Z_Terrain* terrain = Terrain();
  if (!terrain || q.from == q.to) return false;
  const Z_LineSegment step(q.from, q.to);
  Z_Vector groundAt{}, groundNormal{0.0f, 0.0f, 1.0f, 0.0f}, waterAt{}, waterNormal{0.0f, 0.0f, 1.0f, 0.0f};
  bool ground = terrain->IntersectSegment(step, groundAt, &groundNormal);
  bool water = WaterSurfaces::IntersectSegment(step, waterAt, &waterNormal);
  // Both hit: the contact nearer the start of the step, the water on a tie.
  auto keepNearer = [&] {
    if (ground && water) (DistanceSquared(q.from, waterAt) <= DistanceSquared(q.from, groundAt) ? ground : water) = false;
  };
  float fraction = 1.0f;
  if (!ground && !water) {
    ground = terrain->IntersectSphere(q.to, q.radius, groundAt, &groundNormal);
    water = WaterSurfaces::IntersectSphere(q.to, q.radius, waterAt, &waterNormal);
    if (!ground && !water) return false;
    keepNearer();
    fraction = StepFraction(q.from, q.to, water ? waterAt : groundAt);
  }
  keepNearer();
  Z_Vector normal = water ? waterNormal : groundNormal;
  normal.Normalize();
  const Z_Vector& at = water ? waterAt : groundAt;
  q.contact = Z_Vector{at.x + normal.x * q.radius, at.y + normal.y * q.radius, at.z + normal.z * q.radius, 1.0f};
  q.normal = Z_Vector{normal.x, normal.y, normal.z, 0.0f};
  q.stepFraction = fraction;
  q.surfaceKind = water ? kWaterSurface : 0;
  return true;
}

float HeightAboveGround(const Z_Vector& p, float radius) {
  const Z_Terrain* terrain = Terrain();
  if (!terrain) return FLT_MAX;  // no battle ground: nothing rests on it
  float x = p.x, y = p.y;
  ClampToMap(*terrain, x, y);
  const float h = terrain->GetHeight(x, y);
  // The walkable height is the terrain's here, so the water on it counts too.
  return p.z - radius - h - 0.01f - WaterSurfaces::DepthAt(x, y);
}

void GroundNormal(const Z_Vector& p, Z_Vector& normal) {
  const Z_Terrain* terrain = Terrain();
  if (!terrain) return;
  float x = p.x, y = p.y;
  ClampToMap(*terrain, x, y);
  if (WaterSurfaces::DepthAt(x, y) > 0.0f) {
    normal = Z_Vector{0.0f, 0.0f, 1.0f, 0.0f};
    return;
  }
  terrain->GetTrianglePlane(x, y, normal);
  normal.w = 0.0f;
}

}  // namespace EffectGroundServices
