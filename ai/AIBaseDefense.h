#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "scene/ObjectHandle.h"

class AIPlayer;
class Building;
class Unit;
struct Z_Vector;

// The computer player's base defence: towers and their upgrades asked of
// building placement, towers kept manned, free soldiers that answer an attack
// and stand guard towards the enemy, the alarm of a base without soldiers
// that sends its workers into the fight, and in the catapult game the
// player's catapults fired at threats. A base is named by its id: -1 the
// home base, else the id of one of the player's bases. Runs inside the
// simulation tick, on every machine alike; it acts by direct unit orders.
class AIBaseDefense {
 public:
  static constexpr int32_t kReason = 8;
  static constexpr int32_t kType50 = 50;
  static constexpr int32_t kGarrisonOrder = 11;
  // Alarmed workers look for targets this far from their base's position.
  static constexpr float kAlarmRadius = 20.0f;
  // A catapult fires at a threat at least 45 away with company around it.
  static constexpr float kCatapultMinDistanceSquared = 2025.0f;
  static constexpr float kThreatRadius = 10.0f;
  // A defender moves only when this much (squared) nearer to its post.
  static constexpr float kHoldSlack = 9.0f;

  bool Init(AIPlayer& owner);
  void Reset();

  void PlanDefences();
  void UpdateDefenders();
  void HoldPositions();

  // The alarm byte of a base; a base id that names no base reads false and
  // takes nothing.
  bool IsUnderAttack(int32_t baseId) const;
  void SetUnderAttack(int32_t baseId, bool flag);

  void OnObjectAttacked(ObjectHandle target, ObjectHandle attacker);
  void OnUnitAlerted(ObjectHandle unit, ObjectHandle alerting, ObjectHandle threat);
  void OnAttackOrderIssued(ObjectHandle unit, ObjectHandle target);
  // The unit leaves the free defenders.
  void ReleaseUnit(ObjectHandle unit) {
    ++released;
    RemoveUnit(unit);
  }
  void RemoveUnit(ObjectHandle unit);

  // ---- the steps, public for the tests ----
  // Towers the base wants (the home base by the count of its plain buildings).
  int32_t WantedTowers(int32_t baseId) const;
  // The request priority for the home base's missing towers.
  static float HomeTowerPriority(float aggressiveness, int32_t missing);
  void ManageGarrison(int32_t baseId);
  Building* ChooseGarrisonBuilding(int32_t baseId, const Unit& unit) const;
  // The player's free soldiers, in the player's unit-list order.
  void CollectFreeDefenders();
  static bool IsFreeSoldier(const Unit& unit);
  // Raises the alarm of the attacked object's base when the rules say so.
  void RaiseAlarm(ObjectHandle target, ObjectHandle attacker);
  // Fires the first ready catapult the player controls at the threat;
  // true when it fired.
  bool CatapultResponse(const Z_Vector& threat);
  // Units of the base garrisoned in, or on their way into, its armed
  // buildings; the base's finished armed buildings.
  int32_t CountGarrisoned(int32_t baseId) const;
  int32_t CountFinishedArmed(int32_t baseId) const;
  // Saved games: the free defenders as stored.
  void RestoreFreeDefenders(std::vector<ObjectHandle> units) { freeDefenders_ = std::move(units); }
  uint32_t FreeDefenderCount() const { return static_cast<uint32_t>(freeDefenders_.size()); }
  ObjectHandle FreeDefenderAt(uint32_t i) const { return freeDefenders_[i]; }

  // The tower type of a side (23 side 1, 7 side 2; -1 other sides).
  static int32_t TowerType(int32_t side);

  AIPlayer* owner = nullptr;
  uint8_t homeAlarm = 0;
  // The events handed in, as the shell's hooks delivered them.
  uint32_t attacks = 0;
  uint32_t alerts = 0;
  uint32_t attackOrders = 0;
  // Units handed back by the player (ReleaseUnit calls).
  uint32_t released = 0;

 private:
  int32_t Player() const;
  void DefendAgainst(int32_t baseId, ObjectHandle attacker);
  // Incoming or garrisoned units of the building.
  int32_t Occupancy(const Building& building) const;
  int32_t Type50Occupancy(const Building& building) const;

  std::vector<ObjectHandle> freeDefenders_;
};
