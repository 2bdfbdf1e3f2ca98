#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

class AIPlayer;
class Building;
class Unit;
struct AIResourceSite;

// The computer player's economy: the basic buildings at every base, workers
// trained up to a target and sent to mine, harvest, build or repair, new
// bases and the workers moved to them. It also answers the worker and
// building questions of placement, defence and war-party composition.
// Everything runs inside the simulation tick over lists in their own order;
// the lists it keeps hold handles, so a unit that died is simply skipped.
class AIEconomy {
 public:
  // Worker jobs of the unit manager's job lists this member uses.
  static constexpr int32_t kIdleJob = 0, kConstructJob = 1, kMineJob = 2, kHarvestJob = 3;
  static constexpr int32_t kSpecialUnitType = 50;
  // Order types read and issued.
  static constexpr int32_t kConstructOrder = 12, kHarvestOrder = 13, kMineOrder = 14, kPlaceWarpostOrder = 15;

  bool Init(AIPlayer& owner);
  void Reset();
  void ResetWantedCounts();
  // Planning, then the available workers and the idle special units.
  void Update();
  void AssignWorkers();
  void RedistributeWorkers();
  // The unit leaves the economy's lists.
  void ForgetUnit(ObjectHandle unit);
  void ReleaseUnit(ObjectHandle unit) { ForgetUnit(unit); }

  // ---- role tests: a finished building of a role type (or a type it
  // upgrades to); unless finishedOnly, also a ghost or a pending construct
  // order of such a type. Per base: buildings carrying the base id. ----
  bool HasTrainsWorkersBuilding(bool finishedOnly) const;
  bool HasDropOffBuilding(bool finishedOnly) const;
  bool HasFoodBuilding(bool finishedOnly) const;
  bool HasOreBuilding(bool finishedOnly) const;
  bool HasTrainsWorkersBuildingAt(int32_t baseId, bool finishedOnly) const;
  bool HasDropOffBuildingAt(int32_t baseId, bool finishedOnly) const;
  bool HasFoodBuildingAt(int32_t baseId, bool finishedOnly) const;
  bool HasOreBuildingAt(int32_t baseId, bool finishedOnly) const;
  int32_t CountTrainsWorkersBuildings(bool finishedOnly) const;
  int32_t CountDropOffBuildings(bool finishedOnly) const;
  int32_t CountFoodBuildingsWithFood(bool finishedOnly) const;

  // ---- counts the player's brain reads ----
  int32_t CountWorkers() const;
  int32_t CountWorkersInTraining() const;
  int32_t CountWorkerTrainingBuildings() const { return CountTrainsWorkersBuildings(true); }
  int32_t CountDropOffs() const { return CountDropOffBuildings(true); }
  bool HasFoodBuildingWithFood() const { return CountFoodBuildingsWithFood(false) > 0; }

  // The first type of the player's side with the role (-1: none).
  int32_t ChooseWorkerType() const;
  int32_t ChooseTrainsWorkersType() const;
  int32_t ChooseDropOffType() const;
  int32_t ChooseFoodBuildingType() const;
  int32_t ChooseOreBuildingType() const;

  // ---- builders ----
  // The available worker of the base nearest to the position; urgent also
  // takes a miner or harvester of the base; then any worker of the base that
  // is not constructing. Null when none.
  Unit* FindNearestAvailableWorker(int32_t baseId, const Z_Vector& position, bool urgent) const;
  Unit* FindNearestWorkerAtBase(int32_t baseId, const Z_Vector& position, bool withGatherers) const;
  Unit* FindNearestSpecialUnitAtBase(int32_t baseId, const Z_Vector& position) const;
  void TakeAvailableWorker(ObjectHandle unit);
  void TakeSpecialUnit(ObjectHandle unit);
  // Saved games: both lists as stored.
  void RestoreLists(std::vector<ObjectHandle> available, std::vector<ObjectHandle> special) {
    available_ = std::move(available);
    special_ = std::move(special);
  }
  uint32_t AvailableCount() const { return static_cast<uint32_t>(available_.size()); }
  ObjectHandle AvailableAt(uint32_t i) const { return available_[i]; }
  uint32_t SpecialCount() const { return static_cast<uint32_t>(special_.size()); }
  ObjectHandle SpecialAt(uint32_t i) const { return special_[i]; }

  // ---- pending-order tests ----
  // A worker of the player on its way to construct a new building (of the
  // type; -1 any) that is not placed yet, or placed but not started.
  bool HasPendingConstruction(int32_t buildingType) const;
  // A special unit holding a place-warpost order.
  bool HasPendingWarpost() const;

  // ---- expansion ----
  bool ShouldExpand() const;
  AIResourceSite* ChooseExpansionSite() const;
  bool WantsToExpand(AIResourceSite*& site) const;

  // Expected incomes over the horizon (ms) and the wanted ore miners and
  // food harvesters that give them, weighted by ore and food.
  void PlanWorkerSplit(uint32_t horizonMs, float oreWeight, float foodWeight, float& oreIncome, float& foodIncome);

  // ---- the steps, public for the tests ----
  // Fits the wanted counts to the miners and harvesters present.
  static void FitTargets(uint32_t& oreWanted, uint32_t& foodWanted, uint32_t miners, uint32_t harvesters);
  bool SendToMineOre(Unit& worker);
  bool SendToHarvestFood(Unit& worker);
  bool HelpConstruct(Unit& worker);
  bool Repair(Unit& worker);
  Unit* FirstWorker() const;
  // Ore and food income of one worker over the time (ms); 0 for a resource
  // it cannot gather.
  void WorkerIncome(const Unit& worker, uint32_t timeMs, float& ore, float& food) const;
  // The score of a resource source for a worker.
  static float ScoreSource(bool hasBuilding, float amountLeft, float distanceToDropOff, int32_t crowding,
                           float distanceToWorker);
  // The expansion score of a site of that ore and food, d from the base, at that threat.
  static float ScoreExpansionSite(float ore, float food, float distance, float threat);
  uint32_t WorkerTarget() const { return oreMinersWanted + foodHarvestersWanted + wanted3 + wanted4; }

  AIPlayer* owner = nullptr;
  uint32_t oreMinersWanted = 5;
  uint32_t foodHarvestersWanted = 2;
  uint32_t wanted3 = 2;
  uint32_t wanted4 = 0;
  // Units handed back by the player (ForgetUnit calls).
  uint32_t released = 0;

 private:
  void Plan();
  void RefillAvailable();
  void RefillSpecial();
  bool Reassign(Unit& worker, uint32_t& miners, uint32_t& harvesters, uint32_t oreTarget, uint32_t foodTarget);
  bool SendToSource(Unit& worker, bool food);
  bool SendToBuilding(Unit& worker, bool repair);
  int32_t Player() const;
  int32_t Side() const;

  std::vector<ObjectHandle> available_;
  std::vector<ObjectHandle> special_;
};
