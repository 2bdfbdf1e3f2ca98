#pragma once
#include <cstdint>
#include <vector>

#include "ai/analysis/AIAbilityUser.h"
#include "ai/AIBaseDefense.h"
#include "ai/AIBuildingPlacer.h"
#include "ai/AIEconomy.h"
#include "ai/analysis/AIMapAnalysis.h"
#include "ai/AIRequest.h"
#include "ai/analysis/AIRoutePlanner.h"
#include "ai/AITechniqueProduction.h"
#include "ai/AIUnitProduction.h"
#include "ai/WarPartyManager.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

class AIProfile;
class Unit;

// The brain of one computer-controlled player: it holds what its members
// share (base position, bases, strategy, switches, idle units, the request
// queue and the resource snapshot) and runs them in a fixed order each time
// the manager updates it. Every machine runs it alike on the same ticks.
class AIPlayer {
 public:
  static constexpr uint32_t kQueueCapacity = 25;
  static constexpr float kUrgentPriority = 80.0f;
  static constexpr int32_t kUnitTypeCount = 85;

  // Strategy states.
  static constexpr int32_t kChooseTarget = 0;
  static constexpr int32_t kTargetGone = 1;
  static constexpr int32_t kAttacking = 2;
  static constexpr int32_t kExpanding = 3;
  static constexpr int32_t kNoEnemyLeft = 5;
  static constexpr int32_t kPlacesOfPowerHold = 9;
  static constexpr int32_t kPlacesOfPowerTake = 10;

  // The switches, in their stored order.
  enum Switch : int32_t {
    kBuilding,
    kTraining,
    kHarvesting,
    kFighting,
    kWorkerFighting,
    kFreeTraining,
    kFreeUnitDefense,
    kBattleGearUsage,
    kExpansion,
    kArmageddon,
    kSwitchCount
  };

  struct Base {
    Z_Vector position{0.0f, 0.0f, 0.0f, 0.0f};
    AIRegionRecord* region = nullptr;
    AIResourceSite* site = nullptr;  // its index is the base id
    uint8_t alarm = 0;
    int32_t Id() const { return site ? site->index : -1; }
  };

  // What the player saves its power for: a hero type to train with the
  // gear to buy for it, or gear alone for a hero it has. Empty when all six
  // words are -1; cost is the power still needed.
  struct PurchaseGoal {
    int32_t heroType = -1;
    int32_t gear[4] = {-1, -1, -1, -1};
    int32_t spare = -1;
    int32_t cost = 0;
    // Kept for saved games only.
    int32_t tail = 0;
    bool IsEmpty() const {
      return heroType == -1 && gear[0] == -1 && gear[1] == -1 && gear[2] == -1 && gear[3] == -1 && spare == -1;
    }
    bool HasGear() const { return gear[0] != -1 || gear[1] != -1 || gear[2] != -1 || gear[3] != -1; }
    // An item leaves the goal and takes its cost off (never below 0).
    void RemoveGear(int32_t slot, int32_t itemCost);
  };
  // A hero type weighed for training: its gear of rank 1 not yet bought,
  // the power of both, and its weight.
  struct HeroCandidate {
    int32_t heroType = -1;
    int32_t gear[4] = {-1, -1, -1, -1};
    int32_t spare = -1;
    int32_t cost = 0;
    float weight = 1.0f;
  };

  struct Snapshot {
    uint32_t food = 0;
    uint32_t ore = 0;
    uint32_t power = 0;       // whole units
    uint32_t population = 0;  // free room, never negative
  };

  AIPlayer() = default;
  AIPlayer(const AIPlayer&) = delete;
  AIPlayer& operator=(const AIPlayer&) = delete;

  bool Init(int32_t player);
  void Reset();
  void Update(uint32_t now);

  // Accepted only for an index of the profile list; answers whether it was.
  bool SetProfileIndex(int32_t index);
  // The selected profile; null when none is.
  AIProfile* GetProfile() const;
  // The selected profile's difficulty; -1 without one.
  int32_t Difficulty() const;

  // The unit leaves the idle list, the economy, its war party and the
  // defenders; its base and war-party ids become -1.
  void ReleaseUnit(Unit& unit);
  // The idle list: every live, active fighter of the player that is in the
  // world, holds no garrison or production-exit order and belongs to no war
  // party and no base (the update's step 7; emptied again at its end).
  void RefillIdleUnits();
  // Idle units claimed by base defence and the war parties.
  void TakeIdleUnit(ObjectHandle unit);
  Unit* FindNearestIdleUnit(int32_t unitType, const Z_Vector& position) const;
  uint32_t IdleCount() const { return static_cast<uint32_t>(idleUnits_.size()); }
  const std::vector<ObjectHandle>& IdleUnits() const { return idleUnits_; }
  // Every per-party unit limit to its unit type's default for the profile.
  void ResetMaxUnitsPerParty() { warParties.ResetMaxUnitsPerParty(); }

  // Bases by id (-1 the home base).
  Base* FindBase(int32_t baseId);
  bool HasBase(const AIResourceSite* site) const;
  Z_Vector GetBasePosition(int32_t baseId) const;
  void AddBase(const Base& base) { bases_.push_back(base); }
  uint32_t BaseCount() const { return static_cast<uint32_t>(bases_.size()); }
  const Base& BaseAt(uint32_t i) const { return bases_[i]; }

  // Saved games: the bases, the request queue (at most 25, in their stored
  // order) and the idle list as stored.
  void RestoreBases(std::vector<Base> bases) { bases_ = std::move(bases); }
  Base& BaseAt(uint32_t i) { return bases_[i]; }
  void RestoreRequests(const AIRequest* requests, uint32_t count);
  void RestoreIdleUnits(std::vector<ObjectHandle> units) { idleUnits_ = std::move(units); }

  // Requests: one per kind and type, the higher priority kept; at most 25,
  // in priority order, equal priorities in order of arrival.
  void AddUnitRequest(int32_t unitType, int32_t baseId, const Z_Vector& position, int32_t reason, int32_t extra1,
                      int32_t extra2, float priority);
  void AddBuildingRequest(int32_t buildingType, int32_t baseId, const Z_Vector& position, int32_t reason,
                          int32_t extra1, int32_t extra2, float priority);
  void AddTechniqueRequest(int32_t technique, int32_t reason, int32_t extra1, int32_t extra2, float priority);
  uint32_t RequestCount() const { return requestCount_; }
  const AIRequest& RequestAt(uint32_t i) const { return requests_[i]; }
  void ClearRequests() { requestCount_ = 0; }
  // Serves the queue from the highest priority down (the update's step 17).
  void ServeRequests();

  // Events handed on by the manager.
  void OnObjectAttacked(ObjectHandle target, ObjectHandle attacker);
  void OnUnitAlerted(ObjectHandle unit, ObjectHandle alerting, ObjectHandle threat);
  bool OnAttackOrderIssued(ObjectHandle unit, ObjectHandle target);
  bool OnSpecialAttackHitA(ObjectHandle unit, ObjectHandle target);
  bool OnSpecialAttackHitB(ObjectHandle unit, ObjectHandle target);
  void OnUnitDamaged(const Unit& victim, float amount, ObjectHandle attacker);
  void OnDamageDealt(const Unit& attacker, float amount, ObjectHandle victim);
  void OnEnemyRegionFound(AIRegionRecord* region);
  // A war party deployed: think the strategy over.
  void Replan();

  // The strategy step (the update's step 5) and its reset.
  void RunStrategy();
  void ResetStrategy();
  // The armageddon check (the update's step 22).
  void CheckArmageddon();

  bool IsSwitchOn(Switch s) const { return switches[s] != 0; }
  void SetSwitch(Switch s, bool on) { switches[s] = on ? 1 : 0; }
  bool MayTrainUnitType(int32_t unitType) const;
  void SetUnitTypeTraining(int32_t unitType, bool enable);

  // ---- heroes and battle-gear purchases ----
  // Chooses a new goal (war-party composition, with its party's type; -1
  // from the tracker) and pursues it.
  void PlanHeroes(int32_t warPartyType);
  // The update's step 9: pursue the goal, or drop it when its hero is gone.
  void TrackPurchaseGoal();
  void ChooseHeroToTrain(int32_t warPartyType);
  void ChooseHeroGear(bool higherRanksOnly);
  // True when the goal is empty afterwards.
  bool PursuePurchaseGoal();
  // The candidates of ChooseHeroToTrain with their weights before the
  // random factor, in candidate order.
  void WeighHeroCandidates(int32_t warPartyType, std::vector<HeroCandidate>& out) const;
  // A hero type the player has alive and active, or in training.
  bool OwnsHeroType(int32_t heroType) const;
  // The hero type names one of the purchase goal's gear types.
  bool NamesGoalGear(int32_t heroType) const;
  int32_t CountOwnedHeroTypes() const;
  bool HasPurchased(int32_t gear) const;
  // The hero types in type order: all of them, or those of a side.
  static void ListHeroTypes(int32_t side, std::vector<int32_t>& out);
  // A gear's rank order; false for a type outside 0..60, without a record
  // or without a rank record (it ranks lowest).
  static bool GearRank(int32_t gear, int32_t& rank);
  // A gear's power cost (0 for none).
  static int32_t GearPowerCost(int32_t gear);

  // The state every machine must agree on, for the state digest.
  uint64_t StateHash() const;

  // ---- fields, in their stored order ----
  int32_t playerIndex = -1;
  int32_t profileIndex = -1;
  AIRegionRecord* homeRegion = nullptr;
  AIResourceSite* homeSite = nullptr;
  Z_Vector basePosition{0.0f, 0.0f, 0.0f, 0.0f};
  int32_t strategyState = -1;
  int32_t targetPlayer = -1;
  int32_t targetReference1 = -1;
  int32_t targetReference2 = -1;
  int32_t expansionTarget = -1;
  int32_t strategyWord = -1;
  AIRegionRecord* attackRegion = nullptr;
  AIRegionRecord* latestEnemyRegion = nullptr;
  uint8_t switches[kSwitchCount] = {};
  Z_BitArray trainingSet;
  Snapshot snapshot;
  uint8_t foodExhausted = 0;
  uint8_t oreExhausted = 0;
  uint8_t armageddonStarted = 0;
  uint8_t updatedOnce = 0;
  PurchaseGoal purchaseGoal;
  AIBuildingPlacer placer;
  AIUnitProduction unitProduction;
  AITechniqueProduction techniqueProduction;
  AIEconomy economy;
  AIMapAnalysis mapAnalysis;
  WarPartyManager warParties;
  AIBaseDefense baseDefense;
  AIAbilityUser abilityUser;
  AIRoutePlanner routePlanner;

 private:
  void FillSnapshot();
  void RemoveAbandonedBases();
  void AddRequest(const AIRequest& request);

  std::vector<Base> bases_;
  AIRequest requests_[kQueueCapacity];
  uint32_t requestCount_ = 0;
  // Handles, not pointers: a unit that died between uses is dropped, never
  // followed into a reused slot.
  std::vector<ObjectHandle> idleUnits_;
};
