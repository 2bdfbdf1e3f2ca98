// Saving and loading a unit's order controller with its two queues (a field
// of the unit record in a saved game).
#include <bit>
#include <cmath>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"
#include "save/SavedUnitOrders.h"
#include "scene/ObjectHandle.h"
#include "units/Unit.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitSuborderPool.h"

namespace {

// The version-table words of orders, controllers and suborders.
constexpr uint32_t kOrderWord = 35;
constexpr uint32_t kControllerWord = 36;
constexpr uint32_t kSuborderWord = 37;
constexpr uint32_t kNoUnit = 0xFFFFFFFFu;
constexpr int32_t kStateCount = 17;

// The least bytes of a stored order and suborder with their keys (version 1,
// no members), and of the controller's fields after the suborders.
constexpr uint64_t kLeastOrderBytes = 4 + 20;
constexpr uint64_t kLeastSuborderBytes = 4 + 24;
constexpr uint64_t kTailBytes = 16 + 12 + 4 + 1 + 16 + 4 + 4 + 4 + 1 + 4;

bool ControllerFails(const char*& failed, const char* check) {
  failed = check;
  SaveGameBlocks::Fail(check);
  return false;
}

// A short read names no check of its own.
bool ControllerCut(const char*& failed) { return ControllerFails(failed, "the file ends inside a unit's orders"); }

void WriteControllerVector(Z_ByteWriter& out, const Z_Vector& v) {
  for (float f : {v.x, v.y, v.z, v.w}) out.WriteF32(f);
}

bool ReadControllerVector(Z_ByteReader& in, Z_Vector& v) {
  return in.ReadF32(v.x) && in.ReadF32(v.y) && in.ReadF32(v.z) && in.ReadF32(v.w);
}

bool FiniteControllerVector(const Z_Vector& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// A state the per-tick step has a step for, with a sub-state inside the
// range that state's step walks.
const char* StateCheck(int32_t state, int32_t subState) {
  if (state < 0 || state >= kStateCount || state == 8 || state == 9)
    return "a controller's state is outside 0..16 or has no step";
  struct Range {
    int32_t state, low, high;
  };
  static constexpr Range kRanges[] = {{UnitOrderController::kDying, 1, 6},
                                      {UnitOrderController::kThrown, 0, 7},
                                      {UnitOrderController::kLyingInWait, 0, 1},
                                      {UnitOrderController::kEggSac, 0, 4}};
  for (const Range& r : kRanges)
    if (state == r.state && (subState < r.low || subState > r.high))
      return "a controller's sub-state is outside its state's range";
  return nullptr;
}

bool CheckRecordVersion(uint32_t version, uint32_t newest, const char*& failed) {
  return version <= newest || ControllerFails(failed, "an order record's version is newer than this program's");
}

// The pool slot a stored record takes: inside the pool, not claimed before in
// this walk, and the record's own.
bool ClaimSlot(std::vector<uint8_t>& claimed, uint32_t key, uint32_t inner, const char*& failed) {
  if (key >= SavedUnitOrders::kPoolRecords) return ControllerFails(failed, "an order's pool slot is outside 0..9999");
  if (claimed[key]) return ControllerFails(failed, "an order's pool slot is taken twice");
  if (inner != key) return ControllerFails(failed, "an order's own slot differs from its key");
  claimed[key] = 1;
  return true;
}

// The stored records of one queue, each behind its key.
template <class Record>
bool ParseRecords(Z_ByteReader& in, std::vector<Record>& records, uint32_t version, bool keyIsSlot,
                  std::vector<uint8_t>& claimed, uint32_t unitHandle, const char* otherUnit, const char*& failed) {
  for (Record& r : records) {
    uint32_t key = 0;
    in.ReadU32(key);
    const char* check = nullptr;
    if (!r.Load(in, version, check)) return check ? ControllerFails(failed, check) : ControllerCut(failed);
    if (keyIsSlot) r.poolIndex = key;
    if (!ClaimSlot(claimed, key, r.poolIndex, failed)) return false;
    if (r.unitHandle != unitHandle) return ControllerFails(failed, otherUnit);
  }
  return true;
}

// Each stored record into its own pool slot, bound to the unit and queued;
// the two texts name the checks for this kind of record.
template <class Pool, class Record>
bool TakeBack(const std::vector<Record>& stored, Unit& unit, Z_List<Record>& queue, const char* otherUnit,
              const char* notFree, const char*& failed) {
  for (const Record& r : stored) {
    if (r.unitHandle != unit.handle) return ControllerFails(failed, otherUnit);
    Record* slot = Pool::TakeByIndex(r.poolIndex);
    if (!slot) return ControllerFails(failed, notFree);
    const uint32_t generation = slot->generation;
    *slot = r;
    slot->generation = generation;
    slot->unit = &unit;
    slot->controller = &unit.orderController;
    queue.Add(slot);
  }
  return true;
}

}  // namespace

SavedUnitOrders::Versions SavedUnitOrders::Versions::FromTable() {
  Versions v;
  v.order = SaveGameHeader::Word(kOrderWord);
  v.controller = SaveGameHeader::Word(kControllerWord);
  v.suborder = SaveGameHeader::Word(kSuborderWord);
  return v;
}

void SaveUnitOrders(const UnitOrderController& c, Z_ByteWriter& out, const SavedUnitOrders::Versions& v) {
  out.WriteU32(c.unit ? c.unit->handle : kNoUnit);
  out.WriteU32(c.stateTime);
  out.WriteU32(0);
  out.WriteI32(c.state);
  out.WriteI32(c.subState);
  out.WriteU32(c.orders.Count());
  for (auto* n = c.orders.Head(); n; n = n->next) {
    out.WriteU32(n->value->poolIndex);
    n->value->Save(out, v.order);
  }
  out.WriteU32(c.suborders.Count());
  for (auto* n = c.suborders.Head(); n; n = n->next) {
    out.WriteU32(n->value->poolIndex);
    n->value->Save(out, v.suborder);
  }
  WriteControllerVector(out, c.knockBackTarget);
  out.WriteI32(c.stunDuration);
  out.WriteI32(c.pauseDuration);
  out.WriteI32(c.scriptedAnimation);
  out.WriteI32(c.scriptedAnimationVariant);
  out.WriteU8(c.animationLocked);
  WriteControllerVector(out, c.volleyAimPoint);
  out.WriteU32(c.volleyTargets.Count());
  for (auto* n = c.volleyTargets.Head(); n; n = n->next) out.WriteU32(n->value);
  out.WriteI32(c.pendingAnimation);
  out.WriteI32(c.lockOwner);
  out.WriteU8(c.volleyAtPoint);
  out.WriteU32(c.lastHealTime);
  if (v.controller >= 2) out.WriteU32(c.innateGearStamp);
}

bool ParseUnitOrders(Z_ByteReader& in, uint32_t unitHandle, const SavedUnitOrders::Versions& given,
                     SavedUnitOrders::Claims& claims, SavedUnitOrders& out, const char*& failed) {
  failed = nullptr;
  out = SavedUnitOrders{};
  // A word of 0 (a table without it) reads as the oldest form.
  SavedUnitOrders::Versions v = given;
  if (!CheckRecordVersion(v.controller, SavedUnitOrders::kControllerVersion, failed) ||
      !CheckRecordVersion(v.order, UnitOrder::kSavedVersion, failed) ||
      !CheckRecordVersion(v.suborder, UnitSuborder::kSavedVersion, failed))
    return false;
  if (v.controller == 0) v.controller = 1;
  if (v.order == 0) v.order = 1;
  if (v.suborder == 0) v.suborder = 1;

  if (!in.ReadU32(out.unitHandle) || !in.ReadU32(out.stateTime) || !in.ReadU32(out.reserved) ||
      !in.ReadI32(out.state) || !in.ReadI32(out.subState))
    return ControllerCut(failed);
  // The queues are run from the unit the loader restores: a record of
  // another unit would be run from this unit's queue.
  if (out.unitHandle != unitHandle && out.unitHandle != kNoUnit)
    return ControllerFails(failed, "a controller names another unit");
  if (const char* check = StateCheck(out.state, out.subState)) return ControllerFails(failed, check);

  uint32_t count = 0;
  if (!in.ReadU32(count)) return ControllerCut(failed);
  // The order queue is one block of 10 nodes.
  if (count > UnitOrderController::kMaxOrders) return ControllerFails(failed, "more than 10 orders");
  if (!in.CanRead(count, kLeastOrderBytes)) return ControllerFails(failed, "an order count is beyond the bytes left");
  out.orders.resize(count);
  // Records of version 1 hold no slot of their own: the key is it.
  if (!ParseRecords(in, out.orders, v.order, v.order < 2, claims.orders, unitHandle, "an order names another unit",
                    failed))
    return false;

  if (!in.ReadU32(count)) return ControllerCut(failed);
  if (!in.CanRead(count, kLeastSuborderBytes))
    return ControllerFails(failed, "a suborder count is beyond the bytes left");
  out.suborders.resize(count);
  if (!ParseRecords(in, out.suborders, v.suborder, false, claims.suborders, unitHandle,
                    "a suborder names another unit", failed))
    return false;

  if (!in.CanRead(kTailBytes)) return ControllerCut(failed);
  ReadControllerVector(in, out.knockBackTarget);
  in.ReadI32(out.stunDuration);
  in.ReadI32(out.pauseDuration);
  in.ReadI32(out.scriptedAnimation);
  in.ReadI32(out.scriptedAnimationVariant);
  in.ReadU8(out.animationLocked);
  ReadControllerVector(in, out.volleyAimPoint);
  // Both points feed the path finder and the ballistic search.
  if (!FiniteControllerVector(out.knockBackTarget) || !FiniteControllerVector(out.volleyAimPoint))
    return ControllerFails(failed, "a controller's point is not finite");
  in.ReadU32(count);
  if (!in.CanRead(count, 4) || !in.CanRead(uint64_t(count) * 4 + 4 + 4 + 1 + 4))
    return ControllerFails(failed, "a volley target count is beyond the bytes left");
  out.volleyTargets.resize(count);
  for (uint32_t& h : out.volleyTargets) in.ReadU32(h);
  in.ReadI32(out.pendingAnimation);
  in.ReadI32(out.lockOwner);
  in.ReadU8(out.volleyAtPoint);
  in.ReadU32(out.lastHealTime);
  if (v.controller >= 2 && !in.ReadU32(out.innateGearStamp)) return ControllerCut(failed);
  return in.Ok() || ControllerCut(failed);
}

bool RestoreUnitOrders(const SavedUnitOrders& saved, Unit& unit, const char*& failed) {
  failed = nullptr;
  const uint32_t handle = unit.handle;
  if (saved.unitHandle != handle && saved.unitHandle != kNoUnit)
    return ControllerFails(failed, "a controller names another unit");
  UnitOrderController& c = unit.orderController;
  // Cleared without cancel or finish actions; both queues empty, the lists'
  // block sizes kept.
  c.Clear();
  c.unit = &unit;
  c.stateTime = saved.stateTime;
  c.state = saved.state;
  c.subState = saved.subState;
  if (!TakeBack<UnitOrderPool>(saved.orders, unit, c.orders, "an order names another unit",
                                "an order's pool slot is not free", failed) ||
      !TakeBack<UnitSuborderPool>(saved.suborders, unit, c.suborders, "a suborder names another unit",
                                   "a suborder's pool slot is not free", failed))
    return false;
  c.knockBackTarget = saved.knockBackTarget;
  c.stunDuration = saved.stunDuration;
  c.pauseDuration = saved.pauseDuration;
  c.scriptedAnimation = saved.scriptedAnimation;
  c.scriptedAnimationVariant = saved.scriptedAnimationVariant;
  c.animationLocked = saved.animationLocked;
  c.volleyAimPoint = saved.volleyAimPoint;
  // Volley targets are looked up when the volley flies; only units and
  // buildings are ever aimed at. Buildings come back after the units, so a
  // lookup now would lose every building target.
  c.volleyTargets.RemoveAll();
  for (uint32_t h : saved.volleyTargets) {
    const uint32_t kind = object_handle::KindOf(h);
    if (h >> 28 == 0 && (kind == object_handle::kUnit || kind == object_handle::kBuilding)) c.volleyTargets.AddTail(h);
  }
  c.pendingAnimation = saved.pendingAnimation;
  c.lockOwner = saved.lockOwner;
  c.volleyAtPoint = saved.volleyAtPoint;
  c.lastHealTime = saved.lastHealTime;
  c.innateGearStamp = saved.innateGearStamp;
  return true;
}
