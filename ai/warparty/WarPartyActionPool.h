#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class WarParty;
struct WarPartyOrder;
struct Z_Vector;

// The action issue operations: each takes a record from the action pool,
// sets its type and parameters, fills it for the party and makes it the
// party's only action (mode 1). The flags and the scripted mark come from
// the order that issues it. Nothing when the pool is exhausted.
class WarPartyActionPool {
 public:
  static void IssueHold(WarParty& party);
  static void IssueMoveSpread(WarParty& party, const Z_Vector& position, const WarPartyOrder& from);
  static void IssueGroupMove(WarParty& party, const Z_Vector& position, uint8_t a, uint8_t b, uint8_t scripted);
  static void IssueAttackWithFocus(WarParty& party, const Z_Vector& position, float radius, const WarPartyOrder& from);
  static void IssueGuardTarget(WarParty& party, int32_t kind, ObjectHandle target, const WarPartyOrder& from);
  static void IssueGuardPosition(WarParty& party, const Z_Vector& position, const WarPartyOrder& from);
  static void IssueAttackUnit(WarParty& party, ObjectHandle target, const WarPartyOrder& from);
  static void IssueAttackBuilding(WarParty& party, ObjectHandle target, const WarPartyOrder& from);
  static void IssueAttackObject(WarParty& party, ObjectHandle target, const WarPartyOrder& from);
  // Regroup on the leader (no parameters); not issued by any order today.
  static void IssueRegroupOnLeader(WarParty& party, const WarPartyOrder& from);
};
