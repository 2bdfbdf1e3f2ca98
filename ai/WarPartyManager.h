#pragma once
#include <cstdint>
#include <vector>

#include "scene/ObjectHandle.h"

class AIPlayer;

// The computer player's war parties. Until they are built there is none: the
// manager counts what it is asked to do (compose, disband) and the damage
// events handed to a war party, and answers that no party has a behaviour.
class WarPartyManager {
 public:
  bool Init(AIPlayer& owner);
  void Reset();
  void Update(uint32_t now);
  void ComposeWarParty();
  void DisbandUndeployed();
  void DisbandBehaviour2();
  // Disbands every party whose strategy snapshot expands to the base.
  void DisbandExpansionsTo(int32_t baseId);
  int32_t CountWithBehaviour(int32_t behaviour) const;
  int32_t CountDeployedWithBehaviour(int32_t behaviour) const { return CountWithBehaviour(behaviour); }
  // Deployed parties so far (none until they are built).
  int32_t DeployCount() const { return 0; }
  // Whether a party is free to create (none is until they are built).
  bool CanCreate() const { return false; }
  // A deployed party of type 6 carrying the units to the base; false when
  // none could be made.
  bool CreateRedistribution(int32_t baseId, const std::vector<ObjectHandle>& units);
  // The unit leaves its war party.
  void OnUnitReleased(ObjectHandle unit, int32_t warPartyId);
  // A unit of the party (by the id the unit carries) was damaged, or dealt damage.
  void OnUnitDamaged(int32_t warPartyId, ObjectHandle victim, float amount, ObjectHandle attacker);
  void OnDamageDealt(int32_t warPartyId, ObjectHandle attacker, float amount, ObjectHandle victim);

  AIPlayer* owner = nullptr;
  uint32_t composed = 0;
  uint32_t disbanded = 0;
  uint32_t released = 0;
  uint32_t damageEvents = 0;
  int32_t behaviour16 = 0;
  int32_t behaviour17 = 0;
};
