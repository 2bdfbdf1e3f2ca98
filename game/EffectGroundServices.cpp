#include "game/EffectGroundServices.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "effects/EffectGroundHooks.h"
#include "effects/GroundCollisionQuery.h"
#include "foundation/Z_LineSegment.h"
#include "game/World.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "render/SurfaceTriangle.h"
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

// The nearest crossing of the step with a walkable object surface (bridges,
// platforms); the normal faces the side the step came from.
bool SweepWalkableSurfaces(const Z_Vector& from, const Z_Vector& to, Z_Vector& at, Z_Vector& normal) {
  const std::vector<WalkableSurfaceSet*>& sets = WalkableSurfaceManager::ActiveSets();
  if (sets.empty()) return false;
  const Z_Vector d{to.x - from.x, to.y - from.y, to.z - from.z, 0.0f};
  const float length = d.Length();
  if (!(length > 0.0f)) return false;
  const Z_LineSegment ray(from, Z_Vector{d.x / length, d.y / length, d.z / length, 0.0f});
  float best = length * length;
  const SurfaceTriangle* found = nullptr;
  for (const WalkableSurfaceSet* set : sets) {
    Z_Vector hit;
    const SurfaceTriangle* t = set->PickTriangle(ray, hit, 0);
    if (!t) continue;
    const float d2 = DistanceSquared(from, hit);
    if (d2 > best) continue;
    best = d2;
    at = hit;
    found = t;
  }
  if (!found) return false;
  normal = found->plane.normal;
  if (normal.x * d.x + normal.y * d.y + normal.z * d.z > 0.0f) normal = Z_Vector{-normal.x, -normal.y, -normal.z, 0.0f};
  return true;
}

// The walkable object surface under a point when it lies nearer the point's
// height than the terrain does (the walkable height's rule).
const SurfaceTriangle* WalkableTriangleUnder(const Z_Vector& p, float terrainHeight, float& height) {
  if (WalkableSurfaceManager::ActiveSets().empty()) return nullptr;
  SurfaceTriangle* t = nullptr;
  if (!WalkableSurfaceManager::FindWalkableObjectAt(p, FLT_MAX, t, 0) || !t) return nullptr;
  const float h = t->plane.GetZAt(p.x, p.y);
  if (!(std::fabs(h - p.z) < std::fabs(terrainHeight - p.z))) return nullptr;
  height = h;
  return t;
}

}  // namespace

namespace EffectGroundServices {

void Install() { EffectGroundHooks::Set(Collision, HeightAboveGround, GroundNormal); }
void Uninstall() { EffectGroundHooks::Set(nullptr, nullptr, nullptr); }

bool Collision(GroundCollisionQuery& q) {
  const Z_Terrain* terrain = Terrain();
  if (!terrain || q.from == q.to) return false;
  // A walkable object surface is met before the ground under it.
  Z_Vector surfaceAt{}, surfaceNormal{};
  if (SweepWalkableSurfaces(q.from, q.to, surfaceAt, surfaceNormal)) {
    surfaceNormal.Normalize();
    q.contact = Z_Vector{surfaceAt.x + surfaceNormal.x * q.radius, surfaceAt.y + surfaceNormal.y * q.radius,
                         surfaceAt.z + surfaceNormal.z * q.radius, 1.0f};
    q.normal = Z_Vector{surfaceNormal.x, surfaceNormal.y, surfaceNormal.z, 0.0f};
    q.stepFraction = 1.0f;
    q.surfaceKind = terrain->GetGroundTypeAt(surfaceAt.x, surfaceAt.y);
    return true;
  }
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
  q.surfaceKind = water ? kWaterSurface : terrain->GetGroundTypeAt(at.x, at.y);
  return true;
}

float HeightAboveGround(const Z_Vector& p, float radius) {
  const Z_Terrain* terrain = Terrain();
  if (!terrain) return FLT_MAX;  // no battle ground: nothing rests on it
  float x = p.x, y = p.y;
  ClampToMap(*terrain, x, y);
  const float ground = terrain->GetHeight(x, y);
  float h = ground;
  WalkableTriangleUnder(Z_Vector{x, y, p.z, 1.0f}, ground, h);
  const float above = p.z - radius - h - 0.01f;
  // Standing on the terrain, the water over it counts as ground too.
  return std::fabs(h - ground) <= 1e-8f ? above - WaterSurfaces::DepthAt(x, y) : above;
}

namespace {
// The upper normal of the walkable object surface under a point where it is
// the walkable height, else (unless water levels it) the terrain triangle's.
void GroundNormalUnder(const Z_Vector& p, Z_Vector& normal, bool waterIsLevel) {
  const Z_Terrain* terrain = Terrain();
  if (!terrain) return;
  float x = p.x, y = p.y;
  ClampToMap(*terrain, x, y);
  float h = 0.0f;
  if (const SurfaceTriangle* t = WalkableTriangleUnder(Z_Vector{x, y, p.z, 1.0f}, terrain->GetHeight(x, y), h)) {
    normal = t->plane.normal;
    // The surface's upper side, whichever way its corners wind.
    if (normal.z < 0.0f) normal = Z_Vector{-normal.x, -normal.y, -normal.z, 0.0f};
    normal.w = 0.0f;
    return;
  }
  if (waterIsLevel && WaterSurfaces::DepthAt(x, y) > 0.0f) {
    normal = Z_Vector{0.0f, 0.0f, 1.0f, 0.0f};
    return;
  }
  terrain->GetTrianglePlane(x, y, normal);
  normal.w = 0.0f;
}
}  // namespace

void GroundNormal(const Z_Vector& p, Z_Vector& normal) { GroundNormalUnder(p, normal, true); }

void SolidGroundNormal(const Z_Vector& p, Z_Vector& normal) { GroundNormalUnder(p, normal, false); }

}  // namespace EffectGroundServices
