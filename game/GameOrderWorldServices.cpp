#include "game/GameOrderWorldServices.h"

#include <cstdint>

#include "foundation/Z_Vector.h"
#include "game/World.h"
#include "pathing/Passability.h"
#include "pathing/PathFinder.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "terrain/Z_Terrain.h"
#include "units/Unit.h"
#include "units/UnitOrderServices.h"

namespace {

// The lowest vertex of the battle's terrain; none without a terrain. Asked
// once per landing search, which is rare next to a tick's work.
bool LowestTerrainHeight(float& out) {
  const Z_Terrain* terrain = World::Battle().GetTerrain();
  if (!terrain || terrain->VertexCount() == 0) return false;
  float lowest = terrain->GetVertexHeight(0);
  for (uint32_t i = 1; i < terrain->VertexCount(); ++i) {
    const float h = terrain->GetVertexHeight(i);
    if (h < lowest) lowest = h;
  }
  out = lowest;
  return true;
}

bool WaterAt(float x, float y, float& depth) {
  if (!World::IsWaterAtStatic(x, y)) return false;
  depth = World::Battle().GetWaterDepthAt(x, y);
  return true;
}

// Any active surface set whose triangle under the point lies within the
// tolerance of z, with its plane's height there.
bool WalkableSurfaceAt(float x, float y, float z, float tolerance, uint32_t& object, uint32_t& surface,
                       float& height) {
  SurfaceTriangle* triangle = nullptr;
  const WalkableSurfaceSet* set =
      WalkableSurfaceManager::FindWalkableObjectAt(Z_Vector{x, y, z, 1.0f}, tolerance, triangle, 0);
  if (!set || !set->SurfaceHeightAt(x, y, 0, height)) return false;
  object = set->ownerHandle;
  surface = set->id;
  return true;
}

bool PassableAt(const Unit& unit, float x, float y) {
  return Passability::IsPointPassable(PathFinder::Global(), unit.pathRequest.movementMask,
                                      Z_Vector{x, y, unit.position.z, 1.0f});
}

}  // namespace

void GameOrderWorldServices::Install() {
  UnitOrderServices& o = UnitOrderServices::Get();
  o.lowestTerrainHeight = LowestTerrainHeight;
  o.waterAt = WaterAt;
  o.walkableSurfaceAt = WalkableSurfaceAt;
  o.passableAt = PassableAt;
}
