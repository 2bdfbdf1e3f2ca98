#include "units/UnitOrder2.h"

#include <bit>
#include <cstdio>

#include "foundation/Fatal.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_String.h"
#include "foundation/Z_Vector.h"
#include "units/Unit.h"
#include "units/UnitOrderController.h"
#include "units/UnitServices.h"

namespace {

UnitOrder::FatalHandler g_fatalHandler = nullptr;

enum Member { kX, kY, kZ, kMatrix, kUnitID, kBuildingID, kBuildingID1, kBuildingID2, kBuildingType, kObjectID,
              kObjectID1, kObjectID2, kRadius, kTime, kFlag1, kBattleGear, kBaseObjectType, kBaseObjectID };

// The word where a type keeps a member, -1 where it keeps none. The X and Y
// of a construction order are its placement's position, readable only.
int Slot(Member m, int32_t type, bool write) {
  switch (m) {
    case kX:
    case kY: {
      const int y = m == kY ? 1 : 0;
      switch (type) {
        case 3: case 4: case 10: case 21: case 29: case 33: case 34: case 6: case 17: return y;
        case 5: case 9: case 27: return 1 + y;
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

const char* MemberText(Member m) {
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
int Checked(const UnitOrder& o, Member m, bool write, const char* method, int line) {
  const int slot = Slot(m, o.type, write);
  if (slot >= 0) return slot;
  char text[128];
  std::snprintf(text, sizeof text, "Trying to access invalid member %s for order %d!", MemberText(m), o.type);
  UnitOrder::ReportFatal(text, method, "UnitOrder2", line);
  return -1;
}

uint32_t Word(const UnitOrder& o, Member m, const char* method, int line) {
  const int s = Checked(o, m, false, method, line);
  return s < 0 ? 0u : o.data[s];
}

void SetWord(UnitOrder& o, Member m, uint32_t v, const char* method, int line) {
  const int s = Checked(o, m, true, method, line);
  if (s >= 0) o.data[s] = v;
}

float Float(const UnitOrder& o, Member m, const char* method, int line) {
  return std::bit_cast<float>(Word(o, m, method, line));
}

void SetFloat(UnitOrder& o, Member m, float v, const char* method, int line) {
  SetWord(o, m, std::bit_cast<uint32_t>(v), method, line);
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

void UnitOrder::PackMatrix(const Z_Matrix& m, uint32_t* words) {
  Z_Quaternion q;
  Z_Matrix::GetRotation(m, q);
  const float values[7] = {m.m[3][0], m.m[3][1], m.m[3][2], q.w, q.x, q.y, q.z};
  for (int i = 0; i < 7; ++i) words[i] = std::bit_cast<uint32_t>(values[i]);
}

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

void UnitOrder::Reset() {
  const uint32_t keep = poolIndex;
  *this = UnitOrder{};
  poolIndex = keep;
  type = -1;
}

void UnitOrder::Init(Unit* owner, uint8_t noAutoEngageFlag, uint8_t runFlag, uint8_t scriptOrderFlag) {
  unit = owner;
  unitHandle = owner ? owner->handle : 0xFFFFFFFFu;
  controller = owner ? &owner->orderController : nullptr;
  noAutoEngage = noAutoEngageFlag;
  run = runFlag;
  scriptOrder = scriptOrderFlag;
  issueTime = UnitServices::Now();
  started = 0;
}

float UnitOrder::GetDataX() const { return Float(*this, kX, "UnitOrder::GetDataX", __LINE__); }
float UnitOrder::GetDataY() const { return Float(*this, kY, "UnitOrder::GetDataY", __LINE__); }
float UnitOrder::GetDataZ() const { return Float(*this, kZ, "UnitOrder::GetDataZ", __LINE__); }
void UnitOrder::GetDataMatrix(Z_Matrix& out) const {
  const int s = Checked(*this, kMatrix, false, "UnitOrder::GetDataMatrix", __LINE__);
  if (s < 0) {
    out.Identity();
    return;
  }
  UnpackMatrix(&data[s], out);
}
uint32_t UnitOrder::GetDataUnitID() const { return Word(*this, kUnitID, "UnitOrder::GetDataUnitID", __LINE__); }
uint32_t UnitOrder::GetDataBuildingID() const {
  return Word(*this, kBuildingID, "UnitOrder::GetDataBuildingID", __LINE__);
}
uint32_t UnitOrder::GetDataBuildingID1() const {
  return Word(*this, kBuildingID1, "UnitOrder::GetDataBuildingID1", __LINE__);
}
uint32_t UnitOrder::GetDataBuildingID2() const {
  return Word(*this, kBuildingID2, "UnitOrder::GetDataBuildingID2", __LINE__);
}
uint32_t UnitOrder::GetDataBuildingType() const {
  return Word(*this, kBuildingType, "UnitOrder::GetDataBuildingType", __LINE__);
}
uint32_t UnitOrder::GetDataObjectID() const { return Word(*this, kObjectID, "UnitOrder::GetDataObjectID", __LINE__); }
uint32_t UnitOrder::GetDataObjectID1() const {
  return Word(*this, kObjectID1, "UnitOrder::GetDataObjectID1", __LINE__);
}
uint32_t UnitOrder::GetDataObjectID2() const {
  return Word(*this, kObjectID2, "UnitOrder::GetDataObjectID2", __LINE__);
}
float UnitOrder::GetDataRadius() const { return Float(*this, kRadius, "UnitOrder::GetDataRadius", __LINE__); }
uint32_t UnitOrder::GetDataBattleGear() const {
  return Word(*this, kBattleGear, "UnitOrder::GetDataBattleGear", __LINE__);
}
uint32_t UnitOrder::GetDataBaseObjectType() const {
  return Word(*this, kBaseObjectType, "UnitOrder::GetDataBaseObjectType", __LINE__);
}
uint32_t UnitOrder::GetDataBaseObjectID() const {
  return Word(*this, kBaseObjectID, "UnitOrder::GetDataBaseObjectID", __LINE__);
}
uint8_t UnitOrder::GetDataFlag1() const {
  return static_cast<uint8_t>(Word(*this, kFlag1, "UnitOrder::GetDataFlag1", __LINE__) & 0xFFu);
}

void UnitOrder::SetDataX(float v) { SetFloat(*this, kX, v, "UnitOrder::SetDataX", __LINE__); }
void UnitOrder::SetDataY(float v) { SetFloat(*this, kY, v, "UnitOrder::SetDataY", __LINE__); }
void UnitOrder::SetDataZ(float v) { SetFloat(*this, kZ, v, "UnitOrder::SetDataZ", __LINE__); }
void UnitOrder::SetDataMatrix(const Z_Matrix& m) {
  const int s = Checked(*this, kMatrix, true, "UnitOrder::SetDataMatrix", __LINE__);
  if (s >= 0) PackMatrix(m, &data[s]);
}
void UnitOrder::SetDataUnitID(uint32_t v) { SetWord(*this, kUnitID, v, "UnitOrder::SetDataUnitID", __LINE__); }
void UnitOrder::SetDataBuildingID(uint32_t v) {
  SetWord(*this, kBuildingID, v, "UnitOrder::SetDataBuildingID", __LINE__);
}
void UnitOrder::SetDataBuildingID1(uint32_t v) {
  SetWord(*this, kBuildingID1, v, "UnitOrder::SetDataBuildingID1", __LINE__);
}
void UnitOrder::SetDataBuildingID2(uint32_t v) {
  SetWord(*this, kBuildingID2, v, "UnitOrder::SetDataBuildingID2", __LINE__);
}
void UnitOrder::SetDataBuildingType(uint32_t v) {
  SetWord(*this, kBuildingType, v, "UnitOrder::SetDataBuildingType", __LINE__);
}
void UnitOrder::SetDataObjectID(uint32_t v) { SetWord(*this, kObjectID, v, "UnitOrder::SetDataObjectID", __LINE__); }
void UnitOrder::SetDataObjectID1(uint32_t v) {
  SetWord(*this, kObjectID1, v, "UnitOrder::SetDataObjectID1", __LINE__);
}
void UnitOrder::SetDataObjectID2(uint32_t v) {
  SetWord(*this, kObjectID2, v, "UnitOrder::SetDataObjectID2", __LINE__);
}
void UnitOrder::SetDataRadius(float v) { SetFloat(*this, kRadius, v, "UnitOrder::SetDataRadius", __LINE__); }
void UnitOrder::SetDataTime(uint32_t v) { SetWord(*this, kTime, v, "UnitOrder::SetDataTime", __LINE__); }
void UnitOrder::SetDataBattleGear(uint32_t v) {
  SetWord(*this, kBattleGear, v, "UnitOrder::SetDataBattleGear", __LINE__);
}
void UnitOrder::SetDataBaseObjectType(uint32_t v) {
  SetWord(*this, kBaseObjectType, v, "UnitOrder::SetDataBaseObjectType", __LINE__);
}
void UnitOrder::SetDataBaseObjectID(uint32_t v) {
  SetWord(*this, kBaseObjectID, v, "UnitOrder::SetDataBaseObjectID", __LINE__);
}
void UnitOrder::SetDataFlag1(uint8_t v) {
  const int s = Checked(*this, kFlag1, true, "UnitOrder::SetDataFlag1", __LINE__);
  if (s >= 0) data[s] = (data[s] & ~0xFFu) | v;
}

// ---- dispatch ----
// The per-type process steps and the cancel and finish actions come with the
// order types themselves. Until then an order does nothing while it runs, and
// a cancel ends every order but Idle, as every type's own cancel action does.

void UnitOrder::Process() {
  // An animation refused while another held the lock is asked for again.
  if (controller && controller->pendingAnimation != -1) {
    const int32_t waiting = controller->pendingAnimation;
    controller->pendingAnimation = -1;
    controller->RequestAnimation(waiting, 0);
  }
  started = 1;
}

void UnitOrder::OnCancel(UnitOrder* /*replacement*/) {
  if (type != kIdle && controller) controller->PopFrontOrder(false);
}

void UnitOrder::OnFinish() {}
