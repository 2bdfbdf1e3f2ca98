// Saved games, block 11's first half: the visual objects and their manager's
// record. The objects follow them in the block (Object_IO.cpp).
//
// The visual-object record after its scene-object record and type, field by
// field (the record names most of them only by width):
//   two words      the linked object's handle, the owner
//   word           the model resource id, then the model instance (a visual
//                  without a model writes a blank instance's form)
//   three handles  the footprint, selection-ring and marker decals (-1 when
//                  the pool no longer holds one, or saved games do not keep
//                  the decal pool)
//   three bytes    shown, hidden from start, fading in
//   three words    fade alpha, tint level, fade start
//   two bytes      0 (the marker's kind is made again, not kept), highlight
//   word           colour (from version 2)
//   six words      flash colour, count, period, start, intensity, minimum
//   two bytes      sway tested, sway active
//   pairs flag     set for types that sway; the pairs are the sway joints'
//                  bend and velocity
//   final byte     fitted to terrain (read and dropped: the model is built
//                  anew and fitted again at its first draw)
#include <cmath>
#include <memory>
#include <vector>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "game/PoolSlotOrder.h"
#include "game/GameClock.h"
#include "game/GroundDecal.h"
#include "game/GroundDecalPool.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/VisualObject.h"
#include "game/VisualObjectManager.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"
#include "scene/SObjectVisibilityCuller.h"

namespace {

constexpr uint32_t kNone = object_handle::kNone;
// The version table's word of the visual-object record.
constexpr uint32_t kVisualWord = 48;
constexpr uint32_t kVisualVersion = 2;
// The capacity value that gives the number of stored vector pairs.
constexpr uint32_t kPairCapacity = 5;
constexpr uint64_t kPairBytes = 32;

uint32_t VisualVersionOfFile() {
  const uint32_t v = SaveGameHeader::Word(kVisualWord);
  return v == 0 ? kVisualVersion : v;
}

bool DecalsKept() {
  const SaveGameBlocks::Entry* e = SaveGameBlocks::At(SaveGameBlocks::PositionOf(2));
  return e && e->writer;
}

bool BlockRestored(uint32_t block) {
  uint64_t start = 0, end = 0;
  return SaveGameBlocks::Range(block, start, end);
}

struct Writer {
  static constexpr bool kWriting = true;
  Z_ByteWriter& out;
  bool U8(uint8_t& v) { return out.WriteU8(v), true; }
  bool U32(uint32_t& v) { return out.WriteU32(v), true; }
  bool I32(int32_t& v) { return out.WriteI32(v), true; }
  bool F32(float& v) { return out.WriteF32(v), true; }
  bool Fail(const char*) { return false; }
};

struct Reader {
  static constexpr bool kWriting = false;
  Z_ByteReader& in;
  bool live = false;
  const char* failed = nullptr;
  bool U8(uint8_t& v) { return in.ReadU8(v); }
  bool U32(uint32_t& v) { return in.ReadU32(v); }
  bool I32(int32_t& v) { return in.ReadI32(v); }
  bool F32(float& v) {
    float f = 0.0f;
    if (!in.ReadF32(f)) return false;
    if (!std::isfinite(f)) return Fail("a visual object's value is not finite");
    v = f;
    return true;
  }
  bool Fail(const char* check) {
    if (!failed) failed = check;
    return false;
  }
};

struct VisualLinks {
  ObjectHandle handle = kNone;
  ObjectHandle object = kNone;
  ObjectHandle decals[3] = {kNone, kNone, kNone};
};

// The object handles restored visuals wait on, by visual slot.
std::vector<std::pair<uint32_t, ObjectHandle>>& PendingObjects() {
  static std::vector<std::pair<uint32_t, ObjectHandle>> pending;
  return pending;
}

}  // namespace

struct VisualObjectRecordAccess {
  template <class IO>
  static bool Quat(IO& io, Z_Quaternion& q) {
    return io.F32(q.w) && io.F32(q.x) && io.F32(q.y) && io.F32(q.z);
  }

  template <class IO>
  static bool Model(IO& io, VisualObject& v, uint32_t now) {
    if constexpr (IO::kWriting) {
      if (v.modelCreated_) return v.model_.Save(io.out);
      return Z_ModelInstance().Save(io.out);
    } else {
      // Read without a model; a visual with a model id builds it from its
      // type, then takes the stored state.
      Z_ModelInstance::Saved saved;
      if (!Z_ModelInstance::Read(io.in, saved))
        return io.in.Ok() ? io.Fail("a visual object's model state does not read") : false;
      if (!io.live || !ObjectManager::GetRenderContext() || v.modelResourceId_ == -1) return true;
      if (!v.InitModel(now, false)) return io.Fail("a visual object's model cannot be built");
      v.model_.Apply(saved);
      v.InstallBoneCallbacks();
      return true;
    }
  }

  // A decal's handle names a decal of the pool block 2 keeps: while saved
  // games do not keep that pool the handle would name nothing a load finds,
  // and the visual stores none (its decals are made again at the load).
  static ObjectHandle DecalHandle(const VisualObject::DecalRef& ref) {
    return DecalsKept() && VisualObject::DecalOf(ref) ? ref.id : kNone;
  }

  template <class IO>
  static bool Walk(IO& io, VisualObject& v, uint32_t version, VisualLinks& l, uint32_t now) {
    if constexpr (IO::kWriting) {
      v.SceneObject::Save(io.out);
    } else {
      SceneObject::Record r;
      if (!r.Read(io.in, SceneObject::LoadingVersion()))
        return io.in.Ok() ? io.Fail("a visual object's placement does not read") : false;
      if (r.handle != l.handle) return io.Fail("a visual object's record holds another handle");
      if (io.live) v.Apply(r);
    }
    int32_t type = v.typeId_;
    if (!io.I32(type)) return false;
    if constexpr (!IO::kWriting) {
      const ObjectTypeRecord* r = GetObjectTypeRecord(type);
      if (!r || !r->present) return io.Fail("a visual object's type has no record");
      v.type_ = r;
      v.typeId_ = type;
    }
    uint32_t object = v.object_ ? v.object_->GetHandle() : kNone;
    if (!io.U32(object) || !io.I32(v.owner_) || !io.I32(v.modelResourceId_)) return false;
    if constexpr (!IO::kWriting) {
      if (object != kNone && object_handle::KindOf(object) != object_handle::kMapObject)
        return io.Fail("a visual object's object is not an object's handle");
      l.object = object;
    }
    if (!Model(io, v, now)) return false;
    ObjectHandle decals[3] = {DecalHandle(v.footprint_), DecalHandle(v.ring_), DecalHandle(v.marker_)};
    for (uint32_t i = 0; i < 3; ++i)
      if (!io.U32(decals[i])) return false;
    if constexpr (!IO::kWriting)
      for (uint32_t i = 0; i < 3; ++i) l.decals[i] = decals[i];
    // The marker's kind is not kept: the marker is made again from what the
    // object carries when its places of power come back.
    uint8_t marker = 0;
    if (!io.U8(v.shown_) || !io.U8(v.hiddenFromStart_) || !io.U8(v.fadingIn_) || !io.F32(v.fadeAlpha_) ||
        !io.F32(v.tintLevel_) || !io.U32(v.fadeStart_) || !io.U8(marker) || !io.U8(v.highlight))
      return false;
    if (version >= 2 && !io.U32(v.colour_.argb)) return false;
    if (!io.U32(v.flashColour_.argb) || !io.U32(v.flashCount_) || !io.U32(v.flashPeriod_) ||
        !io.U32(v.flashStart_) || !io.F32(v.flashIntensity_) || !io.F32(v.flashMinimum_) || !io.U8(v.swayTested_) ||
        !io.U8(v.swayActive_))
      return false;
    uint8_t pairs = v.Sways() ? 1 : 0;
    if (!io.U8(pairs)) return false;
    if (pairs) {
      if constexpr (IO::kWriting) {
        for (uint32_t i = 0; i < SaveGame::kCapacities[kPairCapacity]; ++i) {
          Z_Quaternion blank;
          const bool held = i < uint32_t(VisualObject::kSwayJoints);
          Quat(io, held ? v.joints_[i][0] : blank);
          Quat(io, held ? v.joints_[i][1] : blank);
        }
      } else {
        // The file's own number of pairs; at most the twenty joints are kept.
        const uint32_t n = SaveGame::Capacity(kPairCapacity);
        if (!io.in.CanRead(n, kPairBytes)) return io.Fail("a visual object's pairs are beyond the bytes left");
        for (uint32_t i = 0; i < n; ++i) {
          Z_Quaternion bend, velocity;
          if (!Quat(io, bend) || !Quat(io, velocity)) return false;
          if (i < uint32_t(VisualObject::kSwayJoints)) v.joints_[i][0] = bend, v.joints_[i][1] = velocity;
        }
      }
    }
    uint8_t fitted = v.fittedToTerrain_;
    return io.U8(fitted);
  }

  // A restored visual joins its culler (unless its type is kept outside),
  // takes its terrain lighting and its decals: the restored pool's when the
  // decals came back from the file, else made afresh.
  static void Register(VisualObject& v, const VisualLinks& l, uint32_t now) {
    if (v.modelCreated_) v.model_.SetTintAlpha(v.tintLevel_, true);
    v.PrepareTerrainLighting();
    v.lastSwayTime_ = now;
    v.animationSet_ = v.modelCreated_ ? v.model_.GetAnimationSet() : 0;
    if (!v.OutsideCuller()) {
      SObjectVisibilityCuller& culler =
          v.InCommonIndex() ? SObjectVisibilityCuller::Secondary() : SObjectVisibilityCuller::Primary();
      if (culler.IsSetUp()) culler.AddObject(v);
    }
    // Without the decal pool from the file the decals are made once the
    // visual knows its object again (LinkSavedObjects).
    if (!BlockRestored(2)) return;
    GroundDecalPool& pool = GroundDecalPool::Global();
    VisualObject::DecalRef* refs[3] = {&v.footprint_, &v.ring_, &v.marker_};
    for (uint32_t i = 0; i < 3; ++i) {
      *refs[i] = VisualObject::DecalRef{};
      // A handle of another kind, or one the pool does not hold, is none.
      const ObjectHandle h = l.decals[i];
      if (h == kNone || object_handle::KindOf(h) != object_handle::kGroundDecal) continue;
      if (GroundDecalPool::Handle node = pool.FindByObjectHandle(h)) *refs[i] = VisualObject::DecalRef{node, h};
    }
  }

  static void ClearForLoad(VisualObject& v) {
    v.typeId_ = -1;
    v.type_ = nullptr;
    v.object_ = nullptr;
    v.owner_ = -1;
    v.modelResourceId_ = -1;
    v.modelCreated_ = 0;
    v.fittedToTerrain_ = 0;
    for (auto& joint : v.joints_) joint[0] = joint[1] = Z_Quaternion{};
    v.bend_ = v.velocity_ = Z_Quaternion{};
  }

  static bool OutsideCuller(const VisualObject& v) { return v.OutsideCuller(); }
  struct Rest {
    Z_Quaternion bend, velocity;
    uint32_t lastSwayTime = 0;
    int32_t animationSet = 0;
  };
  static void SaveRest(Z_ByteWriter& out, VisualObject& v) {
    Writer w{out};
    Quat(w, v.bend_);
    Quat(w, v.velocity_);
    out.WriteU32(v.lastSwayTime_);
    out.WriteI32(v.animationSet_);
  }
  static bool ParseRest(Z_ByteReader& in, Rest& r) {
    Reader io{in};
    return Quat(io, r.bend) && Quat(io, r.velocity) && in.ReadU32(r.lastSwayTime) && in.ReadI32(r.animationSet);
  }
  static void ApplyRest(VisualObject& v, const Rest& r) {
    v.bend_ = r.bend;
    v.velocity_ = r.velocity;
    v.lastSwayTime_ = r.lastSwayTime;
    v.animationSet_ = r.animationSet;
  }
  static void MakeDecals(VisualObject& v, uint32_t now) { v.CreateDecals(now); }
  static void Link(VisualObject& v, Object* o) { v.object_ = o; }
};

void VisualObjectManager::Save(Z_ByteWriter& out) {
  out.WriteU32(active_.Count());
  for (auto* node = active_.Head(); node; node = node->next) {
    VisualObject& v = *node->value;
    out.WriteU32(v.GetHandle());
    Writer w{out};
    VisualLinks l;
    VisualObjectRecordAccess::Walk(w, v, kVisualVersion, l, 0);
  }
  // Both sets at least one bit per pool slot, as a load sizes them (a
  // manager not set up writes what a fresh one holds).
  for (const Z_BitArray* bits : {&visibleThisFrame_, &visibleLastFrame_}) {
    if (bits->BitCount() >= kPoolSize) {
      bits->Save(out);
      continue;
    }
    Z_BitArray sized;
    sized.Allocate(kPoolSize);
    for (uint32_t b = 0; b < bits->BitCount(); ++b)
      if (bits->Test(b)) sized.Set(b, true);
    sized.Save(out);
  }
  out.WriteU8(nameFilter_ != -1 ? 1 : 0);
  out.WriteI32(nameFilter_);
}

bool VisualObjectManager::Load(Z_ByteReader& in, bool live, const char*& failed) {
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
  const uint32_t version = VisualVersionOfFile();
  if (version < 1 || version > kVisualVersion) return fail("the visual-object version is not one this program reads");
  const uint32_t now = GameClock::Instance().renderTime.current;
  if (live) {
    if (!pool_ && !Init()) return fail("the visual-object pool cannot be set up");
    Reset();
    PendingObjects().clear();
  }
  uint32_t n = 0;
  if (!in.ReadU32(n)) return stop();
  if (!in.CanRead(n, 4 + SceneObject::kSavedSizeVersion1)) return fail("the visual-object count is beyond the bytes left");
  if (n > kPoolSize) return fail("more visual objects than the pool holds");
  std::vector<uint8_t> seen(kPoolSize, 0);
  std::unique_ptr<VisualObject> scratch;
  for (uint32_t i = 0; i < n; ++i) {
    VisualLinks l;
    if (!in.ReadU32(l.handle)) return stop();
    if (object_handle::KindOf(l.handle) != object_handle::kVisualObject || object_handle::IsInactive(l.handle))
      return fail("a visual object's handle is not a live visual object's");
    const uint32_t slot = object_handle::SlotOf(l.handle);
    if (slot >= kPoolSize) return fail("a visual object's slot lies past the pool");
    if (seen[slot]) return fail("a visual object's slot is stored twice");
    seen[slot] = 1;
    VisualObject* v = nullptr;
    if (live) {
      v = ClaimSlot(l.handle);
      if (!v) return fail("a visual object's slot is taken");
    } else {
      if (!scratch) scratch = std::make_unique<VisualObject>();
      v = scratch.get();
    }
    VisualObjectRecordAccess::ClearForLoad(*v);
    if (!VisualObjectRecordAccess::Walk(io, *v, version, l, now)) return stop();
    if (!live) continue;
    VisualObjectRecordAccess::Register(*v, l, now);
    if (VisualObjectRecordAccess::OutsideCuller(*v)) outsideCuller_.Add(v);
    if (l.object != kNone) PendingObjects().push_back({slot, l.object});
  }
  Z_BitArray sets[2];
  for (Z_BitArray& bits : sets)
    if (!bits.Load(in)) return in.Ok() ? fail("a visual-object bit set does not read") : stop();
  uint8_t filterOn = 0;
  int32_t filter = -1;
  if (!in.ReadU8(filterOn) || !in.ReadI32(filter)) return stop();
  if (!live) return true;
  Z_BitArray* own[2] = {&visibleThisFrame_, &visibleLastFrame_};
  for (uint32_t k = 0; k < 2; ++k) {
    // At least one bit per pool slot.
    own[k]->Allocate(sets[k].BitCount() > kPoolSize ? sets[k].BitCount() : kPoolSize);
    for (uint32_t b = 0; b < sets[k].BitCount(); ++b)
      if (sets[k].Test(b)) own[k]->Set(b, true);
  }
  nameFilter_ = filterOn ? filter : -1;
  return true;
}

void VisualObjectManager::LinkSavedObjects() {
  for (const auto& [slot, handle] : PendingObjects()) {
    VisualObject* v = GetSlot(slot);
    Object* o = ObjectManager::Instance().GetSlot(object_handle::SlotOf(handle));
    if (v && o && o->GetHandle() == handle) VisualObjectRecordAccess::Link(*v, o);
  }
  PendingObjects().clear();
  // The decals, made again as at the visuals' creation: the marker asks the
  // object whether the local player may select it.
  if (!BlockRestored(2)) {
    const uint32_t now = GameClock::Instance().renderTime.current;
    for (auto* node = active_.Head(); node; node = node->next) VisualObjectRecordAccess::MakeDecals(*node->value, now);
  }
}

uint32_t VisualObjectManager::ActiveSlots(uint32_t* out, uint32_t capacity) const {
  return pool_slot_order::ListSlots(active_, [this](const auto& o) { return SlotOf(o); }, out, capacity);
}

uint32_t VisualObjectManager::FreeSlots(uint32_t* out, uint32_t capacity) const {
  return pool_slot_order::FreeSlots(pool_.get(), kPoolSize, free_, [this](const auto& o) { return SlotOf(o); }, out,
                                    capacity);
}

uint32_t VisualObjectManager::SlotHandle(uint32_t slot) const {
  return pool_slot_order::SlotHandle(pool_.get(), kPoolSize, object_handle::kVisualObject, slot);
}

bool VisualObjectManager::RestoreFreeOrder(const uint32_t* slots, const uint32_t* words, uint32_t count) {
  return pool_slot_order::RestoreFreeOrder(pool_.get(), kPoolSize, free_, object_handle::kVisualObject,
                                           [this](const auto& o) { return SlotOf(o); }, slots, words, count);
}

// ---- the continuity record's section ----

namespace {

std::vector<VisualObjectRecordAccess::Rest>& ParsedRest() {
  static std::vector<VisualObjectRecordAccess::Rest> parsed;
  return parsed;
}

// A stored visual's rest: two quaternions and two words.
constexpr uint64_t kRestBytes = 40;

}  // namespace

void VisualObjectManager::SaveRest(Z_ByteWriter& out) {
  out.WriteU32(active_.Count());
  for (auto* node = active_.Head(); node; node = node->next) VisualObjectRecordAccess::SaveRest(out, *node->value);
}

bool VisualObjectManager::ParseRest(Z_ByteReader& in) {
  std::vector<VisualObjectRecordAccess::Rest>& parsed = ParsedRest();
  parsed.clear();
  uint32_t n = 0;
  if (!in.ReadU32(n) || n > kPoolSize || !in.CanRead(n, kRestBytes)) return false;
  parsed.resize(n);
  for (VisualObjectRecordAccess::Rest& r : parsed)
    if (!VisualObjectRecordAccess::ParseRest(in, r)) return false;
  return true;
}

bool VisualObjectManager::RestoreRest() {
  std::vector<VisualObjectRecordAccess::Rest>& parsed = ParsedRest();
  if (BlockRestored(11) && parsed.size() == active_.Count()) {
    size_t i = 0;
    for (auto* node = active_.Head(); node; node = node->next) VisualObjectRecordAccess::ApplyRest(*node->value, parsed[i++]);
  }
  parsed.clear();
  return true;
}
