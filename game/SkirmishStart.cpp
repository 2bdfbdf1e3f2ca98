/*
 * Turns a game setup and a loaded map into the opening state of a battle: player creation data,
 * start positions, sides, relations, resources, buildings and units. The steps share state through
 * the players in PlayerManager, so those must exist first. Sides have to be resolved and start
 * positions assigned before buildings and units are placed, because both placements read the
 * player's side and skip a player whose start position has a w other than 1. Random draws must
 * happen in the same order and number on each machine, or the peers' battles drift apart.
 */
#include "game/SkirmishStart.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingPlacement.h"
#include "buildings/BuildingPlacementValidator.h"
#include "buildings/CorruptionManager.h"
#include "buildings/Player.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "buildings/PlayerManager.h"
#include "buildings/StartLocations.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Random.h"
#include "game/BattlePathing.h"
#include "game/GameClock.h"
#include "game/StartUp.h"
#include "game/Trace.h"
#include "game/GameSetup.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/World.h"
#include "pathing/PathFinder.h"
#include "pathing/PathRequest.h"
#include "scene/SynchronisedRandoms.h"
#include "terrain/Z_Terrain.h"
#include "units/UnitManager.h"

// The values are matched to the fields of Table by position alone, so the two orders must change
// together. Each triple runs low, medium, high.
SkirmishStart::Table SkirmishStart::table = {
    {5000, 10000, 20000}, {2500, 5000, 10000}, {500, 1000, 2000}, {250, 500, 1000}, {0.5f, 1.0f, 2.0f},
    {0.5f, 1.0f, 2.0f}};

namespace {

// The placement of a type at the pose; a model without its footprint point
// stands on the square of the type's bounding radius, as the building itself
// will.
void InitStartPlacement(BuildingPlacement& placement, int32_t type, const BuildingTypeRecord& r, const Z_Vector& at,
                        float angle) {
  if (placement.Init(type, at, angle, false)) return;
  // A record without a radius gets a half extent of 1, so the footprint never collapses to a
  // point.
  const float half = r.boundingRadius > 0.0f ? r.boundingRadius : 1.0f;
  placement.footprint.SetEmpty();
  placement.footprint.halfExtents = Z_Vector{half, half, half, 0.0f};
}

// The setup option that keeps team mates on neighbouring start locations.
constexpr int kAlliesNearbyOption = 1;

// The start units' search: object size 2.0 out to 35 around the start.
constexpr float kStartUnitRadius = 35.0f;

// Without an initialised path finder the length is 0 for any pair of points, so path lengths then
// give no ground to prefer one location over another.
float PathLength(const Z_Vector& from, const Z_Vector& to) {
  PathFinder* finder = PathFinder::Global();
  return finder && finder->IsInitialised() ? finder->PathDistance(from, to, PathRequest{}) : 0.0f;
}

}  // namespace

bool SkirmishStart::PlayersFit(const GameSetup& setup, uint32_t limit) {
  uint32_t count = 0;
  for (int i = 0; i < GameSetup::kSlotCount; ++i) {
    const uint32_t kind = setup.slots[i].kind;
    // An observer slot takes no place on the map, so it does not count against the limit.
    if ((kind == 1 || kind == 3) && !setup.IsObserverSlot(i)) ++count;
  }
  return count <= limit;
}

uint32_t SkirmishStart::NetworkMode(uint32_t gameType) { return gameType >= 3 ? 1u : 0u; }

uint32_t SkirmishStart::GameMode(uint32_t gameType, bool replay) {
  if (replay) return 2;
  return gameType <= 1 ? 0u : 3u;
}

void SkirmishStart::FillPlayerCreation(const GameSetup& setup, const World& world, uint32_t gameType, bool replay,
                                       PlayerCreation& out) {
  // Both modes come from the gameType argument, while out.gameType below is copied from the
  // setup's own field.
  out.networkMode = NetworkMode(gameType);
  out.gameMode = GameMode(gameType, replay);
  out.gameType = setup.gameType;
  out.powerRateFactor = setup.GetResourceRateFactor();
  out.defaultGroupMovement = GameSetup::defaultSlotByte;
  out.parameters = StartUpState::gameParameters;
  for (int i = 0; i < GameSetup::kSlotCount; ++i) {
    const GameSetup::Slot& slot = setup.slots[i];
    PlayerCreation::Slot& to = out.slots[i];
    to.used = slot.occupied;
    to.name = slot.name;
    to.team = static_cast<int32_t>(slot.team);
    to.colour = slot.colour;
    to.kind = slot.kind;
    to.groupMovement = slot.defaultByte;
    to.techniqueLevel = static_cast<int32_t>(setup.slotValues[i]);
  }
  out.hasLevelPlayers = !world.players.empty();
  // Cleared first so that an out object used before does not keep the level players of an earlier
  // fill.
  out.levelPlayers.clear();
  for (const World::MapPlayer& p : world.players) {
    PlayerCreation::LevelPlayer e;
    e.index = p.playerSlot;
    e.side = static_cast<int32_t>(p.playerSetupValue);
    e.colour = p.playerColour;
    e.computer = p.playerFlag;
    for (int j = 0; j < PlayerManager::kPlayerCount; ++j) e.relations[j] = p.relations[j];
    out.levelPlayers.push_back(e);
  }
}

std::vector<Z_Vector> SkirmishStart::StartLocationsOf(const World& world) {
  std::vector<Z_Vector> out;
  for (const World::ScriptMarker& m : world.scriptMarkers) {
    if (m.markerKind != 1) continue;
    // The first three shape words hold the bits of floats, so they are reinterpreted, not
    // converted as integers. The w is set to 1 to mark a point.
    out.push_back(Z_Vector{std::bit_cast<float>(m.markerShape[0]), std::bit_cast<float>(m.markerShape[1]),
                           std::bit_cast<float>(m.markerShape[2]), 1.0f});
  }
  return out;
}

bool SkirmishStart::AssignStartLocations(const GameSetup& setup, const World& world, uint32_t gameType, bool replay) {
  const std::vector<Z_Vector> locations = StartLocationsOf(world);
  StartLocations::Input in;
  in.gameMode = GameMode(gameType, replay);
  in.teamStart = setup.options[kAlliesNearbyOption];
  // The input only points into the local vector, which therefore has to outlive the call below.
  in.locations = locations.data();
  in.locationCount = static_cast<uint32_t>(locations.size());
  in.levelPlayerCount = static_cast<uint32_t>(world.players.size());
  for (int i = 0; i < GameSetup::kSlotCount; ++i) {
    in.slotKinds[i] = setup.slots[i].kind;
    in.slotTeams[i] = static_cast<int32_t>(setup.slots[i].team);
  }
  Z_Random& random = SynchronisedRandoms::General();
  // The callback holds a reference to the shared synchronised generator, so each draw made through
  // it advances the sequence that later draws continue.
  in.below = [&random](uint32_t n) { return random.Below(n); };
  in.pathLength = PathLength;
  return StartLocations::AssignStartLocations(in);
}

void SkirmishStart::ResolveSlots(GameSetup& setup, Z_Random& random) {
  for (int i = 0; i < GameSetup::kSlotCount; ++i) {
    GameSetup::Slot& slot = setup.slots[i];
    // This comes before the occupied test, which would otherwise skip a computer slot not yet
    // marked.
    if (slot.kind == 1) slot.occupied = 1;
    if (!slot.occupied) continue;
    // A number is drawn only for occupied slots with a random side, in slot order. An extra or
    // missing draw on one machine would shift the later results there. The chosen side is written
    // back into the setup, even when the slot has no player object.
    if (slot.randomSide) slot.side = random.RangeFloat(0.0f, 100.0f) < 50.0f ? 1 : 2;
    if (Player* p = PlayerManager::GetPlayer(i)) {
      p->SetSide(static_cast<int32_t>(slot.side));
      // GiveStartUnits sets both amounts again from the chosen resource level.
      p->SetFood(PlayerManager::StartingFood());
      p->SetOre(PlayerManager::StartingOre());
    }
  }
}

void SkirmishStart::SetPlayerRelations(const GameSetup& setup) {
  for (int a = 0; a < 9; ++a) {
    // Starting b at a + 1 visits each pair once; the inner loop then writes the relation in both
    // directions, so the two players always agree.
    for (int b = a + 1; b < 9; ++b) {
      if (!PlayerManager::IsPlayerActive(a) || !PlayerManager::IsPlayerActive(b)) continue;
      const uint32_t team = setup.slots[a].team;
      // Team 0 means no team: two players who both have 0 are not friends.
      const bool friends = team != 0 && team == setup.slots[b].team;
      for (const auto& [self, other] : {std::pair{a, b}, std::pair{b, a}}) {
        Player* p = PlayerManager::GetPlayer(self);
        if (friends) {
          p->SetNeutralWith(other);
          p->SetAlliedWith(other);
        } else {
          p->SetNotNeutralWith(other);
          p->SetNotAlliedWith(other);
        }
      }
    }
  }
}

SkirmishStart::Resources SkirmishStart::ChooseResources(uint32_t condition, uint32_t level) {
  Resources r;
  // A level outside 0 to 2 falls back to medium, which also keeps the table index in range.
  const uint32_t l = level < 3 ? level : 1;
  // Under condition 2 scaleObjects stays false and the factors stay 1, so the map's own resource
  // objects keep their amounts. Under any other condition, level 0 gives 500 food, 250 ore and
  // factors of 0.5.
  if (condition == 2) {
    r.food = table.conditionTwoFood[l];
    r.ore = table.conditionTwoOre[l];
    return r;
  }
  r.food = table.food[l];
  r.ore = table.ore[l];
  r.scaleObjects = true;
  r.factors[0] = table.factorKind0[l];
  r.factors[1] = table.factorKind1[l];
  return r;
}

// This does not look at resources.scaleObjects, so the caller has to. The amounts are overwritten
// in place, so a second call would scale them again.
void SkirmishStart::ScaleResourceObjects(ObjectManager& objects, const Resources& resources) {
  for (auto* n = objects.ActiveList().Head(); n; n = n->next) {
    Object& object = *n->value;
    if (!object.HoldsResource()) continue;
    const float factor = object.IsResourceKind0() ? resources.factors[0]
                         : object.IsResourceKind1() ? resources.factors[1]
                                                    : 1.0f;
    // An amount of 75 at factor 0.5 becomes 37.5 + 0.5 = 38, and the truncation below keeps it
    // whole.
    const float scaled = object.GetContainedResource() * factor + 0.5f;
    object.SetContainedResource(static_cast<float>(static_cast<int64_t>(scaled)));
  }
}

int32_t SkirmishStart::GiveStartUnits(const GameSetup& setup, const Resources& resources, const World& world) {
  const Z_Terrain* terrain = world.GetTerrain();
  int32_t created = 0;
  for (int i = 0; i < GameSetup::kSlotCount; ++i) {
    if (!setup.slots[i].occupied) continue;
    Player* p = PlayerManager::GetPlayer(i);
    if (!p) continue;
    // An observer is defeated before any resources or units are handed out.
    if (setup.IsObserverSlot(i)) {
      PlayerManager::DefeatPlayer(i);
      continue;
    }
    p->SetFood(static_cast<uint32_t>(resources.food));
    p->SetOre(static_cast<uint32_t>(resources.ore));
    // A w of exactly 1 marks an assigned position. The player has already received food and ore by
    // this point and goes without units only.
    if (p->startPosition.w != 1.0f) continue;  // the map had no location for it
    const int32_t type = p->side == 2 ? kSideTwoUnit : kSideOneUnit;
    // The fifth entry is reached only when count is 5, which is for side 2.
    const int32_t types[5] = {type, type, type, type, kSideTwoExtraUnit};
    const int count = p->side == 2 ? 5 : 4;
    for (int u = 0; u < count; ++u) {
      Z_Vector spot;
      // Spots are sought one at a time, after the previous unit has been created. A failed search
      // costs that one unit and the loop goes on to the next.
      if (!BattlePathing::FindStartSpot(p->startPosition, kStartUnitRadius, spot)) continue;
      spot.z = terrain ? terrain->GetHeight(spot.x, spot.y) : 0.0f;
      spot.w = 1.0f;
      if (UnitManager::CreateUnit(Z_Matrix(spot), i, types[u], 1.0f, UnitManager::kAnySlot, true, true)) ++created;
    }
  }
  return created;
}

int32_t SkirmishStart::PlaceStartBuildings(const GameSetup& setup) {
  const World& world = World::Battle();
  const Z_Terrain* terrain = world.GetTerrain();
  // Every start building faces the middle of the map, and every circle of its
  // search starts toward it.
  const Z_Vector middle = terrain ? Z_Vector{terrain->Width() / 2.0f, terrain->Depth() / 2.0f, 0.0f, 1.0f}
                                  : Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  int32_t placed = 0;
  for (int i = 0; i < GameSetup::kSlotCount; ++i) {
    if (!setup.slots[i].occupied || setup.IsObserverSlot(i)) continue;
    Player* p = PlayerManager::GetPlayer(i);
    if (!p || p->startPosition.w != 1.0f) continue;
    const int32_t type = p->side == 1 ? kSideOneStartBuilding : kSideTwoStartBuilding;
    Z_Vector spot = p->startPosition;
    float angle = 0.0f;
    // The result serves only the trace line: on failure spot and angle still hold the start
    // position and 0, and the building is created there all the same.
    const bool searched = FindStartBuildingPose(i, type, middle, spot, angle);
    if (trace::Enabled()) {
      char line[128];
      std::snprintf(line, sizeof line, "type %d of player %d at %.2f %.2f angle %.3f%s", type, i, double(spot.x),
                    double(spot.y), double(angle), searched ? "" : " (nothing fits: the start location)");
      trace::Line("start building", line);
    }
    // The search settles x and y; the height is taken from the terrain at the final spot.
    spot.z = terrain ? terrain->GetHeight(spot.x, spot.y) : spot.z;
    spot.w = 1.0f;
    Z_Quaternion rotation;
    Z_Quaternion::FromAxisAngle(Z_Vector{0.0f, 0.0f, 1.0f, 0.0f}, rotation, angle);
    Building* b = BuildingManager::CreateBuilding(type, i, spot, rotation, true);
    if (!b) continue;
    // A building created complete houses its owner's units from the start.
    if (b->GetTypeRecord() && b->GetTypeRecord()->housing > 0) p->AddPopulationCap(uint32_t(b->GetTypeRecord()->housing));
    ++placed;
    // The second building is searched for only once the start building stands, since its footprint
    // box sets the inner radius. It is not included in the returned count.
    if (Building* beside = PlaceCorruptionBuildingNear(*b, middle); beside && trace::Enabled()) {
      char line[128];
      std::snprintf(line, sizeof line, "type %d of player %d at %.2f %.2f beside it", beside->GetType(), i,
                    double(beside->position.x), double(beside->position.y));
      trace::Line("start building", line);
    }
  }
  return placed;
}

Building* SkirmishStart::PlaceCorruptionBuildingNear(const Building& start, const Z_Vector& faceToward) {
  const BuildingTypeRecord* startType = start.GetTypeRecord();
  const int32_t player = start.GetOwner();
  Player* p = PlayerManager::GetPlayer(player);
  BuildingPlacementValidator* v = p ? p->placementValidator : nullptr;
  // A player without a validator gets no second building, as there would be no way to test the
  // ground.
  if (!startType || !startType->requiresCorruption || !v) return nullptr;
  const BuildingTypeRecord* r = GetBuildingTypeRecord(kCorruptionBuilding);
  if (!r || !r->present) return nullptr;
  BuildingPlacement placement;
  InitStartPlacement(placement, kCorruptionBuilding, *r, start.position, 0.0f);
  Z_OrientedBox startBox;
  start.GetFootprintBox(startBox);
  const auto halfDiagonal = [](const Z_Vector& e) { return std::sqrt(e.x * e.x + e.y * e.y); };
  const float margin = halfDiagonal(startBox.halfExtents);
  // The half diagonals are the radii of circles around the two footprints, so at this distance the
  // boxes cannot overlap however they are turned. With half extents of 3 by 4 and 1.5 by 2 the
  // search runs from 5 + 2.5 = 7.5 out to 16 - 2.5 = 13.5.
  const float first = halfDiagonal(placement.footprint.halfExtents) + margin;
  // Goes in as the point the circles start toward and comes back as the position found; the centre
  // of the search is the start building's position held in the placement.
  Z_Vector at = faceToward;
  float angle = 0.0f;
  if (!v->SearchAnnulus(at, angle, placement, first, kCorruptionBuildingReach - margin * 0.5f,
                        kCorruptionBuildingStep))
    return nullptr;
  const Z_Terrain* terrain = World::Battle().GetTerrain();
  at.z = terrain ? terrain->GetHeight(at.x, at.y) : start.position.z;
  at.w = 1.0f;
  Z_Quaternion rotation;
  Z_Quaternion::FromAxisAngle(Z_Vector{0.0f, 0.0f, 1.0f, 0.0f}, rotation, angle);
  Building* b = BuildingManager::CreateBuilding(kCorruptionBuilding, player, at, rotation, true);
  if (!b) return nullptr;
  if (b->GetTypeRecord() && b->GetTypeRecord()->housing > 0) p->AddPopulationCap(uint32_t(b->GetTypeRecord()->housing));
  CorruptionManager::SetBuildingCorruption(*b, true, GameClock::Instance().gameTime);
  return b;
}

bool SkirmishStart::FindStartBuildingPose(int32_t player, int32_t type, const Z_Vector& faceToward, Z_Vector& spot,
                                          float& angle) {
  Player* p = PlayerManager::GetPlayer(player);
  BuildingPlacementValidator* v = p ? p->placementValidator : nullptr;
  // The type is checked against the table's range before its record is looked up.
  const BuildingTypeRecord* r = type >= 0 && type < BuildingManager::kTypeCount ? GetBuildingTypeRecord(type) : nullptr;
  if (!v || !r || !r->present) return false;
  BuildingPlacement placement;
  InitStartPlacement(placement, type, *r, spot, angle);
  placement.deferCorruption = 1;
  placement.stopAtNearMiss = 1;
  placement.faceToward = 1;
  placement.faceTowardPoint = faceToward;
  // A tight search close to the start comes first, so the building moves far away only when the
  // near ground fails. A near miss alone does not end the loop: the wide search still runs.
  for (const auto& [radius, step, refinement] : {std::tuple{2.0f, 0.4f, 0.05f}, std::tuple{50.0f, 0.5f, 0.05f}}) {
    // Each pass works on fresh copies, so a failed search leaves the caller's spot and angle as
    // they were.
    Z_Vector at = faceToward;
    float turned = angle;
    if (v->AdjustPlacement(at, turned, placement, radius, step, refinement)) {
      spot = at;
      angle = turned;
      return true;
    }
  }
  // Ground that only lacked corruption (or territory) is taken as recorded.
  if (v->CorruptionNearMissFound()) {
    spot = v->CorruptionNearMissPosition();
    angle = v->CorruptionNearMissAngle();
    return true;
  }
  if (v->TerritoryNearMissFound()) {
    spot = v->TerritoryNearMissPosition();
    angle = v->TerritoryNearMissAngle();
    return true;
  }
  // Nothing fits: the start location itself.
  return false;
}
