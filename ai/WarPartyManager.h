#pragma once
#include <cstdint>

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
