#include "game/ProjectileGameRules.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "buildings/Building.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "effects/EffectManager.h"
#include "effects/ProjectileEngine.h"
#include "effects/ProjectileInstance.h"
#include "effects/ProjectileManager.h"
#include "effects/ProjectileType.h"
#include "effects/ProjectileVisuals.h"
#include "effects/ProjectileWeapon.h"
#include "foundation/Z_AxisBox.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Rect.h"
#include "foundation/Z_LineSegment.h"
#include "game/AreaDamage.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/Object.h"
#include "game/World.h"
#include "powers/BattleGearInstancePool.h"
#include "render/Z_Rasterizer.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "terrain/Z_Terrain.h"
#include "units/Unit.h"

namespace {

using namespace object_handle;

constexpr float kMapMargin = 0.1f;
constexpr int32_t kWaterSurface = 8;

ProjectileGameRules::WaterSplash g_waterSplash = nullptr;

Z_Vector V(float x, float y, float z) { return Z_Vector{x, y, z, 1.0f}; }

const Z_Terrain* Terrain() { return World::Battle().GetTerrain(); }

float TerrainHeight(float x, float y) {
  const Z_Terrain* t = Terrain();
  return t ? t->GetHeight(x, y) : 0.0f;
}

bool InsideMap(float x, float y) {
  const Z_Terrain* t = Terrain();
  if (!t) return true;
  return x >= kMapMargin && x <= t->Width() - kMapMargin && y >= kMapMargin && y <= t->Depth() - kMapMargin;
}

int32_t GroundTypeAt(float x, float y) {
  const Z_Terrain* t = Terrain();
  if (!t) return 0;
  const uint8_t id = t->SurfaceGrid().GetTypeAt(x, y);
  const Z_TerrainSurfaceType* type = id ? t->GetSurfaceType(id) : nullptr;
  return type ? int32_t(type->value) : 0;
}

// The one place a shot hurts a unit, so the damage path can change under it.
// (The unit's damage path takes neither the impact point nor the velocity.)
void DamageUnit(Unit& unit, SceneObject* source, float damage, uint32_t elapsed, const Z_Vector& /*at*/,
                const Z_Vector& /*velocity*/, int32_t weapon) {
  unit.TakeDamage(source, damage, elapsed, weapon, true, false, true);
}

// A unit's hit box: its simulation box (its model's box, else a box about
// its feet as wide and tall as its scaled extent). A unit's footprint
// extents stay empty in battle, so a box built from them alone is a line no
// shot ever meets; they serve only a unit without a type.
Z_OrientedBox UnitBox(const Unit& u) {
  Z_OrientedBox out;
  if (u.GetSimulationBox(out)) return out;
  Z_AxisBox box;
  u.GetBounds(box);
  if (!(box.halfExtents.z > 0.0f)) box.halfExtents.z = 1.0f;
  box.centre.z += box.halfExtents.z;
  out.SetCentreAndExtents(box.centre, box.halfExtents);
  return out;
}

Z_OrientedBox BuildingBox(const Building& b) {
  Z_AxisBox box;
  b.GetBounds(box);
  // A model whose first point marks only a spot leaves the bounds without
  // area, a line no shot ever meets: the footprint stands in for them.
  if (!(box.halfExtents.x > 0.0f) || !(box.halfExtents.y > 0.0f)) {
    Z_OrientedBox footprint;
    b.GetFootprintBox(footprint);
    box.halfExtents.x = footprint.halfExtents.x;
    box.halfExtents.y = footprint.halfExtents.y;
    if (footprint.halfExtents.z > box.halfExtents.z) box.halfExtents.z = footprint.halfExtents.z;
  }
  if (!(box.halfExtents.z > 0.0f)) box.halfExtents.z = 1.0f;
  box.centre.z += box.halfExtents.z;
  Z_OrientedBox out;
  out.SetCentreAndExtents(box.centre, box.halfExtents);
  out.orientation = b.rotation;
  return out;
}

// The normal of the face of a box (centre, half extents, orientation)
// nearest a point.
Z_Vector FaceNormal(const Z_Vector& centre, const Z_Vector& half, const Z_Quaternion& orientation,
                    const Z_Vector& point) {
  Z_Quaternion inverse = orientation;
  inverse.x = -inverse.x;
  inverse.y = -inverse.y;
  inverse.z = -inverse.z;
  Z_Vector local{point.x - centre.x, point.y - centre.y, point.z - centre.z, 0.0f};
  Z_Quaternion::RotateVector(inverse, local);
  const float d[3] = {half.x - std::fabs(local.x), half.y - std::fabs(local.y), half.z - std::fabs(local.z)};
  const float c[3] = {local.x, local.y, local.z};
  int axis = 0;
  for (int i = 1; i < 3; ++i)
    if (d[i] < d[axis]) axis = i;
  float n[3] = {0.0f, 0.0f, 0.0f};
  n[axis] = c[axis] < 0.0f ? -1.0f : 1.0f;
  Z_Vector out{n[0], n[1], n[2], 0.0f};
  Z_Quaternion::RotateVector(orientation, out);
  return out;
}

bool Collect(uint32_t value, void* user) {
  static_cast<std::vector<uint32_t>*>(user)->push_back(value);
  return true;
}

void Gather(SpatialIndexes::Which which, const Z_Rect& rect, std::vector<uint32_t>& out) {
  out.clear();
  ObjectIntervalIndex& index = SpatialIndexes::Get(which);
  if (index.UsedCount() != 0) index.ForEachInRect(&Collect, &out, rect, false);
}

ObjectHandle HandleOf(uint32_t value, uint32_t kind) { return (value & kSlotMask) | (kind << kKindShift); }

// Shots of units and buildings spare their player's allies; a script's shot
// (no such source) strikes anyone.
bool Spared(const ProjectileRecord& r, int32_t owner) {
  return (r.sourceKind == kUnit || r.sourceKind == kBuilding) && r.player >= 0 &&
         PlayerManager::AreAllied(owner, r.player);
}

float Extent(const ProjectileInstance& p, const Z_Vector& a, const Z_Vector& b) {
  const ProjectileCollision& c = p.type->collision;
  switch (c.shape) {
    case ProjectileCollision::kSphere: return c.radius;
    case ProjectileCollision::kBox: return 0.5f * std::max(c.box[0], std::max(c.box[1], c.box[2]));
    default: return std::sqrt(Z_Vector::DistanceSquared(a, b));
  }
}

bool Contains(const std::vector<uint32_t>& list, uint32_t h) {
  return std::find(list.begin(), list.end(), h) != list.end();
}

struct Hit {
  ObjectHandle handle = kNone;
  Z_Vector point{};
  Z_Vector normal{0.0f, 0.0f, 1.0f, 0.0f};
};

bool HitUnit(ProjectileInstance& p, const ProjectileRecord& r, const Z_Vector& a, const Z_Vector& b,
             const Z_Rect& rect, int32_t maxTargets, Hit& hit) {
  static std::vector<uint32_t> candidates;
  Gather(SpatialIndexes::kUnits, rect, candidates);
  for (uint32_t value : candidates) {
    // The index knows slots: the slot's unit, when it is live.
    const Unit* u = GetUnitSlotByHandle(HandleOf(value, kUnit));
    if (!u || IsInactive(u->handle) || u->IsDeadOrDying() || u->handle == r.source || u->handle == r.previousTarget) continue;
    if (Spared(r, u->GetOwner())) continue;
    const Z_OrientedBox box = UnitBox(*u);
    // A step that starts inside the box strikes too.
    Z_Vector at{};
    if (!box.IntersectSegment(a, b, at, false)) continue;
    if (maxTargets > 1) {
      // A piercing shot strikes each unit once, and no more than its count.
      if (p.struckHandles.size() >= size_t(maxTargets) || Contains(p.struckHandles, u->handle)) continue;
      p.struckHandles.push_back(u->handle);
    }
    hit.handle = u->handle;
    hit.point = at;
    hit.normal = FaceNormal(box.centre, box.halfExtents, box.orientation, at);
    return true;
  }
  return false;
}

bool HitBuilding(const ProjectileRecord& r, const Z_Vector& a, const Z_Vector& b, const Z_Rect& rect, Hit& hit) {
  static std::vector<uint32_t> candidates;
  Gather(SpatialIndexes::kBuildings, rect, candidates);
  for (uint32_t value : candidates) {
    const Building* bd = GetBuildingSlotByHandle(HandleOf(value, kBuilding));
    if (!bd || IsInactive(bd->handle) || bd->IsDeadOrRemoved() || bd->handle == r.previousTarget || Spared(r, bd->GetOwner())) continue;
    const Z_OrientedBox box = BuildingBox(*bd);
    Z_Vector at{};
    if (!box.IntersectSegment(a, b, at, false)) continue;
    hit.handle = bd->handle;
    hit.point = at;
    hit.normal = FaceNormal(box.centre, box.halfExtents, box.orientation, at);
    return true;
  }
  return false;
}

// Map objects (in the common index or one of the category indexes) by the
// exact triangles of their shown meshes; an object without picking meshes
// lets shots pass. The triangle's surface kind is the hit's surface.
bool HitObject(const ProjectileRecord& r, const Z_Vector& a, const Z_Vector& b, const Z_Rect& rect, Hit& hit,
               int32_t& surface) {
  static std::vector<uint32_t> candidates;
  const Z_LineSegment segment(a, b);
  for (SpatialIndexes::Which which : {SpatialIndexes::kObjects, SpatialIndexes::kObjectCategory0,
                                      SpatialIndexes::kObjectCategory1, SpatialIndexes::kObjectCategory2,
                                      SpatialIndexes::kObjectCategory3}) {
    Gather(which, rect, candidates);
    for (uint32_t value : candidates) {
      Object* o = GetObjectSlotByHandle(HandleOf(value, kMapObject));
      if (!o || IsInactive(o->GetHandle()) || o->IsDead() || o->GetHandle() == r.previousTarget) continue;
      if (o->GetOwner() >= 0 && Spared(r, o->GetOwner())) continue;
      Z_AxisBox bounds;
      o->GetBounds(bounds);
      Z_OrientedBox box;
      box.SetCentreAndExtents(bounds.centre, bounds.halfExtents);
      Z_Vector at{};
      if (!box.IntersectSegment(a, b, at, false)) continue;
      Z_Vector normal{0.0f, 0.0f, 1.0f, 0.0f};
      int32_t kind = -1;
      if (!o->IntersectSegment(segment, at, normal, kind)) continue;
      hit = {o->GetHandle(), at, Z_Vector{normal.x, normal.y, normal.z, 0.0f}};
      surface = kind;
      return true;
    }
  }
  return false;
}

// The launch target counts as struck once the shot passed it (target-only
// types), when the type may strike that kind.
bool HitLaunchTarget(const ProjectileInstance& p, const Z_Vector& a, const Z_Vector& b, Hit& hit) {
  const ObjectHandle target = ObjectHandle(p.targetHandle);
  const uint8_t* hits = p.type->collision.hits;
  if (const Unit* u = GetUnitByHandle(target); u && hits[3]) {
    const Z_OrientedBox box = UnitBox(*u);
    if (!ProjectileGameRules::PassedTarget(a, b, u->position)) return false;
    hit = {target, b, FaceNormal(box.centre, box.halfExtents, box.orientation, b)};
    return true;
  }
  if (const Building* bd = GetBuildingByHandle(target); bd && hits[1]) {
    const Z_OrientedBox box = BuildingBox(*bd);
    if (!ProjectileGameRules::PassedTarget(a, b, bd->position)) return false;
    hit = {target, b, FaceNormal(box.centre, box.halfExtents, box.orientation, b)};
    return true;
  }
  if (const Object* o = GetObjectByHandle(target); o && hits[2] && !o->IsDead()) {
    if (!ProjectileGameRules::PassedTarget(a, b, o->position)) return false;
    Z_AxisBox box;
    o->GetBounds(box);
    hit = {target, b, FaceNormal(box.centre, box.halfExtents, Z_Quaternion(), b)};
    return true;
  }
  return false;
}

uint32_t GameTime() { return GameClock::Instance().gameTime; }

bool PlayerColour(int32_t player, uint32_t& colour) {
  const Player* p = PlayerManager::GetPlayer(player);
  if (!p) return false;
  colour = p->colour;
  return true;
}

bool UnitWeaponRanges(ObjectHandle source, int32_t weapon, float& minRange, float& maxRange) {
  const Unit* u = GetUnitByHandle(source);
  if (!u) return false;
  Unit::GetWeaponRanges(u, weapon, minRange, maxRange);
  return true;
}

bool IsActive(ObjectHandle h) { return h != kNone && FindObjectByHandle(h) != nullptr; }

// How fast a unit moves over the ground, per second of game time, from its
// last step: a step is one tick's game time. Not the real time between ticks,
// which the replay speed and the session's pacing stretch or shorten: what a
// tick computes from it would differ from machine to machine and from the
// recording.
bool GroundVelocity(const Unit& u, float& vx, float& vy) {
  const uint32_t interval = GameClock::Instance().renderTime.tickLength;
  if (interval == 0) return false;
  const float perSecond = 1000.0f / float(interval);
  vx = (u.position.x - u.previousPosition.x) * perSecond;
  vy = (u.position.y - u.previousPosition.y) * perSecond;
  return true;
}

// Damage and splash of a struck unit, building or map object; false when
// the handle names none of them.
bool Strike(const ProjectileInstance& p, const ProjectileRecord& r, const ProjectileWeapon* w, ObjectHandle struck) {
  SceneObject* source = FindObjectByHandle(r.source);
  const Z_Vector at = p.position;
  if (Unit* u = GetUnitByHandle(struck)) {
    DamageUnit(*u, source, r.damage, r.elapsed, at, p.velocity, r.weapon);
  } else if (Building* b = GetBuildingByHandle(struck)) {
    // Buildings take no turn from the direction of the blow yet.
    b->TakeDamage(source, r.damage, float(r.elapsed), at, Z_Quaternion(), r.weapon);
  } else if (Object* o = GetObjectByHandle(struck)) {
    o->TakeDamage(source, r.damage, r.elapsed, r.weapon);
  } else {
    return false;
  }
  if (w && w->splashRadius > 0.0f) ApplyAreaDamage(at, source, r.splashDamage, r.weapon, int32_t(r.elapsed), kNone);
  return true;
}


}  // namespace

int32_t ProjectileGameRules::GroundSurface(int32_t g) {
  switch (g) {
    case 0:
    case 4: return 3;
    case 1: return 5;
    case 2: return 2;
    case 3: return 8;
    case 5: return 12;
    default: return g;
  }
}

bool ProjectileGameRules::PassedTarget(const Z_Vector& previous, const Z_Vector& current, const Z_Vector& target) {
  const float nx = current.x - previous.x, ny = current.y - previous.y, nz = current.z - previous.z;
  if (nx == 0.0f && ny == 0.0f && nz == 0.0f) return false;
  const float before = (previous.x - target.x) * nx + (previous.y - target.y) * ny + (previous.z - target.z) * nz;
  const float after = (current.x - target.x) * nx + (current.y - target.y) * ny + (current.z - target.z) * nz;
  return before < 0.0f && after >= 0.0f;
}

float ProjectileGameRules::ChainFactor(float falloff, uint32_t step) {
  return std::max(0.0f, 1.0f - falloff * float(step + 1));
}

bool ProjectileGameRules::AimPoint(ObjectHandle target, const Z_Vector& near, Z_Vector& out) {
  switch (KindOf(target)) {
    case kUnit:
      if (const Unit* u = GetUnitByHandle(target)) {
        const float height = u->aimHeight > 0.0f ? u->aimHeight : 1.0f;
        out = V(u->position.x, u->position.y, u->position.z + height);
        return true;
      }
      return false;
    case kBuilding:
    case kMapObject:
      if (const SceneObject* o = FindObjectByHandle(target)) {
        out = V(o->position.x, o->position.y, o->position.z + 1.0f);
        return true;
      }
      return false;
    default: out = V(near.x, near.y, TerrainHeight(near.x, near.y) + 1.0f); return target == kNone ? false : true;
  }
}

void ProjectileGameRules::AfterMove(ProjectileInstance& p) {
  // What the local player's fog hides is presentation only: the simulation
  // copy stays visible on every machine.
  p.visible = 1;
  if (p.simulation) return;
  // Outside the camera's view nothing of the shot is drawn (a frame that has
  // set no view yet sees everything).
  if (!Z_Rasterizer::IsSphereInView(p.position, 0.0f)) {
    p.visible = 0;
    return;
  }
  const FogOfWar& fog = FogOfWar::Instance();
  if (!fog.IsSetUp()) return;
  float v = fog.GetVisibilityAt(p.position.x, p.position.y);
  if (v > 1.0f) v = 1.0f;
  if (!(v > 0.0f)) {
    p.visible = 0;
    return;
  }
  ProjectileVisuals* visuals = ProjectileEngine::Visuals();
  const ProjectileInstance::Objects& o = p.ShownObjects();
  if (!visuals) return;
  if (o.model) visuals->SetModelOpacity(o.model, v);
  if (o.effect) visuals->SetEffectOpacity(o.effect, v);
  for (Effect* e : o.attached)
    if (e) visuals->SetEffectOpacity(e, v);
}

void ProjectileGameRules::GroundHeight(ProjectileInstance& p) {
  const float x = p.position.x, y = p.position.y;
  if (!Terrain() || !InsideMap(x, y)) return;
  float h = TerrainHeight(x, y);
  if (World::Battle().IsWaterAt(x, y)) h += World::Battle().GetWaterDepthAt(x, y);
  p.groundHeight = h;
}

void ProjectileGameRules::TrackTarget(ProjectileInstance& p) {
  const ObjectHandle target = ObjectHandle(p.targetHandle);
  const uint32_t kind = KindOf(target);
  if (p.targetHandle == -1 || (kind != kUnit && kind != kBuilding && kind != kMapObject)) return;
  const SceneObject* o = FindObjectByHandle(target);
  if (!o) return;
  if (p.motion.mode == ProjectileMotionKey::kBallistic && PassedTarget(p.previousPosition, p.position, o->position))
    return;
  Z_Vector aim{};
  if (AimPoint(target, p.position, aim)) p.target = aim;
}

void ProjectileGameRules::TestObjectHit(ProjectileInstance& p) {
  const ProjectileRecord* r = ProjectileManager::OwnerOf(p);
  if (!r || !p.type) return;
  Z_Vector a{}, b{};
  p.CollisionSegment(a, b);
  const float e = Extent(p, a, b);
  const Z_Rect rect(std::min(a.x, b.x) - e, std::min(a.y, b.y) - e, std::max(a.x, b.x) + e, std::max(a.y, b.y) + e);
  ProjectileWeapon w;
  ProjectileWeapon::Get(r->weapon, w);
  const uint8_t* hits = p.type->collision.hits;
  Hit hit;
  // Units and buildings report no surface of their own yet.
  int32_t surface = 0;
  bool struck = (hits[3] && HitUnit(p, *r, a, b, rect, w.maxTargets, hit)) ||
                (hits[1] && HitBuilding(*r, a, b, rect, hit)) || (hits[2] && HitObject(*r, a, b, rect, hit, surface));
  if (!struck && hits[4]) struck = HitLaunchTarget(p, a, b, hit);
  if (!struck) return;
  // The engine reports only a shot's first impact; each further unit a
  // piercing shot passes through is struck here, by the simulation copy.
  if (p.simulation && w.maxTargets > 1 && p.state != ProjectileInstance::kFlying && KindOf(hit.handle) == kUnit) {
    Strike(p, *r, &w, hit.handle);
    p.targetHandle = int32_t(hit.handle);
    PiercingImpact(p, w);
    return;
  }
  p.struck = 1;
  p.groundStruck = 0;
  p.impactNormal = hit.normal;
  p.targetHandle = int32_t(hit.handle);
  p.surface = surface;
}

void ProjectileGameRules::TestGroundHit(ProjectileInstance& p) {
  if (!p.type || !p.type->collision.hits[0]) return;
  if (const Building* b = GetBuildingByHandle(ObjectHandle(p.targetHandle)); b && !b->IsDeadOrRemoved()) return;
  p.surface = -1;
  Z_Vector a{}, b{};
  p.CollisionSegment(a, b);
  if (!InsideMap(p.position.x, p.position.y)) {
    // Off the map: finished without damage. A presentation copy only
    // waits for its simulation copy to go.
    if (p.simulation)
      if (ProjectileRecord* r = ProjectileManager::OwnerOf(p)) r->finished = 1;
    return;
  }
  const ProjectileCollision& c = p.type->collision;
  bool struck = false;
  if (c.shape == ProjectileCollision::kPoint) {
    struck = a.z > p.previousGroundHeight && b.z <= p.groundHeight;
  } else {
    const float o = c.shape == ProjectileCollision::kSphere
                        ? c.radius
                        : std::sqrt(c.box[0] * c.box[0] * 0.25f + c.box[1] * c.box[1] * 0.25f + c.box[2] * c.box[2] * 0.25f);
    struck = (a.z >= p.previousGroundHeight && b.z < p.groundHeight) || std::fabs(b.z - p.groundHeight) < o;
  }
  if (!struck) return;
  p.struck = 1;
  p.groundStruck = 1;
  p.surface = World::Battle().IsWaterAt(b.x, b.y) ? kWaterSurface : GroundSurface(GroundTypeAt(b.x, b.y));
  // The ripples are the view's, but one copy makes them: the simulation's.
  if (p.surface == kWaterSurface && p.simulation)
    SplashWater(b.x, b.y, kShotSplashRadius, kShotSplashStrength);
}

void ProjectileGameRules::SetWaterSplash(WaterSplash splash) { g_waterSplash = splash; }

void ProjectileGameRules::SplashWater(float x, float y, float radius, float strength) {
  if (g_waterSplash)
    g_waterSplash(x, y, radius, strength, false);
  else
    World::Battle().SplashWater(x, y, radius, strength, false);
}

void ProjectileGameRules::GetImpactNormal(ProjectileInstance& p) {
  if (!p.groundStruck || !Terrain()) return;
  Z_Vector n{0.0f, 0.0f, 1.0f, 0.0f};
  Terrain()->GetTrianglePlane(p.position.x, p.position.y, n);
  p.impactNormal = Z_Vector{n.x, n.y, n.z, 0.0f};
}

void ProjectileGameRules::OnLaunched(ProjectileInstance& p) {
  if (!ProjectileManager::CurrentRecord()) return;
  const ObjectHandle target = ProjectileManager::ContextTarget();
  const int32_t weapon = ProjectileManager::ContextWeapon();
  if (target == kNone || weapon == -1) return;
  ProjectileWeapon w;
  if (ProjectileWeapon::Get(weapon, w)) {
    float turnRate = 0.0f, homing = 0.0f;
    if (ProjectileWeapon::GetProjectileRecord(p.type ? p.type->index : -1, turnRate, homing)) {
      p.turnRate = turnRate;
      p.homingRadius = homing;
    }
  }
  p.targetHandle = int32_t(target);
  const Unit* u = GetUnitByHandle(target);
  if (!u || u->IsDeadOrDying()) return;
  const float ground = TerrainHeight(u->position.x, u->position.y);
  const float aimHeight = p.target.z - ground;
  float vx = 0.0f, vy = 0.0f;
  if (!GroundVelocity(*u, vx, vy) || (std::fabs(vx) < 1e-8f && std::fabs(vy) < 1e-8f)) return;
  const float s = p.motion.speed;
  const float tx = u->position.x, ty = u->position.y;
  const float dx = tx - p.position.x, dy = ty - p.position.y;
  const float qa = vx * vx + vy * vy - s * s;
  const float qb = 2.0f * (vx * dx + vy * dy);
  const float qc = dx * dx + dy * dy;
  const float d = qb * qb - 4.0f * qa * qc;
  if (d < 0.0f || qa == 0.0f) return;
  const float t = (-qb - std::sqrt(d)) / (2.0f * qa);
  Z_Vector aim = V(tx + t * vx, ty + t * vy, 0.0f);
  aim.z = TerrainHeight(aim.x, aim.y) + aimHeight;
  const float maxRange = ProjectileManager::ContextMaxRange();
  const float ax = aim.x - p.position.x, ay = aim.y - p.position.y, az = aim.z - p.position.z;
  const float distance = std::sqrt(ax * ax + ay * ay + az * az);
  if (maxRange > 0.0f && distance > maxRange) {
    const float k = maxRange / distance;
    aim = V(p.position.x + ax * k, p.position.y + ay * k, 0.0f);
    aim.z = TerrainHeight(aim.x, aim.y);
  }
  p.target = aim;
  if (Z_Random* random = ProjectileEngine::SynchronisedRandom()) p.StartTrajectory(*random);
}


// The end of a shot reaches its shooter's battle gear as a hit of a finished
// record, which the gear lets pass.
static void NotifyGearOfRelease(const ProjectileInstance& p, ObjectHandle struck, const Z_Vector* point) {
  const ProjectileRecord* r = ProjectileManager::OwnerOf(p);
  if (!r) return;
  BattleGearInstancePool::NotifyProjectileHit(r->sourceKind == 0 ? r->source : kNone, p.type ? p.type->index : -1,
                                              r->finished != 0, false, struck, point != nullptr);
}

void ProjectileGameRules::OnImpact(ProjectileInstance& p) {
  if (!p.simulation) return;
  ProjectileRecord* r = ProjectileManager::OwnerOf(p);
  if (!r) return;
  // The shooter's battle gear hears every hit and landing first.
  BattleGearInstancePool::NotifyProjectileHit(r->sourceKind == 0 ? r->source : kNone, p.type ? p.type->index : -1,
                                              r->finished != 0, false,
                                              p.groundStruck ? kNone : ObjectHandle(p.targetHandle), p.groundStruck != 0);
  ProjectileWeapon w;
  const bool hasWeapon = ProjectileWeapon::Get(r->weapon, w);
  const Z_Vector at = p.position;
  if (p.groundStruck) {
    if (hasWeapon && w.splashRadius > 0.0f)
      ApplyAreaDamage(at, FindObjectByHandle(r->source), r->splashDamage, r->weapon, int32_t(r->elapsed), kNone);
    return;
  }
  const ObjectHandle struck = ObjectHandle(p.targetHandle);
  const uint32_t kind = KindOf(struck);
  if (!Strike(p, *r, hasWeapon ? &w : nullptr, struck) || !hasWeapon) return;
  if (w.impactEffectFlag > 0 && w.impactEffect >= 0) EffectManager::PlayEffectAtPosition(uint32_t(w.impactEffect), at);
  if (w.maxTargets >= 2) {
    PiercingImpact(p, w);
    return;
  }
  if (kind != kUnit && kind != kBuilding) return;
  // Chaining: the first candidate is the target just struck.
  if (!p.candidates.empty()) p.candidates.erase(p.candidates.begin());
  if (p.candidates.empty() || !IsActive(p.candidates.front())) return;
  ProjectileChainRecord c;
  c.weapon = r->weapon;
  c.nextTarget = p.candidates.front();
  c.launchPosition = at;
  c.player = r->player;
  c.source = r->source;
  const float factor = ChainFactor(w.chainFalloff, p.chainStep);
  c.damage = r->damage * factor;
  c.splashDamage = r->splashDamage * factor;
  c.elapsed = r->elapsed;
  c.chainStep = p.chainStep;
  c.struck = struck;
  c.candidates = p.candidates;
  c.alternate = w.alternateProjectile == p.type->index ? 1 : 0;
  ProjectileManager::QueueChain(std::move(c));
}

void ProjectileGameRules::PiercingImpact(const ProjectileInstance& p, const ProjectileWeapon& w) {
  if (p.struckHandles.size() >= size_t(w.maxTargets)) return;
  const ProjectileImpactRecord& impact = p.type->FindImpactRecord(p.surface);
  if (impact.effectType >= 0) EffectManager::PlayEffectAtPosition(uint32_t(impact.effectType), p.position);
  if (impact.soundId >= 0 && ProjectileEngine::Visuals())
    ProjectileEngine::Visuals()->PlaySound(impact.soundId, p.position, 20.0f, 40.0f);
}

void ProjectileGameRules::Install() {
  ProjectileHooks& h = ProjectileEngine::Hooks();
  h.afterMove = AfterMove;
  h.groundHeight = GroundHeight;
  h.trackTarget = TrackTarget;
  h.testObjectHit = TestObjectHit;
  h.testGroundHit = TestGroundHit;
  h.getImpactNormal = GetImpactNormal;
  h.onLaunched = OnLaunched;
  h.onImpact = OnImpact;
  ProjectileManager::Services s;
  s.gameTime = GameTime;
  s.playerColour = PlayerColour;
  s.aimPoint = AimPoint;
  s.unitWeaponRanges = UnitWeaponRanges;
  s.isActive = IsActive;
  s.notifyGear = NotifyGearOfRelease;
  ProjectileManager::SetServices(s);
}

void ProjectileGameRules::Uninstall() {
  ProjectileHooks& h = ProjectileEngine::Hooks();
  const ProjectileHooks defaults = ProjectileHooks::Defaults();
  h.afterMove = defaults.afterMove;
  h.groundHeight = defaults.groundHeight;
  h.trackTarget = defaults.trackTarget;
  h.testObjectHit = defaults.testObjectHit;
  h.testGroundHit = defaults.testGroundHit;
  h.getImpactNormal = defaults.getImpactNormal;
  h.onLaunched = defaults.onLaunched;
  h.onImpact = defaults.onImpact;
  ProjectileManager::SetServices({});
}
