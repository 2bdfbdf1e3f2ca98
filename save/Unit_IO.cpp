// The unit record of saved games: one field walk over a unit that writes it,
// checks a stored record against a scratch unit and reads it into its slot.
//
// Which field of the unit each stored field is (the record names many only by
// their width): see the walk below, section by section.
#include <algorithm>
#include <cmath>
#include <vector>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_AxisBox.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Matrix.h"
#include "pathing/DynamicObstacleManager.h"
#include "pathing/Formation.h"
#include "pathing/FormationPool.h"
#include "pathing/ObstacleGroup.h"
#include "pathing/Path.h"
#include "pathing/PathManager.h"
#include "pathing/UnitGroup.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/BattleGearManager.h"
#include "render/Z_ModelInstance.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"
#include "save/SavedUnitRecord.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitViewServices.h"

// The unit's private state, for the field walk.
struct UnitRecordAccess {
  static bool& DeadOrDying(Unit& u) { return u.deadOrDying_; }
  static bool& RemovalAnnounced(Unit& u) { return u.removalAnnounced_; }
  static ObjectHandle& AlarmRaisedAgainst(Unit& u) { return u.alarmRaisedAgainst_; }
  static Z_ModelInstance* Model(Unit& u) { return u.model_; }
  static Z_Vector& CullCentre(Unit& u) { return u.modelCullCentre_; }
  static Z_Vector& CullHalf(Unit& u) { return u.modelCullHalf_; }
  static int32_t& TechniqueCount(Unit& u) { return u.techniqueCount_; }
  static int32_t& TechniqueId(Unit& u, int32_t i) { return u.techniques_[i].id; }
  static int32_t& TechniqueFlag(Unit& u, int32_t i) { return u.techniques_[i].flag; }
  static int32_t& GearCount(Unit& u) { return u.battleGearCount_; }
  static int32_t& Gear(Unit& u, int32_t i) { return u.battleGear_[i]; }
  static int32_t& GearSlot(Unit& u, int32_t i) { return u.battleGearSlot_[i]; }
  static int32_t& ActiveGear(Unit& u) { return u.activeBattleGear_; }
  static void ReleaseForLoad(Unit& u) {
    u.RemoveFromCuller();
    if (u.spatialIndexEntry != SceneObject::kNoIndexEntry) u.RemoveFromSpatialIndex();
  }
};

namespace {

using A = UnitRecordAccess;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kTechniqueBits = 70;
constexpr uint32_t kRevealBits = 10;
constexpr uint32_t kPlayerCount = 10;
constexpr uint32_t kMaxPatrolPoints = 100;
// The version table's words of the motion, movement-state and unit records.
constexpr uint32_t kMotionWord = 27, kMovementWord = 28, kRecordWord = 30;

uint32_t TableVersion(uint32_t word, uint32_t oldest) {
  const uint32_t v = SaveGameHeader::Word(word);
  return v == 0 ? oldest : v;
}

// What the walk keeps of the links it cannot resolve on its own: ids looked
// up again once every field is in.
struct Links {
  uint32_t surfaceSet = kNone, surfaceEntry = 0;
  uint8_t hasFormation = 0;
  uint32_t formation = kNone, path = kNone, obstacleGroup = kNone, discId = kNone;
  uint8_t marker[3] = {};
  std::vector<int32_t> gearInstances;
  struct Effect {
    int32_t type = -1;
    uint32_t start = 0, lastTick = 0, attacker = kNone;
    int32_t player = -1;
    Z_Vector at{0.0f, 0.0f, 0.0f, 1.0f};
    bool hasRate = false;
    float rate = 0.0f;
  };
  std::vector<Effect> effects;
  std::vector<int32_t> gear;
  std::vector<int32_t> techniques;
  uint32_t decal = kNone;
};

// Whether saved games keep the ground decals: block 2 is registered.
bool DecalsKept() {
  const SaveGameBlocks::Entry* e = SaveGameBlocks::At(SaveGameBlocks::PositionOf(2));
  return e && e->writer;
}

uint32_t GroundDecalHandle(const Unit& u) {
  const UnitViewServices& v = UnitViewServices::Get();
  return DecalsKept() && v.groundDecalHandle ? v.groundDecalHandle(u) : kNone;
}

// Writing: every field goes out as it stands.
struct Writer {
  static constexpr bool kWriting = true;
  Z_ByteWriter& out;
  bool U8(uint8_t& v) { return out.WriteU8(v), true; }
  bool Bool(bool& v) { return out.WriteU8(v ? 1 : 0), true; }
  bool U16(uint16_t& v) { return out.WriteU16(v), true; }
  bool U32(uint32_t& v) { return out.WriteU32(v), true; }
  bool I32(int32_t& v) { return out.WriteI32(v), true; }
  bool I16(int16_t& v) {
    uint16_t w = static_cast<uint16_t>(v);
    return U16(w);
  }
  bool F32(float& v) { return out.WriteF32(v), true; }
  bool Vec(Z_Vector& v) { return F32(v.x) && F32(v.y) && F32(v.z) && F32(v.w); }
  bool Quat(Z_Quaternion& q) { return F32(q.w) && F32(q.x) && F32(q.y) && F32(q.z); }
  // A game time that may be -1 (none), as 32 bits.
  bool Time64(int64_t& v) {
    uint32_t w = static_cast<uint32_t>(v);
    return U32(w);
  }
  bool Handle(ObjectHandle& h) { return U32(h); }
  bool Drop32() { return out.WriteU32(0), true; }
  bool Drop8() { return out.WriteU8(0), true; }
  bool Count(uint32_t& n, uint64_t) { return U32(n); }
  bool Fail(const char*) { return false; }
};

// Reading: short reads end the walk; checks name what failed.
struct Reader {
  static constexpr bool kWriting = false;
  Z_ByteReader& in;
  const char* failed = nullptr;
  // Where the parse walk keeps the unit's own placement (its first scene
  // record), which the restore sets the unit up with.
  SceneObject::Record* placement = nullptr;
  [[gnu::always_inline]] bool U8(uint8_t& v) { return in.ReadU8(v); }
  // A flag byte: any value but 0 is set (a bool never holds the raw byte).
  [[gnu::always_inline]] bool Bool(bool& v) {
    uint8_t b = 0;
    if (!in.ReadU8(b)) return false;
    v = b != 0;
    return true;
  }
  [[gnu::always_inline]] bool U16(uint16_t& v) { return in.ReadU16(v); }
  [[gnu::always_inline]] bool U32(uint32_t& v) { return in.ReadU32(v); }
  [[gnu::always_inline]] bool I32(int32_t& v) { return in.ReadI32(v); }
  [[gnu::always_inline]] bool I16(int16_t& v) { return in.ReadI16(v); }
  [[gnu::always_inline]] bool F32(float& v) {
    float f = 0.0f;
    if (!in.ReadF32(f)) return false;
    if (!std::isfinite(f)) return Fail("a unit's value is not finite");
    v = f;
    return true;
  }
  bool Vec(Z_Vector& v) { return F32(v.x) && F32(v.y) && F32(v.z) && F32(v.w); }
  bool Quat(Z_Quaternion& q) { return F32(q.w) && F32(q.x) && F32(q.y) && F32(q.z); }
  [[gnu::always_inline]] bool Time64(int64_t& v) {
    uint32_t w = 0;
    if (!U32(w)) return false;
    v = w == kNone ? -1 : int64_t{w};
    return true;
  }
  [[gnu::always_inline]] bool Handle(ObjectHandle& h) { return U32(h); }
  [[gnu::always_inline]] bool Drop32() {
    uint32_t w = 0;
    return U32(w);
  }
  [[gnu::always_inline]] bool Drop8() {
    uint8_t b = 0;
    return U8(b);
  }
  bool Count(uint32_t& n, uint64_t least) {
    if (!U32(n)) return false;
    if (!in.CanRead(n, least)) return Fail("a unit's list count is beyond the bytes left");
    return true;
  }
  bool Fail(const char* check) {
    if (!failed) failed = check;
    return false;
  }
};

// A bit array of `bits` bits made from the unit's mask, or read back into it.
template <class IO>
bool Mask(IO& io, uint32_t& mask, uint32_t bits) {
  if constexpr (IO::kWriting) {
    Z_BitArray a;
    a.Allocate(bits);
    for (uint32_t i = 0; i < bits && i < 32; ++i) a.Set(i, (mask >> i) & 1u);
    a.Save(io.out);
    return true;
  } else {
    // The array's stored form read in place (no array is made for it): its
    // set count, which a load recounts anyway, its size and its words, of
    // which only the first can hold the mask's bits. A size past what an
    // array loads, or words past the bytes left, fails as an array's load.
    uint32_t stored = 0, storedBits = 0;
    if (!io.in.ReadU32(stored) || !io.in.ReadU32(storedBits)) return false;
    const uint32_t words = static_cast<uint32_t>((uint64_t{storedBits} + 31) / 32);
    if (storedBits > Z_BitArray::kMaxLoadBits || !io.in.CanRead(words, 4)) {
      io.in.Fail();
      return false;
    }
    uint32_t first = 0;
    for (uint32_t i = 0; i < words; ++i) {
      uint32_t w = 0;
      if (!io.in.ReadU32(w)) return false;
      if (i == 0) first = w;
    }
    // Bits past the stored size read as clear, and the mask keeps `bits`.
    const uint32_t kept = storedBits < bits ? storedBits : bits;
    mask = kept >= 32 ? first : first & ((1u << kept) - 1u);
    return true;
  }
}

template <class IO>
bool Motion(IO& io, LinearMotion& m, uint32_t version) {
  if (!io.Vec(m.remainingA) || !io.Vec(m.remainingB) || !io.U32(m.durationA) || !io.U32(m.durationB) ||
      !io.U32(m.delayA) || !io.U32(m.delayB) || !io.U32(m.lastTimeA) || !io.U32(m.lastTimeB))
    return false;
  if (version >= 2) return io.U8(m.active);
  if constexpr (!IO::kWriting) m.active = m.durationA != 0 ? 1 : 0;
  return true;
}

// The movement state is the throw: its five words are the vertical speed,
// the start height, the start time, the duration and the factor, its flags
// the second flag and whether it runs.
template <class IO>
bool MovementState(IO& io, BallisticMotion& b, uint32_t version) {
  if (!io.F32(b.verticalSpeed) || !io.F32(b.startHeight) || !io.U32(b.startTime) || !io.U32(b.duration)) return false;
  if constexpr (!IO::kWriting) {
    b.factor = 1.0f;
    b.secondFlag = 0;
    b.active = b.duration != 0 ? 1 : 0;
  }
  if (version >= 2 && (!io.U8(b.secondFlag) || !io.F32(b.factor))) return false;
  if (version >= 3 && !io.U8(b.active)) return false;
  return true;
}

// A scene-object record over a placed thing: written from it, or read and
// put in place (the thing is in no culler cell or index while it is read).
template <class IO>
bool Scene(IO& io, SceneObject& object) {
  if constexpr (IO::kWriting) {
    object.Save(io.out);
    return true;
  } else {
    SceneObject::Record r;
    if (!r.Read(io.in, SceneObject::LoadingVersion())) return io.in.Ok() ? io.Fail("a unit's placement does not read") : false;
    object.Apply(r);
    if (io.placement) {
      *io.placement = r;
      io.placement = nullptr;
    }
    return true;
  }
}

template <class IO>
bool HandleList(IO& io, Z_ValueList<ObjectHandle>& list) {
  uint32_t n = list.Count();
  if (!io.Count(n, 4)) return false;
  if constexpr (IO::kWriting) {
    for (auto* node = list.Head(); node; node = node->next) io.U32(node->value);
  } else {
    list.Clear();
    for (uint32_t i = 0; i < n; ++i) {
      ObjectHandle h = kNone;
      if (!io.U32(h)) return false;
      list.AddTail(h);
    }
  }
  return true;
}

template <class IO>
bool Patrol(IO& io, Unit& u) {
  uint32_t n = u.patrolRoute.Count();
  if (!io.Count(n, 16)) return false;
  if (n == 0) {
    if constexpr (!IO::kWriting) u.ResetPatrolRoute();
    return true;
  }
  if constexpr (IO::kWriting) {
    int32_t current = -1, i = 0;
    for (auto* node = u.patrolRoute.Head(); node; node = node->next, ++i) {
      io.Vec(node->value);
      if (node == u.patrolCursor) current = i;
    }
    return io.I32(current);
  } else {
    if (n > kMaxPatrolPoints) return io.Fail("a unit holds more than 100 patrol points");
    u.ResetPatrolRoute();
    for (uint32_t i = 0; i < n; ++i) {
      Z_Vector p;
      if (!io.Vec(p)) return false;
      u.patrolRoute.AddTail(p);
    }
    int32_t current = -1;
    if (!io.I32(current)) return false;
    if (current < -1 || current >= static_cast<int32_t>(n)) return io.Fail("a unit's current patrol point is outside its route");
    u.patrolCursor = nullptr;
    int32_t i = 0;
    for (auto* node = u.patrolRoute.Head(); node; node = node->next, ++i)
      if (i == current) u.patrolCursor = node;
    return true;
  }
}

// The model instance's own stored form: the unit's model, or for a unit
// without one (no renderer) a blank instance's.
template <class IO>
bool Model(IO& io, Unit& u) {
  Z_ModelInstance* model = A::Model(u);
  if constexpr (IO::kWriting) {
    if (model) return model->Save(io.out);
    return Z_ModelInstance().Save(io.out);
  } else {
    if (model) return model->Load(io.in) || (io.in.Ok() && io.Fail("a unit's model state does not read"));
    // No instance to put it in (the parse walk's scratch unit): the stored
    // form is only read, so no model is made for a record being checked.
    static Z_ModelInstance::Saved scratch;
    return Z_ModelInstance::Read(io.in, scratch) || (io.in.Ok() && io.Fail("a unit's model state does not read"));
  }
}

bool ValidWeapon(int32_t weapon) {
  if (weapon == -1) return true;
  const WeaponTypeRecord* w = GetWeaponTypeRecord(weapon);
  return w && w->present;
}

// A link is none, or a handle as the pools give them out: the top bits clear,
// a generation that occurs, a known kind, and a slot below its pool's size.
bool ValidHandleOrNone(uint32_t h) {
  using namespace object_handle;
  if (h == kNone) return true;
  if ((h >> 28) != 0 || GenerationOf(h) >= kGenerationCount || KindOf(h) >= kKindCount) return false;
  const uint32_t limit = PoolLimit(KindOf(h));
  return limit == 0 || SlotOf(h) < limit;
}

// The walk itself. `orders` is the order queues' part: written from the
// controller, or parsed (and restored when the unit is a real slot).
struct OrdersStep {
  SavedUnitOrders::Claims* claims = nullptr;
  uint32_t handle = kNone;
  // The parse walk keeps the queues it read here, with their size in bytes;
  // the restore takes them from there and steps over their bytes.
  SavedUnitOrders* keep = nullptr;
  uint32_t* keptBytes = nullptr;
  const SavedUnitOrders* parsed = nullptr;
  uint32_t parsedBytes = 0;
};

template <class IO>
bool Orders(IO& io, Unit& u, const SavedUnitRecord::Versions& v, OrdersStep& step) {
  if constexpr (IO::kWriting) {
    SaveUnitOrders(u.orderController, io.out, v.orders);
    return true;
  } else {
    const char* failed = nullptr;
    if (step.parsed) {
      if (!io.in.Skip(step.parsedBytes)) return false;
      if (!RestoreUnitOrders(*step.parsed, u, failed)) return io.Fail(failed ? failed : "a unit's orders do not restore");
      return true;
    }
    SavedUnitOrders scratch;
    SavedUnitOrders& saved = step.keep ? *step.keep : scratch;
    const uint64_t start = io.in.Tell();
    if (!ParseUnitOrders(io.in, step.handle, v.orders, *step.claims, saved, failed))
      return failed ? io.Fail(failed) : false;
    if (step.keptBytes) *step.keptBytes = static_cast<uint32_t>(io.in.Tell() - start);
    return true;
  }
}

// The walk makes several hundred small reads a record, twice a load: every
// call in it is inlined (it is too large for the compiler to choose to).
template <class IO>
[[gnu::flatten]] bool Walk(IO& io, Unit& u, Links& l, const SavedUnitRecord::Versions& v, OrdersStep& step) {
  const uint32_t ver = v.record;
  // ---- 0: the game-object record (the extra position is the anchor; the
  // size in cells is not kept by units) ----
  if (!Scene(io, u) || !io.F32(u.radius) || !io.Drop32() || !io.Vec(u.anchorPosition)) return false;
  if constexpr (!IO::kWriting)
    if (u.handle != step.handle) return io.Fail("a unit's record holds another handle");
  // ---- 1: identity, movement and orders ----
  if (!io.I32(u.typeId) || !io.I32(u.owner)) return false;
  if constexpr (!IO::kWriting) {
    if (u.typeId < 0 || u.typeId >= Unit::kUnitTypeCount) return io.Fail("a unit type is outside 0..84");
    const UnitTypeRecord* t = GetUnitTypeRecord(u.typeId);
    if (!t || !t->present) return io.Fail("a unit type has no record");
    if (u.owner < 0 || u.owner >= static_cast<int32_t>(kPlayerCount)) return io.Fail("a unit's owner is outside 0..9");
    u.unitType = t;
  }
  if (!Motion(io, u.linearMotion, v.motion) || !Motion(io, u.turnMotion, v.motion) ||
      !MovementState(io, u.ballisticMotion, v.movement))
    return false;
  // The vector record: the orientation, the region, the repath counter and
  // the animation played.
  if (!io.Quat(u.orientation) || !io.I32(u.regionId) || !io.I32(u.repathCounter) || !io.I32(u.currentAnimation))
    return false;
  if (!io.U8(u.inFlight) || !io.I32(u.localControlGroup) || !io.I32(u.controlGroup)) return false;
  if (!HandleList(io, u.meleeAttackers) || !HandleList(io, u.missileAttackers) || !Patrol(io, u)) return false;
  if (!Orders(io, u, v, step)) return false;
  if (ver >= 18 && !io.Handle(u.lastAttackTarget)) return false;
  // ---- 2 ----
  if (!io.U8(u.grounded)) return false;
  // ---- 3: state flags (the local selection's highlight, the owner's
  // selection, drawing hidden, occluded, in line of sight, the two per-frame
  // drawn flags, the second ground flag), highlight, decal ----
  uint8_t drawnNow = 0, drawnBefore = 0;
  if constexpr (IO::kWriting) {
    // The draw rolls these every frame and a load clears them.
    drawnNow = drawnBefore = 0;
  }
  if (!io.U8(u.highlighted) || !io.U8(u.selectedByPlayer) || !io.U8(u.hiddenFromDrawing) || !io.U8(u.occluded) ||
      !io.U8(drawnBefore) || !io.U8(drawnNow) || !io.U8(u.isInLineOfSight) || !io.U8(u.onGround2))
    return false;
  if (!io.F32(u.highlightLevel) || !io.U32(u.spawnTime) || !io.Vec(u.previousPosition) ||
      !io.Vec(u.previousRenderPosition) || !io.Vec(u.lastMovedPosition) || !io.I32(u.interfaceIcon) ||
      !io.F32(u.drawAlpha) || !io.I32(u.resumeAnimation) || !io.F32(u.fadeFactor) || !io.I32(u.scriptIdleAnimation))
    return false;
  // The unit's ground decal is the view's, kept by handle while saved games
  // keep the decal pool (block 2); else none, and the view lays it again.
  uint32_t decal = kNone;
  if constexpr (IO::kWriting) decal = GroundDecalHandle(u);
  if (!io.U32(decal)) return false;
  if constexpr (!IO::kWriting) {
    if (decal != kNone && object_handle::KindOf(decal) != object_handle::kGroundDecal)
      return io.Fail("a unit's decal handle is of another kind");
    // The parse walk checks the block's records against each other; the
    // restore reads records it has checked.
    if (decal != kNone && step.claims) {
      std::vector<uint32_t>& named = step.claims->decals;
      const uint32_t slot = object_handle::SlotOf(decal);
      if (std::find(named.begin(), named.end(), slot) != named.end()) return io.Fail("two units name one ground decal");
      named.push_back(slot);
    }
    l.decal = decal;
    u.drawn = u.wasDrawn = 0;
    if (!(u.drawAlpha >= 0.0f && u.drawAlpha <= 1.0f)) return io.Fail("a unit's opacity is outside 0..1");
  }
  // ---- 4: flash ----
  if (!io.F32(u.flashColour.r) || !io.F32(u.flashColour.g) || !io.F32(u.flashColour.b) || !io.F32(u.flashColour.a) ||
      !io.I32(u.flashPulses) || !io.U32(u.flashPeriod) || !io.U32(u.flashStart) || !io.F32(u.flashFloor) ||
      !io.F32(u.flashFactor))
    return false;
  // ---- 5: health ----
  if (!io.F32(u.health)) return false;
  // ---- 6: model: the kept pose and the held rate, the instance, the
  // render placement and the model's centre ----
  if (!io.U8(u.keepLastPose) || !io.U8(u.holdAnimationRate) || !Model(io, u) || !io.Vec(u.renderPosition) ||
      !io.Quat(u.renderOrientation) || !io.Vec(u.modelCentre))
    return false;
  // ---- 7: the removal time and the order stamp ----
  if (ver <= 5 && !io.Drop32()) return false;
  if (!io.U32(u.removalTime) || !io.U32(u.recentDamageTime)) return false;
  // ---- 8: links and combat state ----
  if (!io.U32(u.orderTimeStamp) || !io.U32(u.summonTime) || !io.U32(u.fadeOutStart) || !io.Bool(A::DeadOrDying(u)) ||
      !io.U8(u.invincible) || !io.Bool(A::RemovalAnnounced(u)) || !io.U8(u.enterAnyGarrison) ||
      !io.U32(u.effectTimerStart))
    return false;
  // Units hold no building or object slot of their own: the slots are
  // written empty.
  int32_t buildingSlot = -1, objectSlot = -1;
  uint32_t attachedBuilding = kNone, attachedObject = kNone;
  if (!io.I32(buildingSlot) || !io.I32(objectSlot) || !io.U32(attachedBuilding) || !io.U32(attachedObject)) return false;
  if (!io.Handle(u.carriedUnit) || !io.Handle(u.carrierUnit)) return false;
  uint32_t techniqueMask = 0;  // the technique list (section 16) is the unit's own
  if (!Mask(io, techniqueMask, kTechniqueBits)) return false;
  if (ver >= 17) {
    if (!io.Handle(u.rescuer) || !io.Handle(A::AlarmRaisedAgainst(u)) || !io.I16(u.creatureArea) ||
        !io.U32(u.nextRoamTime))
      return false;
  }
  if (ver >= 23 && !io.Handle(u.garrisonBuilding)) return false;
  // ---- 9: action state ----
  if (!io.U8(u.searchNowFlag)) return false;
  if (ver <= 9 && (!io.Drop8() || !io.Drop32() || !io.Drop32())) return false;
  if (!io.U32(u.lastCallForHelpTime) || !io.U32(u.lastPathCheckTime) || !io.U32(u.lastBuildingCheckTime) ||
      !io.U32(u.surfaceId) || !io.U32(u.detectionFlags) || !io.I32(u.firstOwner) || !io.U32(u.subModelDraws) ||
      !io.I32(u.typeValue))
    return false;
  if (!io.U8(u.standingStill) || !io.U8(u.meleeCharge)) return false;
  if (ver <= 9 && !io.Drop8()) return false;
  if (!io.U8(u.canMove) || !io.Vec(u.lastPathCheckPosition) || !io.U8(u.meleeMode) || !io.U8(u.missileMode) ||
      !io.U8(u.missileHold))
    return false;
  if (ver >= 3 && !io.F32(u.tintAlpha)) return false;
  if (ver >= 16 && !io.U8(u.splashSize)) return false;
  if (ver >= 19 && !io.U16(u.previouslyDetectedBy)) return false;
  if (ver >= 19 && !io.U16(u.detectedBy)) return false;
  if (ver >= 20 && !io.Time64(u.revealedSince)) return false;
  if (ver >= 21 && !io.Time64(u.concealedSince)) return false;
  // ---- 10: the shout (streak) state; its effect is not kept ----
  Unit::Streak& s = u.streak;
  int32_t count = s.count;
  if (!io.U32(s.start) || !io.I32(count) || !io.U8(s.active) || !io.U8(s.boosted) || !io.U8(s.fading) ||
      !io.U8(s.counting) || !io.U8(s.revealed) || !io.Drop32() || !io.U32(s.fadeStart) || !io.F32(s.boost))
    return false;
  s.count = count;
  if constexpr (!IO::kWriting) s.effect = 0;
  // ---- 11: cargo: harvest, supplies and the flight's animation rate ----
  if (!io.F32(u.carriedHarvest) || !io.F32(u.carriedSupplies) || !io.F32(u.flightAnimationFactor)) return false;
  // ---- 12: limbo ----
  if (!io.I32(u.limboReason) || !io.U32(u.limboChangeTime)) return false;
  // ---- 13: experience ----
  int32_t health = static_cast<int32_t>(u.healthBonus);
  if (!io.F32(u.experience) || !io.I32(u.level) || !io.F32(u.nextLevelExperience) ||
      !io.F32(u.levelStartExperience) || !io.I32(u.killCount) || !io.I32(health))
    return false;
  u.healthBonus = static_cast<uint32_t>(health);
  if (ver >= 4 && !io.F32(u.damageBonus)) return false;
  if constexpr (!IO::kWriting) {
    if (ver < 4) u.damageBonus = 0.0f;
    const int32_t highest = u.GetMaxLevel();
    if (u.level < 1 || u.level > Unit::kMaxLevel || u.level > highest) return io.Fail("a unit's experience level is above its type's highest");
  }
  // ---- 14: job and links ----
  if (!io.I32(u.workerJob) || !io.I32(u.warPartyId) || !io.I32(u.baseId)) return false;
  // The origin: the group tag of the building that made the unit.
  if (ver >= 5) {
    if (!io.I32(u.groupTag)) return false;
  } else if constexpr (!IO::kWriting) {
    u.groupTag = -1;
  }
  // ---- 15: battle gear (types carried, the equipped one) ----
  uint32_t gear = static_cast<uint32_t>(A::GearCount(u));
  if (!io.Count(gear, 4)) return false;
  if constexpr (IO::kWriting) {
    for (int32_t i = 0; i < A::GearCount(u); ++i) io.I32(A::Gear(u, i));
  } else {
    if (gear > static_cast<uint32_t>(Unit::kMaxBattleGear)) return io.Fail("a unit carries more than 16 battle gear");
    l.gear.resize(gear);
    for (int32_t& g : l.gear)
      if (!io.I32(g)) return false;
  }
  if (!io.I32(A::ActiveGear(u)) || !io.I32(u.meleeWeaponOverride) || !io.I32(u.missileWeaponOverride)) return false;
  if constexpr (!IO::kWriting)
    if (!ValidWeapon(u.meleeWeaponOverride) || !ValidWeapon(u.missileWeaponOverride))
      return io.Fail("a unit's weapon override has no weapon record");
  if (!io.U8(u.noMissileWeapon) || !io.U8(u.healerOverride) || !io.U8(u.visible) || !io.U32(u.hiddenSince) ||
      !io.F32(u.damageMultiplier) || !io.F32(u.armourBonus) || !io.I32(u.walkOverride) || !io.I32(u.runOverride) ||
      !io.U8(u.noAutoAttackOverride) || !io.U8(u.controllerFlag) || !io.F32(u.buildingDamageMultiplier) ||
      !io.U8(u.blinded) || !io.F32(u.shield) || !io.I32(u.extraHitEffect) || !io.U8(u.knockBackAbility) ||
      !io.U32(u.knockBackForce) || !io.U32(u.knockBackForceSpread) || !io.F32(u.knockBackAngle) ||
      !io.F32(u.knockBackAngleSpread) || !io.F32(u.damageTakenScale) || !io.F32(u.damageLinkShare) ||
      !io.Handle(u.damageLink) || !io.I32(u.standOverride) || !io.U8(u.blindImmuneOverride) ||
      !io.I32(u.idleOverride) || !io.I32(u.idleAltOverride) || !io.I32(u.eventEffectOverride) ||
      !io.I32(u.missileEffectOverride) || !io.F32(u.gearRechargeRate) || !io.U8(u.canBeHealed) ||
      !io.U8(u.stunImmune) || !io.U8(u.weaponEffectImmune) || !io.U8(u.gearEffectImmuneOverride))
    return false;
  if (ver >= 2 && !io.U8(u.noRegeneration)) return false;
  if (ver >= 7 && !io.F32(u.damageDealtMultiplier)) return false;
  if (ver >= 9 && !io.F32(u.keptShareMultiplier)) return false;
  if (ver >= 12 && !io.U8(u.firstHit)) return false;
  if (ver >= 13 && !io.U8(u.detectorOverride)) return false;
  if (ver >= 14 && !io.U8(u.placementExempt)) return false;
  if (ver >= 15 && !io.F32(u.maxHealthMultiplier)) return false;
  if (ver >= 22 && !io.U8(u.avoiding)) return false;
  // ---- 16: techniques and what they set ----
  uint32_t techniques = static_cast<uint32_t>(A::TechniqueCount(u));
  if (!io.Count(techniques, 4)) return false;
  if constexpr (IO::kWriting) {
    for (int32_t i = 0; i < A::TechniqueCount(u); ++i) io.I32(A::TechniqueId(u, i));
  } else {
    if (techniques > static_cast<uint32_t>(Unit::kMaxTechniques)) return io.Fail("a unit holds more than 70 techniques");
    l.techniques.resize(techniques);
    for (int32_t& t : l.techniques)
      if (!io.I32(t)) return false;
  }
  if (!io.U8(u.techniqueVisible) || !io.U8(u.techniqueAbility[0]) || !io.U8(u.techniqueAbility[1]) ||
      !io.U8(u.techniqueAbility[2]) || !io.F32(u.sightMultiplier) || !io.F32(u.missileRangeMultiplier) ||
      !io.I32(u.techniqueMeleeWeapon) || !io.I32(u.techniqueMissileWeapon) || !io.F32(u.techniqueDamageBonus) ||
      !io.F32(u.techniqueArmourBonus))
    return false;
  if (ver >= 8 && !io.U8(u.techniqueDetector)) return false;
  // ---- 17: battle-gear instances ----
  uint32_t instances = u.gearInstances.Count();
  if (!io.Count(instances, 4)) return false;
  if constexpr (IO::kWriting) {
    for (uint32_t i = 0; i < instances; ++i) {
      int32_t index = u.gearInstances.At(i);
      io.I32(index);
    }
  } else {
    l.gearInstances.resize(instances);
    for (int32_t& index : l.gearInstances)
      if (!io.I32(index)) return false;
  }
  // ---- 18: timed effects (damage over time) ----
  uint32_t effects = u.damageOverTimeList.Count();
  if (!io.Count(effects, ver >= 24 ? 40 : ver >= 11 ? 36 : 12)) return false;
  if constexpr (IO::kWriting) {
    for (auto* node = u.damageOverTimeList.Head(); node; node = node->next) {
      Unit::DamageOverTimeEntry& e = node->value;
      io.I32(e.type);
      io.U32(e.start);
      io.U32(e.lastTick);
      io.Handle(e.attacker);
      io.I32(e.attackerPlayer);
      io.Vec(e.position);
      // A decaying rate falls a step at a time: what it has come down to
      // cannot be had again from the record and the times.
      io.F32(e.rate);
    }
  } else {
    l.effects.resize(effects);
    for (Links::Effect& e : l.effects) {
      if (!io.I32(e.type) || !io.U32(e.start) || !io.U32(e.lastTick)) return false;
      if (ver >= 11 && (!io.U32(e.attacker) || !io.I32(e.player) || !io.Vec(e.at))) return false;
      if (ver < 11) {
        // Older entries name no attacker and stand at the origin.
        e.attacker = kNone;
        e.player = -1;
        e.at = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
      }
      e.hasRate = ver >= 24;
      if (e.hasRate && (!io.F32(e.rate) || !std::isfinite(e.rate) || e.rate < 0.0f))
        return io.Fail("a unit's timed effect has a bad rate");
      const SevenValueRecord* r = e.type < 0 ? nullptr : GetDamageOverTimeRecord(e.type);
      if (!r || !r->present) return io.Fail("a unit's timed effect has no record");
    }
  }
  // ---- 19: visibility ----
  uint32_t revealed = u.revealedTo, detected = u.previouslyDetectedBy;
  if (!Mask(io, revealed, kRevealBits) || !Mask(io, detected, kRevealBits)) return false;
  u.revealedTo = static_cast<uint16_t>(revealed);
  // The second array is the detection of the tick before (the word of
  // section 9 from version 19 holds it whole).
  if (ver < 19) u.previouslyDetectedBy = static_cast<uint16_t>(detected);
  uint32_t sight = u.sightContribution;
  if (!io.U32(u.revealMaskA) || !io.U32(u.revealMaskB) || !io.U32(sight) || !io.F32(u.slopeFactor)) return false;
  u.sightContribution = static_cast<uint8_t>(sight);
  // ---- 20: world links ----
  // The surface record: the path request's category, class and mask, the
  // on-surface flag, the surface's id and the triangle the unit stands on.
  if (!io.I32(u.pathRequest.pathingCategory) || !io.I32(u.pathRequest.movementClass) ||
      !io.I32(u.pathRequest.movementMask) || !io.U8(u.onWalkableSurface))
    return false;
  if constexpr (IO::kWriting) {
    const auto* set = static_cast<const WalkableSurfaceSet*>(u.currentSurface);
    l.surfaceSet = set ? set->id : kNone;
    l.surfaceEntry = u.surfaceId;
  }
  if (!io.U32(l.surfaceSet)) return false;
  if (l.surfaceSet != kNone && !io.U32(l.surfaceEntry)) return false;
  // The entry indexes the surface's table once the unit stands on it: the
  // parse walk refuses one past it, before any block is restored.
  if constexpr (!IO::kWriting)
    if (l.surfaceSet != kNone)
      if (const WalkableSurfaceSet* set = WalkableSurfaceManager::FindById(l.surfaceSet))
        if (l.surfaceEntry >= set->TriangleCount()) return io.Fail("a unit's surface entry is past its surface");
  if (!io.U32(u.walkableSurface) || !io.Vec(u.steer.steeringPosition) || !io.Vec(u.steer.velocity)) return false;
  // The entry the unit stands on while on a surface (the surface record's
  // flag): its region of the path request.
  if (u.onWalkableSurface) {
    int32_t& entry = u.pathRequest.surfaceId;
    if (!io.I32(entry)) return false;
  }
  if constexpr (IO::kWriting) {
    const Formation* f = UnitGroup::GetEntryObject(u.groupEntry);
    l.hasFormation = f ? 1 : 0;
    l.formation = f ? uint32_t(f->id) : kNone;
  }
  if (!io.U8(l.hasFormation)) return false;
  if (l.hasFormation && !io.U32(l.formation)) return false;
  if (!io.U8(u.formationHead) || !io.U8(u.groundFollow) || !io.Vec(u.formationOffset)) return false;
  if constexpr (IO::kWriting) l.path = u.path ? u.path->id : kNone;
  if (!io.U32(l.path) || !io.Vec(u.seekForce) || !io.Vec(u.avoidanceForce) || !io.F32(u.steer.speed) ||
      !io.F32(u.steer.maxSpeed))
    return false;
  // The box: the model's culling box and the raw heights of its points.
  if (!io.Vec(A::CullCentre(u)) || !io.Vec(A::CullHalf(u)) || !io.F32(u.centreHeight) ||
      !io.F32(u.launchPointHeight) || !io.I32(u.centreAttachment))
    return false;
  // The obstacle: the avoidance disc while it is registered, under the id it
  // carries, with its placement.
  if constexpr (IO::kWriting)
    l.discId = u.avoidanceDisc.spatialIndexEntry != SceneObject::kNoIndexEntry ? uint32_t(u.avoidanceDisc.registeredA) : kNone;
  if (!io.U32(l.discId)) return false;
  if (l.discId != kNone) {
    uint32_t b = static_cast<uint32_t>(u.avoidanceDisc.registeredB);
    if (!Scene(io, u.avoidanceDisc) || !io.Drop32() || !io.U32(b)) return false;
    u.avoidanceDisc.registeredB = static_cast<int32_t>(b);
  }
  if constexpr (IO::kWriting) l.obstacleGroup = u.obstacleGroup ? uint32_t(u.obstacleGroup->id) : kNone;
  if (!io.U32(l.obstacleGroup) || !io.F32(u.footprintRadius)) return false;
  // The linked object: the unit's own footprint extent.
  if (!io.Vec(u.baseExtent)) return false;
  UnitMarker* markers[3] = {&u.destinationReservation, &u.attackSpotReservation, &u.workSpotReservation};
  for (int i = 0; i < 3; ++i) {
    if constexpr (IO::kWriting) l.marker[i] = markers[i]->spatialIndexEntry != SceneObject::kNoIndexEntry ? 1 : 0;
    if (!io.U8(l.marker[i])) return false;
    if (l.marker[i] && !Scene(io, *markers[i])) return false;
  }
  if constexpr (!IO::kWriting) {
    for (uint32_t h : {u.carriedUnit, u.carrierUnit, u.lastAttackTarget, u.damageLink, u.garrisonBuilding})
      if (!ValidHandleOrNone(h)) return io.Fail("a unit's link is not a handle");
  }
  return true;
}

static_assert(SavedUnitRecord::kMaxGathered >= static_cast<uint32_t>(Unit::kMaxBattleGear),
              "the parse walk keeps every gear a record may carry");

// The scratch unit the parse walk reads into (never in a pool or an index).
Unit& Scratch() {
  static Unit* scratch = new Unit();
  return *scratch;
}

}  // namespace

SavedUnitRecord::Versions SavedUnitRecord::Versions::FromTable() {
  Versions v;
  v.record = TableVersion(kRecordWord, 1);
  v.motion = TableVersion(kMotionWord, 1);
  v.movement = TableVersion(kMovementWord, 1);
  v.orders = SavedUnitOrders::Versions::FromTable();
  return v;
}

uint64_t SavedUnitRecord::LeastBytes(const Versions& v) {
  // Far below any record: the scene record, the two motion records and the
  // fixed words of the sections, counted loosely.
  return SceneObject::SavedSize(SceneObject::LoadingVersion()) + 2 * (v.motion >= 2 ? 57 : 56) + 300;
}

void SavedUnitRecord::Write(const Unit& unit, Z_ByteWriter& out, const Versions& versions) {
  Writer w{out};
  Links l;
  OrdersStep step;
  step.handle = unit.handle;
  Walk(w, const_cast<Unit&>(unit), l, versions, step);
}

void SavedUnitRecord::Write(const Unit& unit, Z_ByteWriter& out) { Write(unit, out, Versions()); }

bool SavedUnitRecord::Parse(Z_ByteReader& in, uint32_t handle, const Versions& versions,
                            SavedUnitOrders::Claims& claims, const char*& failed) {
  Gathered gathered;
  return Parse(in, handle, versions, claims, gathered, failed);
}

bool SavedUnitRecord::Parse(Z_ByteReader& in, uint32_t handle, const Versions& versions,
                            SavedUnitOrders::Claims& claims, Gathered& gathered, const char*& failed) {
  failed = nullptr;
  gathered = Gathered{};
  if (versions.record == 0 || versions.record > kVersion) return (failed = "the unit version is newer than this program's"), false;
  if (versions.motion > kMotionVersion || versions.movement > kMovementVersion)
    return (failed = "the unit motion version is newer than this program's"), false;
  Unit& u = Scratch();
  Reader r{in};
  SceneObject::Record placement;
  r.placement = &placement;
  Links l;
  OrdersStep step;
  step.claims = &claims;
  step.handle = handle;
  step.keep = &gathered.orders;
  step.keptBytes = &gathered.ordersBytes;
  const bool ok = Walk(r, u, l, versions, step);
  failed = r.failed;
  if (ok) {
    gathered.position = placement.position;
    gathered.rotation = placement.rotation;
    gathered.scale = placement.scale.x;
    gathered.type = u.typeId;
    gathered.owner = u.owner;
    gathered.gearCount = static_cast<uint32_t>(l.gear.size());
    for (uint32_t i = 0; i < gathered.gearCount; ++i) gathered.gear[i] = l.gear[i];
  }
  // The scratch keeps nothing of the record for the next one: its lists
  // would grow.
  u.orderController.Clear();
  u.ResetFields();
  return ok;
}

bool SavedUnitRecord::Restore(Z_ByteReader& in, Unit& unit, bool inLimbo, const Versions& versions,
                              const Gathered& gathered, const char*& failed) {
  failed = nullptr;
  // The handle the parse walk checked, which the slot was given.
  const uint32_t handle = unit.handle;
  // The unit is set up for the type, owner and placement the parse walk
  // found, then every field is read over it.
  Z_Matrix placement = Z_Matrix(gathered.position, gathered.rotation);
  if (!unit.Init(placement, gathered.type, gathered.owner, gathered.scale))
    return (failed = "a unit type has no record"), false;
  // What Init set up that the record brings back its own way.
  unit.orderController.Clear();
  unit.RemoveAllBattleGear();
  // The gear the parse walk gathered: giving it to the unit sets fields of
  // its own, which the record's fields then overwrite. The powers block came
  // first: a gear whose slot it brought back is carried on that slot, as it
  // was, rather than given (and switched on) again.
  for (uint32_t i = 0; i < gathered.gearCount && i < kMaxGathered; ++i) {
    const int32_t g = gathered.gear[i];
    const int32_t slot = BattleGearManager::FindCarriedSlot(ObjectHandle(handle), g);
    if (slot != -1) unit.AttachBattleGear(g, slot);
    else unit.AddBattleGear(g, false);
  }
  unit.ClearEffects();
  unit.damageOverTimeList.Clear();
  unit.InitTechniques();
  UnitRecordAccess::ReleaseForLoad(unit);
  Reader r{in};
  Links l;
  OrdersStep step;
  step.handle = handle;
  step.parsed = &gathered.orders;
  step.parsedBytes = gathered.ordersBytes;
  if (!Walk(r, unit, l, versions, step)) {
    failed = r.failed;
    return false;
  }
  // ---- the links, looked up again ----
  for (int32_t t : l.techniques) {
    const int32_t i = A::TechniqueCount(unit);
    A::TechniqueId(unit, i) = t;
    A::TechniqueFlag(unit, i) = 0;
    ++A::TechniqueCount(unit);
  }
  for (int32_t index : l.gearInstances)
    if (const BattleGearInstance* g = BattleGearInstancePool::GetInstance(index); g && g->InUse())
      unit.gearInstances.Add(index);
  for (const Links::Effect& e : l.effects)
    unit.RestoreDamageOverTime(e.type, e.start, e.lastTick, e.attacker, e.player, e.at, e.hasRate ? &e.rate : nullptr);
  unit.currentSurface = nullptr;
  if (l.surfaceSet != kNone) {
    unit.currentSurface = WalkableSurfaceManager::FindById(l.surfaceSet);
  }
  unit.pathRequest.onWalkableSurface = unit.onWalkableSurface;
  unit.pathRequest.surfaceObject = unit.currentSurface;
  unit.groupEntry = nullptr;
  if (l.hasFormation && UnitGroup::GetFormationPool())
    unit.groupEntry = UnitGroup::GetFormationPool()->FindNodeById(static_cast<int32_t>(l.formation));
  unit.path = nullptr;
  if (l.path != kNone)
    if (Path* p = PathManager::FindPathById(l.path)) {
      unit.path = p;
      p->SetOwner(&unit);
    }
  unit.obstacleGroup =
      l.obstacleGroup == kNone ? nullptr : DynamicObstacleManager::FindGroup(static_cast<int32_t>(l.obstacleGroup));
  const uint32_t slot = object_handle::SlotOf(handle);
  if (l.discId != kNone) {
    unit.avoidanceDisc.registeredA = static_cast<int32_t>(l.discId);
    SpatialIndexes::Get(SpatialIndexes::kUnitObstacles).Insert(unit.avoidanceDisc, slot);
  } else {
    unit.avoidanceDisc.registeredA = unit.avoidanceDisc.registeredB = -1;
  }
  const SpatialIndexes::Which markerIndex[3] = {SpatialIndexes::kUnitMarkerA, SpatialIndexes::kUnitMarkerB,
                                                SpatialIndexes::kUnitMarkerC};
  UnitMarker* markers[3] = {&unit.destinationReservation, &unit.attackSpotReservation, &unit.workSpotReservation};
  for (int i = 0; i < 3; ++i)
    if (l.marker[i]) SpatialIndexes::Get(markerIndex[i]).Insert(*markers[i], slot);
  // ---- the finish ----
  unit.UpdateSightRecord();
  if (!inLimbo) {
    unit.AddToCuller();
    ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kUnits);
    if (index.IsSetUp() && unit.spatialIndexEntry == SceneObject::kNoIndexEntry) index.Insert(unit, slot);
  }
  unit.drawn = unit.wasDrawn = 0;
  // The decal pool came back from the file: the unit's decal is the stored one.
  uint64_t decalsStart = 0, decalsEnd = 0;
  const UnitViewServices& view = UnitViewServices::Get();
  if (l.decal != kNone && view.takeGroundDecal && SaveGameBlocks::Range(2, decalsStart, decalsEnd))
    view.takeGroundDecal(unit, l.decal);
  return true;
}
