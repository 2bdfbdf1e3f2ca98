// Saved games, block 11: the map objects (the block's second half, after the
// visual objects of VisualObject_IO.cpp), the object manager's record with
// the per-player object groups, and the block's entry: its parse walk, its
// restore and the pools the continuity record keeps.
//
// The object record after its object-base record and type, field by field
// (the record names most of them only by width):
//   five words     owner, creation time, last update time, health, health level
//   five bytes     destroyed, destroyable, invincible, used, corrupted
//   has model (a model id), model word (the id), the model instance
//   word           tint colour
//   handle         the linked visual object
//   five words     gear target, damage sound id, last tick time, cross-fade
//                  start and duration (from version 2)
//   byte           collapse pending (from 2)
//   word           the see-through fade's last step time (from 4)
//   value list     the unit types that may damage the object
//   two vectors    previous position, previous rotation (x, y, z, w)
//   two words      cross-fade start and target levels
//   byte           near fade triggered
//   3 words, 3 bytes  tint level, destroy time, restore start; restore
//                  pending, fading, near fade active
//   2 bytes, word  lifetime suspended, claimed; claimer
//   8 words, byte, word  the innate gear ids, their count, the first innate
//                  instance
//   resource       contained resource, then hovered and selected (written 0:
//                  the selection is the local picking's, not the object's),
//                  the first innate instance's use number
//   owning building, techniques (none: an object keeps no technique list),
//   given battle gear and the active one (from 3), work slots, the gear
//   instances, the known and sighted bit sets
//   five words     see-through alpha, highlight, known, lost and flash stamps
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "buildings/Building.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_AxisBox.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "game/PoolSlotOrder.h"
#include "game/GameClock.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/ObjectServices.h"
#include "game/VisualObject.h"
#include "game/VisualObjectManager.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearInstancePool.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameContinuity.h"
#include "save/SaveGameHeader.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SObjectVisibilityCuller.h"
#include "scene/SpatialIndexes.h"
#include "units/Unit.h"

namespace {

constexpr uint32_t kNone = object_handle::kNone;
// The version table's word of the object record.
constexpr uint32_t kObjectWord = 46;
constexpr uint32_t kObjectVersion = 4;
// Bit sets are kept at least this wide: one bit per player slot.
constexpr uint32_t kPlayerBits = 10;
// A stored work slot: x, y, z, w and the occupant's handle.
constexpr uint64_t kWorkSlotBytes = 20;
// A stored group: type, limit, object count.
constexpr uint64_t kGroupBytes = 12;

uint32_t ObjectVersionOfFile() {
  const uint32_t v = SaveGameHeader::Word(kObjectWord);
  return v == 0 ? kObjectVersion : v;
}

const ObjectTypeRecord* PresentObjectType(int32_t type) {
  const ObjectTypeRecord* r = GetObjectTypeRecord(type);
  return r && r->present ? r : nullptr;
}

bool Flag(uint8_t v) { return v != 0; }

// A handle of a kind, or none.
bool HandleOfKindOrNone(uint32_t h, uint32_t kind) { return h == kNone || object_handle::KindOf(h) == kind; }

}  // namespace

namespace object_io {

struct Writer {
  static constexpr bool kWriting = true;
  Z_ByteWriter& out;
  bool U8(uint8_t& v) { return out.WriteU8(v), true; }
  bool U32(uint32_t& v) { return out.WriteU32(v), true; }
  bool I32(int32_t& v) { return out.WriteI32(v), true; }
  bool F32(float& v) { return out.WriteF32(v), true; }
  bool Count(uint32_t& n, uint64_t) { return U32(n); }
  bool Fail(const char*) { return false; }
};

struct Reader {
  static constexpr bool kWriting = false;
  Z_ByteReader& in;
  // Into a claimed slot of the pool; else into a scratch object.
  bool live = false;
  const char* failed = nullptr;
  bool U8(uint8_t& v) { return in.ReadU8(v); }
  bool U32(uint32_t& v) { return in.ReadU32(v); }
  bool I32(int32_t& v) { return in.ReadI32(v); }
  bool F32(float& v) {
    float f = 0.0f;
    if (!in.ReadF32(f)) return false;
    if (!std::isfinite(f)) return Fail("an object's value is not finite");
    v = f;
    return true;
  }
  bool Count(uint32_t& n, uint64_t least) {
    if (!U32(n)) return false;
    if (!in.CanRead(n, least)) return Fail("an object's list count is beyond the bytes left");
    return true;
  }
  bool Fail(const char* check) {
    if (!failed) failed = check;
    return false;
  }
};

// What a record holds that links to things read later or elsewhere.
struct Links {
  ObjectHandle handle = kNone;
  ObjectHandle visual = kNone;
  ObjectHandle building = kNone;
  ObjectHandle occupants[Object::kMaxWorkSlots];
  std::vector<int32_t> gear;
  int32_t activeGear = -1;
  std::vector<int32_t> gearInstances;
  Links() {
    for (ObjectHandle& h : occupants) h = kNone;
  }
};

}  // namespace object_io

struct ObjectRecordAccess {
  using Writer = object_io::Writer;
  using Reader = object_io::Reader;
  using Links = object_io::Links;

  template <class IO>
  static bool Vec(IO& io, Z_Vector& v) {
    return io.F32(v.x) && io.F32(v.y) && io.F32(v.z) && io.F32(v.w);
  }

  // An object with a model id stores it and the instance's state (a blank
  // instance's when the model was not built: no render context).
  template <class IO>
  static bool Model(IO& io, Object& o) {
    uint8_t has = o.modelResourceId_ != -1 ? 1 : 0;
    if (!io.U8(has)) return false;
    if constexpr (IO::kWriting) {
      if (!has) return true;
      io.I32(o.modelResourceId_);
      return o.modelCreated_ ? o.model_.Save(io.out) : Z_ModelInstance().Save(io.out);
    } else {
      o.modelResourceId_ = -1;
      if (!has) return true;
      if (!io.I32(o.modelResourceId_)) return false;
      // The model is built from the type, then takes the stored state; without
      // a render context (tools, headless runs) objects have no models and the
      // stored state is read and dropped.
      Z_ModelInstance::Saved saved;
      if (!Z_ModelInstance::Read(io.in, saved)) return io.in.Ok() ? io.Fail("an object's model state does not read") : false;
      if (!io.live || !ObjectManager::GetRenderContext()) return true;
      o.modelCreated_ = 0;
      if (!o.InitModel(false)) return io.Fail("an object's model cannot be built");
      o.model_.Apply(saved);
      return true;
    }
  }

  template <class IO>
  static bool Walk(IO& io, Object& o, uint32_t version, Links& l) {
    // ---- the object-base record ----
    if constexpr (IO::kWriting) {
      o.FlammableObject::Save(io.out);
    } else {
      FlammableObject::Record r;
      if (!r.Read(io.in, SceneObject::LoadingVersion()))
        return io.in.Ok() ? io.Fail("an object's placement or fire does not read") : false;
      if (r.base.scene.handle != l.handle) return io.Fail("an object's record holds another handle");
      if (io.live) o.FlammableObject::Apply(r);
    }
    // ---- type and state ----
    int32_t type = o.typeId_;
    if (!io.I32(type)) return false;
    if constexpr (!IO::kWriting) {
      o.type_ = PresentObjectType(type);
      if (!o.type_) return io.Fail("an object's type has no record");
      o.typeId_ = type;
    }
    if (!io.I32(o.owner_) || !io.U32(o.creationTime_) || !io.U32(o.lastUpdateTime_) || !io.F32(o.health_) ||
        !io.I32(o.healthLevel_))
      return false;
    if (!io.U8(o.destroyed_) || !io.U8(o.destroyable_) || !io.U8(o.invincible_) || !io.U8(o.used_) ||
        !io.U8(o.corrupted_))
      return false;
    if (!Model(io, o)) return false;
    if (!io.U32(o.tintColour_.argb)) return false;
    uint32_t visual = o.visual_ ? o.visual_->GetHandle() : kNone;
    if (!io.U32(visual)) return false;
    if constexpr (!IO::kWriting) {
      if (!HandleOfKindOrNone(visual, object_handle::kVisualObject))
        return io.Fail("an object's visual is not a visual object's handle");
      l.visual = visual;
    }
    if (version >= 2) {
      if (!io.U32(o.gearTarget_) || !io.I32(o.damageSoundId_) || !io.U32(o.lastTickTime_) ||
          !io.U32(o.crossFadeStart_) || !io.U32(o.crossFadeDuration_) || !io.U8(o.collapsePending_))
        return false;
    }
    if (version >= 4 && !io.U32(o.fadeStepTime_)) return false;
    // ---- the unit types that may damage it ----
    uint32_t n = o.destroyableBy_.Count();
    if (!io.Count(n, 4)) return false;
    if constexpr (IO::kWriting) {
      for (auto* node = o.destroyableBy_.Head(); node; node = node->next) io.I32(node->value);
    } else {
      o.destroyableBy_.Clear();
      for (uint32_t i = 0; i < n; ++i) {
        int32_t t = -1;
        if (!io.I32(t)) return false;
        o.destroyableBy_.AddTail(t);
      }
    }
    // ---- transforms, fades ----
    Z_Vector rotation{o.previousRotation_.x, o.previousRotation_.y, o.previousRotation_.z, o.previousRotation_.w};
    if (!Vec(io, o.previousPosition_) || !Vec(io, rotation)) return false;
    o.previousRotation_ = Z_Quaternion{rotation.w, rotation.x, rotation.y, rotation.z};
    if (!io.F32(o.crossFadeFrom_) || !io.F32(o.crossFadeTo_) || !io.U8(o.nearFadeTriggered_)) return false;
    if (!io.F32(o.tintLevel_) || !io.U32(o.destroyTime_) || !io.U32(o.restoreStart_) || !io.U8(o.restorePending_) ||
        !io.U8(o.fading_) || !io.U8(o.nearFadeActive_))
      return false;
    if (!io.U8(o.lifetimeSuspended_) || !io.U8(o.claimed) || !io.I32(o.claimer)) return false;
    // ---- innate gear ----
    for (int32_t& g : o.innateGear_)
      if (!io.I32(g)) return false;
    uint8_t innate = static_cast<uint8_t>(o.innateGearCount_);
    if (!io.U8(innate) || !io.I32(o.firstInnate_)) return false;
    if constexpr (!IO::kWriting) {
      if (innate > Object::kMaxGear) return io.Fail("an object holds more than 8 innate gear");
      o.innateGearCount_ = innate;
    }
    // ---- resource ----
    uint8_t view[2] = {0, 0};
    if (!io.F32(o.containedOre_) || !io.U8(view[0]) || !io.U8(view[1]) || !io.U32(o.firstInnateUse_)) return false;
    uint32_t building = o.owningBuilding ? static_cast<Building*>(o.owningBuilding)->GetHandle() : kNone;
    if (!io.U32(building)) return false;
    if constexpr (!IO::kWriting) {
      if (!HandleOfKindOrNone(building, object_handle::kBuilding))
        return io.Fail("an object's owning building is not a building's handle");
      l.building = building;
      o.owningBuilding = nullptr;
    }
    // ---- techniques: an object keeps none of its own ----
    uint32_t techniques = 0;
    if (!io.Count(techniques, 4)) return false;
    if constexpr (!IO::kWriting)
      if (techniques != 0) {
        int32_t id = 0;
        if (!io.I32(id)) return false;
        return io.Fail("an object's technique names no restored technique");
      }
    // ---- given battle gear and the active one ----
    if (version >= 3) {
      uint32_t gear = o.givenGearCount_;
      if (!io.Count(gear, 4)) return false;
      if constexpr (IO::kWriting) {
        for (uint32_t i = 0; i < o.givenGearCount_; ++i) io.I32(o.givenGear_[i]);
      } else {
        if (gear > uint32_t(Object::kMaxGear)) return io.Fail("an object carries more than 8 battle gear");
        l.gear.resize(gear);
        for (int32_t& g : l.gear) {
          if (!io.I32(g)) return false;
          const BattleGearTypeRecord* r = GetBattleGearTypeRecord(g);
          if (!r || !r->present) return io.Fail("an object's battle gear names no gear record");
        }
      }
      int32_t active = o.activeGear_;
      if (!io.I32(active)) return false;
      if constexpr (!IO::kWriting) {
        bool known = active == -1;
        for (int32_t g : l.gear) known = known || g == active;
        if (!known) return io.Fail("an object's active gear is not gear it carries");
        l.activeGear = active;
      }
    }
    // ---- work slots ----
    uint32_t slots = o.workSlotCount_;
    if (!io.Count(slots, kWorkSlotBytes)) return false;
    if constexpr (IO::kWriting) {
      for (uint32_t i = 0; i < o.workSlotCount_; ++i) {
        Object::WorkSlot& s = o.workSlots_[i];
        float w = 1.0f;
        uint32_t h = s.occupant ? s.occupant->GetHandle() : kNone;
        io.F32(s.x), io.F32(s.y), io.F32(s.z), io.F32(w), io.U32(h);
      }
    } else {
      // Slots past the sixteen an object has are read and dropped.
      o.workSlotCount_ = slots < Object::kMaxWorkSlots ? slots : Object::kMaxWorkSlots;
      for (uint32_t i = 0; i < slots; ++i) {
        Object::WorkSlot s;
        float w = 0.0f;
        uint32_t h = kNone;
        if (!io.F32(s.x) || !io.F32(s.y) || !io.F32(s.z) || !io.F32(w) || !io.U32(h)) return false;
        if (!HandleOfKindOrNone(h, object_handle::kUnit)) return io.Fail("a work slot's occupant is not a unit's handle");
        if (i >= Object::kMaxWorkSlots) continue;
        o.workSlots_[i] = s;
        l.occupants[i] = h;
      }
      for (uint32_t i = o.workSlotCount_; i < Object::kMaxWorkSlots; ++i) o.workSlots_[i] = Object::WorkSlot{};
    }
    // ---- the gear instances attached ----
    uint32_t instances = o.gearInstances.Count();
    if (!io.Count(instances, 4)) return false;
    if constexpr (IO::kWriting) {
      for (uint32_t i = 0; i < o.gearInstances.Count(); ++i) {
        int32_t index = o.gearInstances.At(i);
        io.I32(index);
      }
    } else {
      l.gearInstances.resize(instances);
      for (int32_t& index : l.gearInstances)
        if (!io.I32(index)) return false;
    }
    // ---- knowledge ----
    if constexpr (IO::kWriting) {
      o.knownBy_.Save(io.out);
      o.sightedBy_.Save(io.out);
    } else {
      for (Z_BitArray* bits : {&o.knownBy_, &o.sightedBy_}) {
        if (!bits->Load(io.in)) return io.in.Ok() ? io.Fail("an object's bit set does not read") : false;
        if (bits->BitCount() < kPlayerBits) bits->Resize(kPlayerBits, false);
      }
    }
    return io.F32(o.seeThroughAlpha_) && io.F32(o.highlight_) && io.U32(o.knownSince_) && io.U32(o.lostSince_) &&
           io.U32(o.flashSince_);
  }

  // A restored object joins what Init puts it in: its culler and index, its
  // picking volumes, its class masks, the gear it carried.
  static void Register(Object& o, const Links& l, bool sightRestored) {
    const ObjectTypeRecord& type = *o.type_;
    if (o.InCommonIndex()) {
      SObjectVisibilityCuller::Secondary().AddObject(o);
      SpatialIndexes::Get(SpatialIndexes::kObjects).Insert(o, o.handle & 0xFFFFu);
    } else {
      SObjectVisibilityCuller::Primary().AddObject(o);
      if (ObjectIntervalIndex* index = SpatialIndexes::Category(type.indexCategory))
        index->Insert(o, o.handle & 0xFFFFu);
    }
    if (o.modelCreated_) o.model_.SetTintAlpha(o.tintLevel_, true);
    o.BuildPickingVolumes();
    o.classNumber = type.classNumber == -1 ? 2 : type.classNumber;
    o.classMask_ = 0;
    for (int32_t c : {type.classNumberA, type.classNumberB})
      if (c >= 0 && c < 32) o.classMask_ |= 1u << c;
    o.classMaskCopy_ = o.classMask_;
    // The powers block came first: gear it brought back keeps its slot.
    for (int32_t g : l.gear) {
      const int32_t slot = BattleGearManager::FindCarriedSlot(o.handle, g);
      if (slot != -1) o.AttachBattleGear(g, slot);
      else o.GiveBattleGear(g);
    }
    o.activeGear_ = l.activeGear;
    o.gearInstances.Clear();
    for (int32_t index : l.gearInstances)
      if (const BattleGearInstance* g = BattleGearInstancePool::GetInstance(index); g && g->InUse())
        o.gearInstances.Add(index);
    // The fog of war's own block keeps its sight givers when it was restored.
    ObjectServices& services = ObjectServices::Installed();
    if (!sightRestored && Flag(type.givesLineOfSight) && services.addSightGiver) services.addSightGiver(o);
  }

  static void SetVisual(Object& o, VisualObject* v) { o.visual_ = v; }
  static void SetOccupant(Object& o, uint32_t slot, Unit* u) { o.workSlots_[slot].occupant = u; }
  static void ClearFields(Object& o) {
    o.ResetFields();
    o.modelCreated_ = 0;
  }
};

namespace {

using object_io::Links;
using object_io::Reader;
using object_io::Writer;

// The links restored objects wait on: by object slot.
struct PendingLinks {
  struct Occupant {
    uint32_t object, slot;
    ObjectHandle unit;
  };
  std::vector<Occupant> occupants;
  std::vector<std::pair<uint32_t, ObjectHandle>> buildings;
};
PendingLinks& Pending() {
  static PendingLinks pending;
  return pending;
}

bool BlockRestored(uint32_t block) {
  uint64_t start = 0, end = 0;
  return SaveGameBlocks::Range(block, start, end);
}

}  // namespace

void ObjectManager::Save(Z_ByteWriter& out) {
  out.WriteU32(active_.Count());
  const uint32_t version = kObjectVersion;
  for (auto* node = active_.Head(); node; node = node->next) {
    Object& o = *node->value;
    out.WriteU32(o.GetHandle());
    Writer w{out};
    Links l;
    ObjectRecordAccess::Walk(w, o, version, l);
  }
  for (uint8_t f : {damageEnabled_, resourcesChanged_, resourcesChangedLastTick_}) out.WriteU8(f);
  out.WriteF32(largestRadius_);
  out.WriteF32(largestExclusionRadius_);
  out.WriteU32(lastFrameTime_);
  out.WriteU8(ready_);
  for (int p = 0; p < kPlayerCount; ++p) {
    const uint32_t groups = limits_[p] ? limitCount_ : 0;
    out.WriteU32(groups);
    for (uint32_t i = 0; i < groups; ++i) {
      LimitRecord& r = limits_[p][i];
      out.WriteI32(r.type);
      out.WriteI32(r.limit);
      out.WriteU32(r.objects.Count());
      for (auto* node = r.objects.Head(); node; node = node->next) out.WriteU32(node->value->GetHandle());
    }
  }
}

bool ObjectManager::Load(Z_ByteReader& in, bool live, const char*& failed) {
  Reader io{in, live};
  auto fail = [&](const char* check) {
    io.Fail(check);
    failed = io.failed;
    return false;
  };
  auto stop = [&]() {
    failed = io.failed;
    return false;
  };
  const uint32_t version = ObjectVersionOfFile();
  if (version < 1 || version > kObjectVersion) return fail("the object version is not one this program reads");
  if (live) {
    if (!pool_ && !Init()) return fail("the object pool cannot be set up");
    Reset();
    Pending() = PendingLinks{};
  }
  uint32_t n = 0;
  if (!io.Count(n, 4 + SceneObject::kSavedSizeVersion1)) return stop();
  if (n > kPoolSize) return fail("more objects than the pool holds");
  std::vector<uint8_t> seen(kPoolSize, 0);
  std::unique_ptr<Object> scratch;
  for (uint32_t i = 0; i < n; ++i) {
    Links l;
    if (!in.ReadU32(l.handle)) return stop();
    if (object_handle::KindOf(l.handle) != object_handle::kMapObject || object_handle::IsInactive(l.handle))
      return fail("an object's handle is not a live object's");
    const uint32_t slot = object_handle::SlotOf(l.handle);
    if (slot >= kPoolSize) return fail("an object's slot lies past the pool");
    if (seen[slot]) return fail("an object's slot is stored twice");
    seen[slot] = 1;
    Object* o = nullptr;
    if (live) {
      o = ClaimSlot(l.handle);
      if (!o) return fail("an object's slot is taken");
      ObjectRecordAccess::ClearFields(*o);
    } else {
      if (!scratch) scratch = std::make_unique<Object>();
      o = scratch.get();
      ObjectRecordAccess::ClearFields(*o);
    }
    if (!ObjectRecordAccess::Walk(io, *o, version, l)) return stop();
    if (!live) continue;
    ObjectRecordAccess::Register(*o, l, BlockRestored(10));
    FileRestored(o);
    if (l.visual != kNone) {
      VisualObject* v = VisualObjectManager::Instance().GetSlot(object_handle::SlotOf(l.visual));
      ObjectRecordAccess::SetVisual(*o, v && v->GetHandle() == l.visual ? v : nullptr);
    }
    for (uint32_t s = 0; s < Object::kMaxWorkSlots; ++s)
      if (l.occupants[s] != kNone) Pending().occupants.push_back({slot, s, l.occupants[s]});
    if (l.building != kNone) Pending().buildings.push_back({slot, l.building});
  }
  uint8_t flags[4] = {};
  float radius = 0.0f, exclusion = 0.0f;
  uint32_t frameTime = 0;
  if (!in.ReadU8(flags[0]) || !in.ReadU8(flags[1]) || !in.ReadU8(flags[2]) || !io.F32(radius) || !io.F32(exclusion) ||
      !in.ReadU32(frameTime) || !in.ReadU8(flags[3]))
    return stop();
  if (live) {
    damageEnabled_ = flags[0];
    resourcesChanged_ = flags[1];
    resourcesChangedLastTick_ = flags[2];
    largestRadius_ = radius;
    largestExclusionRadius_ = exclusion;
    lastFrameTime_ = frameTime;
    ready_ = flags[3];
  }
  // The object groups: the stored players below the file's slot count are
  // filed, the others read and dropped.
  for (int p = 0; p < kPlayerCount; ++p) {
    uint32_t groups = 0;
    if (!io.Count(groups, kGroupBytes)) return stop();
    for (uint32_t g = 0; g < groups; ++g) {
      int32_t type = -1, limit = 0;
      uint32_t count = 0;
      if (!in.ReadI32(type) || !in.ReadI32(limit) || !io.Count(count, 4)) return stop();
      LimitRecord* record = live && uint32_t(p) < SaveGame::Capacity(0) ? FindLimit(p, type) : nullptr;
      for (uint32_t k = 0; k < count; ++k) {
        ObjectHandle h = kNone;
        if (!in.ReadU32(h)) return stop();
        if (!record) continue;
        // Only a live object that is not dead joins: one destroyed before the
        // save is left out.
        Object* o = GetObjectByHandle(h);
        if (o && !o->IsDead() && !record->objects.FindNode(o)) record->objects.Add(o);
      }
    }
  }
  return true;
}

void ObjectManager::FileRestored(Object* object) {
  const int32_t player = object->GetOwner();
  // A player index of 10 or more files the object in no player's list.
  if (player >= 0 && player < kPlayerCount) perPlayer_[player].Add(object);
  const ObjectTypeRecord* type = object->GetType();
  if (!type) return;
  if (type->resourceKind != -1) resourceHolders_.Add(object);
  if (type->knowledgeGated) knowledgeGated_.Add(object);
  if (type->listFlagB) flagged_.Add(object);
}

void ObjectManager::ResolveSavedOccupants(bool unitsRestored) {
  for (const PendingLinks::Occupant& p : Pending().occupants) {
    Object* o = GetSlot(p.object);
    if (!o || object_handle::IsInactive(o->GetHandle())) continue;
    ObjectRecordAccess::SetOccupant(*o, p.slot, unitsRestored ? GetUnitByHandle(p.unit) : nullptr);
  }
  Pending().occupants.clear();
}

void ObjectManager::ResolveSavedBuildings(bool buildingsRestored) {
  // Level buildings made afresh take the linked object standing at their
  // spot themselves, as at a battle's start: only restored buildings are
  // looked up here.
  if (buildingsRestored)
    for (const auto& [slot, building] : Pending().buildings) {
      Object* o = GetSlot(slot);
      if (o && !object_handle::IsInactive(o->GetHandle())) o->owningBuilding = GetBuildingByHandle(building);
    }
  Pending().buildings.clear();
}

// ---- the continuity record's slot orders ----

uint32_t ObjectManager::ActiveSlots(uint32_t* out, uint32_t capacity) const {
  return pool_slot_order::ListSlots(active_, [this](const auto& o) { return SlotOf(o); }, out, capacity);
}

uint32_t ObjectManager::FreeSlots(uint32_t* out, uint32_t capacity) const {
  return pool_slot_order::FreeSlots(pool_.get(), kPoolSize, free_, [this](const auto& o) { return SlotOf(o); }, out,
                                    capacity);
}

uint32_t ObjectManager::SlotHandle(uint32_t slot) const {
  return pool_slot_order::SlotHandle(pool_.get(), kPoolSize, object_handle::kMapObject, slot);
}

bool ObjectManager::RestoreFreeOrder(const uint32_t* slots, const uint32_t* words, uint32_t count) {
  return pool_slot_order::RestoreFreeOrder(pool_.get(), kPoolSize, free_, object_handle::kMapObject,
                                           [this](const auto& o) { return SlotOf(o); }, slots, words, count);
}

// ---- block 11's entry ----

namespace {

std::vector<uint8_t>& ParsedBlock() {
  static std::vector<uint8_t> bytes;
  return bytes;
}

bool WriteObjectBlock(Z_ByteWriter& out) {
  VisualObjectManager::Instance().Save(out);
  ObjectManager::Instance().Save(out);
  return true;
}

bool ParseObjectBlock(Z_ByteReader& in) {
  const uint64_t start = in.Tell();
  const char* failed = nullptr;
  if (!VisualObjectManager::Instance().Load(in, false, failed) || !ObjectManager::Instance().Load(in, false, failed)) {
    if (failed) SaveGameBlocks::Fail(failed);
    return false;
  }
  // The restore reads the same bytes again, into the pools.
  const uint64_t end = in.Tell();
  ParsedBlock().assign(in.Data() + start, in.Data() + end);
  return true;
}

bool RestoreObjectBlock() {
  const std::vector<uint8_t>& bytes = ParsedBlock();
  Z_ByteReader in(bytes.data(), bytes.size());
  const char* failed = nullptr;
  // Objects first: deleting one lets go of its visual.
  ObjectManager::Instance().Reset();
  const bool ok = VisualObjectManager::Instance().Load(in, true, failed) &&
                  ObjectManager::Instance().Load(in, true, failed);
  if (!ok) {
    SaveGameBlocks::Fail(failed ? failed : "the objects do not restore");
    return false;
  }
  VisualObjectManager::Instance().LinkSavedObjects();
  return true;
}

void DiscardObjectBlock() { std::vector<uint8_t>().swap(ParsedBlock()); }

constexpr uint32_t kObjectPoolId = 0x534A424Fu;  // "OBJS"
constexpr uint32_t kVisualPoolId = 0x4A424F56u;  // "VOBJ"
constexpr uint32_t kVisualSectionId = 0x58424F56u;  // "VOBX"

template <class Manager>
Manager& M() {
  return Manager::Instance();
}

template <class Manager>
bool RestorePool(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t* words,
                 uint32_t freeCount) {
  // The stored orders fit a battle whose objects came back from the file;
  // with the buildings made afresh, their linked objects may stand apart
  // (the orders are then the fresh battle's).
  if (!BlockRestored(11)) return true;
  const bool strict = BlockRestored(13);
  std::vector<uint32_t> now(size_t(activeCount) + 1);
  if (M<Manager>().ActiveSlots(now.data(), activeCount + 1) != activeCount) return !strict;
  for (uint32_t i = 0; i < activeCount; ++i)
    if (now[i] != active[i]) return !strict;
  return M<Manager>().RestoreFreeOrder(free, words, freeCount) || !strict;
}

template <class Manager>
void RegisterPool(uint32_t id) {
  SaveGameContinuity::Pool pool;
  pool.id = id;
  pool.capacity = Manager::kPoolSize;
  pool.active = [](uint32_t* out, uint32_t capacity) { return M<Manager>().ActiveSlots(out, capacity); };
  pool.free = [](uint32_t* out, uint32_t capacity) { return M<Manager>().FreeSlots(out, capacity); };
  pool.handleWord = [](uint32_t slot) { return M<Manager>().SlotHandle(slot); };
  pool.restore = &RestorePool<Manager>;
  SaveGameContinuity::RegisterPool(pool);
}

}  // namespace

void ObjectManager::RegisterSavedGameBlock() {
  SaveGameBlocks::Register(11, &WriteObjectBlock, &ParseObjectBlock, &RestoreObjectBlock, &DiscardObjectBlock);
  RegisterPool<ObjectManager>(kObjectPoolId);
  RegisterPool<VisualObjectManager>(kVisualPoolId);
  // The objects keep nothing beyond their records; the visuals keep their sway.
  SaveGameContinuity::Section rest;
  rest.id = kVisualSectionId;
  rest.write = [](Z_ByteWriter& out) { VisualObjectManager::Instance().SaveRest(out); };
  rest.parse = &VisualObjectManager::ParseRest;
  rest.restore = [] { return VisualObjectManager::Instance().RestoreRest(); };
  SaveGameContinuity::RegisterSection(rest);
}
