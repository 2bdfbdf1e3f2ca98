/*
 * Keeps one record per unit slot in a fixed table, so orders and fall requests can be read back
 * later. For a unit without a record, writes are dropped and reads report idle, no order and zero
 * falls.
 */
#include "units/UnitOrderStandIn.h"

#include "units/Unit.h"

namespace {

constexpr uint32_t kSlots = 1000;

struct SlotOrders {
  UnitOrderStandIn::Order last;
  bool given = false;
  bool busy = false;
  uint32_t falls = 0;
};

SlotOrders g_slots[kSlots];

// Units outside the manager's pool (tests that build them by hand) have no record.
SlotOrders* At(const Unit& unit) {
  // Records are keyed by slot alone, so a later unit in the same slot sees the old one until
  // Clear.
  const uint32_t slot = object_handle::SlotOf(unit.GetHandle());
  return unit.GetHandle() != object_handle::kNone && slot < kSlots ? &g_slots[slot] : nullptr;
}

}  // namespace

void UnitOrderStandIn::Issue(const Unit& unit, int32_t type, const Z_Vector& point, int32_t mode) {
  SlotOrders* s = At(unit);
  if (!s) return;
  // A new order replaces the last one but leaves the fall count, which only the clears reset.
  s->last = Order{type, point, mode};
  s->given = true;
  s->busy = type != kIdle;
}

bool UnitOrderStandIn::LastOrder(const Unit& unit, Order& out) {
  const SlotOrders* s = At(unit);
  if (!s || !s->given) return false;
  out = s->last;
  return true;
}

bool UnitOrderStandIn::IsIdle(const Unit& unit) {
  const SlotOrders* s = At(unit);
  return !s || !s->busy;
}

void UnitOrderStandIn::RequestFall(const Unit& unit) {
  if (SlotOrders* s = At(unit)) ++s->falls;
}

uint32_t UnitOrderStandIn::FallRequests(const Unit& unit) {
  const SlotOrders* s = At(unit);
  return s ? s->falls : 0;
}

void UnitOrderStandIn::Clear(const Unit& unit) {
  if (SlotOrders* s = At(unit)) *s = SlotOrders{};
}

void UnitOrderStandIn::ClearAll() {
  for (SlotOrders& s : g_slots) s = SlotOrders{};
}
