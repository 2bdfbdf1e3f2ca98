/*
 * Splices units into and out of doubly linked lists, keeping first, last and count in step.
 */
#include "units/UnitChain.h"

#include "units/Unit.h"

// Overwrites both links without unlinking, so the unit must have left its former chain first.
void UnitChain::Append(Unit* unit, UnitManager::ListHead& chain) {
  if (!unit) return;
  unit->chainPrev = chain.last;
  unit->chainNext = nullptr;
  if (chain.last) chain.last->chainNext = unit;
  else chain.first = unit;
  chain.last = unit;
  ++chain.count;
}

void UnitChain::Remove(UnitManager::ListHead& chain, Unit* unit) {
  // The walk proves membership before any link changes; a null unit also ends it with nothing
  // done.
  Unit* at = chain.first;
  while (at && at != unit) at = at->chainNext;
  if (!at) return;
  if (unit->chainPrev) unit->chainPrev->chainNext = unit->chainNext;
  else chain.first = unit->chainNext;
  if (unit->chainNext) unit->chainNext->chainPrev = unit->chainPrev;
  else chain.last = unit->chainPrev;
  unit->chainNext = unit->chainPrev = nullptr;
  --chain.count;
}
