/*
 * Keeps an order's arguments in raw 32-bit words whose meaning depends on the order type, and
 * drives the order while it is queued. The typed getters and setters find their word through one
 * table by type and report a member the type does not keep. On each Process call the order settles
 * the animation, may push automatic fighting or healing suborders, runs the step of its type and
 * then applies the cargo rule. OnCancel and OnFinish hold the closing actions of the types. The
 * world is reached through hook tables, and a search hook that is not installed means no target.
 */
#include "units/UnitOrder2.h"

#include <bit>
#include <cstdio>
#include <initializer_list>

#include "foundation/Fatal.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_String.h"
#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "database/DatabaseRecords.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrderServices.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"
#include "units/UnitTickServices.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderRecord.h"
#include "units/UnitServices.h"

namespace {

// While null, ReportFatal ends in FatalError. An installed handler may return, which is why the
// accessors below carry on with a fallback value.
UnitOrder::FatalHandler g_fatalHandler = nullptr;

// A new member needs a case in Order2Slot, or each access to it is reported as invalid, and one in
// MemberText, or the report names it with an empty text.
enum Order2Member { kX, kY, kZ, kMatrix, kUnitID, kBuildingID, kBuildingID1, kBuildingID2, kBuildingType, kObjectID,
              kObjectID1, kObjectID2, kRadius, kTime, kFlag1, kBattleGear, kBaseObjectType, kBaseObjectID };

// The word where a type keeps a member, -1 where it keeps none. The X and Y
// of a construction order are its placement's position, readable only.
int Order2Slot(Order2Member m, int32_t type, bool write) {
  switch (m) {
    case kX:
    case kY: {
      // Y follows X directly, so one offset serves both: type 4 keeps them in words 0 and 1, while
      // type 5 has its unit ID in word 0 and so keeps them in 1 and 2.
      const int y = m == kY ? 1 : 0;
      switch (type) {
        case 3: case 4: case 10: case 21: case 29: case 33: case 34: case 6: case 17: return y;
        case 5: case 9: case 27: return 1 + y;
        // The placement matrix starts at word 3 with its position, so X is word 3 and Y word 4.
        // Writing gives -1 and is reported; a new position goes in through SetDataMatrix.
        case 12: return write ? -1 : 3 + y;
        default: return -1;
      }
    }
    case kZ:
      switch (type) {
        case 3: case 4: case 10: case 21: case 29: case 33: case 34: return 2;
        case 27: return 3;
        default: return -1;
      }
    // The first of the seven words PackMatrix writes: type 12 fills words 3 to 9, type 15 words 0
    // to 6. No other member may be stored in that range.
    case kMatrix: return type == 12 ? 3 : type == 15 ? 0 : -1;
    case kUnitID:
      switch (type) {
        case 5: case 9: case 12: case 19: case 20: case 28: return 0;
        case 24: return 1;
        default: return -1;
      }
    case kBuildingID: return type == 7 || type == 11 ? 0 : type == 12 || type == 25 ? 1 : -1;
    case kBuildingID1: return type == 13 || type == 14 ? 0 : -1;
    case kBuildingID2: return type == 13 || type == 14 ? 1 : -1;
    case kBuildingType: return type == 12 ? 2 : -1;
    case kObjectID:
      switch (type) {
        case 8: case 16: case 31: case 32: return 0;
        case 13: return 2;
        case 26: return 1;
        default: return -1;
      }
    case kObjectID1: return type == 14 ? 2 : -1;
    case kObjectID2: return type == 14 ? 3 : -1;
    case kRadius: return type == 17 ? 2 : -1;
    case kTime: return type == 5 || type == 9 ? 3 : type == 14 ? 4 : -1;
    case kFlag1: return type == 17 ? 3 : -1;
    case kBattleGear: return type >= 22 && type <= 27 ? 0 : -1;
    case kBaseObjectType: return type == 2 ? 0 : -1;
    case kBaseObjectID: return type == 2 ? 1 : -1;
  }
  return -1;
}

const char* MemberText(Order2Member m) {
  switch (m) {
    case kX: return "X";
    case kY: return "Y";
    case kZ: return "Z";
    case kMatrix: return "Matrix";
    case kUnitID: return "UnitID";
    case kBuildingID: return "BuildingID";
    case kBuildingID1: return "BuildingID1";
    case kBuildingID2: return "BuildingID2";
    case kBuildingType: return "BuildingType";
    case kObjectID: return "ObjectID";
    case kObjectID1: return "ObjectID1";
    case kObjectID2: return "ObjectID2";
    case kRadius: return "Radius";
    case kTime: return "Time";
    case kFlag1: return "Flag1";
    case kBattleGear: return "Battle Gear";
    case kBaseObjectType: return "derived type";
    case kBaseObjectID: return "base object ID";
  }
  return "";
}

// The member's word, or -1 after reporting the access as a programming error.
int Order2Checked(const UnitOrder& o, Order2Member m, bool write, const char* method, int line) {
  const int slot = Order2Slot(m, o.type, write);
  if (slot >= 0) return slot;
  char text[128];
  std::snprintf(text, sizeof text, "Trying to access invalid member %s for order %d!", MemberText(m), o.type);
  // Method and line are those of the accessor, so the report points at the misused getter or
  // setter rather than at this helper.
  UnitOrder::ReportFatal(text, method, "UnitOrder2", line);
  return -1;
}

// An invalid member reads as 0 once a handler has returned, which Order2Float turns into 0.0f.
uint32_t Order2Word(const UnitOrder& o, Order2Member m, const char* method, int line) {
  const int s = Order2Checked(o, m, false, method, line);
  return s < 0 ? 0u : o.data[s];
}

void Order2SetWord(UnitOrder& o, Order2Member m, uint32_t v, const char* method, int line) {
  const int s = Order2Checked(o, m, true, method, line);
  if (s >= 0) o.data[s] = v;
}

// The bits are reinterpreted, not converted: 1.0f is kept as 0x3F800000, and reading that word as
// an integer gives 1065353216, not 1.
float Order2Float(const UnitOrder& o, Order2Member m, const char* method, int line) {
  return std::bit_cast<float>(Order2Word(o, m, method, line));
}

void Order2SetFloat(UnitOrder& o, Order2Member m, float v, const char* method, int line) {
  Order2SetWord(o, m, std::bit_cast<uint32_t>(v), method, line);
}

}  // namespace

void UnitOrder::SetFatalHandler(FatalHandler handler) { g_fatalHandler = handler; }

void UnitOrder::ReportFatal(const char* text, const char* method, const char* source, int line) {
  if (g_fatalHandler) {
    g_fatalHandler(text, method, source, line);
    return;
  }
  char full[320];
  std::snprintf(full, sizeof full, "%s\n\n%s (%s, line %d)", text, method, source, line);
  FatalError(Z_String(full));
}

// Stores a placement as seven floats by their bits: the translation from the fourth row, then the
// rotation quaternion with w first. Scale is not kept. The caller must provide room for seven
// words.
void UnitOrder::PackMatrix(const Z_Matrix& m, uint32_t* words) {
  Z_Quaternion q;
  Z_Matrix::GetRotation(m, q);
  const float values[7] = {m.m[3][0], m.m[3][1], m.m[3][2], q.w, q.x, q.y, q.z};
  for (int i = 0; i < 7; ++i) words[i] = std::bit_cast<uint32_t>(values[i]);
}

// Reverses PackMatrix, so both must keep the same order: words 0 to 2 are the position, 3 is w, 4
// to 6 are x, y and z.
void UnitOrder::UnpackMatrix(const uint32_t* words, Z_Matrix& out) {
  float v[7];
  for (int i = 0; i < 7; ++i) v[i] = std::bit_cast<float>(words[i]);
  Z_Quaternion q;
  q.w = v[3];
  q.x = v[4];
  q.y = v[5];
  q.z = v[6];
  out.Identity();
  out.SetPositionRotation(Z_Vector{v[0], v[1], v[2], 1.0f}, q);
}

void UnitOrder::Reset() { UnitOrderRecord::Recycle(*this); }

void UnitOrder::Init(Unit* owner, uint8_t noAutoEngageFlag, uint8_t runFlag, uint8_t scriptOrderFlag) {
  UnitOrderRecord::Bind(*this, owner, noAutoEngageFlag, runFlag, scriptOrderFlag);
}

float UnitOrder::GetDataX() const { return Order2Float(*this, kX, "UnitOrder::GetDataX", __LINE__); }
float UnitOrder::GetDataY() const { return Order2Float(*this, kY, "UnitOrder::GetDataY", __LINE__); }
float UnitOrder::GetDataZ() const { return Order2Float(*this, kZ, "UnitOrder::GetDataZ", __LINE__); }
void UnitOrder::GetDataMatrix(Z_Matrix& out) const {
  const int s = Order2Checked(*this, kMatrix, false, "UnitOrder::GetDataMatrix", __LINE__);
  if (s < 0) {
    out.Identity();
    return;
  }
  UnpackMatrix(&data[s], out);
}
uint32_t UnitOrder::GetDataUnitID() const { return Order2Word(*this, kUnitID, "UnitOrder::GetDataUnitID", __LINE__); }
uint32_t UnitOrder::GetDataBuildingID() const {
  return Order2Word(*this, kBuildingID, "UnitOrder::GetDataBuildingID", __LINE__);
}
uint32_t UnitOrder::GetDataBuildingID1() const {
  return Order2Word(*this, kBuildingID1, "UnitOrder::GetDataBuildingID1", __LINE__);
}
uint32_t UnitOrder::GetDataBuildingID2() const {
  return Order2Word(*this, kBuildingID2, "UnitOrder::GetDataBuildingID2", __LINE__);
}
uint32_t UnitOrder::GetDataBuildingType() const {
  return Order2Word(*this, kBuildingType, "UnitOrder::GetDataBuildingType", __LINE__);
}
uint32_t UnitOrder::GetDataObjectID() const { return Order2Word(*this, kObjectID, "UnitOrder::GetDataObjectID", __LINE__); }
uint32_t UnitOrder::GetDataObjectID1() const {
  return Order2Word(*this, kObjectID1, "UnitOrder::GetDataObjectID1", __LINE__);
}
uint32_t UnitOrder::GetDataObjectID2() const {
  return Order2Word(*this, kObjectID2, "UnitOrder::GetDataObjectID2", __LINE__);
}
float UnitOrder::GetDataRadius() const { return Order2Float(*this, kRadius, "UnitOrder::GetDataRadius", __LINE__); }
uint32_t UnitOrder::GetDataBattleGear() const {
  return Order2Word(*this, kBattleGear, "UnitOrder::GetDataBattleGear", __LINE__);
}
uint32_t UnitOrder::GetDataBaseObjectType() const {
  return Order2Word(*this, kBaseObjectType, "UnitOrder::GetDataBaseObjectType", __LINE__);
}
uint32_t UnitOrder::GetDataBaseObjectID() const {
  return Order2Word(*this, kBaseObjectID, "UnitOrder::GetDataBaseObjectID", __LINE__);
}
uint8_t UnitOrder::GetDataFlag1() const {
  // Only the low byte counts: a word of 0x1FF reads as 0xFF.
  return static_cast<uint8_t>(Order2Word(*this, kFlag1, "UnitOrder::GetDataFlag1", __LINE__) & 0xFFu);
}

void UnitOrder::SetDataX(float v) { Order2SetFloat(*this, kX, v, "UnitOrder::SetDataX", __LINE__); }
void UnitOrder::SetDataY(float v) { Order2SetFloat(*this, kY, v, "UnitOrder::SetDataY", __LINE__); }
void UnitOrder::SetDataZ(float v) { Order2SetFloat(*this, kZ, v, "UnitOrder::SetDataZ", __LINE__); }
void UnitOrder::SetDataMatrix(const Z_Matrix& m) {
  const int s = Order2Checked(*this, kMatrix, true, "UnitOrder::SetDataMatrix", __LINE__);
  if (s >= 0) PackMatrix(m, &data[s]);
}
void UnitOrder::SetDataUnitID(uint32_t v) { Order2SetWord(*this, kUnitID, v, "UnitOrder::SetDataUnitID", __LINE__); }
void UnitOrder::SetDataBuildingID(uint32_t v) {
  Order2SetWord(*this, kBuildingID, v, "UnitOrder::SetDataBuildingID", __LINE__);
}
void UnitOrder::SetDataBuildingID1(uint32_t v) {
  Order2SetWord(*this, kBuildingID1, v, "UnitOrder::SetDataBuildingID1", __LINE__);
}
void UnitOrder::SetDataBuildingID2(uint32_t v) {
  Order2SetWord(*this, kBuildingID2, v, "UnitOrder::SetDataBuildingID2", __LINE__);
}
void UnitOrder::SetDataBuildingType(uint32_t v) {
  Order2SetWord(*this, kBuildingType, v, "UnitOrder::SetDataBuildingType", __LINE__);
}
void UnitOrder::SetDataObjectID(uint32_t v) { Order2SetWord(*this, kObjectID, v, "UnitOrder::SetDataObjectID", __LINE__); }
void UnitOrder::SetDataObjectID1(uint32_t v) {
  Order2SetWord(*this, kObjectID1, v, "UnitOrder::SetDataObjectID1", __LINE__);
}
void UnitOrder::SetDataObjectID2(uint32_t v) {
  Order2SetWord(*this, kObjectID2, v, "UnitOrder::SetDataObjectID2", __LINE__);
}
void UnitOrder::SetDataRadius(float v) { Order2SetFloat(*this, kRadius, v, "UnitOrder::SetDataRadius", __LINE__); }
void UnitOrder::SetDataTime(uint32_t v) { Order2SetWord(*this, kTime, v, "UnitOrder::SetDataTime", __LINE__); }
void UnitOrder::SetDataBattleGear(uint32_t v) {
  Order2SetWord(*this, kBattleGear, v, "UnitOrder::SetDataBattleGear", __LINE__);
}
void UnitOrder::SetDataBaseObjectType(uint32_t v) {
  Order2SetWord(*this, kBaseObjectType, v, "UnitOrder::SetDataBaseObjectType", __LINE__);
}
void UnitOrder::SetDataBaseObjectID(uint32_t v) {
  Order2SetWord(*this, kBaseObjectID, v, "UnitOrder::SetDataBaseObjectID", __LINE__);
}
void UnitOrder::SetDataFlag1(uint8_t v) {
  const int s = Order2Checked(*this, kFlag1, true, "UnitOrder::SetDataFlag1", __LINE__);
  // The upper 24 bits are left alone: 0xABCD1207 with v of 1 becomes 0xABCD1201.
  if (s >= 0) data[s] = (data[s] & ~0xFFu) | v;
}

// ---- dispatch ----
// The process steps, cancel and finish actions of the order types come with
// the types themselves; a type without its own step yet does nothing while it
// runs. A type outside the table is a programming error.

namespace {

// The numbers are what UnitOrder::type holds and what Order2Slot and ProcessStep switch on
// directly, so changing one here alone would split them.
enum OrderType : int32_t {
  kOIdle = 0, kOStandGround = 1, kOGuardObject = 2, kOGuardLocation = 3, kOMove = 4, kOAttackBuilding = 7,
  kOAttackUnit = 9, kOConstructBuilding = 12, kOHarvest = 13, kOMineSupplies = 14, kOReturnCargo = 16,
  kOTrainUnit = 18, kOFreeFromEggSac = 19, kOFreeFromWeb = 20, kOPatrol = 21, kOGroupMove = 29,
  kOLeaveProductionBuilding = 33, kOBatteringRamAttack = 32
};
// A separate numbering from OrderType: 7 is attack building as an order but move closer to unit as
// a suborder. Both are compared as plain int32_t, so the compiler does not catch a mix-up.
enum SuborderType : int32_t {
  kSStandIdle = 0, kSMoveToPosition = 4, kSMoveIntoUnitRange = 5, kSEngageUnit = 6, kSMoveCloserToUnit = 7,
  kSEngageBuilding = 9, kSStrikeBuilding = 10, kSStrikeUnit = 12, kSMoveToBuilding = 19, kSCastHeal = 21,
  kSTendUnit = 22, kSMoveIntoHealRange = 23, kSMoveInFormation = 25
};
constexpr int32_t kOrder2AnimIdle = 35;
constexpr uint32_t kInnateGearDelayMs = 1000;

UnitTickServices& Tick() { return UnitTickServices::Get(); }

bool OneOf(int32_t v, std::initializer_list<int32_t> set) {
  for (int32_t x : set)
    if (v == x) return true;
  return false;
}

// The automatic behaviours' suborders run, land in front and belong to no
// order. An installed hook takes them all (tests watch the pushes there).
constexpr uint32_t kNoParentOrder = 0xFFFFFFFEu;

}  // namespace

// Queues one suborder of an automatic behaviour, through the hook if there is one and else
// straight into the pool. In the pool the point matters only to kMoveTo and the target only to the
// other kinds; the hook gets both in each case.
void UnitOrder::PushAutomatic(Unit& u, UnitTickServices::Push kind, uint32_t target, const Z_Vector& point) {
  if (Tick().pushSuborder) return Tick().pushSuborder(u, kind, target, point);
  switch (kind) {
    case UnitTickServices::Push::kEngageUnit:
      UnitSuborderPool::PushEngageUnit(&u, target, 0, 1, 2, kNoParentOrder, 0);
      break;
    case UnitTickServices::Push::kEngageBuilding:
      UnitSuborderPool::PushEngageBuilding(&u, target, 0, 1, 2, kNoParentOrder, 0);
      break;
    case UnitTickServices::Push::kMoveTo:
      UnitSuborderPool::PushMoveSuborderAt(&u, point, 0, 1, 2, kNoParentOrder, 0);
      break;
    case UnitTickServices::Push::kTendUnit:
      UnitSuborderPool::PushTendUnit(&u, target, 0, 1, 2, kNoParentOrder, 0);
      break;
  }
}

namespace {

void Push(Unit& u, UnitTickServices::Push kind, uint32_t target, const Z_Vector& point) {
  UnitOrder::PushAutomatic(u, kind, target, point);
}

// A suborder of one of the types aimed at the unit.
bool AimedAt(const UnitSuborder* s, std::initializer_list<int32_t> types, uint32_t target) {
  // The type is tested before the ID is read, so GetDataUnitID is called only on the listed types.
  // A null suborder counts as not aimed.
  return s && OneOf(s->type, types) && s->GetDataUnitID() == target;
}

// The suborder or the one after a MoveToPosition in front of it is of the
// types and aimed at the unit.
bool AlreadyAfter(const UnitOrderController& c, const UnitSuborder* s, std::initializer_list<int32_t> types,
                  uint32_t target) {
  // Looks at most one suborder past the front: a move in front of a TendUnit for the same target
  // gives true, two moves in front of it give false.
  if (AimedAt(s, types, target)) return true;
  return s && s->type == kSMoveToPosition && AimedAt(c.GetSuborderAfter(s), types, target);
}

void Order2ReleasePath(Unit& u) {
  if (UnitOrderServices::Get().releasePath) UnitOrderServices::Get().releasePath(u);
}
void Order2ReleaseBuildingSlot(Unit& u) {
  if (UnitOrderServices::Get().releaseBuildingSlot) UnitOrderServices::Get().releaseBuildingSlot(u);
}

void UnknownType(const char* method, int line) { UnitOrder::ReportFatal("Unknown order type!", method, "UnitOrder2", line); }

}  // namespace

// AutoEngage and AutoHeal both ask this, so a type listed here starts neither by itself. Types not
// in the list answer true.
bool UnitOrder::AllowsAutoEngage(int32_t type) {
  return !OneOf(type, {kOStandGround, kOConstructBuilding, kOHarvest, kOMineSupplies, kOReturnCargo, kOTrainUnit,
                       kOLeaveProductionBuilding});
}

void UnitOrder::ApplyCargoRule(Unit& u, int32_t type, bool runFlag, bool isOrder) {
  // The type is an order type when isOrder is set and a suborder type otherwise; the two share
  // numbers, so the flag must match. Without cargo there is nothing to decide.
  if (!u.IsCarryingHarvest() && !u.IsCarryingMinedSupplies()) return;
  // An order is judged as the front order itself, even when its step has
  // just taken it off the queue.
  const int32_t front = isOrder ? type : u.orderController.GetFrontOrderType();
  bool drop;
  if (front == kOHarvest) {
    // Harvesting keeps a harvest and drops only mined supplies; mining is the mirror case. The run
    // flag plays no part in either.
    drop = u.IsCarryingMinedSupplies();
  } else if (front == kOMineSupplies) {
    drop = u.IsCarryingHarvest();
  } else {
    const bool keeps = isOrder ? OneOf(type, {kOIdle, kOMove, kOGroupMove})
                               : OneOf(type, {kSStandIdle, kSMoveToPosition, kSMoveInFormation});
    // Under other front orders, running drops the load whatever the type. A walking kOMove keeps
    // it, the same order with run set loses it, and kOAttackUnit loses it even at a walk.
    drop = runFlag || !keeps;
  }
  if (drop) u.DropCargo();
}

// One update of the order. The automatic behaviours push their suborders before the type's step
// runs, and the cargo rule comes last so that it judges the load the step has left.
void UnitOrder::Process() {
  if (!controller || !unit) return;
  UnitOrderController& c = *controller;
  // 1. An animation that asks to return to standing gets the idle one; else
  // an animation refused while another held the lock is asked for again.
  const bool toStand =
      Tick().animationReturnsToStand && Tick().animationReturnsToStand(unit->currentAnimation);
  if (toStand) {
    c.RequestAnimation(kOrder2AnimIdle, 0);
  } else if (c.pendingAnimation != -1 && c.RequestAnimation(c.pendingAnimation, 0)) {
    // Cleared only once the request is accepted; a refusal leaves it pending for a later call, and
    // so does a return to standing.
    c.pendingAnimation = -1;
    c.ClearVolley();
  }
  // 2. Passive and holding units never start anything by themselves.
  if (c.state != UnitOrderController::kPassive && c.state != UnitOrderController::kHold) RunAutomaticBehaviours();

  // 3. The type's own step may pop this record, and a push in the same step
  // may hand it out again: only a record still queued as itself is marked.
  Unit& u = *unit;
  // These copies, and the references u and c, are taken before the step because afterwards the
  // record's fields may describe another order. With generation 7 before and 8 after, same is
  // false and the cargo rule uses the saved type and run flag.
  const uint32_t uses = generation;
  const int32_t ranType = type;
  const bool ranRun = run != 0;
  ProcessStep();
  const bool same = generation == uses;
  // An equal generation alone does not show that the record is still queued, so the queue is
  // searched too.
  if (same && c.Orders().FindNode(this)) started = 1;
  // 4. The cargo rule, with this order as the front order.
  if (c.state != UnitOrderController::kPassive)
    ApplyCargoRule(u, same ? type : ranType, same ? run != 0 : ranRun, true);
}

void UnitOrder::ProcessStep() {
  if (Tick().orderStepStandIn) {
    Tick().orderStepStandIn(*this);
    return;
  }
  switch (type) {
    // The steps come with the order types: movement (4, 6, 10, 17, 21, 29,
    // 33, 34), combat (1, 5, 7, 8, 9, 11, 31, 32), idle, guard, heal and roam
    // (0, 2, 3, 28, 30), construction and garrison (12, 18, 25), economy and
    // cargo (13, 14, 15, 16, 26), special orders (19, 20, 22, 23, 24, 27).
    case 4: ProcessMove(); break;
    case 5: ProcessApproachUnit(); break;
    case 7: ProcessAttackBuilding(); break;
    case 8: ProcessAttackObject(); break;
    case 9: ProcessAttackUnit(); break;
    case 10: ProcessAttackPosition(); break;
    case 32: ProcessBatteringRamAttack(); break;
    case 21: ProcessPatrol(); break;
    case 29: ProcessGroupMove(); break;
    case 34: ProcessMoveExact(); break;
    case 0: ProcessIdle(); break;
    case 2: ProcessGuardObject(); break;
    case 3: ProcessGuardLocation(); break;
    case 28: ProcessHealUnit(); break;
    case 30: ProcessRoam(); break;
    // economy, cargo pick-up and warpost
    case 13: ProcessHarvest(); break;
    case 14: ProcessMineSupplies(); break;
    case 15: ProcessPlaceWarpost(); break;
    case 16: ProcessReturnCargo(); break;
    // stand ground, face, animation, bombard, object use, rescues, battle gear
    case 1: ProcessStandGround(); break;
    case 6: ProcessFace(); break;
    case 17: ProcessBombard(); break;
    case 18: ProcessPlayAnimation(); break;
    case 31: ProcessObjectTarget(); break;
    case 19: ProcessFreeFromEggSac(); break;
    case 20: ProcessFreeFromWeb(); break;
    case 22: ProcessBattleGearActivate(); break;
    case 23: ProcessBattleGearDeactivate(); break;
    case 24: ProcessBattleGearTargetUnit(); break;
    case 25: ProcessBattleGearTargetBuilding(); break;
    case 26: ProcessBattleGearTargetObject(); break;
    case 27: ProcessBattleGearTargetLocation(); break;
    // construction, production exit and garrison
    case 11: ProcessGarrisonBuilding(); break;
    case 12: ProcessConstructBuilding(); break;
    case 33: ProcessLeaveProductionBuilding(); break;
    // Types 0 to 34 each have a case, so only a number outside that range gets here.
    default: UnknownType("UnitOrder::Process", __LINE__); break;
  }
}

// ---- automatic behaviours ----

void UnitOrder::RunAutomaticBehaviours() {
  // Innate gear excludes the rest: a unit that has it neither engages nor heals here. A unit
  // without a unitType counts as having none.
  if (unit->unitType && unit->unitType->innateGear != -1) {
    UseInnateGear();
    return;
  }
  AutoEngage();
  // Healing comes second, so an engage suborder pushed just now is already in front and makes
  // AutoHeal stand back.
  if (unit->IsHealer()) AutoHeal();
}

// A creature uses its innate gear on an enemy nearby, once every five ticks
// and not before the clock's first second (the controller's stamp is set only
// when the controller is set up or cleared).
void UnitOrder::UseInnateGear() {
  UnitTickServices::InnateGear gear;
  if (!Tick().innateGear || !Tick().innateGear(unit->unitType->innateGear, gear) || !gear.automaticUse) return;
  if (unit->phase[0] != UnitManager::PhaseCounter(0)) return;
  // With a stamp of 0, a clock of 999 still waits and 1000 goes on.
  if (UnitServices::Now() - controller->innateGearStamp < kInnateGearDelayMs) return;
  Z_Vector enemy{0.0f, 0.0f, 0.0f, 1.0f};
  if (!Tick().findInnateTarget || !Tick().findInnateTarget(*unit, gear.radius, enemy)) return;
  // The enemy's position serves only the startle hook; with dieWhenHurt, finding one at all kills
  // this unit.
  if (gear.dieWhenHurt) unit->Kill(true);
  else if (Tick().startle) Tick().startle(*unit, enemy);
}

void UnitOrder::AutoEngage() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  // The flag asks for one search outside the unit's phase and is cleared at once, even if a test
  // below then ends the attempt.
  if (u.searchNowFlag) u.searchNowFlag = 0;
  else if (u.phase[0] != UnitManager::PhaseCounter(0)) return;
  c.stateTime = UnitServices::Now();
  if (noAutoEngage || !AllowsAutoEngage(type)) return;
  const UnitSuborder* s = c.GetFrontSuborder();
  const int32_t st = s ? s->type : -1;
  // A unit in mid-strike is not given a new target, except while guarding an object.
  if (st == kSStrikeUnit && type != kOGuardObject) return;

  UnitTickServices::Search search = UnitTickServices::Search::kAutoAttack;
  Z_Vector centre = u.position;
  float radius = 0.0f;
  const float guardRadius = Tick().guardRadius ? Tick().guardRadius() : 0.0f;
  if (type == kOStandGround) {
    search = UnitTickServices::Search::kStandGround;
  } else if (type == kOGuardLocation) {
    search = UnitTickServices::Search::kGuardLocation;
    // The order's own point, not the unit's position, is the centre, so a unit drawn away still
    // searches round its post.
    centre = Z_Vector{GetDataX(), GetDataY(), GetDataZ(), 1.0f};
    radius = guardRadius;
  } else if (type == kOGuardObject) {
    // The guarded unit or building must still stand.
    const uint32_t guarded = GetDataBaseObjectID();
    // The handle's kind picks the lookup. A guarded unit's current position is taken afresh at
    // each search, so the guarded area moves with it.
    const uint32_t kind = object_handle::KindOf(guarded);
    if (kind == object_handle::kUnit) {
      const Unit* g = GetUnitByHandle(guarded);
      if (!g || g->IsDeadOrDying()) return;
      centre = g->position;
    } else if (kind != object_handle::kBuilding || !Tick().standingBuilding ||
               !Tick().standingBuilding(guarded, centre)) {
      return;
    }
    search = UnitTickServices::Search::kGuardObject;
    radius = guardRadius;
  }
  uint32_t target = object_handle::kNone;
  bool building = false;
  if (!Tick().findTarget || !Tick().findTarget(u, search, centre, radius, target, building)) return;

  if (building) {
    // These orders and suborders hold against any building, not only the one found: a unit with
    // suborder 19 toward one building is not turned to another.
    if (type == kOAttackBuilding || type == kOAttackUnit ||
        OneOf(st, {kSEngageUnit, kSMoveIntoUnitRange, kSEngageBuilding, kSStrikeBuilding, kSStrikeUnit,
                   kSMoveToBuilding}))
      return;
    Push(u, UnitTickServices::Push::kEngageBuilding, target, u.position);
    u.CallForHelp(FindObjectByHandle(target), 0);
    return;
  }
  Unit* t = GetUnitByHandle(target);
  if (!t) return;
  const std::initializer_list<int32_t> attacking = {kSStrikeUnit, kSEngageUnit, kSMoveIntoUnitRange,
                                                    kSMoveCloserToUnit};
  // Only the same target stops here. A different enemy goes on to the next tests and may get an
  // engage suborder in front of the current one.
  if (AimedAt(s, attacking, target)) return;
  const bool guarding = type == kOGuardLocation || type == kOGuardObject;
  if (s && Tick().keepsToPath && Tick().keepsToPath(u, *t, guarding, centre, radius)) return;
  // Catches a fight already waiting behind a move: without it the same target could be pushed
  // again at each search while the unit walks.
  if (s && s->type == kSMoveToPosition && AimedAt(c.GetSuborderAfter(s), attacking, target)) return;
  // An idle unit walks back to where it stood after the fight.
  if (type == kOIdle && (!s || st == kSStandIdle)) Push(u, UnitTickServices::Push::kMoveTo, target, u.position);
  // Suborders land in front, so this one, pushed second, runs before the walk back, which waits
  // behind it.
  Push(u, UnitTickServices::Push::kEngageUnit, target, u.position);
  u.CallForHelp(t, 0);
}

// Unlike AutoEngage this has no phase test, so the heal hook is asked on each call that gets past
// the first conditions. Attack orders and running strikes or engagements come before healing.
void UnitOrder::AutoHeal() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const UnitSuborder* s = c.GetFrontSuborder();
  const int32_t st = s ? s->type : -1;
  if (noAutoEngage || (u.unitType && u.unitType->innateGear != -1) || !AllowsAutoEngage(type) ||
      type == kOAttackUnit || type == kOAttackBuilding ||
      OneOf(st, {kSStrikeUnit, kSEngageUnit, kSMoveIntoUnitRange, kSStrikeBuilding}))
    return;
  uint32_t patient = object_handle::kNone;
  if (!Tick().findHealTarget || !Tick().findHealTarget(u, patient)) return;
  // Without this a healer already on its way to the patient would get another TendUnit at every
  // call.
  if (AlreadyAfter(c, s, {kSCastHeal, kSTendUnit, kSMoveIntoHealRange, kSMoveCloserToUnit}, patient)) return;
  if (type == kOIdle && (!s || st == kSStandIdle)) Push(u, UnitTickServices::Push::kMoveTo, patient, u.position);
  Push(u, UnitTickServices::Push::kTendUnit, patient, u.position);
}

// ---- cancel and finish ----

void UnitOrder::OnCancel(UnitOrder* replacement) {
  // PopFrontOrder takes no order argument, so this record must be the front order when OnCancel is
  // called.
  if (!controller || !unit) return;
  Unit& u = *unit;
  // Copied because the pop may recycle this record, and the replacement test still needs the old
  // type afterwards.
  const int32_t cancelled = type;
  // The replacement test: a running replacement of another type sends the worker off without its cargo.
  auto replacementTest = [&] {
    // A move with run set replacing a harvest drops the load; a walking move, another harvest or
    // no replacement does not drop it here.
    if (replacement && replacement->run && replacement->type != cancelled) u.DropCargo();
  };
  switch (cancelled) {
    // An idle order is not popped here; it goes straight to the replacement test.
    case kOIdle: break;
    case kOHarvest:
      replacementTest();
      controller->PopFrontOrder(false);
      break;
    case kOMineSupplies:
      Order2ReleaseBuildingSlot(u);
      // A miner also leaves the deposit's slot.
      if (UnitOrderServices::Get().releaseObjectSlot) UnitOrderServices::Get().releaseObjectSlot(u);
      replacementTest();
      controller->PopFrontOrder(false);
      break;
    default:
      if (cancelled < 0 || cancelled >= kTypeCount) {
        UnknownType("UnitOrder::OnCancel", __LINE__);
        return;
      }
      controller->PopFrontOrder(false);
      break;
  }
  replacementTest();
}

// Picks the closing action by the type the record has now, so it must be called before the record
// is recycled or bound to another order.
void UnitOrder::OnFinish() {
  if (!unit) return;
  Unit& u = *unit;
  switch (type) {
    case kOConstructBuilding: Order2ReleaseBuildingSlot(u); break;
    case kOFreeFromEggSac:
    case kOFreeFromWeb: FinishRescue(); break;
    case kOGroupMove: Order2ReleasePath(u); break;
    case kOPatrol: FinishPatrol(); break;
    case kOBatteringRamAttack: FinishBatteringRamAttack(); break;
    // economy, cargo pick-up and warpost
    case kOHarvest: FinishHarvest(); break;
    case kOMineSupplies: FinishMineSupplies(); break;
    case 15: FinishPlaceWarpost(); break;
    case kOReturnCargo: FinishReturnCargo(); break;
    case kOLeaveProductionBuilding: FinishLeaveProductionBuilding(); break;
    // A type within the table but without a case above ends with no action; only a number below 0
    // or from kTypeCount on is reported.
    default:
      // The finish actions of harvest, mining, warposts, returning cargo,
      // patrols and battering rams come with those types.
      if (type < 0 || type >= kTypeCount) UnknownType("UnitOrder::OnFinish", __LINE__);
      break;
  }
}
