#include "game/GameIdleServices.h"

#include <array>
#include <bit>
#include <cstdio>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "game/Trace.h"
#include "game/World.h"
#include "units/CreatureAreaSet.h"
#include "units/CreatureServices.h"
#include "units/UnitGeneratorServices.h"
#include "units/UnitServices.h"
#include "units/UnitTickServices.h"

namespace {

float GuardDistance() {
  const GameParametersRecord* r = GetGameParametersRecord(0);
  return r && r->present ? r->guardDistance : 0.0f;
}

}  // namespace

void InstallGameIdleServices() {
  UnitTickServices& t = UnitTickServices::Get();
  t.guardRadius = GuardDistance;
  // Creatures swim and fly over the battle's water. A swimmer's height is
  // lockstep state: it is measured from the water body's still surface (the
  // ground plus the water's depth), never from the drawn waves, which move
  // with the frames.
  CreatureServices& c = CreatureServices::Get();
  c.isWaterAt = World::IsWaterAtStatic;
  c.waterHeightAt = [](float x, float y) {
    return UnitServices::TerrainHeight(x, y) + World::Battle().GetWaterDepthAt(x, y);
  };
  c.waterDepthAt = [](float x, float y) { return World::Battle().GetWaterDepthAt(x, y); };
  // A generator's attack modes look for the nearest building of a player
  // anywhere on the map.
  UnitGeneratorServices::Get().nearestBuilding = [](int32_t player, const Z_Vector& at) -> const SceneObject* {
    const float reach = UnitServices::MapWidth() > UnitServices::MapHeight() ? UnitServices::MapWidth()
                                                                               : UnitServices::MapHeight();
    return BuildingManager::NearestBuildingOfPlayer(at, player, -1, reach);
  };
}

int32_t LoadCreatureAreas(const World& world) {
  std::vector<CreatureAreaSet::MapEntry> entries;
  entries.reserve(world.list20.size());
  // Each entry: centre x and y, head count, radius and kind, 32 bits each.
  for (const std::array<uint32_t, 5>& r : world.list20)
    entries.push_back({std::bit_cast<float>(r[0]), std::bit_cast<float>(r[1]), static_cast<int32_t>(r[2]),
                       std::bit_cast<float>(r[3]), static_cast<int32_t>(r[4])});
  CreatureAreaSet::LoadFromMap(entries.data(), static_cast<uint32_t>(entries.size()));
  const int32_t made = static_cast<int32_t>(CreatureAreaSet::Areas().Count());
  char text[64];
  std::snprintf(text, sizeof text, "%d of %zu map entries", made, entries.size());
  trace::Line("creature areas", text);
  return made;
}

int32_t PopulateCreatureAreas() {
  CreatureAreaSet::PopulateAll();
  int32_t made = 0;
  for (auto* n = CreatureAreaSet::Areas().Head(); n; n = n->next) made += n->value.liveCount;
  char text[48];
  std::snprintf(text, sizeof text, "%d for player 9", made);
  trace::Line("creatures", text);
  return made;
}
