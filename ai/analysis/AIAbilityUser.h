#pragma once
#include <cstdint>
#include <vector>

#include "scene/ObjectHandle.h"

class AIPlayer;
class Building;
class Unit;
struct Z_Vector;

// When a computer player's units use their battle gear. At fixed moments
// (an event about a unit, a moment of its war party's life, the player's
// periodic update) each unit concerned offers its gear slots in list order
// to the rule for (gear type, moment); the first rule that acts issues one
// battle-gear order through the order pool or switches a running toggle off.
// Nothing goes through player commands, so every machine decides the same
// from the same state. It holds nothing but its owner.
class AIAbilityUser {
 public:
  enum Moment : int32_t {
    kAttacked,     // the unit was attacked (X the attacker)
    kAlerted,      // the unit was alerted (X the alerting unit, T the threat)
    kAttackOrder,  // the unit was ordered to attack (X the target)
    kSpecialHitA,  // the unit landed a special hit of the first kind (X the victim)
    kSpecialHitB,  // the same of the second kind
    kPartyDeploys,
    kPartySetsOff,
    kPartyAttacks,
    kUpdate,
    kMomentCount
  };

  // What the rules read of one gear slot of a unit. The battle gear
  // manager's slots answer by default; tests install their own.
  struct GearState {
    int32_t targetingKind = -1;
    bool toggle = false;
    bool active = false;
    bool recharging = false;
    bool ready = false;
    bool canUse = false;
    float indicatorRadius = 0.0f;
  };
  struct GearAccess {
    // False when the unit carries the type without a slot or definition.
    bool (*state)(const Unit& unit, int32_t gear, GearState& out) = nullptr;
    bool (*unitTarget)(const Unit& unit, int32_t gear, const Unit& target, bool withRange) = nullptr;
    bool (*buildingTarget)(const Unit& unit, int32_t gear, const Building& target, bool withRange) = nullptr;
    bool (*locationTarget)(const Unit& unit, int32_t gear, const Z_Vector& point, bool withRange) = nullptr;
    bool (*switchOff)(Unit& unit, int32_t gear) = nullptr;
  };
  static void SetGearAccess(const GearAccess& access);
  static void ResetGearAccess();
  static const GearAccess& Gear();

  // Benches only: every neighbourhood list walks all units and buildings of
  // the map instead of the search square around the point (same order, same
  // answers).
  static void SetWholeMapWalks(bool on);
  static bool WholeMapWalks();

  bool Init(AIPlayer& owner);
  void Reset();
  // The player's periodic step: every unit of the player in list order, then
  // the garrison release and the due trigger objects.
  void Update();

  void OnObjectAttacked(ObjectHandle target, ObjectHandle attacker);
  void OnUnitAlerted(ObjectHandle unit, ObjectHandle alerting, ObjectHandle threat);
  // True when a rule issued an order, or the unit was skipped as busy or
  // scripted; false when nothing acted (and whenever the player may not use
  // gear at all).
  bool OnAttackOrderIssued(ObjectHandle unit, ObjectHandle target);
  bool OnSpecialAttackHitA(ObjectHandle unit, ObjectHandle target);
  bool OnSpecialAttackHitB(ObjectHandle unit, ObjectHandle target);
  // A war party's moments, once for each of its live members.
  void OnPartyDeploys(ObjectHandle member);
  void OnPartySetsOff(ObjectHandle member);
  void OnPartyAttacks(ObjectHandle member);

  // The frame of every moment: false at once unless the player may use gear;
  // true for a busy or scripted unit; else whether a rule of one of its slots
  // acted.
  bool Offer(Moment moment, ObjectHandle unit, ObjectHandle x, ObjectHandle t);
  // Whether the player's battle-gear switch and its profile allow gear use.
  bool Allowed() const;
  // A live, active unit whose front order is a battle-gear order (22..27).
  static bool IsBusy(const Unit& unit);
  // Alive, active, and a mission script gave its front order or suborder or
  // its deployed war party's front order.
  bool IsScripted(const Unit& unit) const;

  // The after-pass steps of Update, on their own.
  void ReleaseGarrisonedUnit();
  void FireTriggerObjects();

  // Since Init: the events handed in (A to E), and the orders and
  // switch-offs the rules gave.
  uint32_t events = 0;
  uint32_t uses = 0;
  AIPlayer* owner = nullptr;

 private:
  std::vector<ObjectHandle> walk_;
};
