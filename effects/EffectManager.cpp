/*
 * Plays effects from a fixed array of instances, split into a normal and a pooled range that each
 * have a free and an active list. Create takes a slot, makes the effect in one of the numbered
 * systems and starts it; Release undoes this. UpdateEffects and UpdatePooledEffects free finished
 * instances, move attached ones, apply visibility and fog, and advance the systems. Init has to
 * succeed before anything can play, and Shutdown gives back what it acquired. Map placements hold
 * handles to the persistent effects that SwitchPlacements starts for day or night.
 */
#include "effects/EffectManager.h"

#include <array>
#include <memory>

#include "database/DatabaseCatalogue.h"
#include "effects/Effect.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectGroundHooks.h"
#include "effects/EffectInstance.h"
#include "effects/EffectSystem.h"
#include "effects/EffectWorldHooks.h"
#include "foundation/Z_StringArray.h"
#include "render/Z_ModelData.h"
#include "scene/HandleLookups.h"
#include "scene/SObjectVisibilityCuller.h"

namespace {

using Placement = EffectManager::Placement;

// Which creations a type's mature flag lets through: positioned and attached
// plays only with mature content on, persistent and pooled ones only with it off.
enum class PlayKind { kPositioned, kPersistentOrPooled };

// A list of instance slots in the order they joined: the free lists hand out
// the oldest first, the active lists are walked in this order.
class SlotList {
 public:
  void Init(EffectInstance* instances) {
    instances_ = instances;
    head_ = tail_ = -1;
    count_ = 0;
  }
  // The slot must be on no list yet, because its links are overwritten.
  void Append(uint32_t slot) {
    EffectInstance& e = instances_[slot];
    e.listPrev = tail_;
    e.listNext = -1;
    if (tail_ != -1) instances_[tail_].listNext = int32_t(slot);
    else head_ = int32_t(slot);
    tail_ = int32_t(slot);
    ++count_;
  }
  // The slot has to be on this list; nothing here checks it, and the ends and the count would go
  // wrong. With the order 4, 7, 2, removing 7 links 4 to 2, and removing a lone slot sets both
  // ends to -1.
  void Remove(uint32_t slot) {
    EffectInstance& e = instances_[slot];
    if (e.listPrev != -1) instances_[e.listPrev].listNext = e.listNext;
    else head_ = e.listNext;
    if (e.listNext != -1) instances_[e.listNext].listPrev = e.listPrev;
    else tail_ = e.listPrev;
    e.listPrev = e.listNext = -1;
    --count_;
  }
  int32_t Head() const { return head_; }
  uint32_t Count() const { return count_; }

 private:
  EffectInstance* instances_ = nullptr;
  int32_t head_ = -1, tail_ = -1;
  uint32_t count_ = 0;
};

struct State {
  bool initialized = false;
  std::unique_ptr<EffectInstance[]> instances;
  // An instance is on exactly one of its range's two lists; the lists link
  // through the instances, so joining and leaving allocate nothing.
  SlotList active, free, pooledActive, pooledFree;
  std::array<EffectDefinition*, EffectManager::kTypeCount> definitions{};
  // One bit for each slot, rounded up to whole words: 33 slots would take two.
  std::array<uint32_t, (EffectManager::kSlotCount + 31) / 32> visible{};
  std::vector<Placement> placements;
  uint32_t detail = 100;
  uint32_t lastTime = 0;
  Z_Vector wind{0.0f, 0.0f, 0.0f, 0.0f};
};

State& S() {
  static State state;
  return state;
}

// System numbers start at 1, so number 3 is index 2; the modulo keeps any number inside the array.
EffectSystem& System(uint32_t n) {
  static EffectSystem systems[EffectManager::kSystemCount];
  return systems[(n - 1) % EffectManager::kSystemCount];
}

uint32_t Now() {
  const EffectWorldHooks& hooks = EffectWorldHooks::Current();
  return hooks.gameTime ? hooks.gameTime() : S().lastTime;
}

// The row of a type; null for a type outside the held definitions or the
// table (types arrive from maps, scripts, events and projectile files).
const EffectTypeRecord* TypeRecord(uint32_t type) {
  // An effect type of -1 arrives here as 4294967295 and is refused before it can index the
  // definitions.
  if (type >= EffectManager::kTypeCount) return nullptr;
  const EffectTypeRecord* r = GetEffectTypeRecord(int32_t(type));
  return r && r->present ? r : nullptr;
}

bool MatureContentOn() {
  const EffectWorldHooks& hooks = EffectWorldHooks::Current();
  // With no hook registered, mature content counts as off.
  return hooks.matureContentOn && hooks.matureContentOn();
}

bool PassesGates(const EffectTypeRecord& r, PlayKind kind) {
  if (r.mature) {
    const bool on = MatureContentOn();
    if (kind == PlayKind::kPositioned ? !on : on) return false;
  }
  // A type with a minimum of 66 plays at detail 66 and 100 but not at 33.
  return r.minimumDetail <= int32_t(S().detail);
}

// Chooses the system for normal instances only; Create puts pooled ones in system 2 without asking
// here. The lastSystem flag counts only together with alternateSystem.
uint32_t SystemOf(const EffectTypeRecord& r) {
  if (!r.alternateSystem) return 1;
  return r.lastSystem ? 4 : 3;
}

// Marks every slot as free, so it may run only while no instance holds an effect. Slots below
// kInstanceCount form the normal range and the rest the pooled one; both free lists start in slot
// order.
void ResetLists() {
  State& s = S();
  EffectInstance* all = s.instances.get();
  for (SlotList* list : {&s.active, &s.free, &s.pooledActive, &s.pooledFree}) list->Init(all);
  for (uint32_t i = 0; i < EffectManager::kSlotCount; ++i) {
    EffectInstance& e = all[i];
    e.InitHandle(i, object_handle::kEffectInstance);
    e.pooled = i >= EffectManager::kInstanceCount ? 1 : 0;
    (e.pooled ? s.pooledFree : s.free).Append(i);
  }
}

}  // namespace

EffectInstance* EffectManager::Create(uint32_t type, bool positioned, bool pooled, bool autoRelease) {
  const PlayKind kind = positioned ? PlayKind::kPositioned : PlayKind::kPersistentOrPooled;
  State& s = S();
  if (!s.initialized) return nullptr;
  const EffectTypeRecord* r = TypeRecord(type);
  if (!r || !PassesGates(*r, kind)) return nullptr;
  SlotList& freeList = pooled ? s.pooledFree : s.free;
  // Everything that can fail is tried before the slot leaves the free list, so a refused creation
  // leaves the lists as they were and no effect behind.
  if (freeList.Head() == -1) return nullptr;
  EffectDefinition* definition = s.definitions[type];
  if (!definition) return nullptr;
  const uint32_t systemNumber = pooled ? 2 : SystemOf(*r);
  Effect* effect = System(systemNumber).CreateEffect(definition, false);
  if (!effect) return nullptr;
  const uint32_t slot = uint32_t(freeList.Head());
  EffectInstance& e = s.instances[slot];
  e.ResetPlacement();
  e.effectType_ = int32_t(type);
  e.effect_ = effect;
  e.autoRelease_ = autoRelease ? 1 : 0;
  e.alternateSystem_ = r->alternateSystem ? 1 : 0;
  e.lastSystem_ = r->lastSystem ? 1 : 0;
  // Release needs this number to destroy the effect in the system that made it.
  e.system = uint8_t(systemNumber);
  e.cullHalfExtents = Z_Vector{EffectInstance::kCullHalfExtent, EffectInstance::kCullHalfExtent,
                               EffectInstance::kCullHalfExtent, 1.0f};
  SObjectVisibilityCuller& culler = SObjectVisibilityCuller::Primary();
  if (culler.IsSetUp()) culler.AddObject(e);
  e.ActivateHandle();
  effect->Start(Now());
  // Both lists link through the same two fields of the instance, so the slot has to leave the free
  // list before it joins the active one.
  freeList.Remove(slot);
  (pooled ? s.pooledActive : s.active).Append(slot);
  return &e;
}

void EffectManager::Release(EffectInstance* e, bool pooled) {
  State& s = S();
  if (!s.initialized || !e) return;
  const EffectInstance* all = s.instances.get();
  // A pointer from outside the array is ignored, since the slot number is the distance from the
  // array's start.
  if (e < all || e >= all + EffectManager::kSlotCount) return;
  // Only an active instance of the list asked for: a second release of the
  // same instance would put it on the free list twice.
  if (!e->effect_ || (e->pooled != 0) != pooled || object_handle::IsInactive(e->GetHandle())) return;
  const uint32_t slot = uint32_t(e - all);
  // The effect is destroyed before Clear drops the pointer to it. Clear leaves the list links
  // alone, so the slot can still be unlinked afterwards.
  System(pooled ? 2 : e->system).DestroyEffect(e->effect_);
  e->Clear();
  (pooled ? s.pooledActive : s.active).Remove(slot);
  (pooled ? s.pooledFree : s.free).Append(slot);
}

namespace {

EffectInstance* LiveInstance(ObjectHandle h) {
  EffectInstance* e = GetEffectInstanceByHandle(h);
  return e && e->IsActive() ? e : nullptr;
}

// The handles of a list as the walk starts: an instance released during the
// walk is skipped, one created meanwhile (even in a freed slot) is left for
// the next frame, since its handle differs.
template <size_t N>
uint32_t Snapshot(const SlotList& list, std::array<ObjectHandle, N>& out) {
  const EffectInstance* all = S().instances.get();
  uint32_t n = 0;
  for (int32_t i = list.Head(); i != -1 && n < N; i = all[i].listNext) out[n++] = all[i].GetHandle();
  return n;
}

EffectInstance* StillActive(ObjectHandle h) {
  // The slot may have been freed or reused since the snapshot, so its present handle must equal
  // the stored one.
  EffectInstance& e = S().instances[object_handle::SlotOf(h)];
  return e.GetHandle() == h && e.IsActive() ? &e : nullptr;
}

bool IsVisibleNow(const EffectInstance& e, const EffectTypeRecord* r) {
  return (r && r->alwaysVisible) || EffectManager::IsInstanceVisible(e);
}

// Shading wins when a type has both fog flags. A shaded type on unrevealed ground fades by
// visibility while the shroud is on; otherwise it is fully opaque and takes the shade as its fog
// alpha. Without a visibility hook the value is 1, so nothing fades.
void FollowFog(EffectInstance& e, const EffectTypeRecord& r) {
  const EffectWorldHooks& hooks = EffectWorldHooks::Current();
  Effect* effect = e.GetEffect();
  const float x = effect->position.x, y = effect->position.y;
  const float visibility = hooks.visibilityAt ? hooks.visibilityAt(x, y) : 1.0f;
  if (r.fogShaded) {
    if (hooks.fogShroudOn && hooks.fogShroudOn() && hooks.isUnrevealedAt && hooks.isUnrevealedAt(x, y)) {
      effect->SetInstanceOpacity(visibility);
    } else {
      effect->SetInstanceOpacity(1.0f);
      if (hooks.shadeAt) effect->fog.SetAlpha(hooks.shadeAt(x, y));
    }
  } else if (r.fogFaded) {
    effect->SetInstanceOpacity(visibility);
  }
}

}  // namespace

void EffectManager::ReleaseAll(bool pooled) {
  State& s = S();
  // Each Release unlinks the head, which is what moves the loop on. Release does nothing before
  // Init or after Shutdown, so this must run while the initialized flag is set.
  SlotList& list = pooled ? s.pooledActive : s.active;
  while (list.Head() != -1) Release(&s.instances[list.Head()], pooled);
}

bool EffectManager::Init() {
  // A second Init starts afresh instead of leaking the first one's definitions and instances.
  Shutdown();
  State& s = S();
  s.instances.reset(new (std::nothrow) EffectInstance[kSlotCount]);
  if (!s.instances) return false;
  EffectDefinitionCache& cache = EffectDefinitionCache::Instance();
  // A type whose definition comes back null keeps its null entry, and Create refuses that type
  // later.
  for (uint32_t t = 0; t < kTypeCount; ++t) s.definitions[t] = cache.Acquire(t);
  ResetLists();
  s.visible.fill(0);
  HandlePool pool;
  // The pool holds a raw pointer to the array, so it has to be unregistered before the array is
  // freed.
  pool.context = s.instances.get();
  pool.objectAt = [](void* c, uint32_t i) -> void* { return &static_cast<EffectInstance*>(c)[i]; };
  pool.sceneAt = [](void* c, uint32_t i) -> SceneObject* { return &static_cast<EffectInstance*>(c)[i]; };
  pool.count = kSlotCount;
  pool.markVisible = [](void*, uint32_t slot) { MarkVisible(slot); };
  RegisterHandlePool(object_handle::kEffectInstance, pool);
  // Model definitions resolve their effect attachments through the cache.
  Z_ModelData::EffectDefinitionHooks models;
  models.acquireByEntry = [](uint32_t entry) -> void* { return EffectDefinitionCache::Instance().Acquire(entry); };
  models.createForPath = []() -> void* { return EffectDefinitionCache::Instance().CreateEmpty(); };
  models.release = [](void* d) { EffectDefinitionCache::Instance().Release(static_cast<EffectDefinition*>(d)); };
  Z_ModelData::SetEffectDefinitionHooks(models);
  // Set last, so a failed allocation leaves the manager refusing to play.
  s.initialized = true;
  return true;
}

void EffectManager::Shutdown() {
  State& s = S();
  if (s.initialized) {
    // Teardown runs from users to what they use: placements, instances, the systems' effects, and
    // only then the definitions those effects were made from.
    StopPlacedEffects();
    s.placements.clear();
    ReleaseAll(false);
    ReleaseAll(true);
    for (uint32_t n = 1; n <= kSystemCount; ++n) System(n).DestroyAll();
    EffectDefinitionCache& cache = EffectDefinitionCache::Instance();
    for (EffectDefinition*& d : s.definitions) {
      if (d) cache.Release(d);
      d = nullptr;
    }
    UnregisterHandlePool(object_handle::kEffectInstance);
    Z_ModelData::SetEffectDefinitionHooks(Z_ModelData::EffectDefinitionHooks{});
  }
  // This part also runs when Init never succeeded, so Shutdown may be called at any time, even
  // twice.
  s.instances.reset();
  s.visible.fill(0);
  s.placements.clear();
  s.initialized = false;
}

bool EffectManager::IsInitialized() { return S().initialized; }

void EffectManager::Reset() {
  State& s = S();
  if (!s.initialized) return;
  StopPlacedEffects();
  s.placements.clear();
  s.visible.fill(0);
  ReleaseAll(false);
  ReleaseAll(true);
  // The free lists are in release order by now; relinking puts them back in slot order, so the
  // next creations take the lowest slots again.
  ResetLists();
  for (uint32_t n = 1; n <= kSystemCount; ++n) {
    EffectSystem& system = System(n);
    system.ClearDrawList();
    for (uint32_t i = 0; i < system.GetRunningCount(); ++i) system.GetRunning(i)->StopAtEmitterTimes();
  }
}

// Without auto release the caller has to end the effect itself, through ReleaseEffect or
// KillEffect.
EffectInstance* EffectManager::CreateEffect(uint32_t type) {
  return Create(type, false, false, false);
}

EffectInstance* EffectManager::PlayEffectAtPositionOriented(uint32_t type, const Z_Vector& position,
                                                            const Z_Quaternion& q) {
  EffectInstance* e = Create(type, true, false, true);
  if (e) {
    e->SetPosition(position);
    e->SetOrientation(q);
  }
  return e;
}

EffectInstance* EffectManager::PlayEffectAtPosition(uint32_t type, const Z_Vector& position) {
  return PlayEffectAtPositionOriented(type, position, Z_Quaternion{});
}

EffectInstance* EffectManager::PlayEffectAttached(uint32_t type, ObjectHandle unit, const Z_Vector& offset,
                                                  const Z_Quaternion& q, uint8_t snapToGround) {
  EffectInstance* e = Create(type, true, false, true);
  if (e) {
    e->SetSnapToGround(snapToGround != 0);
    // The fields are written directly because each setter would run UpdateAttachment on its own.
    // AttachToObject then applies snapping, offset and orientation in a single update, so it has
    // to come last.
    e->attachOffset_ = offset;
    e->attachOrientation_ = q;
    e->AttachToObject(unit);
  }
  return e;
}

EffectInstance* EffectManager::PlayEffectAttachedToBone(uint32_t type, ObjectHandle unit, const Z_Vector& offset,
                                                        const Z_Quaternion& q, uint32_t bone, uint8_t flag,
                                                        uint8_t snapToGround) {
  EffectInstance* e = Create(type, true, false, true);
  if (e) {
    e->SetSnapToGround(snapToGround != 0);
    e->attachOffset_ = offset;
    e->attachOrientation_ = q;
    e->AttachToObjectBone(unit, bone, flag);
  }
  return e;
}

EffectInstance* EffectManager::PlayPooledEffectOriented(uint32_t type, const Z_Vector& position,
                                                        const Z_Quaternion& q) {
  // Passing false for positioned puts pooled plays under the same mature-content rule as
  // persistent ones, although they too are placed at a position.
  EffectInstance* e = Create(type, false, true, true);
  if (e) {
    e->SetPosition(position);
    e->SetOrientation(q);
  }
  return e;
}

EffectInstance* EffectManager::PlayPooledEffect(uint32_t type, const Z_Vector& position) {
  return PlayPooledEffectOriented(type, position, Z_Quaternion{});
}

void EffectManager::ReleaseEffect(EffectInstance* instance) { Release(instance, false); }
void EffectManager::ReleasePooledEffect(EffectInstance* instance) { Release(instance, true); }

// Ends an effect gently: live particles play out, and an update pass frees the instance once the
// effect is idle. A handle with no live instance gives false.
bool EffectManager::KillEffect(ObjectHandle handle) {
  EffectInstance* e = LiveInstance(handle);
  if (!e) return false;
  e->Stop();
  e->SetAutoRelease(true);
  return true;
}

void EffectManager::UpdateEffects(uint32_t time) {
  State& s = S();
  // Recorded even before Init, because it stands in for the game time when no clock hook is set.
  s.lastTime = time;
  if (!s.initialized) return;
  // The shared array keeps the handles off the stack, so this function must not be entered again
  // while the loop runs.
  static std::array<ObjectHandle, kInstanceCount> handles;
  const uint32_t n = Snapshot(s.active, handles);
  for (uint32_t i = 0; i < n; ++i) {
    EffectInstance* e = StillActive(handles[i]);
    if (!e) continue;
    // Finished effects go first, so no work is spent on moving them. One without auto release
    // stays in its slot even when idle.
    if (e->autoRelease_ && e->IsIdle()) {
      ReleaseEffect(e);
      continue;
    }
    e->effect_->SetVisible(IsVisibleNow(*e, TypeRecord(uint32_t(e->effectType_))));
    // False here means the unit or projectile is gone, and the effect is cut off at once. This
    // comes last because the instance may be free afterwards.
    if (!e->UpdateAttachment()) ReleaseEffect(e);
  }
  // System 2 is left out because UpdatePooledEffects advances it. The attachments were followed
  // above, so the systems work with this frame's positions.
  for (uint32_t system : {1u, 3u, 4u}) System(system).Update(time);
  if (EffectWorldHooks::Current().purgeContextEffects) EffectWorldHooks::Current().purgeContextEffects();
  // Walks the links directly, without a snapshot, because FollowFog releases nothing. Hidden and
  // idle effects skip the fog lookups.
  for (int32_t i = s.active.Head(); i != -1; i = s.instances[i].listNext) {
    EffectInstance& e = s.instances[i];
    if (!e.effect_->IsVisible() || e.effect_->IsIdle()) continue;
    if (const EffectTypeRecord* r = TypeRecord(uint32_t(e.effectType_))) FollowFog(e, *r);
  }
}

void EffectManager::UpdatePooledEffects(uint32_t time) {
  State& s = S();
  if (!s.initialized) return;
  static std::array<ObjectHandle, kPooledCount> handles;
  const uint32_t n = Snapshot(s.pooledActive, handles);
  const EffectWorldHooks& hooks = EffectWorldHooks::Current();
  for (uint32_t i = 0; i < n; ++i) {
    EffectInstance* e = StillActive(handles[i]);
    if (!e) continue;
    if (e->autoRelease_ && e->IsIdle()) {
      ReleasePooledEffect(e);
      continue;
    }
    const EffectTypeRecord* r = TypeRecord(uint32_t(e->effectType_));
    e->effect_->SetVisible(IsVisibleNow(*e, r));
    // The result is ignored, unlike in UpdateEffects: a pooled effect that loses its target stays
    // where it is and plays out.
    e->UpdateAttachment();
    if (!r) continue;
    const float x = e->position.x, y = e->position.y;
    // These go through the instance, so a faded opacity is also multiplied by its opacity scale. A
    // missing hook counts as 1.
    if (r->fogShaded) e->SetFogFactor(hooks.shadeAt ? hooks.shadeAt(x, y) : 1.0f);
    else if (r->fogFaded) e->SetOpacity(hooks.visibilityAt ? hooks.visibilityAt(x, y) : 1.0f);
  }
  System(2).Update(time);
}

// Draws system 1 alone; GetSystem gives access to the others.
void EffectManager::Draw(uint32_t time) { System(1).Draw(time); }

EffectSystem& EffectManager::GetSystem(uint32_t n) { return System(n); }

// The slot may be a free one, so check IsActive before using its effect.
EffectInstance* EffectManager::GetInstance(uint32_t slot) {
  State& s = S();
  return s.initialized && slot < kSlotCount ? &s.instances[slot] : nullptr;
}

bool EffectManager::IsInstanceVisible(const EffectInstance& instance) {
  const uint32_t slot = object_handle::SlotOf(instance.GetHandle());
  // Slot 37 is bit 5 of word 1.
  return slot < kSlotCount && (S().visible[slot >> 5] >> (slot & 31) & 1u) != 0;
}

// The update passes only read the bits, and releasing an instance does not clear its own. Without
// this call a slot once marked stays visible, even for the next effect that takes it.
void EffectManager::ClearVisibility() { S().visible.fill(0); }

void EffectManager::MarkVisible(uint32_t slot) {
  if (slot < kSlotCount) S().visible[slot >> 5] |= 1u << (slot & 31);
}

void EffectManager::LoadPlacements(const std::vector<PlacementRecord>& records, const Z_StringArray& names) {
  State& s = S();
  // Drops the old placements' handles without stopping their effects, so call StopPlacedEffects
  // first if any are playing. Loading starts nothing; SwitchPlacements does.
  s.placements.clear();
  s.placements.reserve(records.size());
  for (const PlacementRecord& r : records) {
    Placement p;
    // A name index past the map's string table names nothing.
    if (const Z_String* name = names.Get(r.nameIndex)) p.name = *name;
    p.dayType = r.dayType;
    p.nightType = r.nightType;
    p.position = r.position;
    p.parameter = r.parameter;
    Z_Quaternion q, about;
    // The three angles, in degrees, are combined about x, then y, then z. Turns about different
    // axes do not commute, so another order would tilt the effect differently.
    Z_Quaternion::FromAxisAngleDegrees(1.0f, 0.0f, 0.0f, q, r.angles[0]);
    Z_Quaternion::FromAxisAngleDegrees(0.0f, 1.0f, 0.0f, about, r.angles[1]);
    Z_Quaternion::PreMultiply(about, q);
    Z_Quaternion::FromAxisAngleDegrees(0.0f, 0.0f, 1.0f, about, r.angles[2]);
    Z_Quaternion::PreMultiply(about, q);
    q.Normalize();
    p.orientation = q;
    s.placements.push_back(std::move(p));
  }
}

void EffectManager::SwitchPlacements(bool day) {
  for (Placement& p : S().placements) {
    EffectInstance* playing = LiveInstance(p.instance);
    // An effect that already fits is left running, so repeated calls with the same value do not
    // restart it. With 12 as both day and night type it plays on through the change.
    if (playing && (p.day == (day ? 1 : 0) || p.dayType == p.nightType)) continue;
    if (playing) {
      // The old effect plays out under auto release while its replacement starts below.
      playing->Stop();
      playing->SetAutoRelease(true);
    }
    // Cleared before the creation, so a refused type leaves no handle to the old effect. The next
    // call finds nothing playing and tries again.
    p.instance = object_handle::kNone;
    p.day = day ? 1 : 0;
    EffectInstance* e = CreateEffect(day ? p.dayType : p.nightType);
    if (!e) continue;
    e->SetPosition(p.position);
    e->SetOrientation(p.orientation);
    e->SetParameter(p.parameter);
    p.instance = e->GetHandle();
  }
}

// The effects are only told to stop; they stay active until an update pass finds them idle or
// ReleaseAll takes them.
void EffectManager::StopPlacedEffects() {
  for (Placement& p : S().placements) {
    if (EffectInstance* e = LiveInstance(p.instance)) {
      e->Stop();
      e->SetAutoRelease(true);
    }
    p.instance = object_handle::kNone;
  }
}

uint32_t EffectManager::PlacementCount() { return uint32_t(S().placements.size()); }

// The pointer is valid only until the placements are loaded again or cleared by Reset or Shutdown.
const Placement* EffectManager::GetPlacement(uint32_t i) {
  return i < S().placements.size() ? &S().placements[i] : nullptr;
}

void EffectManager::SetEffectDetail(int32_t setting) {
  static constexpr uint32_t kPercent[3] = {33, 66, 100};
  // Setting 0 gives 33 and setting 2 gives 100; anything outside 0 to 2, such as -1 or 7, falls
  // back to 66. Only later creations are affected, since the detail is checked in Create.
  S().detail = setting >= 0 && setting <= 2 ? kPercent[setting] : 66;
}

uint32_t EffectManager::GetEffectDetail() { return S().detail; }
uint32_t EffectManager::GetLastUpdateTime() { return S().lastTime; }
uint32_t EffectManager::ActiveCount() { return S().active.Count(); }
uint32_t EffectManager::PooledActiveCount() { return S().pooledActive.Count(); }

void EffectManager::SetWind(const Z_Vector& wind) { S().wind = wind; }
const Z_Vector& EffectManager::Wind() { return S().wind; }
