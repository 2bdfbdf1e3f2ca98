// Saving and loading one order record and one suborder record, and the two
// pools' slot orders in the continuity record.
//
// Each record kind has one member table (type -> the members it stores, in
// file order, each with the data word it lives in), which the writer and the
// reader both walk, so the two cannot disagree.
#include <bit>
#include <cmath>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_List.h"
#include "save/SaveGameContinuity.h"
#include "save/SavedUnitOrders.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderPool.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace {

// What a stored member is, and so how it is written, read and checked.
enum MemberKind : uint8_t {
  kNoMember,
  kWord,          // a handle, a time or an index, as stored (handles are looked up at use)
  kCoordinate,    // an f32 that must be finite (coordinates and radii)
  kBaseType,      // 0 a unit, 1 a building
  kBuildingType,  // -1 none, else a building type with a record
  kGear,          // -1 none, else a battle-gear type of the table
  kMatrix,        // seven f32: position, then the rotation quaternion
  kFlag1,         // a u8 in the file; older records lack it and load 1
  kCollisionFlags,   // older suborders lack it and load 47
  kCollisionRadius,  // an f32; older suborders lack it and load 1.0
  kSpare,         // a word the file has and the record does not: written 0, dropped
};

struct StoredMember {
  MemberKind kind;
  uint8_t word;
};

constexpr int kMaxMembers = 8;
using MemberRow = StoredMember[kMaxMembers];

constexpr StoredMember kRowEnd{kNoMember, 0};
constexpr StoredMember Plain(uint8_t w) { return {kWord, w}; }
constexpr StoredMember Coord(uint8_t w) { return {kCoordinate, w}; }

// Orders 0..34.
constexpr MemberRow kOrderMembers[UnitOrder::kTypeCount] = {
    {kRowEnd},  // 0 idle
    {kRowEnd},  // 1 stand ground
    {{kBaseType, 0}, Plain(1), {kSpare, 0}, kRowEnd},  // 2 guard an object
    {Coord(0), Coord(1), Coord(2), kRowEnd},  // 3 guard a location
    {Coord(0), Coord(1), Coord(2), kRowEnd},  // 4 move
    {Plain(0), Coord(1), Coord(2), Plain(3), kRowEnd},  // 5 approach a unit
    {Coord(0), Coord(1), kRowEnd},  // 6 face
    {Plain(0), kRowEnd},  // 7 attack a building
    {Plain(0), kRowEnd},  // 8 attack an object
    {Plain(0), Coord(1), Coord(2), Plain(3), kRowEnd},  // 9 attack a unit
    {Coord(0), Coord(1), Coord(2), kRowEnd},  // 10 attack a position
    {Plain(0), kRowEnd},  // 11 garrison
    {Plain(0), Plain(1), {kBuildingType, 2}, {kMatrix, 3}, kRowEnd},  // 12 construct
    {Plain(0), Plain(1), Plain(2), kRowEnd},  // 13 harvest
    {Plain(0), Plain(1), Plain(2), Plain(3), Plain(4), kRowEnd},  // 14 mine
    // The warpost's three words are what it paid (food, ore, power).
    {Plain(UnitOrder::kWarpostPaidWord), Plain(UnitOrder::kWarpostPaidWord + 1), Plain(UnitOrder::kWarpostPaidWord + 2),
     {kMatrix, 0}, kRowEnd},                                          // 15 place a warpost
    {Plain(0), kRowEnd},  // 16 return cargo
    {Coord(0), Coord(1), Coord(2), {kFlag1, 3}, kRowEnd},  // 17 bombard
    {kRowEnd},  // 18 play an animation
    {Plain(0), kRowEnd},  // 19 free from an egg sac
    {Plain(0), kRowEnd},  // 20 free from a web
    {Coord(0), Coord(1), Coord(2), kRowEnd},  // 21 patrol
    {{kGear, 0}, kRowEnd},  // 22 gear on
    {{kGear, 0}, kRowEnd},  // 23 gear off
    {{kGear, 0}, Plain(1), kRowEnd},  // 24 gear on a unit
    {{kGear, 0}, Plain(1), kRowEnd},  // 25 gear on a building
    {{kGear, 0}, Plain(1), kRowEnd},  // 26 gear on an object
    {{kGear, 0}, Coord(1), Coord(2), Coord(3), kRowEnd},  // 27 gear at a point
    {Plain(0), kRowEnd},  // 28 heal
    {Coord(0), Coord(1), Coord(2), kRowEnd},  // 29 group move
    {kRowEnd},  // 30 roam
    {Plain(0), kRowEnd},  // 31 object target
    {Plain(0), kRowEnd},  // 32 battering ram
    {Coord(0), Coord(1), Coord(2), kRowEnd},  // 33 leave the production building
    {Coord(0), Coord(1), Coord(2), kRowEnd},  // 34 move exactly
};

// Suborders 0..33 (3 is never made).
constexpr MemberRow kSuborderMembers[UnitSuborder::kTypeCount] = {
    {kRowEnd},  // 0
    {kRowEnd},  // 1
    {{kBaseType, 0}, Plain(1), kRowEnd},  // 2
    {kRowEnd},  // 3
    {Coord(0), Coord(1), Coord(2), kRowEnd},  // 4
    {Plain(0), Coord(1), Coord(2), Coord(3), Coord(4), {kSpare, 0}, kRowEnd},  // 5
    {Plain(0), Coord(1), Coord(2), Coord(3), kRowEnd},  // 6
    {Plain(0), Coord(1), Coord(2), Coord(3), kRowEnd},  // 7
    {Plain(0), kRowEnd},  // 8
    {Plain(0), kRowEnd},  // 9
    {Plain(0), Coord(1), Coord(2), Coord(3), kRowEnd},  // 10
    {Plain(0), Coord(1), Coord(2), Coord(3), kRowEnd},  // 11
    {Plain(0), kRowEnd},  // 12
    {Plain(0), Coord(1), Coord(2), kRowEnd},  // 13
    {Coord(0), Coord(1), Coord(2), kRowEnd},  // 14
    {kRowEnd},  // 15
    {Plain(0), kRowEnd},  // 16
    {{kBuildingType, 0}, {kMatrix, 1}, kRowEnd},  // 17
    {Coord(0), Coord(1), Coord(2), {kFlag1, 3}, kRowEnd},  // 18
    {Plain(0), Coord(1), Coord(2), Coord(3), Plain(4), {kCollisionFlags, 5}, {kCollisionRadius, 6}, kRowEnd},  // 19
    {Plain(0), kRowEnd},  // 20
    {Plain(0), kRowEnd},  // 21
    {Plain(0), kRowEnd},  // 22
    {Plain(0), Coord(1), Coord(2), Coord(3), Coord(4), {kSpare, 0}, kRowEnd},  // 23
    {Plain(0), Coord(1), Coord(2), Coord(3), Plain(4), {kCollisionFlags, 5}, {kCollisionRadius, 6}, kRowEnd},  // 24
    {Coord(0), Coord(1), Coord(2), kRowEnd},  // 25
    {Plain(0), Coord(1), kRowEnd},  // 26
    {Plain(0), Coord(1), Coord(2), Coord(3), kRowEnd},  // 27
    {Coord(0), Coord(1), Coord(2), kRowEnd},  // 28
    {Plain(0), Coord(1), Coord(2), Coord(3), kRowEnd},  // 29
    {Plain(0), Coord(1), Coord(2), kRowEnd},  // 30
    {Coord(0), Coord(1), Coord(2), kRowEnd},  // 31
    {Plain(0), Coord(1), Coord(2), Coord(3), kRowEnd},  // 32
    {Coord(0), Coord(1), Coord(2), kRowEnd},  // 33
};

constexpr int32_t kSuborderUnitEngage = 6;
constexpr uint32_t kMatrixWords = 7;
constexpr uint32_t kBuildingTypes = 41;
constexpr uint32_t kGearTypes = 61;
constexpr uint32_t kNoValue = 0xFFFFFFFFu;
// What older records lacked.
constexpr uint32_t kOrderFlag1Version = 3;
constexpr uint32_t kSuborderFlag1Version = 4;
constexpr uint32_t kCollisionFlagsVersion = 2;
constexpr uint32_t kCollisionRadiusVersion = 5;
constexpr uint32_t kOldEngageVersion = 5;
constexpr uint32_t kOldCollisionFlags = 47;
constexpr float kOldCollisionRadius = 1.0f;

// Which members a record of a version holds.
struct RecordForm {
  uint32_t flag1From;
  bool collisionFlags;
  bool collisionRadius;
};

bool FormHolds(MemberKind k, const RecordForm& f, uint32_t version) {
  if (k == kFlag1) return version >= f.flag1From;
  if (k == kCollisionFlags) return f.collisionFlags;
  if (k == kCollisionRadius) return f.collisionRadius;
  return true;
}

void WriteMembers(Z_ByteWriter& out, const MemberRow& row, const uint32_t* data, const RecordForm& form,
                  uint32_t version) {
  for (const StoredMember* m = row; m->kind != kNoMember; ++m) {
    if (!FormHolds(m->kind, form, version)) continue;
    switch (m->kind) {
      case kMatrix:
        for (uint32_t i = 0; i < kMatrixWords; ++i) out.WriteU32(data[m->word + i]);
        break;
      case kFlag1: out.WriteU8(static_cast<uint8_t>(data[m->word] & 0xFFu)); break;
      case kSpare: out.WriteU32(0); break;
      default: out.WriteU32(data[m->word]); break;
    }
  }
}

bool FiniteWord(uint32_t word) { return std::isfinite(std::bit_cast<float>(word)); }

bool RecordFails(const char*& failed, const char* check) {
  failed = check;
  return false;
}

bool ReadMembers(Z_ByteReader& in, const MemberRow& row, uint32_t* data, const RecordForm& form, uint32_t version,
                 const char*& failed) {
  for (const StoredMember* m = row; m->kind != kNoMember; ++m) {
    if (!FormHolds(m->kind, form, version)) {
      data[m->word] = m->kind == kFlag1             ? 1u
                      : m->kind == kCollisionFlags ? kOldCollisionFlags
                                                   : std::bit_cast<uint32_t>(kOldCollisionRadius);
      continue;
    }
    if (m->kind == kFlag1) {
      uint8_t flag = 0;
      if (!in.ReadU8(flag)) return false;
      data[m->word] = flag;
      continue;
    }
    if (m->kind == kMatrix) {
      for (uint32_t i = 0; i < kMatrixWords; ++i)
        if (!in.ReadU32(data[m->word + i])) return false;
      for (uint32_t i = 0; i < kMatrixWords; ++i)
        if (!FiniteWord(data[m->word + i])) return RecordFails(failed, "an order's placement is not finite");
      continue;
    }
    uint32_t v = 0;
    if (!in.ReadU32(v)) return false;
    switch (m->kind) {
      case kSpare: continue;
      case kCoordinate:
      case kCollisionRadius:
        if (!FiniteWord(v)) return RecordFails(failed, "an order's coordinate or radius is not finite");
        break;
      case kBaseType:
        if (v > 1) return RecordFails(failed, "an order's object kind is neither a unit nor a building");
        break;
      case kBuildingType:
        if (v != kNoValue) {
          const BuildingTypeRecord* r = v < kBuildingTypes ? GetBuildingTypeRecord(int32_t(v)) : nullptr;
          if (!r || !r->present)
            return RecordFails(failed, "an order's building type is outside 0..40 or has no record");
        }
        break;
      case kGear:
        if (v != kNoValue && v >= kGearTypes)
          return RecordFails(failed, "an order's battle-gear type is outside its table");
        break;
      default: break;
    }
    data[m->word] = v;
  }
  return true;
}

// The least bytes a record's fixed fields take, before its members.
constexpr uint64_t kOrderFixedBytes = 4 + 4 + 1 + 1 + 4 + 1 + 1 + 4;
constexpr uint64_t kSuborderFixedBytes = 4 + 4 + 4 + 1 + 1 + 4 + 1 + 1 + 4;

// The issue fields both record kinds store alike, between their heads and
// their progress words.
template <class Record>
void WriteIssue(Z_ByteWriter& out, const Record& r) {
  out.WriteU8(r.noAutoEngage);
  out.WriteU8(r.run);
  out.WriteU32(r.issueTime);
  out.WriteU8(r.started);
  out.WriteU8(r.scriptOrder);
}
template <class Record>
void ReadIssue(Z_ByteReader& in, Record& r) {
  in.ReadU8(r.noAutoEngage);
  in.ReadU8(r.run);
  in.ReadU32(r.issueTime);
  in.ReadU8(r.started);
  in.ReadU8(r.scriptOrder);
}

// ---- the pools in the continuity record ----
constexpr uint32_t kOrderPoolId = 0x44524F55u;     // "UORD"
constexpr uint32_t kSuborderPoolId = 0x42555355u;  // "USUB"

// The slots of a pool's used or free list in list order.
// A pool not made yet (no units in this program so far) will hand its
// records out in index order: that is its free order.
template <class Pool>
bool PoolMade() {
  return Pool::Record(0) != nullptr;
}
template <class Pool, bool kUsed>
uint32_t PoolSlots(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  if (!PoolMade<Pool>()) {
    if (!kUsed)
      for (; n < Pool::kRecords && n < capacity; ++n) out[n] = n;
    return n;
  }
  for (auto* node = (kUsed ? Pool::UsedList() : Pool::FreeList()).Head(); node && n < capacity; node = node->next)
    out[n++] = node->value->poolIndex;
  return n;
}
// A free record's generation: its next hand-out builds on it.
template <class Pool>
uint32_t PoolGeneration(uint32_t slot) {
  const auto* r = Pool::Record(slot);
  return r ? r->generation : 0;
}
template <class Pool>
bool RestorePool(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t* words,
                 uint32_t freeCount) {
  if (!PoolMade<Pool>()) {
    for (uint32_t i = 0; i < freeCount; ++i)
      if (free[i] != i) return false;
    return activeCount == 0 && freeCount == Pool::kRecords;
  }
  return Pool::OrderLists(active, activeCount, free, words, freeCount);
}
template <class Pool>
bool RegisterPool(uint32_t id) {
  SaveGameContinuity::Pool pool;
  pool.id = id;
  pool.capacity = Pool::kRecords;
  pool.active = &PoolSlots<Pool, true>;
  pool.free = &PoolSlots<Pool, false>;
  pool.handleWord = &PoolGeneration<Pool>;
  pool.restore = &RestorePool<Pool>;
  return SaveGameContinuity::RegisterPool(pool);
}

}  // namespace

// ---- orders ----

void UnitOrder::Save(Z_ByteWriter& out, uint32_t version) const {
  out.WriteU32(unitHandle);
  out.WriteI32(type);
  WriteIssue(out, *this);
  out.WriteU32(step);
  if (type >= 0 && type < kTypeCount)
    WriteMembers(out, kOrderMembers[type], data, RecordForm{kOrderFlag1Version, false, false}, version);
  if (version >= 2) out.WriteU32(poolIndex);
}

bool UnitOrder::Load(Z_ByteReader& in, uint32_t version, const char*& failed) {
  failed = nullptr;
  if (!in.CanRead(kOrderFixedBytes)) return false;
  in.ReadU32(unitHandle);
  in.ReadI32(type);
  ReadIssue(in, *this);
  in.ReadU32(step);
  // The dispatch indexes its table by the type.
  if (type < 0 || type >= kTypeCount) return RecordFails(failed, "an order's type is outside 0..34");
  for (uint32_t& w : data) w = 0;
  if (!ReadMembers(in, kOrderMembers[type], data, RecordForm{kOrderFlag1Version, false, false}, version, failed))
    return false;
  if (version >= 2 && !in.ReadU32(poolIndex)) return false;
  return true;
}

// ---- suborders ----

void UnitSuborder::Save(Z_ByteWriter& out, uint32_t version) const {
  out.WriteU32(unitHandle);
  out.WriteU32(poolIndex);
  out.WriteI32(type);
  WriteIssue(out, *this);
  out.WriteU32(subState);
  const RecordForm form{kSuborderFlag1Version, version >= kCollisionFlagsVersion, version >= kCollisionRadiusVersion};
  if (type >= 0 && type < kTypeCount) {
    // Older engage suborders have the six words of the range suborders.
    const bool old = type == kSuborderUnitEngage && version <= kOldEngageVersion;
    WriteMembers(out, kSuborderMembers[old ? kMoveIntoUnitRange : type], data, form, version);
  }
  if (version >= 3) out.WriteU32(parentOrderIndex);
}

bool UnitSuborder::Load(Z_ByteReader& in, uint32_t version, const char*& failed) {
  failed = nullptr;
  if (!in.CanRead(kSuborderFixedBytes)) return false;
  in.ReadU32(unitHandle);
  in.ReadU32(poolIndex);
  in.ReadI32(type);
  ReadIssue(in, *this);
  in.ReadU32(subState);
  // The dispatch indexes its table by the type, and has no step for 3.
  if (type < 0 || type >= kTypeCount) return RecordFails(failed, "a suborder's type is outside 0..33");
  if (!IsValidType(type)) return RecordFails(failed, "a suborder's type is 3, which has no step");
  for (uint32_t& w : data) w = 0;
  const RecordForm form{kSuborderFlag1Version, version >= kCollisionFlagsVersion, version >= kCollisionRadiusVersion};
  const bool old = type == kSuborderUnitEngage && version <= kOldEngageVersion;
  if (!ReadMembers(in, kSuborderMembers[old ? kMoveIntoUnitRange : type], data, form, version, failed)) return false;
  if (old) {
    // The unit is kept; the point is found again when the engagement runs.
    const uint32_t target = data[0];
    for (uint32_t& w : data) w = 0;
    data[0] = target;
  }
  parentOrderIndex = 0;
  if (version >= 3 && !in.ReadU32(parentOrderIndex)) return false;
  return true;
}

bool RegisterUnitOrderPools() {
  const bool orders = RegisterPool<UnitOrderPool>(kOrderPoolId);
  const bool suborders = RegisterPool<UnitSuborderPool>(kSuborderPoolId);
  return orders && suborders;
}
