#include "game/GameUnitServices.h"

#include <cstdio>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "control/SelectionManager.h"
#include "game/EffectGroundServices.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/GameSetup.h"
#include "game/GameUnitModels.h"
#include "game/PlayerFactors.h"
#include "game/Trace.h"
#include "game/World.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "pathing/Passability.h"
#include "pathing/PathFinder.h"
#include "pathing/PathRequest.h"
#include "pathing/PlacementSearch.h"
#include "scene/HandleLookups.h"
#include "terrain/Z_Terrain.h"
#include "units/Unit.h"
#include "units/UnitDamageServices.h"
#include "units/UnitManagerServices.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitTickServices.h"

namespace {

uint32_t Now() { return GameClock::Instance().gameTime; }
void InvalidateSight(int32_t owner) {
  if (owner >= 0 && owner < 10) FogOfWar::Instance().InvalidatePlayerUnitLOS(owner);
}

// Population used and raw housing grow by an amount or shrink (never below
// 0); the effective cap follows the raw housing up to the population limit.
void AddPopulation(int32_t player, int32_t amount) {
  Player* p = PlayerManager::GetPlayer(player);
  if (!p) return;
  if (amount >= 0) {
    const uint64_t used = uint64_t{p->populationUsed} + uint32_t(amount);
    p->populationUsed = used > UINT32_MAX ? UINT32_MAX : uint32_t(used);
  } else {
    p->ReleasePopulation(uint32_t(-int64_t{amount}));
  }
}
void AddHousing(int32_t player, int32_t amount) {
  Player* p = PlayerManager::GetPlayer(player);
  if (!p) return;
  if (amount >= 0) p->AddPopulationCap(uint32_t(amount));
  else p->RemovePopulationCap(uint32_t(-int64_t{amount}));
}
int32_t PopulationUsed(int32_t player) {
  const Player* p = PlayerManager::GetPlayer(player);
  return p ? int32_t(p->populationUsed > INT32_MAX ? INT32_MAX : p->populationUsed) : 0;
}
void CountTrained(int32_t player, int32_t kind) {
  Player* p = PlayerManager::GetPlayer(player);
  if (!p || kind < 0 || kind > 2) return;
  p->statistics.Add(PlayerStatistics::kWorkersTrained + uint32_t(kind));
}

// The nearest free spot on circles about the point; the category's ground
// test is the walkers' (the only one the placement test knows).
bool FindFreePosition(const Z_Vector& point, float radius, int32_t, uint32_t flags, float maxDistance,
                      Z_Vector& out) {
  return PlacementSearch::FindFreePositionNear(point, radius, out, maxDistance, PathRequest{}.movementMask, nullptr,
                                               flags, false, false, nullptr, false);
}

// The order controller's questions about the ground, for the default movement mask.
constexpr int32_t kDefaultMask = PathRequest{}.movementMask;

float WalkableHeight(int32_t, float x, float y) {
  return Passability::GetWalkableHeightAt(Z_Vector{x, y, 0.0f, 1.0f}, kDefaultMask);
}

int32_t SurfaceKindAt(float x, float y) {
  return Passability::GetSurfaceKindAt(Z_Vector{x, y, 0.0f, 1.0f}, kDefaultMask);
}

bool PointClearOfObjects(const Unit&, const Z_Vector& point) {
  return Passability::IsPointClearOfObjects(point, kDefaultMask);
}

bool Reachable(int32_t category, const Z_Vector& from, const Z_Vector& to) {
  PathFinder* finder = PathFinder::Global();
  if (!finder) return true;
  PathRequest request;
  request.pathingCategory = category;
  return finder->IsReachable(from, to, request);
}

// Movement suborders ask what a unit's owner sees and whether a building
// they walk to has fallen.
bool PlayerSeesUnit(int32_t player, const Unit& unit) { return FogOfWar::Instance().IsUnitInLOS(player, &unit); }
bool PlayerSeesPoint(int32_t player, float x, float y) { return FogOfWar::Instance().IsPositionInLOS(player, x, y); }
bool BuildingDestroyed(uint32_t handle) {
  const Building* b = GetBuildingByHandle(handle);
  return b && b->IsDestroyed();
}

// Battle gear can lend a unit's sight to other players; the loan ends
// with the unit, or its slot's next unit would inherit it.
void ForgetSightShares(Unit& unit) {
  FogOfWar& fog = FogOfWar::Instance();
  for (int32_t p = 0; p < 10; ++p) {
    bool listed = false;
    for (Unit* u = fog.FirstPlayerUnit(p); u && !listed; u = fog.NextPlayerUnit(p)) listed = u == &unit;
    if (!listed) continue;
    fog.RemovePlayerUnit(p, &unit);
    fog.InvalidatePlayerUnitLOS(p);
  }
}

// A unit dying or removed leaves the local view without a command (every
// machine drops it from every lockstep list itself).
void DeselectUnit(Unit& unit) {
  if (SelectionManager::IsSelected(unit.GetHandle())) SelectionManager::DeselectUnit(unit.GetHandle(), true);
  SelectionManager::RemoveFromAllPlayerSelections(unit.GetHandle());
}

// The side's death records are not kept yet; the trace names each death.
void OnDeath(Unit& unit) {
  if (!trace::Enabled()) return;
  // The effects left on the unit are its own gear's: those others put on it
  // ended with its life.
  char text[128];
  std::snprintf(text, sizeof text, "type %d of player %d at %u ms, %u gear effects left on it", unit.GetTypeId(),
                unit.GetOwner(), Now(), unit.gearInstances.Count());
  trace::Line("unit died", text);
}

}  // namespace

void InstallGameUnitServices() {
  GameUnitModels::Install();
  UnitServices& s = UnitServices::Get();
  s.gameTime = Now;
  // The difficulty applies only where the accessor says (outside networked
  // games, against the human slot's enemies), so replays agree.
  s.difficultyHealthFactor = GetDifficultyFactorFor;
  s.slotHealthFactor = GetPlayerSlotLevelFactor;
  s.allied = PlayerManager::AreAllied;
  s.invalidateLineOfSight = InvalidateSight;
  // The battle's ground under the units, and the map's size for their clamps.
  s.terrainHeight = [](float x, float y) {
    const Z_Terrain* terrain = World::Battle().GetTerrain();
    return terrain ? terrain->GetHeight(x, y) : 0.0f;
  };
  s.mapWidth = [] {
    const Z_Terrain* terrain = World::Battle().GetTerrain();
    return terrain ? terrain->Width() : 1024.0f;
  };
  s.mapHeight = [] {
    const Z_Terrain* terrain = World::Battle().GetTerrain();
    return terrain ? terrain->Depth() : 1024.0f;
  };
  // The fog of war's grid is the terrain's vertex grid.
  s.vertexSpacing = [] {
    const Z_Terrain* terrain = World::Battle().GetTerrain();
    return terrain ? terrain->CellSize() : 0.0f;
  };

  UnitManagerServices& m = UnitManagerServices::Get();
  m.addPopulation = AddPopulation;
  m.addHousing = AddHousing;
  m.populationUsed = PopulationUsed;
  m.countTrained = CountTrained;
  m.localPlayer = PlayerManager::GetLocalPlayerIndex;
  // A campaign mission is the battle a mission script drives.
  m.isCampaign = [] { return !GameSetup::Instance().scriptPath.IsEmpty(); };
  m.findFreePosition = FindFreePosition;
  // A garrisoned or gathering unit destroyed out of the world leaves the
  // building that held it.
  m.dropFromBuilding = [](Unit& unit) { BuildingManager::DropLimboUnit(&unit); };
  UnitDamageServices::Get().forgetSightShares = ForgetSightShares;
  // The nearest attackable unit is one the attacker may attack by the combat rules.
  m.mayAttack = [](const Unit& attacker, const Unit& target) { return attacker.IsValidAttackTarget(target); };

  // The ground under a unit raises the record's first effect while the
  // unit's animation record asks for it (an id without a record does not).
  // Types that tilt with the ground lean toward the object surface or the
  // terrain under them (a ford's water does not level them).
  UnitTickServices::Get().tiltToGround = [](Unit& unit, uint32_t ms) {
    if (!World::Battle().GetTerrain()) return;
    Z_Vector normal{0.0f, 0.0f, 1.0f, 0.0f};
    EffectGroundServices::SolidGroundNormal(unit.position, normal);
    unit.TiltToGround(unit.orientation, normal, ms);
  };
  UnitTickServices::Get().animationUsesFirstGroundEffect = [](int32_t animation) {
    const Table57Record* r = GetAnimationRecord(animation);
    return r && r->present && r->firstGroundEffect != 0;
  };

  UnitOrderServices& o = UnitOrderServices::Get();
  o.walkableHeight = WalkableHeight;
  o.surfaceKindAt = SurfaceKindAt;
  o.pointClearOfObjects = PointClearOfObjects;
  o.reachable = Reachable;
  o.enemies = PlayerManager::AreEnemies;
  o.deselect = DeselectUnit;
  o.onDeath = OnDeath;
  o.playerSeesUnit = PlayerSeesUnit;
  o.playerSeesPoint = PlayerSeesPoint;
  o.buildingDestroyed = BuildingDestroyed;
  // A mine or farm is worked through the object linked to it.
  o.buildingSupplyObject = [](uint32_t building, uint32_t& object) {
    const Building* b = GetBuildingByHandle(building);
    object = b ? b->GetLinkedObject() : object_handle::kNone;
    return object != object_handle::kNone;
  };
}
