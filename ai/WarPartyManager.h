#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "ai/warparty/WarParty.h"
#include "foundation/Z_List.h"
#include "foundation/Z_ValueList.h"
#include "scene/ObjectHandle.h"

class AIPlayer;
struct AIRegionRecord;

// One computer player's war parties: a pool of 16 with a free and an active
// list, the per-unit-type limits, the last ten parties' stats and the number
// of deploys. Updated once per update of its computer player (its war-party
// step); answers the script operations that create, find and delete parties.
// Lockstep simulation: identical on every machine.
class WarPartyManager {
 public:
  static constexpr uint32_t kPartyCount = 16;
  static constexpr uint32_t kHistoryLength = 10;
  static constexpr uint32_t kUnitTypeCount = 85;
  static constexpr uint32_t kUnlimited = 0xFFFFFFFFu;

  WarPartyManager();
  WarPartyManager(const WarPartyManager&) = delete;
  WarPartyManager& operator=(const WarPartyManager&) = delete;

  // A fresh pool of 16 free parties (ids 0..15), then the default limits.
  bool Init(AIPlayer& owner);
  // Every active party released, the history emptied, the deploy count 0 and
  // every limit unlimited.
  void Reset();
  // The first free party, initialised and appended to the active list; null
  // when all 16 are in use.
  WarParty* Create();
  // Nothing for a party that is not on the active list.
  void Release(WarParty& party);
  WarParty* FindWarParty(int32_t id);
  void Update(uint32_t now);
  // ---- composition ----
  struct TypeWeight {
    int32_t type = -1;
    float weight = 0.0f;
  };
  struct Candidate {
    int32_t unitType = -1;
    float weight = 0.0f;
    uint32_t food = 0, ore = 0, power = 0;
    float seconds = 0.0f;
  };
  struct RoleEntry {
    std::vector<Candidate> candidates;
    float share = 0.0f;
  };
  // A behaviour's record as the composition trusts it: 0 <= min <= max <=
  // 1000, shares finite and not negative.
  struct BehaviourLimits {
    int32_t minUnits = 0;
    int32_t maxUnits = 0;
    int32_t roles[5] = {-1, -1, -1, -1, -1};
    float shares[5] = {};
  };
  static bool ReadBehaviour(int32_t behaviour, BehaviourLimits& out);

  // A new gathering party when there is an attack region, the player may
  // compose and a party is free: its type, gather time, budget and slots.
  void ComposeWarParty();
  bool CanCompose() const;
  bool ShouldSendSiege() const;
  // The candidate types with their weights before the jitter, in order;
  // false with the answer in fixed when no draw is made (-1 none).
  bool WeighWarPartyTypes(std::vector<TypeWeight>& list, int32_t& fixed) const;
  int32_t ChooseWarPartyType();
  uint32_t ChooseGatherTime();
  int32_t CountUnitsForBehaviour(int32_t behaviour, float oreBudget, float foodBudget);
  void FillRoles(WarParty& party, float oreBudget, float foodBudget, uint32_t gatherMs, float& foodTotal,
                 float& oreTotal);
  void FillRoleGroup(WarParty& party, int32_t behaviour, int32_t count, float oreBudget, float foodBudget,
                     uint32_t gatherMs, float& foodTotal, float& oreTotal);
  void BuildRoleList(int32_t behaviour, int32_t side, std::vector<RoleEntry>& out) const;
  void BuildCandidates(int32_t behaviour, int32_t side, int32_t role, std::vector<Candidate>& out) const;
  float Score(int32_t unitType, int32_t scorer, int32_t mode, float strength) const;
  static float ScoreContinuous(float measure, float scale, float threshold, int32_t mode, float strength);
  static float ScoreFlag(bool flag, int32_t mode, float strength);
  // clamp(0.5 - d^2 / (2 s^2), 0.01, 1).
  static float CostFactor(float d, float s);
  // Unfilled slots of undeployed parties waiting on the building for the type.
  uint32_t CountClaimsOn(ObjectHandle building, int32_t unitType) const;

  int32_t CountWithBehaviour(int32_t behaviour) const;
  int32_t CountDeployedWithBehaviour(int32_t behaviour) const;
  int32_t CountDeployedTargeting(const AIRegionRecord* region) const;
  void DisbandUndeployed();
  void DisbandBehaviour2();
  // Disbands every party whose strategy snapshot expands to the base.
  void DisbandExpansionsTo(int32_t baseId);
  uint32_t DeployCount() const { return deployCount; }
  bool CanCreate() const { return !freeList_.IsEmpty(); }
  // A deployed party of type 6 carrying the units to the base; false when
  // no party is free.
  bool CreateRedistribution(int32_t baseId, const std::vector<ObjectHandle>& units);

  // The unit leaves the party whose id it carries.
  void OnUnitReleased(ObjectHandle unit, int32_t warPartyId);
  void OnUnitDamaged(int32_t warPartyId, ObjectHandle victim, float amount, ObjectHandle attacker);
  void OnDamageDealt(int32_t warPartyId, ObjectHandle attacker, float amount, ObjectHandle victim);
  // Whether the front order or front action of the deployed party is a
  // mission script's.
  bool IsPartyScripted(int32_t warPartyId) const;

  // The newest first; at most 10.
  void AddToHistory(const WarPartyStats& stats);
  const Z_ValueList<WarPartyStats>& History() const { return history_; }

  // Limits per unit type; the default limits come from the unit types'
  // records for the profile's difficulty.
  void ResetMaxUnitsPerParty();
  void SetMaxUnitsPerParty(int32_t unitType, uint32_t count);
  uint32_t GetMaxUnitsPerParty(int32_t unitType) const;

  // Saved games: a pool entry by index, and taking it back for loading
  // (off the free list, initialised, appended to the active list); null for
  // an index outside 0..15 or an entry not on the free list.
  WarParty* GetPoolEntry(int32_t index);
  WarParty* TakeForLoad(int32_t index, uint32_t now);
  // The free entries' ids in list order (answers how many), and the free
  // list put in a stored order: false (nothing changed) when the ids are not
  // exactly the free entries.
  uint32_t FreeIds(uint32_t* out, uint32_t capacity) const;
  bool OrderFree(const uint32_t* ids, uint32_t count);

  // Whether parent ids (-1 none, else 0..15, one per pool entry) link the
  // parties into trees: no entry its own ancestor. A saved game whose links
  // are not is refused (a cycle would make merging and disbanding endless).
  static bool IsForest(const int32_t parents[kPartyCount]);

  const Z_List<WarParty>& ActiveList() const { return activeList_; }
  uint32_t ActiveCount() const { return activeList_.Count(); }
  // The state every machine must agree on.
  uint64_t StateHash() const;

  AIPlayer* owner = nullptr;
  uint32_t limits[kUnitTypeCount];
  uint32_t deployCount = 0;
  // Calls of ComposeWarParty.
  uint32_t composed = 0;
  // Depth of the update running now: a deploy may run a nested update of
  // its computer player, which nests at most one level.
  uint32_t updateDepth = 0;

 private:
  std::unique_ptr<WarParty[]> pool_;
  Z_ValueList<WarPartyStats> history_;
  Z_List<WarParty> freeList_;
  Z_List<WarParty> activeList_;
};
