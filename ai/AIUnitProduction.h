#pragma once
#include <cstdint>

#include "ai/analysis/BuildingPlanEntry.h"
#include "foundation/Z_Vector.h"

class AIPlayer;
struct AIRequest;

// The computer player's unit training: whether a type may and can be
// trained, its request (or the buildings it lacks), its cost with those
// buildings, the training itself in the nearest free building, and housing
// kept ahead of the population.
class AIUnitProduction {
 public:
  void Init(AIPlayer& owner) { this->owner = &owner; }
  void Reset();
  // Population: more housing when the room runs low.
  void Update();

  void RequestUnit(int32_t unitType, int32_t baseId, const Z_Vector& position, float priority, int32_t reason,
                   int32_t extra1, int32_t extra2);
  bool CanTrain(int32_t unitType, int32_t baseId, bool checkResources) const;
  // The type's cost and time with the buildings the player lacks for it.
  bool GetUnitCost(int32_t unitType, float& food, float& ore, float& population, float& power,
                   float& seconds) const;
  // The same with a plan of buildings: the planned buildings' costs are
  // added, and the time is the training time after the buildings needed are
  // ready and the chosen building is free.
  bool GetPlannedUnitCost(int32_t unitType, const BuildingPlan& plan, float& food, float& ore, float& population,
                          float& power, float& seconds) const;
  // Puts the training building and the prerequisites into the plan and the
  // unit into the training building (or an upgrade of it) free soonest.
  bool PlanUnit(int32_t unitType, BuildingPlan& plan) const;
  // Both food and ore suffice (a type of -1 is affordable).
  bool CanAfford(int32_t unitType, bool* foodOk = nullptr, bool* oreOk = nullptr) const;
  // Serves a unit request: true when the unit was queued and paid for.
  bool TrainUnit(const AIRequest& request);
  int32_t ChooseGarrisonUnitType() const;
  // What the units queued and not started will still cost.
  void AddCommittedCosts(uint32_t& food, uint32_t& ore, uint32_t& power, uint32_t& population) const;

  // The building type that trains the unit type: the first type of the
  // unit's side, not an upgrade, that lists it among its trainable types;
  // -1 when none.
  static int32_t TrainingBuildingType(int32_t unitType);

  AIPlayer* owner = nullptr;
};
