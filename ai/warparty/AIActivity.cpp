/*
 * Answers three yes/no questions about what a unit is doing at this moment, looking only at the
 * front of its order and suborder queues, so work queued behind the front does not count. Each
 * question passes the same liveness test first, and the scripted one also consults the owner's
 * computer player about the unit's war party.
 */
#include "ai/warparty/AIActivity.h"

#include "ai/AIManager.h"
#include "units/Unit.h"
#include "units/UnitOrder2.h"
#include "units/UnitSuborder.h"

namespace {

bool LiveAndActive(const Unit& u) {
  return !u.IsFree() && !u.IsDeadOrDying() && !object_handle::IsInactive(u.handle);
}

// The unit's deployed war party is driven by a mission script.
bool PartyScripted(const Unit& u) {
  const AIPlayer* ai = AIManager::GetAIPlayer(u.owner);
  // An owner without a computer player gives false here, so such a unit counts as scripted only
  // through its own order or suborder.
  return ai && ai->warParties.IsPartyScripted(u.warPartyId);
}

}  // namespace

bool AIActivity::IsUnitFighting(const Unit& u) {
  if (!LiveAndActive(u)) return false;
  switch (u.orderController.GetFrontOrderType()) {
    case 5: case 7: case 8: case 9: case 10: case 17: case 32: return true;
    default: break;
  }
  const int32_t s = u.orderController.GetFrontSuborderType();
  return (s >= 5 && s <= 12) || s == 14 || s == 18 || s == 24 || s == 28;
}

bool AIActivity::IsUnitBusyWithSpecial(const Unit& u) {
  if (!LiveAndActive(u)) return false;
  const int32_t o = u.orderController.GetFrontOrderType();
  return o == 11 || (o >= 22 && o <= 27) || u.orderController.GetFrontSuborderType() == 20;
}

bool AIActivity::IsUnitScripted(const Unit& u) {
  if (!LiveAndActive(u)) return false;
  const UnitOrder* order = u.orderController.GetFrontOrder();
  const UnitSuborder* sub = u.orderController.GetFrontSuborder();
  return (order && order->scriptOrder) || (sub && sub->scriptOrder) ||
         (u.warPartyId != -1 && PartyScripted(u));
}
