/*
 * Keeps a fixed pool of AIPlayer objects, lends them to players and passes simulation time and
 * events on to them. Create fills the free list, and until then adding a computer player fails;
 * AddAI and AddAIInSlot move an entry to the active list, and RemoveAll moves them all back.
 * Update gives player numbers their turns in rotation, while the event and census calls go
 * straight to the computer players concerned. Both lists are ordered state: the free list decides
 * which object is handed out next, the active list the order of census calls and of the state
 * hash.
 */
#include "ai/AIManager.h"

#include <memory>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseRecords.h"
#include "scene/HandleLookups.h"
#include "units/DifficultyScaling.h"
#include "units/Unit.h"

void (*AIManager::traceUpdate)(const AIPlayer& player, uint32_t now) = nullptr;

namespace {

struct ManagerState {
  std::unique_ptr<AIPlayer[]> players;
  // An object of the pool is in exactly one of the two lists, so neither can outgrow kSlotCount.
  AIPlayer* freeList[AIManager::kSlotCount] = {};
  uint32_t freeCount = 0;
  AIPlayer* activeList[AIManager::kSlotCount] = {};
  uint32_t activeCount = 0;
  // The player number that had the latest turn, not a pool slot. Update advances it first, so from
  // 0 the next turn is player 1's.
  int32_t cursor = 0;
  // The end of the last interval accounted for, which usually lies a little before the time of the
  // call that ran it.
  uint32_t lastUpdateTime = 0;
  AIManager::CensusValues census;
  float unitAttackWeight = 1.0f;
  float unitArmourWeight = 1.0f;
  float unitHitPointWeight = 1.0f;
};

// A function-local static is built on first use, so calls made during static initialisation
// elsewhere also find it ready.
ManagerState& S() {
  static ManagerState s;
  return s;
}

// The player's computer player when the player is active and computer-controlled.
AIPlayer* Controlled(int32_t player) {
  // This also turns away the -1 that OnObjectAttacked passes when it found no owner.
  if (player < 0 || player >= AIManager::kSlotCount) return nullptr;
  if (!PlayerManager::IsPlayerActive(player) || !PlayerManager::IsComputerPlayer(player)) return nullptr;
  return AIManager::GetAIPlayer(player);
}

void RunUpdate(AIPlayer& ai, uint32_t now) {
  ai.Update(now);
  if (AIManager::traceUpdate) AIManager::traceUpdate(ai, now);
}

// A difficulty outside 0 to 3, such as the -1 of a player without a computer player, gives 1.0 and
// so leaves the amount unchanged.
float Factor(int32_t difficulty, const float (&factors)[4]) {
  return difficulty >= 0 && difficulty < 4 ? factors[difficulty] : 1.0f;
}

}  // namespace

bool AIManager::Create() {
  // Starting again from empty lists matters because the old pointers would dangle once the array
  // is replaced.
  Destroy();
  ManagerState& s = S();
  s.players.reset(new (std::nothrow) AIPlayer[kSlotCount]);
  if (!s.players) return false;
  for (int32_t i = 0; i < kSlotCount; ++i) s.freeList[i] = &s.players[i];
  s.freeCount = kSlotCount;
  return true;
}

namespace {

// The free list's entry at position goes to the player.
bool TakeFree(int32_t player, uint32_t position) {
  ManagerState& s = S();
  // A player can hold one object at most, and an empty free list fails here too, since position 0
  // is then not below the count.
  if (AIManager::GetAIPlayer(player) || position >= s.freeCount) return false;
  AIPlayer* ai = s.freeList[position];
  if (!ai->Init(player)) {
    // A failed Init leaves the object at its place in the free list, so it is reset for the next
    // attempt.
    ai->Reset();
    return false;
  }
  // Closing the gap by shifting keeps the order of the others: taking position 1 of slots 2, 3, 4
  // leaves 2, 4.
  for (uint32_t i = position + 1; i < s.freeCount; ++i) s.freeList[i - 1] = s.freeList[i];
  --s.freeCount;
  s.activeList[s.activeCount++] = ai;
  return true;
}

// The slot is the object's index in the pool, independent of the player number it serves.
uint32_t ManagerSlotOf(const AIPlayer* ai) { return uint32_t(ai - S().players.get()); }

}  // namespace

bool AIManager::AddAI(int32_t player) { return TakeFree(player, 0); }

bool AIManager::AddAIInSlot(int32_t player, uint32_t slot) {
  ManagerState& s = S();
  // Translates the slot into its present position in the free list; a slot already in use is not
  // found, and the call fails.
  for (uint32_t i = 0; i < s.freeCount; ++i)
    if (ManagerSlotOf(s.freeList[i]) == slot) return TakeFree(player, i);
  return false;
}

// Slots come in list order, cut off at the capacity. Adding the same players with AddAIInSlot in
// this order, then passing the FreeSlots result to OrderFreeSlots, rebuilds both lists.
uint32_t AIManager::ActiveSlots(uint32_t* out, uint32_t capacity) {
  ManagerState& s = S();
  uint32_t n = 0;
  for (; n < s.activeCount && n < capacity; ++n) out[n] = ManagerSlotOf(s.activeList[n]);
  return n;
}

uint32_t AIManager::FreeSlots(uint32_t* out, uint32_t capacity) {
  ManagerState& s = S();
  uint32_t n = 0;
  for (; n < s.freeCount && n < capacity; ++n) out[n] = ManagerSlotOf(s.freeList[n]);
  return n;
}

bool AIManager::OrderFreeSlots(const uint32_t* slots, uint32_t count) {
  ManagerState& s = S();
  if (count != s.freeCount) return false;
  // The new order is built aside, so a rejected request leaves the free list as it was.
  AIPlayer* ordered[kSlotCount] = {};
  bool used[kSlotCount] = {};
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = 0;
    while (at < s.freeCount && ManagerSlotOf(s.freeList[at]) != slots[i]) ++at;
    // The request must name each free slot exactly once. With 2, 3, 4 free, the order 4, 2, 3 is
    // accepted, while 4, 4, 2 fails at the second 4.
    if (at == s.freeCount || used[at]) return false;
    used[at] = true;
    ordered[i] = s.freeList[at];
  }
  for (uint32_t i = 0; i < count; ++i) s.freeList[i] = ordered[i];
  return true;
}

void AIManager::RemoveAll() {
  ManagerState& s = S();
  for (uint32_t i = 0; i < s.activeCount; ++i) {
    s.activeList[i]->Reset();
    // Returned objects go behind those still free, in active order: with slot 2 free and 0, 1
    // active, the list becomes 2, 0, 1. Create restores plain slot order.
    s.freeList[s.freeCount++] = s.activeList[i];
  }
  s.activeCount = 0;
  s.cursor = 0;
  s.lastUpdateTime = 0;
}

void AIManager::Destroy() {
  // Must run before the pool is freed, because it resets the active objects through their
  // pointers. The unit weights survive.
  RemoveAll();
  ManagerState& s = S();
  s.freeCount = 0;
  s.players.reset();
  s.census = CensusValues();
}

bool AIManager::Exists() { return S().players != nullptr; }

AIPlayer* AIManager::GetAIPlayer(int32_t player) {
  ManagerState& s = S();
  for (uint32_t i = 0; i < s.activeCount; ++i)
    if (s.activeList[i]->playerIndex == player) return s.activeList[i];
  return nullptr;
}

uint32_t AIManager::ActiveCount() { return S().activeCount; }
AIPlayer* AIManager::ActiveAt(uint32_t index) { return index < S().activeCount ? S().activeList[index] : nullptr; }

void AIManager::Update(uint32_t now) {
  ManagerState& s = S();
  // Unsigned subtraction stays right when the millisecond clock wraps past zero.
  uint32_t elapsed = now - s.lastUpdateTime;
  while (elapsed > kUpdateInterval) {
    // Advances the time by one interval instead of jumping to now, so the remainder carries over.
    // At 50 ms per turn, from 1000 to 1120 two turns run, the time ends at 1100 and 20 ms remain;
    // exactly 50 ms elapsed runs none yet.
    s.lastUpdateTime = now - elapsed + kUpdateInterval;
    elapsed = now - s.lastUpdateTime;
    // All nine slots in turn (slot 8 too), each every 450 ms.
    s.cursor = (s.cursor + 1) % kSlotCount;
    // A number without a computer player still uses up its turn, so the pace of the others does
    // not depend on how many take part.
    if (AIPlayer* ai = Controlled(s.cursor)) RunUpdate(*ai, now);
  }
}

// An extra update that leaves the cursor and the time alone, so the regular turns are not shifted.
void AIManager::ForceAIUpdate(int32_t player, uint32_t now) {
  if (player == PlayerManager::kNature) return;
  if (AIPlayer* ai = Controlled(player)) RunUpdate(*ai, now);
}

int32_t AIManager::Cursor() { return S().cursor; }
uint32_t AIManager::LastUpdateTime() { return S().lastUpdateTime; }

bool AIManager::SetRoundRobin(int32_t cursor, uint32_t lastUpdateTime) {
  if (cursor < 0 || cursor >= kSlotCount) return false;
  S().cursor = cursor;
  S().lastUpdateTime = lastUpdateTime;
  return true;
}

void AIManager::EnableAISwitch(int32_t player, AIPlayer::Switch which, bool enable) {
  if (AIPlayer* ai = GetAIPlayer(player)) ai->SetSwitch(which, enable);
}

bool AIManager::IsAISwitchOn(int32_t player, AIPlayer::Switch which) {
  const AIPlayer* ai = GetAIPlayer(player);
  return ai && ai->IsSwitchOn(which);
}

void AIManager::EnableAIUnitTraining(int32_t player, int32_t unitType, bool enable) {
  // Player -1 stands for all active computer players.
  if (player == -1) {
    for (uint32_t i = 0; i < S().activeCount; ++i) S().activeList[i]->SetUnitTypeTraining(unitType, enable);
    return;
  }
  if (AIPlayer* ai = GetAIPlayer(player)) ai->SetUnitTypeTraining(unitType, enable);
}

void AIManager::SwitchOffBehaviours() {
  static constexpr AIPlayer::Switch kOff[] = {AIPlayer::kBuilding,        AIPlayer::kTraining,
                                              AIPlayer::kHarvesting,      AIPlayer::kFighting,
                                              AIPlayer::kFreeUnitDefense, AIPlayer::kBattleGearUsage,
                                              AIPlayer::kExpansion,       AIPlayer::kArmageddon};
  for (int32_t p = 0; p < kSlotCount; ++p)
    if (AIPlayer* ai = Controlled(p))
      for (AIPlayer::Switch w : kOff) ai->SetSwitch(w, false);
}

void AIManager::OnObjectAttacked(ObjectHandle target, ObjectHandle attacker) {
  int32_t owner = -1;
  if (object_handle::KindOf(target) == object_handle::kUnit) {
    if (const Unit* u = GetUnitByHandle(target)) owner = u->owner;
  } else if (object_handle::KindOf(target) == object_handle::kBuilding) {
    if (const Building* b = GetBuildingByHandle(target)) owner = b->GetOwner();
  }
  if (AIPlayer* ai = Controlled(owner)) ai->OnObjectAttacked(target, attacker);
}

void AIManager::OnUnitAlerted(const Unit& unit, ObjectHandle alerting, ObjectHandle threat) {
  if (AIPlayer* ai = Controlled(unit.owner)) ai->OnUnitAlerted(unit.handle, alerting, threat);
}

bool AIManager::OnAttackOrderIssued(const Unit& unit, ObjectHandle target) {
  AIPlayer* ai = Controlled(unit.owner);
  return ai && ai->OnAttackOrderIssued(unit.handle, target);
}

bool AIManager::OnSpecialAttackHitA(const Unit& unit, ObjectHandle target) {
  AIPlayer* ai = Controlled(unit.owner);
  return ai && ai->OnSpecialAttackHitA(unit.handle, target);
}

bool AIManager::OnSpecialAttackHitB(const Unit& unit, ObjectHandle target) {
  AIPlayer* ai = Controlled(unit.owner);
  return ai && ai->OnSpecialAttackHitB(unit.handle, target);
}

void AIManager::OnUnitDamaged(const Unit& victim, float amount, ObjectHandle attacker) {
  // Written as a negation so that a NaN amount is dropped along with zero and negative ones.
  if (!(amount > 0.0f)) return;
  if (AIPlayer* ai = Controlled(victim.owner)) ai->OnUnitDamaged(victim, amount, attacker);
}

void AIManager::OnDamageDealt(const Unit& attacker, float amount, ObjectHandle victim) {
  if (!(amount > 0.0f)) return;
  if (AIPlayer* ai = Controlled(attacker.owner)) ai->OnDamageDealt(attacker, amount, victim);
}

void AIManager::ReleaseUnit(Unit& unit) {
  // Looks the owner up without the checks in Controlled, so the unit is released even if its
  // player is no longer active or computer-controlled.
  if (AIPlayer* ai = GetAIPlayer(unit.owner)) ai->ReleaseUnit(unit);
}

void AIManager::BeginCensus() {
  for (uint32_t i = 0; i < S().activeCount; ++i) S().activeList[i]->mapAnalysis.BeginCensus();
}

void AIManager::CensusUnit(const Unit& unit) {
  if (unit.IsDeadOrDying() || unit.owner == PlayerManager::kNature) return;
  if (unit.unitType && unit.unitType->ambientFlag != 0) return;
  ManagerState& s = S();
  float damage = Unit::GetWeaponDamage(&unit, -1, false, false);
  // Exactly zero damage or armour is raised to 0.01, so an unarmed unit still adds a little to the
  // attack value.
  if (damage == 0.0f) damage = 0.01f;
  float armour = unit.GetArmor();
  if (armour == 0.0f) armour = 0.01f;
  s.census.unitAttack = s.unitAttackWeight * damage * 5.0f;
  // With all weights 1, damage 20 gives attack 100, and armour 5 with health 200 gives defence 1 +
  // 160 = 161. The census keeps the values of the last unit counted.
  s.census.unitDefence = armour * s.unitArmourWeight * 0.2f + s.unitHitPointWeight * unit.GetHealth() * 0.8f;
  for (uint32_t i = 0; i < s.activeCount; ++i)
    s.activeList[i]->mapAnalysis.CountUnit(unit, s.census.unitAttack, s.census.unitDefence);
}

void AIManager::CensusBuilding(const Building& building) {
  if (building.IsDestroyed()) return;
  ManagerState& s = S();
  const BuildingTypeRecord* type = building.GetTypeRecord();
  // A building without a type record is still counted, with its hit points alone.
  const float attackRating = type ? float(type->attackRating) : 0.0f;
  const float defenceRating = type ? float(type->defenceRating) : 0.0f;
  s.census.buildingAttack = attackRating * BuildingManager::AttackWeight() * 5.0f;
  // Here hit points take the 0.2 share and the rating 0.8, the reverse of units: 1000 hit points
  // and rating 50 at weights 1 give 200 + 40 = 240.
  s.census.buildingDefence = BuildingManager::HitPointWeight() * building.GetHitPoints() * 0.2f +
                             defenceRating * BuildingManager::DefenceWeight() * 0.8f;
  for (uint32_t i = 0; i < s.activeCount; ++i)
    s.activeList[i]->mapAnalysis.CountBuilding(building, s.census.buildingAttack, s.census.buildingDefence);
}

const AIManager::CensusValues& AIManager::Census() { return S().census; }

void AIManager::SetUnitWeights(float attack, float armour, float hitPoints) {
  S().unitAttackWeight = attack;
  S().unitArmourWeight = armour;
  S().unitHitPointWeight = hitPoints;
}

int32_t AIManager::Difficulty(int32_t player) {
  const AIPlayer* ai = GetAIPlayer(player);
  return ai ? ai->Difficulty() : -1;
}

float AIManager::ScaleResourceDrain(int32_t player, float amount) {
  return DifficultyScaling::ScaleDepletion(Difficulty(player), amount);
}

float AIManager::ScaleDeliveredResource(int32_t player, float amount) {
  return DifficultyScaling::ScaleDelivery(Difficulty(player), amount);
}

// In whole percent of the exact cost (DifficultyScaling), so that the largest
// cost times 1.0 stays itself and 100 x 0.01 is 1 in any rounding mode.
void AIManager::ScaleConstructionCost(int32_t player, uint32_t& food, uint32_t& ore, uint32_t& power) {
  DifficultyScaling::ScaleCosts(Difficulty(player), food, ore, power);
}

void AIManager::ScaleProductionCost(int32_t player, uint32_t& food, uint32_t& ore, uint32_t& power) {
  DifficultyScaling::ScaleCosts(Difficulty(player), food, ore, power);
}

float AIManager::ScalePowerGain(int32_t player, float gain) {
  static constexpr float kFactors[4] = {0.85f, 1.15f, 1.3f, 1.5f};
  // A gain of 100 becomes 85 at difficulty 0 and 150 at difficulty 3.
  return gain * Factor(Difficulty(player), kFactors);
}

float AIManager::CostFactor(int32_t player) {
  static constexpr float kFactors[4] = {1.0f, 0.85f, 0.5f, 0.01f};
  return Factor(Difficulty(player), kFactors);
}

uint64_t AIManager::StateHash() {
  const ManagerState& s = S();
  if (s.activeCount == 0) return 0;
  // The cursor fills the upper 32 bits and the time the lower, so neither disturbs the other.
  uint64_t h = (uint64_t(uint32_t(s.cursor)) << 32) | s.lastUpdateTime;
  // The multiplication comes before the exclusive or, so the same players in another active order
  // normally give another hash.
  for (uint32_t i = 0; i < s.activeCount; ++i) h = h * 1099511628211ull ^ s.activeList[i]->StateHash();
  return h;
}
