/*
 * Suspends a calling script until the order it gave has been carried out, provided that order
 * really entered the unit's queue. A QueueWatch has to be built before the order is given, because
 * its constructor notes the entries present at that moment. The wait functions then ask Queued()
 * whether an entry has appeared that the watch did not note. If one has, the condition's type and
 * words pass through the shared packer into an event record, which goes to the scheduler.
 */
#include "script/exports/ScriptOrderWait.h"

#include <cstring>
#include <initializer_list>
#include <memory>

#include "script/ScriptArgumentPacker.h"
#include "script/ScriptEventRecord.h"
#include "script/ScriptScheduler.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptArgs.h"
#include "units/Unit.h"
#include "units/UnitOrderController.h"

namespace script_order_wait {
namespace {

// The wait conditions the order exports suspend on.
constexpr uint32_t kUnitAtPosition = 2, kUnitIdle = 10, kUnitFacing = 42;
// How near the point UnitAtPosition's record says the unit must come.
constexpr float kArrivalReach = 0.5f;

// The packer is fed 32-bit words here, so a float travels as its bit pattern: 0.5f goes in as
// 0x3F000000, where a plain conversion would give 0.
uint32_t Word(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}

void Suspend(ScriptArgs& args, uint32_t type, std::initializer_list<uint32_t> words) {
  ScriptArgumentPacker& packer = ScriptArgumentPacker::Global();
  // The packer is one global instance, so words left by its last user must go before this record's
  // are pushed.
  packer.Reset();
  for (const uint32_t w : words) packer.Push(w);
  auto record = std::make_unique<ScriptEventRecord>();
  record->Fill(type, packer);
  ScriptScheduler::Suspend(std::move(record));
  ScriptWorldServices::Trace("script resumed", args.Name());
}

}  // namespace

QueueWatch::QueueWatch(const Unit& unit) : unit_(&unit) {
  // A queue holds at most ten orders and its trailing idle one.
  for (auto* n = unit.orderController.Orders().Head(); n && count_ < kCapacity; n = n->next) before_[count_++] = n->value;
}

bool QueueWatch::Queued() const {
  for (auto* n = unit_->orderController.Orders().Head(); n; n = n->next) {
    bool old = false;
    // Entries are compared by address, so the records are never read through these saved pointers,
    // which may outlive the orders they named.
    for (uint32_t i = 0; i < count_; ++i) old = old || before_[i] == n->value;
    if (!old) return true;
  }
  return false;
}

uint32_t HandleOf(const Unit& unit) { return static_cast<uint32_t>(unit.GetHandle()); }

void WaitAtPosition(ScriptArgs& args, const QueueWatch& watch, const Unit& unit, float x, float y) {
  if (watch.Queued()) Suspend(args, kUnitAtPosition, {HandleOf(unit), Word(x), Word(y), Word(kArrivalReach)});
}

void WaitFacing(ScriptArgs& args, const QueueWatch& watch, const Unit& unit, float x, float y) {
  if (watch.Queued()) Suspend(args, kUnitFacing, {HandleOf(unit), Word(x), Word(y)});
}

void WaitIdle(ScriptArgs& args, const QueueWatch& watch, const Unit& unit) {
  if (watch.Queued()) Suspend(args, kUnitIdle, {HandleOf(unit)});
}

}  // namespace script_order_wait
