#pragma once
#include <cstdint>
#include <initializer_list>

#include "ai/analysis/BuildingPlanEntry.h"
#include "foundation/Z_Vector.h"

class AIPlayer;
struct BuildingPlacement;
class BuildingPlacementValidator;
class Unit;

// Where and what the computer player builds: building requests (or the
// prerequisites a type lacks), costs with what is missing, what is promised
// and unpaid, plans of when types become available, and the placement of a
// request taken from the queue: a builder, a site, the construct order or a
// queued upgrade, and after a near miss the warpost or territory building
// that would make the site possible. Runs inside the simulation tick; its
// one random draw comes from the synchronised purpose generator 1.
class AIBuildingPlacer {
 public:
  static constexpr int32_t kTypeCount = 41;
  // Walks along type links stop here: the data may hold a cycle.
  static constexpr int32_t kMaxDepth = 41;
  static constexpr int32_t kWarpostType = 1;

  bool Init(AIPlayer& owner);
  void Reset();
  // Failed this update becomes failed last update.
  void Update();

  void RequestBuilding(int32_t type, int32_t baseId, const Z_Vector& position, float priority, int32_t reason,
                       int32_t extra1, int32_t extra2);
  bool CanBuild(int32_t type, int32_t baseId, bool checkFoodAndOre) const;
  bool GetBuildCost(int32_t type, float& food, float& ore, float& supply, float& power, float& seconds,
                    bool ignoreArmageddon) const;
  bool CanAfford(int32_t type, bool* foodOk = nullptr, bool* oreOk = nullptr) const;
  // Adds the build costs of the types (-1 skipped); false when one cannot be costed.
  bool AddBuildCosts(std::initializer_list<int32_t> types, float& food, float& ore, float& power,
                     float& seconds) const;
  // Subtracts what is promised and not yet paid (saturating at 0).
  void GetCommittedCosts(uint32_t& food, uint32_t& ore, uint32_t& power) const;
  // Adds the same amounts.
  void AddCommittedCosts(uint32_t& food, uint32_t& ore, uint32_t& power) const;

  // ---- plans ----
  bool GetPlannedBuildCost(int32_t type, const BuildingPlan& plan, float& food, float& ore, float& supply,
                           float& power, float& seconds, bool ignoreArmageddon) const;
  bool PlanBuilding(int32_t type, BuildingPlan& plan) const;
  void ListBuildingAvailability(BuildingPlan& plan) const;
  static bool PlanHasType(int32_t type, const BuildingPlan& plan);
  static bool PlanHasTypeOrUpgrade(int32_t type, const BuildingPlan& plan);
  static uint32_t PlanReadyTime(int32_t type, const BuildingPlan& plan);
  static uint32_t PlanFreeTime(int32_t type, const BuildingPlan& plan);
  static uint32_t PlanFreeTimeOrUpgrade(int32_t type, const BuildingPlan& plan);
  static uint32_t CountPlannedUnits(int32_t unitType, const BuildingPlan& plan);

  // ---- placement ----
  // True when a construct order or an upgrade was issued.
  bool PlaceBuilding(int32_t type, int32_t baseId, const Z_Vector& position, bool urgent);
  bool PlaceWarpostNear(const Z_Vector& point, float allowance, int32_t baseId);
  bool PlaceTerritoryBuildingNear(const Z_Vector& point, float allowance, int32_t baseId);
  int32_t ChooseTerritoryType(int32_t baseId) const;
  // The ring search around one anchor; found pose out.
  bool RingSearch(const BuildingPlacement& placement, const Z_Vector& anchor, float anchorRadius, float allowance,
                  bool avoidArmed, Z_Vector& position, float& angle);
  // Whether `type` is `from` or lies on its upgrades-to chain (a loop ends).
  static bool OnUpgradeChain(int32_t type, int32_t from);
  // The point that sets where the placement validator's adjustment circles
  // start: one unit from the placement's position along its facing.
  static Z_Vector CircleStart(const BuildingPlacement& placement);
  // The signed angle (radians) of a planar vector from (0, -1); 0 for a zero vector.
  static float SignedAngle(float x, float y);
  bool FailedThisUpdate(int32_t type) const { return type >= 0 && type < kTypeCount && failedThisUpdate[type]; }
  bool FailedLastUpdate(int32_t type) const { return type >= 0 && type < kTypeCount && failedLastUpdate[type]; }

  AIPlayer* owner = nullptr;
  uint8_t corruptionMissFound = 0;
  uint8_t territoryMissFound = 0;
  float corruptionMissAngle = 0.0f;
  float territoryMissAngle = 0.0f;
  Z_Vector corruptionMissPosition{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector territoryMissPosition{0.0f, 0.0f, 0.0f, 1.0f};
  uint8_t failedThisUpdate[kTypeCount] = {};
  uint8_t failedLastUpdate[kTypeCount] = {};

 private:
  bool CostOf(int32_t type, int32_t depth, const BuildingPlan* plan, bool ignoreArmageddon, float& food, float& ore,
              float& supply, float& power, float& seconds) const;
  bool PlanOf(int32_t type, int32_t depth, BuildingPlan& plan) const;
  void RequestOf(int32_t type, int32_t baseId, const Z_Vector& position, float priority, int32_t reason,
                 int32_t extra1, int32_t extra2, int32_t depth);
  bool PlaceUpgrade(int32_t type, int32_t baseId);
  bool BuildingUnderWay(int32_t type) const;
  bool EnemyNear(const Z_Vector& point) const;
  // The type's placement at the point with its footprint squared; J out.
  static bool SquareFootprint(int32_t type, const Z_Vector& at, BuildingPlacement& placement, float& J);
  bool TryCandidate(BuildingPlacementValidator& v, BuildingPlacement& at, Z_Vector& position, float& angle);
  void CopyNearMiss();
  bool Search(int32_t type, BuildingPlacement& placement, float anchorRange, int32_t baseId, float allowance,
              Z_Vector& position, float& angle);
  bool SearchOnSiteObjects(const BuildingPlacement& placement, Z_Vector& position, float& angle);
  bool SearchAroundResources(const BuildingPlacement& placement, float anchorRange, float allowance,
                             Z_Vector& position, float& angle);
  bool SearchAroundBase(const BuildingPlacement& placement, float anchorRange, int32_t baseId, float allowance,
                        float gap, bool avoidArmed, Z_Vector& position, float& angle);
  bool Issue(Unit& builder, int32_t type, int32_t baseId, const Z_Vector& position, float angle);
};
