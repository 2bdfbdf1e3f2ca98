#pragma once
#include <cstdint>
#include <vector>

#include "ai/warparty/AttackFocusEntry.h"
#include "ai/warparty/WarPartyOrderQueue.h"
#include "foundation/Z_List.h"
#include "foundation/Z_ValueList.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

class AIPlayer;
class Unit;
struct AIPlaceOfPowerEntry;
struct AIRegionRecord;

// What a war party is for: who made it (2 scripts; else the strategy state
// at composition), its type (table 125), its behaviour's state and the
// regions it aims at.
struct WarPartySpec {
  int32_t source = -1;
  int32_t type = -1;
  int32_t behaviourState = -1;
  AIRegionRecord* targetRegion = nullptr;
  AIRegionRecord* secondRegion = nullptr;
  void Reset() { *this = WarPartySpec(); }
};

// One slot: the unit filling it (none while unfilled), the building expected
// to deliver it, its unit type and the behaviour it serves.
struct WarPartyMember {
  ObjectHandle unit = object_handle::kNone;
  ObjectHandle pendingSource = object_handle::kNone;
  int32_t unitType = -1;
  int32_t role = -1;
};

// What a party went through. The words this system only clears are kept for
// saved games.
struct WarPartyStats {
  int32_t words[3] = {};
  float scale = 1.0f;
  int32_t block[10] = {};
  float damageDealt = 0.0f;
  float healthAtDeploy = 0.0f;
  uint8_t bytes[2] = {};
  float damageTaken = 0.0f;
  float damageFromArmedBuildings = 0.0f;
  float damageFromHiddenUnits = 0.0f;
  // Every field but the scale.
  void Reset();
};

struct WarPartyRouteWaypoint {
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  int32_t kind = 1;
  int32_t surfaceId = -1;
};

// A group of one computer player's units: assembled from idle units and
// production, deployed against a region, then moved and fought through its
// order queue. One of the manager's 16; its id is its pool index for good.
// Units, the leader and pending sources are handles looked up on each use,
// so a unit that died in between is gone, never a reused slot.
// Lockstep simulation: identical on every machine.
class WarParty {
 public:
  static constexpr uint32_t kDeadlineMs = 120000;
  static constexpr int32_t kExpansionType = 6;
  static constexpr int32_t kFlankChildType = 7;
  static constexpr int32_t kStrikeChildType = 8;
  static constexpr int32_t kFlankBehaviour = 8;
  static constexpr int32_t kStrikeBehaviour = 7;

  WarParty();
  WarParty(const WarParty&) = delete;
  WarParty& operator=(const WarParty&) = delete;

  bool Init(AIPlayer& owner, uint32_t now);
  void Reset();
  void SetSpec(const WarPartySpec& s) { spec = s; }
  void CopyStrategySnapshot(const int32_t words[5]);
  // The owner's strategy fields in their order.
  void TakeStrategySnapshot();

  // The behaviours of the party's type (-1 for none or an unknown type).
  int32_t GetPrimaryBehaviour() const;
  int32_t GetSecondaryBehaviour() const;
  int32_t GetTertiaryBehaviour() const;

  // Leaves any other party first; a filled slot of its type and the
  // primary behaviour.
  void AddUnit(Unit& unit);
  void AddSlot(int32_t unitType, int32_t role);
  void RemoveUnit(ObjectHandle unit);
  void Deploy(bool forced, uint32_t now);
  // The deploy exports' work for a party that is not deployed: against the
  // region at a position (made passable first), the owner's latest enemy
  // region, or the nearest target of the focus list from the leader. A
  // position or target that gives no region disbands the party.
  void DeployToPosition(const Z_Vector& position, uint32_t now);
  void DeployToLargestThreat(uint32_t now);
  void DeployToNearestTarget(uint32_t now);
  void Disband();
  void Delete();
  void Update(uint32_t now);

  int32_t GetNumUnits() const;
  // The live, active members' health fractions summed, over n (0 for n <= 0).
  float GetAverageHealth(int32_t n) const;
  int32_t CountSlotsOfType(int32_t unitType) const;
  // The leader when it is still live and active.
  Unit* Leader() const;
  bool ChooseLeader();

  bool PlanRoute(const Z_Vector& start, const Z_Vector& end, int32_t category);
  bool PlanFlankRoute(const Z_Vector& start, const Z_Vector& flankPoint, const Z_Vector& away, int32_t category);
  void ClearRoute() { route.RemoveAll(); }

  void ClearAttackFocusList() { focusList.RemoveAll(); }
  void ResetAttackFocusList();
  void AddAttackFocusType(const AttackFocusEntry& entry) { focusList.AddTail(entry); }
  // The list copied out in order; answers the count (at most capacity).
  uint32_t CopyFocusList(AttackFocusEntry* out, uint32_t capacity) const;

  void OnMemberDamaged(float amount, ObjectHandle attacker);
  void OnMemberDealtDamage(float amount);

  // Slots of deployed parties without a live, active unit go; a party left
  // empty (and whose children are empty too) ends.
  void PurgeMembers();
  // Children of type 7 (flank) or 8 (strike) for the role-8 or role-7 slots.
  void FlankSplit();
  void StrikeSplit();
  // The split itself, once the points are known (count 1 or 2; null points
  // for strike children, whose second region is the target region).
  void SplitAt(int32_t behaviour, int32_t childType, const Z_Vector* points, uint32_t count);
  // Every child's live slots come back; the children disband.
  void MergeChildren();
  void Absorb(WarParty& other);

  // While gathering: each empty slot takes a free worker, an idle unit of
  // type 50 or an idle unit of its type near the base, else waits on a
  // building training one, else files a unit request. A party without a
  // typed slot disbands.
  void FillSlots(uint32_t now);
  // The deployed party's own behaviour (its primary behaviour's state
  // machine); nothing while a mission script's order or action leads.
  void RunBehaviour(uint32_t now);

  // The moments at which the special-ability member looks at each live,
  // active member's gear.
  enum class AbilityMoment : int32_t { kSetsOff = 0, kAttacks = 1 };
  void TellAbilityMoment(AbilityMoment moment);

  // The best place of power for the owner: unless any owner is allowed only
  // those not held by its side; none in the region to skip. Weighed by its
  // bonus, nearness to the base and who holds it. Null when none; the
  // position (made passable) goes to position when given.
  static AIPlaceOfPowerEntry* ChooseSite(AIPlayer& owner, bool anyOwner, const AIRegionRecord* skip,
                                         Z_Vector* position);
  // The best place of power held by the owner's side.
  static AIPlaceOfPowerEntry* ChooseHeldSite(AIPlayer& owner, Z_Vector* position);
  // The place's carrier position; false when the carrier is gone.
  static bool SitePosition(const AIPlaceOfPowerEntry& site, Z_Vector& out);

  // Scouting m members over n points: with more members than points, the
  // members each point gets (in order); otherwise the points each member
  // gets. Empty when either is 0.
  static void ShareScouting(uint32_t members, uint32_t points, std::vector<uint32_t>& out);

  // Behaviour steps (public for the tests).
  bool IsBusy() const;
  bool AllMembersIdle() const;
  bool AllMembersReady() const;
  bool IsFighting() const;
  bool IsEngaged() const;
  bool ChildrenEngaged() const;

  // The delay between ready and deploy for a profile.
  static uint32_t ReadyDelay(int32_t difficulty, float aggressiveness);
  // The fraction of each role group a party needs by the time past its deadline.
  static float RequiredFraction(uint32_t now, uint32_t deadline);

  // The unit of a slot when it is live and active.
  static Unit* LiveMember(const WarPartyMember& m);
  // The unit of a slot when it is live (dying and dead excluded).
  static Unit* LivingMember(const WarPartyMember& m);

  AIPlayer* owner = nullptr;
  int32_t id = -1;
  uint8_t deployed = 0;
  uint8_t free = 1;
  uint32_t created = 0;
  uint32_t deadline = 0;
  int32_t strategySnapshot[5] = {-1, -1, -1, -1, -1};
  WarPartySpec spec;
  WarPartyOrderQueue queue;
  Z_ValueList<WarPartyMember> members;
  ObjectHandle leader = object_handle::kNone;
  WarParty* parent = nullptr;
  Z_List<WarParty> children;
  WarPartyStats stats;
  Z_ValueList<AttackFocusEntry> focusList;
  Z_ValueList<WarPartyRouteWaypoint> route;
  float gatheredFraction = 0.0f;
  float requiredFraction = 0.0f;
  uint32_t siteTimer = 0;
  int32_t words[2] = {};
  uint8_t ready = 0;
  uint32_t readyTime = 0;

 private:
  void UpdateDeployed(uint32_t now);
  void UpdateGathering(uint32_t now);
  void Gather(uint32_t now);
  void ArmageddonDeploy(uint32_t now);
  void SendHurtHeroesHome();
  bool TakeIdleUnits(uint32_t limit, bool limited);
  bool MayJoin(const Unit& unit) const;
  void Split(int32_t behaviour, int32_t childType);
  void LeaveParent();
  void SetReady(uint32_t now);
  void SetState(int32_t state);
  // The behaviours, each one step.
  void RunAssault(uint32_t now);
  void RunDirectAssault();
  void RunStrikeChild();
  void RunFlankChild();
  void RunRaid(int32_t shift);
  void RunSettle();
  void RunScout();
  void RunCapture(uint32_t now);
  void RunHold();
  // The common steps.
  bool FindTargetRegion();
  bool PlanApproach();
  // True when the route was empty and the end action should run.
  bool March(uint8_t flagA, bool gather);
  void AttackTarget(float radius);
  bool ConvergeAtLeader(uint8_t flagA);
  bool ChildrenWaiting() const;
  bool PlanRouteTo(const Z_Vector& to);
  void MoveOutsiders(const Z_Vector& site, float radius);
  bool FindProducer(WarPartyMember& slot);
};
