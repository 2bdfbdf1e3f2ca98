#include "game/GameCorruptionServices.h"

#include <cstdio>

#include "buildings/CorruptionManager.h"
#include "buildings/PlayerManager.h"
#include "foundation/Z_Random.h"
#include "game/FogOfWar.h"
#include "game/Object.h"
#include "game/Trace.h"
#include "game/World.h"
#include "scene/HandleLookups.h"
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
  // No object type is marked corruptible and the demo has no corruption
  // effect yet: objects are left as they are and the circles show no effects.
  s.setObjectsCorrupted = nullptr;
  s.createEffect = nullptr;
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
