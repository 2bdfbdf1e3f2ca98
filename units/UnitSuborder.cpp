/*
 * Stores the data members of a unit's suborder and dispatches the suborder by its type number. The
 * types share the same eight data words but lay them out differently, so the accessors look a
 * member up by type first, and one the type lacks is reported instead of being read from a word
 * with another meaning. Run applies the cargo rule and the standing-still flag, calls the type's
 * handler, and then marks the record as started if it is still the same queued one. OnCancel takes
 * a suborder off the controller's queue, while OnFinish gives back the path and spots or runs the
 * type's own exit action.
 */
#include "units/UnitSuborder.h"

#include <bit>
#include <cstdio>

#include "foundation/Z_Matrix.h"
#include "units/Unit.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderRecord.h"
#include "units/UnitOrderServices.h"
#include "units/UnitTickServices.h"
#include "database/DatabaseRecords.h"
#include "units/UnitServices.h"

namespace {

// These values name members, not word positions. A new one needs a case in SuborderSlot, where it
// gets its words, and one in Template, where it gets its error text.
enum SuborderMember { kX, kY, kZ, kUnitID, kBuildingID, kBuildingType, kObjectID, kMinRadius, kMaxRadius, kRadius,
              kBaseObjectType, kBaseObjectID, kPerimeterPointIndex, kMatrix, kCollisionFlags, kCollisionRadius,
              kFlag1 };

// The word where a type keeps a member, -1 where it keeps none.
int SuborderSlot(SuborderMember m, int32_t type) {
  // Words are reused between types: word 0 is X for type 4, a unit handle for type 5 and a
  // building type for type 17. Moving a member for one type therefore means checking the other
  // members of that same type for overlap.
  switch (m) {
    case kX:
    case kY:
    case kZ: {
      // The axis as an offset from the word that holds X: 0, 1 or 2.
      const int i = m == kX ? 0 : m == kY ? 1 : 2;
      switch (type) {
        // These types keep nothing ahead of the position, so it fills words 0 to 2.
        case 4: case 14: case 25: case 28: case 31: case 33: return i;
        // A handle takes word 0 here and pushes the position to words 1 to 3. For type 19, Y gives
        // i = 1 and so word 2.
        case 6: case 7: case 27: case 32: case 10: case 11: case 29: case 19: case 24: return 1 + i;
        // Only X and Y are kept, in words 1 and 2. Word 3 already holds the minimum radius of
        // these types, so a request for Z must fail instead of returning it.
        case 5: case 23: return m == kZ ? -1 : 1 + i;
        // X and Y sit in words 0 and 1, followed by the radius in word 2 and the flag in word 3,
        // which leaves no Z.
        case 18: return m == kZ ? -1 : i;
        // Each branch of the inner switch returns, so control does not fall through into the
        // kUnitID case.
        default: return -1;
      }
    }
    case kUnitID:
      switch (type) {
        case 5: case 23: case 6: case 7: case 27: case 32: case 12: case 21: case 22: case 13: case 30: case 26:
          return 0;
        default: return -1;
      }
    case kBuildingID: return type == 9 || type == 16 || type == 20 || type == 10 || type == 19 ? 0 : -1;
    case kBuildingType: return type == 17 ? 0 : -1;
    case kObjectID: return type == 8 || type == 11 || type == 29 || type == 24 ? 0 : -1;
    // Types 5 and 23 have the handle, X and Y ahead of the radii, giving words 3 and 4. Types 13
    // and 30 have just the handle, giving words 1 and 2.
    case kMinRadius: return type == 5 || type == 23 ? 3 : type == 13 || type == 30 ? 1 : -1;
    case kMaxRadius: return type == 5 || type == 23 ? 4 : type == 13 || type == 30 ? 2 : -1;
    case kRadius: return type == 18 ? 2 : type == 26 ? 1 : -1;
    case kBaseObjectType: return type == 2 ? 0 : -1;
    case kBaseObjectID: return type == 2 ? 1 : -1;
    // Types 19 and 24 are nearly full: the handle in word 0, the position in 1 to 3, then this
    // index, the collision flags and the collision radius in 4 to 6. Only word 7 is left.
    case kPerimeterPointIndex: return type == 19 || type == 24 ? 4 : -1;
    // This is the first word of several. The building type is in word 0, so the packed matrix has
    // words 1 to 7 and must fit in those seven.
    case kMatrix: return type == 17 ? 1 : -1;
    case kCollisionFlags: return type == 19 || type == 24 ? 5 : -1;
    case kCollisionRadius: return type == 19 || type == 24 ? 6 : -1;
    case kFlag1: return type == 18 ? 3 : -1;
  }
  return -1;
}

// Each text is used as a printf format by SuborderChecked, which passes exactly one int, so each
// must keep a single %d and no other conversion.
const char* Template(SuborderMember m) {
  switch (m) {
    case kX: return "Trying to access invalid member X for order %d!";
    case kY: return "Trying to access invalid member Y for order %d!";
    case kZ: return "Trying to access invalid member Z for order %d!";
    case kRadius: return "Trying to access invalid member Radius for order %d!";
    case kUnitID: return "Trying to access invalid member Unit for order %d!";
    case kBuildingID: return "Trying to access invalid member Building for order %d!";
    case kBuildingType: return "Trying to access invalid member Building type for order %d!";
    case kObjectID: return "Trying to access invalid member object for order %d!";
    case kMinRadius: return "Trying to access invalid member Minimum Radius for order %d!";
    case kMaxRadius: return "Trying to access invalid member Maximum Radius for order %d!";
    case kBaseObjectType: return "Trying to access invalid member derived type for order %d!";
    case kBaseObjectID: return "Trying to access invalid member base object ID for order %d!";
    case kPerimeterPointIndex: return "Trying to access invalid member perimeter point index for order %d!";
    case kMatrix: return "Trying to access invalid member Matrix for suborder %d!";
    case kCollisionFlags: return "Trying to access invalid collision flags for suborder %d!";
    case kCollisionRadius: return "Trying to access invalid collision radius for suborder %d!";
    case kFlag1: return "Trying to access invalid data for suborder %d!";
  }
  return "";
}

// Gives the word index for a member. On a type without it, the failure is reported under the
// public accessor's name and line, and -1 comes back. Callers must test for -1 before indexing,
// because execution goes on here whenever ReportFatal returns.
int SuborderChecked(const UnitSuborder& s, SuborderMember m, const char* method, int line) {
  const int slot = SuborderSlot(m, s.type);
  if (slot >= 0) return slot;
  // snprintf cuts a text that is too long for the buffer, so a longer template loses its end
  // instead of overrunning the stack.
  char text[128];
  std::snprintf(text, sizeof text, Template(m), s.type);
  UnitOrder::ReportFatal(text, method, "UnitSuborder", line);
  return -1;
}

uint32_t SuborderWord(const UnitSuborder& s, SuborderMember m, const char* method, int line) {
  const int i = SuborderChecked(s, m, method, line);
  // A member the type lacks reads as zero after the report, which SuborderFloat turns into 0.0f.
  return i < 0 ? 0u : s.data[i];
}

void SuborderSetWord(UnitSuborder& s, SuborderMember m, uint32_t v, const char* method, int line) {
  const int i = SuborderChecked(s, m, method, line);
  // With no word for the member nothing is written, so a wrong setter call leaves the data of the
  // record's real type intact.
  if (i >= 0) s.data[i] = v;
}

float SuborderFloat(const UnitSuborder& s, SuborderMember m, const char* method, int line) {
  // Floats are kept as their bit pattern, not converted: 1.0f is stored as 0x3F800000 and comes
  // back exactly. Reading such a word through an integer accessor would give the pattern, not the
  // number.
  return std::bit_cast<float>(SuborderWord(s, m, method, line));
}

void SuborderSetFloat(UnitSuborder& s, SuborderMember m, float v, const char* method, int line) {
  SuborderSetWord(s, m, std::bit_cast<uint32_t>(v), method, line);
}

}  // namespace

void UnitSuborder::Reset() { UnitOrderRecord::Recycle(*this); }

void UnitSuborder::Init(Unit* owner, uint8_t noAutoEngageFlag, uint8_t runFlag, uint8_t scriptOrderFlag,
                        uint32_t parentOrder) {
  parentOrderIndex = parentOrder;
  UnitOrderRecord::Bind(*this, owner, noAutoEngageFlag, runFlag, scriptOrderFlag);
  // Records are reused, so the sub-state has to go back to 0. The staged strikes index their
  // routine tables with it, and 0 is the entry that sets a strike up.
  subState = 0;
}

// __LINE__ is expanded in each accessor and passed down, so a report points at the accessor that
// was called and not at the shared helper.
float UnitSuborder::GetDataX() const { return SuborderFloat(*this, kX, "UnitSuborder::GetDataX", __LINE__); }
float UnitSuborder::GetDataY() const { return SuborderFloat(*this, kY, "UnitSuborder::GetDataY", __LINE__); }
float UnitSuborder::GetDataZ() const { return SuborderFloat(*this, kZ, "UnitSuborder::GetDataZ", __LINE__); }
uint32_t UnitSuborder::GetDataUnitID() const { return SuborderWord(*this, kUnitID, "UnitSuborder::GetDataUnitID", __LINE__); }
uint32_t UnitSuborder::GetDataBuildingID() const {
  return SuborderWord(*this, kBuildingID, "UnitSuborder::GetDataBuildingID", __LINE__);
}
uint32_t UnitSuborder::GetDataBuildingType() const {
  return SuborderWord(*this, kBuildingType, "UnitSuborder::GetDataBuildingType", __LINE__);
}
uint32_t UnitSuborder::GetDataObjectID() const {
  return SuborderWord(*this, kObjectID, "UnitSuborder::GetDataObjectID", __LINE__);
}
// For type 5 this is a bare range: RunMoveIntoUnitRange adds the footprint radii of both units
// before comparing it with a distance between centres. For type 13 the maximum radius is compared
// directly, without adding them.
float UnitSuborder::GetDataMinRadius() const {
  return SuborderFloat(*this, kMinRadius, "UnitSuborder::GetDataMinRadius", __LINE__);
}
float UnitSuborder::GetDataMaxRadius() const {
  return SuborderFloat(*this, kMaxRadius, "UnitSuborder::GetDataMaxRadius", __LINE__);
}
float UnitSuborder::GetDataRadius() const { return SuborderFloat(*this, kRadius, "UnitSuborder::GetDataRadius", __LINE__); }
uint32_t UnitSuborder::GetDataBaseObjectType() const {
  return SuborderWord(*this, kBaseObjectType, "UnitSuborder::GetDataBaseObjectType", __LINE__);
}
uint32_t UnitSuborder::GetDataBaseObjectID() const {
  return SuborderWord(*this, kBaseObjectID, "UnitSuborder::GetDataBaseObjectID", __LINE__);
}
uint32_t UnitSuborder::GetDataPerimeterPointIndex() const {
  return SuborderWord(*this, kPerimeterPointIndex, "UnitSuborder::GetDataPerimeterPointIndex", __LINE__);
}
void UnitSuborder::GetDataMatrix(Z_Matrix& out) const {
  const int s = SuborderChecked(*this, kMatrix, "UnitSuborder::GetDataMatrix", __LINE__);
  if (s < 0) {
    // The output is set even for a wrong type, so the caller does not go on with an uninitialised
    // matrix.
    out.Identity();
    return;
  }
  UnitOrder::UnpackMatrix(&data[s], out);
}
uint32_t UnitSuborder::GetDataCollisionFlags() const {
  return SuborderWord(*this, kCollisionFlags, "UnitSuborder::GetDataCollisionFlags", __LINE__);
}
float UnitSuborder::GetDataCollisionRadius() const {
  return SuborderFloat(*this, kCollisionRadius, "UnitSuborder::GetDataCollisionRadius", __LINE__);
}
uint8_t UnitSuborder::GetDataFlag1() const {
  // Only the low byte of the word belongs to the flag, matching what SetDataFlag1 writes.
  return static_cast<uint8_t>(SuborderWord(*this, kFlag1, "UnitSuborder::GetDataFlag1", __LINE__) & 0xFFu);
}

void UnitSuborder::SetDataX(float v) { SuborderSetFloat(*this, kX, v, "UnitSuborder::SetDataX", __LINE__); }
void UnitSuborder::SetDataY(float v) { SuborderSetFloat(*this, kY, v, "UnitSuborder::SetDataY", __LINE__); }
void UnitSuborder::SetDataZ(float v) { SuborderSetFloat(*this, kZ, v, "UnitSuborder::SetDataZ", __LINE__); }
void UnitSuborder::SetDataUnitID(uint32_t v) { SuborderSetWord(*this, kUnitID, v, "UnitSuborder::SetDataUnitID", __LINE__); }
void UnitSuborder::SetDataBuildingID(uint32_t v) {
  SuborderSetWord(*this, kBuildingID, v, "UnitSuborder::SetDataBuildingID", __LINE__);
}
void UnitSuborder::SetDataBuildingType(uint32_t v) {
  SuborderSetWord(*this, kBuildingType, v, "UnitSuborder::SetDataBuildingType", __LINE__);
}
void UnitSuborder::SetDataObjectID(uint32_t v) {
  SuborderSetWord(*this, kObjectID, v, "UnitSuborder::SetDataObjectID", __LINE__);
}
void UnitSuborder::SetDataMinRadius(float v) {
  SuborderSetFloat(*this, kMinRadius, v, "UnitSuborder::SetDataMinRadius", __LINE__);
}
void UnitSuborder::SetDataMaxRadius(float v) {
  SuborderSetFloat(*this, kMaxRadius, v, "UnitSuborder::SetDataMaxRadius", __LINE__);
}
void UnitSuborder::SetDataRadius(float v) { SuborderSetFloat(*this, kRadius, v, "UnitSuborder::SetDataRadius", __LINE__); }
void UnitSuborder::SetDataBaseObjectType(uint32_t v) {
  SuborderSetWord(*this, kBaseObjectType, v, "UnitSuborder::SetDataBaseObjectType", __LINE__);
}
void UnitSuborder::SetDataBaseObjectID(uint32_t v) {
  SuborderSetWord(*this, kBaseObjectID, v, "UnitSuborder::SetDataBaseObjectID", __LINE__);
}
void UnitSuborder::SetDataPerimeterPointIndex(uint32_t v) {
  SuborderSetWord(*this, kPerimeterPointIndex, v, "UnitSuborder::SetDataPerimeterPointIndex", __LINE__);
}
void UnitSuborder::SetDataMatrix(const Z_Matrix& m) {
  const int s = SuborderChecked(*this, kMatrix, "UnitSuborder::SetDataMatrix", __LINE__);
  // The packed form is written straight into the record from word 1 on, the same place
  // GetDataMatrix unpacks it from.
  if (s >= 0) UnitOrder::PackMatrix(m, &data[s]);
}
void UnitSuborder::SetDataCollisionFlags(uint32_t v) {
  SuborderSetWord(*this, kCollisionFlags, v, "UnitSuborder::SetDataCollisionFlags", __LINE__);
}
void UnitSuborder::SetDataCollisionRadius(float v) {
  SuborderSetFloat(*this, kCollisionRadius, v, "UnitSuborder::SetDataCollisionRadius", __LINE__);
}
void UnitSuborder::SetDataFlag1(uint8_t v) {
  const int s = SuborderChecked(*this, kFlag1, "UnitSuborder::SetDataFlag1", __LINE__);
  // Replaces the low byte and keeps the upper 24 bits: 0x12345678 with v = 1 becomes 0x12345601.
  if (s >= 0) data[s] = (data[s] & ~0xFFu) | v;
}

// ---- dispatch ----
// The handlers and exit actions come with the suborder types; a type without
// its handler yet waits at the front until its order takes it off. Type 3
// does not exist: it and anything outside 0..33 are programming errors.

namespace {

// What OnFinish does for a type. The path and spot kinds are handled there directly, while
// kExitAction hands over to a Finish method chosen by type number.
enum SuborderFinish : uint8_t { kNothing, kPath, kSpotsAndPath, kPathAndAttackSpot, kExitAction };

// One entry of the table below, which is indexed directly by type number. The unused type 3 keeps
// a row so that the rows after it stay in line with their numbers.
struct TypeRow {
  uint8_t standingStill;
  SuborderFinish finish;
};

// By type: whether the unit counts as standing still while the handler runs,
// and what finishing gives back.
constexpr TypeRow kRows[UnitSuborder::kTypeCount] = {
    {1, kNothing},           {1, kNothing},          {0, kPath},         {0, kNothing},  // 0-3
    {0, kPath},              {0, kSpotsAndPath},     {0, kSpotsAndPath}, {0, kPath},     // 4-7
    {0, kExitAction},        {0, kExitAction},       {1, kExitAction},   {1, kExitAction},   // 8-11
    {1, kExitAction},        {1, kExitAction},       {1, kExitAction},   {1, kNothing},      // 12-15
    {1, kExitAction},        {0, kPath},             {1, kExitAction},   {0, kPath},         // 16-19
    {1, kExitAction},        {0, kPathAndAttackSpot}, {0, kSpotsAndPath}, {0, kSpotsAndPath},  // 20-23
    {0, kPath},              {0, kPath},             {0, kPath},         {0, kPathAndAttackSpot},  // 24-27
    {0, kPathAndAttackSpot}, {0, kExitAction},       {0, kPath},         {0, kPath},         // 28-31
    {0, kSpotsAndPath},      {0, kPath}};                                                    // 32-33

void SuborderReleasePath(Unit& u) {
  // The release hook is optional; when it is not set, the path is left as it is.
  if (UnitOrderServices::Get().releasePath) UnitOrderServices::Get().releasePath(u);
}

bool KeepsMoving(const Unit& u) {
  const UnitTickServices& t = UnitTickServices::Get();
  UnitTickServices::InnateGear gear;
  // The tests run left to right and each depends on the ones before. A gear number of -1 means
  // none, and gear.keepsMoving is read only after the lookup has reported success.
  return u.unitType && u.unitType->innateGear != -1 && t.innateGear && t.innateGear(u.unitType->innateGear, gear) &&
         gear.keepsMoving;
}

}  // namespace

void UnitSuborder::Run() {
  // A record that is not bound to both a controller and a unit has nothing to act on, so this is a
  // quiet return and not an error.
  if (!controller || !unit) return;
  // Both references are taken before the handler runs. It may recycle this record, after which the
  // member pointers could be cleared or belong to another suborder.
  UnitOrderController& c = *controller;
  Unit& u = *unit;
  // The cargo rule comes ahead of the handler, and a passive controller skips it.
  if (c.state != UnitOrderController::kPassive) UnitOrder::ApplyCargoRule(u, type, run != 0, false);
  // The check protects the table index, since a fresh record has type -1. An invalid type still
  // goes on to RunHandler, which reports it.
  if (IsValidType(type)) u.SetStandingStill(kRows[type].standingStill != 0);
  // The handler may remove this record and a push may hand it out again
  // within the tick: only a record still queued as itself is marked.
  const uint32_t uses = generation;
  RunHandler();
  // Gear that keeps the unit moving overrides the table's flag. It is applied after the handler so
  // that it also wins over anything the handler set.
  if (KeepsMoving(u)) u.SetStandingStill(false);
  // Handlers read `started` to tell their first run from later ones. If the record was handed out
  // again during the handler, marking it would make the new suborder skip its first-run work, such
  // as the reservations in RunStrikeObject.
  if (generation == uses && c.Suborders().FindNode(this)) started = 1;
}

void UnitSuborder::RunHandler() {
  // When this hook is set it replaces the whole dispatch, including the report for unknown types.
  if (UnitTickServices::Get().suborderHandlerStandIn) {
    UnitTickServices::Get().suborderHandlerStandIn(*this);
    return;
  }
  switch (type) {
    // The handlers come with the suborder types: movement (2, 4, 25, 28, 31,
    // 33), walking to targets (5, 7, 19, 24, 26, 30), strikes and attacks
    // (6, 8, 9, 10, 11, 12, 13, 14, 32), work, garrison and cargo (15, 16,
    // 17, 20), healing (21, 22, 23, 27), idle and hold (0, 1), bombarding
    // and object use (18, 29).
    case 4: RunMoveToPosition(); break;
    case 5: RunMoveIntoUnitRange(); break;
    case 6: RunEngageUnit(); break;
    case 8: RunEngageObject(); break;
    case 9: RunEngageBuilding(); break;
    case 10: RunStrikeBuilding(); break;
    case 11: RunStrikeObject(); break;
    case 12: RunStrikeUnit(); break;
    case 13: RunStrikeUnitInPlace(); break;
    case 14: RunFireAtPosition(); break;
    case 7: RunMoveCloserToUnit(); break;
    case 17: RunScoutBuildSite(); break;
    case 19: RunMoveToBuilding(); break;
    case 24: RunMoveToObject(); break;
    case 25: RunMoveInFormation(); break;
    case 26: RunMoveNearUnit(); break;
    case 27: RunApproachTrappedUnit(); break;
    case 28: RunMoveToLocation(); break;
    case 31: RunRoamToPosition(); break;
    case 32: RunSearchForUnit(); break;
    case 33: RunMoveExactlyTo(); break;
    case 0: RunStandIdle(); break;
    case 1: RunHoldGround(); break;
    case 2: RunStayNearObject(); break;
    case 21: RunCastHeal(); break;
    case 22: RunTendUnit(); break;
    case 23: RunMoveIntoHealRange(); break;
    case 18: RunBombardPosition(); break;
    case 29: RunUseObject(); break;
    case 30: RunMoveIntoGearRange(); break;
    case 15: RunDropCargo(); break;
    case 16: RunWorkOnBuilding(); break;
    case 20: RunEnterBuilding(); break;
    // Each valid type has a case above, so this is reached by type 3, by the unset -1 and by
    // numbers outside 0 to 33.
    default:
      UnitOrder::ReportFatal("Unknown Suborder type!", "UnitSuborder::Run", "UnitSuborder", __LINE__);
      break;
  }
}

// A DropCargo stays queued; a TendUnit takes off whatever is at the front.
void UnitSuborder::OnCancel() {
  if (!IsValidType(type)) {
    UnitOrder::ReportFatal("Unknown order type!", "UnitSuborder::OnCancel", "UnitSuborder", __LINE__);
    return;
  }
  if (!controller) return;
  // Returning without removal means a caller that cancels the front suborder can still find it
  // queued afterwards.
  if (type == kDropCargo) return;
  if (type == kTendUnit) {
    // A null argument asks for the front suborder, which need not be this record.
    controller->RemoveSuborder(nullptr);
    return;
  }
  // The record may be back in the pool after this call, so callers copy what they still need from
  // it beforehand.
  controller->RemoveSuborder(this);
}

void UnitSuborder::OnFinish() {
  if (!IsValidType(type)) {
    UnitOrder::ReportFatal("Unknown order type!", "UnitSuborder::OnFinish", "UnitSuborder", __LINE__);
    return;
  }
  // Each finish kind acts on the unit's path, spots or attack state, so without a unit there is
  // nothing to give back.
  if (!unit) return;
  switch (kRows[type].finish) {
    case kNothing: break;
    // The rows with this kind are 8 to 14, 16, 18, 20 and 29, and each has a branch here. A
    // further type given kExitAction needs its own branch, or finishing it does nothing.
    case kExitAction:
      // The other exit actions come with their types.
      if (type >= kEngageObject && type <= kFireAtPosition) FinishAttack();
      else if (type == kBombardPosition || type == kUseObject) FinishSpecial();
      else if (type == kWorkOnBuilding) FinishWorkOnBuilding();
      else if (type == kEnterBuilding) FinishEnterBuilding();
      break;
    case kPath: SuborderReleasePath(*unit); break;
    // Used by types 5, 6, 22, 23 and 32, which may hold an attack spot, a work spot and a path
    // together.
    case kSpotsAndPath:
      unit->ReleaseReservation(Unit::kAttackSpot);
      unit->ReleaseReservation(Unit::kWorkSpot);
      SuborderReleasePath(*unit);
      break;
    // Used by types 21, 27 and 28. The work spot is deliberately outside this set, so a
    // reservation of that kind survives the finish.
    case kPathAndAttackSpot:
      SuborderReleasePath(*unit);
      unit->ReleaseReservation(Unit::kAttackSpot);
      break;
  }
}
