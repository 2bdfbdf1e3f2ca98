#include "game/GameCorruptionServices.h"

#include <cstdio>

#include "buildings/CorruptionManager.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "effects/EffectInstance.h"
#include "effects/EffectManager.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_Rect.h"
#include "game/FogOfWar.h"
#include "game/Object.h"
#include "game/Trace.h"
#include "game/World.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "terrain/Z_Terrain.h"

namespace {

// Presentation draws only (where sparkles stand): seeded with the battle's
// seed, never read by the simulation.
Z_Random g_display;

bool ObjectSource(ObjectHandle handle, int32_t& owner) {
  const Object* o = GetObjectByHandle(handle);
  if (!o || o->IsDead() || o->IsBeingRemoved()) return false;
  owner = o->GetOwner();
  return true;
}

bool VertexSeen(uint32_t column, uint32_t row) {
  return FogOfWar::Instance().IsCellVisible(PlayerManager::GetLocalPlayerIndex(), int32_t(column), int32_t(row));
}

float DisplayRandom() { return g_display.RangeFloat(0.0f, 1.0f); }

// ---- corruptible objects ----

struct ObjectCircle {
  float x, y, radiusSquared;
  bool corrupted;
};

bool TurnObject(uint32_t value, void* user) {
  const ObjectCircle& c = *static_cast<const ObjectCircle*>(user);
  Object* o = GetObjectSlotByHandle(value | (object_handle::kMapObject << object_handle::kKindShift));
  if (!o || o->IsDead() || o->IsBeingRemoved()) return true;
  const ObjectTypeRecord* type = GetObjectTypeRecord(o->GetTypeId());
  if (!type || type->corruptible == 0) return true;
  const float dx = o->position.x - c.x, dy = o->position.y - c.y;
  if (dx * dx + dy * dy <= c.radiusSquared) o->SetCorrupted(c.corrupted);
  return true;
}

// Every index an object may stand in: the four categories and the walkable
// surfaces. Setting the flag is idempotent, so the visiting order does not
// matter to the simulation.
void SetObjectsCorrupted(float x, float y, float radius, bool corrupted) {
  if (!(radius >= 0.0f)) return;
  ObjectCircle circle{x, y, radius * radius, corrupted};
  const Z_Rect rect(x - radius, y - radius, x + radius, y + radius);
  ObjectIntervalIndex* indexes[] = {&SpatialIndexes::Get(SpatialIndexes::kObjects), SpatialIndexes::Category(0),
                                    SpatialIndexes::Category(1), SpatialIndexes::Category(2),
                                    SpatialIndexes::Category(3)};
  for (ObjectIntervalIndex* index : indexes)
    if (index && index->IsSetUp() && index->UsedCount() != 0) index->ForEachInRect(TurnObject, &circle, rect, false);
}

// ---- the circle and sparkle effect ----

// The demo's corruption effect (an entry of the effect-type table).
constexpr uint32_t kCorruptionEffectType = 393;

// Effect instance handles are never 0 (their kind sits in the high bits), so
// 0 stays free for "none".
uint32_t CreateEffect(float x, float y) {
  EffectInstance* e = EffectManager::CreateEffect(kCorruptionEffectType);
  if (!e) return 0;
  e->SetPositionXYZ(x, y, World::BattleGroundHeight(x, y));
  return e->GetHandle();
}

void MoveEffect(uint32_t effect, float x, float y) {
  if (EffectInstance* e = GetEffectInstanceByHandle(effect)) e->SetPositionXYZ(x, y, World::BattleGroundHeight(x, y));
}

bool EffectEnded(uint32_t effect) {
  const EffectInstance* e = GetEffectInstanceByHandle(effect);
  return !e || e->IsIdle();
}

void ReleaseEffect(uint32_t effect) {
  // A stale handle names no instance; the manager ignores a repeated release.
  if (EffectInstance* e = GetEffectInstanceByHandle(effect)) EffectManager::ReleaseEffect(e);
}

// The ground a corrupted cell stands for: one terrain cell's area.
float CellArea() {
  const Z_Terrain* t = World::Battle().GetTerrain();
  return t ? t->CellSize() * t->CellSize() : 0.0f;
}

}  // namespace

void InstallGameCorruptionServices() {
  CorruptionServices& s = CorruptionManager::Services();
  s.objectSource = ObjectSource;
  s.isVertexSeen = VertexSeen;
  s.displayRandom = DisplayRandom;
  s.epicentreChanged = [](const CorruptionEpicentre& e) {
    if (!trace::Enabled()) return;
    char what[96];
    std::snprintf(what, sizeof what, "%d %s at %.1f %.1f", e.id,
                  e.state == CorruptionEpicentre::kFinished ? "finished" : "started", double(e.centreX),
                  double(e.centreY));
    trace::Line("corruption epicentre", what);
  };
  s.setObjectsCorrupted = SetObjectsCorrupted;
  s.createEffect = CreateEffect;
  s.moveEffect = MoveEffect;
  s.effectEnded = EffectEnded;
  s.releaseEffect = ReleaseEffect;
  PlayerServices& p = PlayerServices::Get();
  p.corruptedArea = [](int32_t player) {
    const int32_t n = CorruptionManager::CountCorruptedCellsOfPlayer(player);
    return n > 0 ? uint32_t(n) : 0u;
  };
  p.corruptionAreaFactor = CellArea;
}

bool CreateCorruptionForWorld(World& world, uint32_t seed) {
  Z_Terrain* terrain = world.GetTerrain();
  if (!terrain) return false;
  CorruptionGround g;
  g.columns = terrain->VertsX();
  g.rows = terrain->VertsY();
  g.cellSize = terrain->CellSize();
  g.terrain = terrain;
  g.getAlpha = [](void* t, uint32_t i) { return static_cast<Z_Terrain*>(t)->GetVertexAlpha(i); };
  g.setAlpha = [](void* t, uint32_t i, float a) { static_cast<Z_Terrain*>(t)->SetVertexAlpha(i, a); };
  if (!CorruptionManager::Create(g)) return false;
  CorruptionManager::Seed(seed);
  g_display.Seed(seed);
  return true;
}
