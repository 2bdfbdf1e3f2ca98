/*
 * Runs a fixed array of objects whose slots move between a free list and an active list, so
 * creating and deleting allocates no Object. Creation takes a slot, lets the object initialise
 * itself and then enters it in the side lists its type and owner call for; deletion undoes those
 * entries before the slot goes back. The tick walks the active list, while frame updates and
 * picking walk what the visibility cullers last collected. Init must have succeeded before objects
 * can be made, and it also builds the per-player limit tables and the random candidates from the
 * type records.
 */
#include "game/ObjectManager.h"

#include <bit>
#include <cmath>
#include <new>

#include "buildings/PlaceOfPowerManager.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "foundation/PlacementRotation.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Rect.h"
#include "game/GameClock.h"
#include "game/GameSettings.h"
#include "game/Object.h"
#include "game/ObjectServices.h"
#include "net/MultiplayerSession.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SObjectVisibilityCuller.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "terrain/Z_Terrain.h"
#include "units/Unit.h"

Z_RenderContext* ObjectManager::renderContext_ = nullptr;
float ObjectManager::cameraTargetX = 0.0f;
float ObjectManager::cameraTargetY = 0.0f;

namespace {

using namespace object_handle;

// Folds a missing record and one not marked present into null, so callers need a single test.
const ObjectTypeRecord* PresentType(int32_t type) {
  const ObjectTypeRecord* r = GetObjectTypeRecord(type);
  return r && r->present ? r : nullptr;
}

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const Z_Vector& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }

// An FNV-1a step taken on a whole 32-bit word instead of a byte. The result depends on the order
// of the values, so callers must feed them in a fixed sequence.
uint32_t Mix(uint32_t h, uint32_t v) { return (h ^ v) * 16777619u; }
// Hashes the bit pattern, not the numeric value: 0.0 and -0.0 give different hashes, and so does a
// difference in the last bit.
uint32_t MixFloat(uint32_t h, float v) { return Mix(h, std::bit_cast<uint32_t>(v)); }

}  // namespace

ObjectManager::ObjectManager() {
  active_.Init(kPoolSize, 0);
  free_.Init(kPoolSize, 0);
  resourceHolders_.Init(64, 64);
  for (Z_List<Object>& l : perPlayer_) l.Init(32, 32);
  knowledgeGated_.Init(32, 32);
  flagged_.Init(32, 32);
  randomCandidates_.Init(16, 16);
}

ObjectManager::~ObjectManager() { Shutdown(); }

ObjectManager& ObjectManager::Instance() {
  static ObjectManager manager;
  return manager;
}

// Starts with Shutdown, so a second call rebuilds everything from nothing. If either allocation
// fails both are dropped and the answer is false, which leaves pool_ null, the state the other
// methods test for.
bool ObjectManager::Init() {
  Shutdown();
  pool_.reset(new (std::nothrow) Object[kPoolSize]);
  // The trailing parentheses zero the table. A null entry means the slot is not active, and
  // DeleteObject relies on that.
  activeNodes_.reset(new (std::nothrow) Z_ListNode<Object*>*[kPoolSize]());
  if (!pool_ || !activeNodes_) {
    pool_.reset();
    activeNodes_.reset();
    return false;
  }
  active_.RemoveAll();
  free_.RemoveAll();
  for (uint32_t i = 0; i < kPoolSize; ++i) {
    pool_[i].InitHandle(i, kMapObject);
    free_.Add(&pool_[i]);
  }
  visibleThisFrame_.Allocate(kPoolSize);
  visibleLastFrame_.Allocate(kPoolSize);
  BuildLimitsAndCandidates();
  largestRadius_ = frameStep_ = 0.0f;
  largestExclusionRadius_ = 0.0f;
  lastFrameTime_ = 0;
  resourcesChanged_ = resourcesChangedLastTick_ = 0;
  HandlePool handles;
  handles.context = this;
  // The callbacks capture nothing and get the manager back through the context pointer. This one
  // hands out an Object address as void*, while sceneAt converts to the SceneObject base, so the
  // two results must not be cast into each other. Neither checks the index; count gives the bound.
  handles.objectAt = [](void* c, uint32_t i) -> void* { return &static_cast<ObjectManager*>(c)->pool_[i]; };
  handles.sceneAt = [](void* c, uint32_t i) -> SceneObject* { return &static_cast<ObjectManager*>(c)->pool_[i]; };
  handles.count = kPoolSize;
  handles.markVisible = [](void* c, uint32_t i) {
    ObjectManager* m = static_cast<ObjectManager*>(c);
    m->visibleThisFrame_.Set(i, true);
  };
  RegisterHandlePool(kMapObject, handles);
  initialised_ = ready_ = 1;
  return true;
}

// Also runs from Init and from the destructor, so it has to cope with a pool that was never made.
// The handle pool is unregistered before the array is freed because its callbacks index straight
// into that array.
void ObjectManager::Shutdown() {
  if (pool_) {
    // Objects leave the shared indexes and cullers before their storage goes.
    for (Object* o = active_.First(); o; o = active_.Next()) o->ReleaseToPool();
    UnregisterHandlePool(kMapObject);
  }
  updateNext_ = nullptr;
  hovered_ = selected_ = nullptr;
  active_.RemoveAll();
  free_.RemoveAll();
  resourceHolders_.RemoveAll();
  for (Z_List<Object>& l : perPlayer_) l.RemoveAll();
  knowledgeGated_.RemoveAll();
  flagged_.RemoveAll();
  ClearLimits();
  randomCandidates_.RemoveAll();
  visibleThisFrame_.Release();
  visibleLastFrame_.Release();
  pool_.reset();
  activeNodes_.reset();
  initialised_ = ready_ = 0;
}

// Empties the battle but keeps the allocations and the limit tables. Objects go through
// DeleteObject so that each one leaves the side lists and drops its places of power.
void ObjectManager::Reset() {
  if (!pool_) return;
  while (Object* o = active_.First()) DeleteObject(o);
  updateNext_ = nullptr;
  hovered_ = selected_ = nullptr;
  // The free list is rebuilt in slot order. Otherwise it would keep the order of the deletions,
  // and the next battle would be handed its slots in a different sequence than after Init.
  free_.RemoveAll();
  for (uint32_t i = 0; i < kPoolSize; ++i) {
    pool_[i].InitHandle(i, kMapObject);
    pool_[i].ResetForPool();
    free_.Add(&pool_[i]);
    activeNodes_[i] = nullptr;
  }
  visibleThisFrame_.ClearAll();
  visibleLastFrame_.ClearAll();
  for (Z_List<Object>& l : perPlayer_) l.RemoveAll();
  // Only the object lists inside the limit records are emptied; types and limits come from the
  // database records and stay valid.
  for (int p = 0; p < kPlayerCount; ++p)
    for (uint32_t i = 0; i < limitCount_; ++i) limits_[p][i].objects.RemoveAll();
  resourceHolders_.RemoveAll();
  knowledgeGated_.RemoveAll();
  flagged_.RemoveAll();
  largestRadius_ = 0.0f;
  largestExclusionRadius_ = 0.0f;
  resourcesChanged_ = resourcesChangedLastTick_ = 0;
}

void ObjectManager::ClearLimits() {
  for (auto& l : limits_) l.reset();
  limitCount_ = 0;
}

// Counts the limited types first, then gives each player an array with the same types in the same
// order. limitCount_ is set after the arrays are filled, so it never promises records that do not
// exist yet.
void ObjectManager::BuildLimitsAndCandidates() {
  ClearLimits();
  randomCandidates_.RemoveAll();
  uint32_t count = 0;
  for (int32_t t = 0; t < kTypeCount; ++t)
    if (const ObjectTypeRecord* r = PresentType(t); r && r->perPlayerLimit > 0) ++count;
  for (int p = 0; p < kPlayerCount; ++p) {
    limits_[p].reset(new LimitRecord[count ? count : 1]);
    uint32_t n = 0;
    for (int32_t t = 0; t < kTypeCount; ++t) {
      const ObjectTypeRecord* r = PresentType(t);
      if (!r || r->perPlayerLimit <= 0) continue;
      limits_[p][n].type = t;
      limits_[p][n].limit = r->perPlayerLimit;
      limits_[p][n].objects.Init(8, 8);
      ++n;
    }
  }
  limitCount_ = count;
  // Candidates are added in ascending type order, so a drawn index means the same type wherever
  // the type records are the same.
  for (int32_t t = 0; t < kTypeCount; ++t) {
    const ObjectTypeRecord* r = PresentType(t);
    if (!r) continue;
    bool flag = false;
    const int32_t ids[3] = {r->techniqueEffect1, r->techniqueEffect2, r->techniqueEffect3};
    bool excluded = false;
    for (int i = 0; i < 3; ++i) {
      // An unset effect leaves the flag alone, so the last effect that is set decides. With a
      // random first effect and the others at -1 the type becomes a candidate; with a second
      // effect that is not random it does not.
      if (ids[i] == -1) continue;
      const PlaceOfPowerTypeRecord* e = GetPlaceOfPowerTypeRecord(ids[i]);
      const bool random = e && e->present && e->randomPlacement != 0;
      if (i == 2 && e && e->present && !random) excluded = true;
      flag = random;
    }
    if (flag && !excluded) randomCandidates_.AddTail(t);
  }
}

// Null covers three cases: a player out of range, tables not built, and a type without a limit.
// Callers treat all three as unlimited.
ObjectManager::LimitRecord* ObjectManager::FindLimit(int32_t player, int32_t type) {
  if (player < 0 || player >= kPlayerCount || !limits_[player]) return nullptr;
  for (uint32_t i = 0; i < limitCount_; ++i)
    if (limits_[player][i].type == type) return &limits_[player][i];
  return nullptr;
}

const ObjectManager::LimitRecord* ObjectManager::FindLimit(int32_t player, int32_t type) const {
  // The cast only shares the lookup with the non-const version, which changes nothing itself.
  return const_cast<ObjectManager*>(this)->FindLimit(player, type);
}

uint32_t ObjectManager::SlotOf(const Object& object) const { return object.handle & kSlotMask; }

// Without a handle the head of the free list is taken. With one, exactly that slot is taken or
// nothing: null means the handle is foreign or the slot is in use. Only the kind and slot parts of
// the handle are looked at. The object comes back outside both lists, so the caller must activate
// it or the slot is lost until Reset.
Object* ObjectManager::TakeFreeSlot(ObjectHandle handle) {
  if (!pool_) return nullptr;
  if (handle == kNone) return free_.RemoveHead();
  // Only a handle of this pool names a slot of it.
  if (KindOf(handle) != kMapObject || object_handle::SlotOf(handle) >= kPoolSize) return nullptr;
  Object* object = &pool_[object_handle::SlotOf(handle)];
  Z_List<Object>::Node* node = free_.FindNode(object);
  if (!node) return nullptr;
  free_.Remove(node);
  return object;
}

// Needs an object that Init has already given its type and owner, since these choose the lists.
// DeleteObject reads the same two values to find the lists again, so they must not change in
// between without moving the entries.
void ObjectManager::Activate(Object* object, bool countLimit) {
  activeNodes_[SlotOf(*object)] = active_.Add(object);
  const int32_t player = object->GetOwner();
  if (player >= 0 && player < kPlayerCount) perPlayer_[player].Add(object);
  const ObjectTypeRecord* type = object->GetType();
  if (!type) return;
  if (type->resourceKind != -1) {
    resourcesChanged_ = 1;
    resourceHolders_.Add(object);
  }
  // The largest radii only grow while objects come and go; deleting the widest object does not
  // shrink them. They are upper bounds until Reset sets them back to zero.
  if (type->selectionRadius > largestRadius_) largestRadius_ = type->selectionRadius;
  if (type->exclusionRadius > largestExclusionRadius_) largestExclusionRadius_ = type->exclusionRadius;
  if (type->knowledgeGated) knowledgeGated_.Add(object);
  if (type->listFlagB) flagged_.Add(object);
  // Map placements pass false here, so they do not use up a player's allowance for the type.
  if (countLimit)
    if (LimitRecord* limit = FindLimit(player, object->GetTypeId())) limit->objects.Add(object);
}

// Null means an unknown type, a limit that does not give way, or no free slot. The handle asks for
// a particular slot, kNone for whichever is next.
Object* ObjectManager::CreateObject(int32_t type, int32_t player, const Z_Matrix& matrix, ObjectHandle handle) {
  if (!PresentType(type)) return nullptr;
  if (IsAtLimit(player, type)) {
    if (!PresentType(type)->killOldestAtLimit) return nullptr;
    // An oldest object that is already dying is not killed again. The new one is made either way,
    // so the count can stand above the limit while the old one is still listed.
    if (Object* oldest = GetOldestOfType(player, type); oldest && !oldest->IsDead()) oldest->Kill();
  }
  Object* object = TakeFreeSlot(handle);
  if (!object) return nullptr;
  object->Init(matrix, type, player, -1);
  object->SetTransform(matrix);
  Activate(object, true);
  return object;
}

// Places one object of the map. The random type branches off first, so the record's owner, scale,
// variant and resource amount are not used for it.
Object* ObjectManager::CreateFromPlacement(const World::Placement& record, const Z_Matrix& matrix) {
  const int32_t type = int32_t(record.placementType);
  if (type == kRandomObjectType) return CreateRandomObject(matrix);
  const ObjectTypeRecord* r = PresentType(type);
  if (!r) return nullptr;
  // A local game from the setup's slots places no deposits; the playback of a
  // networked battle (game mode 2 as well) places them as the battle did.
  if (MultiplayerSession::gameMode == 2 && GameSettings::Instance().gameType < 3 && r->resourceKind != -1) return nullptr;
  Object* object = TakeFreeSlot(kNone);
  if (!object) return nullptr;
  // Types that cannot be owned go to nature whatever the record says, and so does a player number
  // out of range: -1 becomes 9.
  int32_t owner = r->ownable ? int32_t(record.placementPlayer) : Object::kNaturePlayer;
  if (owner < 0 || owner >= kPlayerCount) owner = Object::kNaturePlayer;
  object->Init(matrix, type, owner, int32_t(record.placementValue12));
  object->SetTransform(matrix);
  object->SetScale(record.scale);
  // Comes after Init, so that the amount in the map record is the one that stays.
  object->SetContainedResource(float(record.placementValue100));
  Activate(object, false);
  return object;
}

void ObjectManager::CreateMapObjects(const World& world) {
  const Z_Terrain* terrain = world.GetTerrain();
  const float width = terrain ? terrain->Width() : 0.0f, height = terrain ? terrain->Depth() : 0.0f;
  for (const World::Placement& p : world.placements) {
    // Kind 2 marks the placements handled here. A record with a non-finite position, scale or
    // rotation is skipped whole, which keeps such values out of the matrix and the spatial
    // indexes.
    if (p.placementKind != 2) continue;
    if (!Finite(p.position) || !Finite(p.scale) || !Finite(p.rotationX) || !Finite(p.rotationY) ||
        !Finite(p.rotationZ))
      continue;
    Z_Matrix m;
    PlacementRotation::Build(p.rotationX, p.rotationY, p.rotationZ, m);
    float x = p.position.x, y = p.position.y;
    // Without a terrain (tools and tests) there is no far edge to keep off.
    auto clamp = [](float v, float extent) {
      if (extent > 0.0f && v > extent - 0.01f) v = extent - 0.01f;
      return v < 0.01f ? 0.01f : v;
    };
    // Keeps the object a hundredth inside the edges: on a terrain 512 wide, 512 becomes 511.99 and
    // -3 becomes 0.01. With an extent of 0 only the lower bound applies.
    x = clamp(x, width);
    y = clamp(y, height);
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = p.position.z;
    m.m[3][3] = 1.0f;
    Object* object = CreateFromPlacement(p, m);
    if (object && !world.Name(p.name).IsEmpty())
      if (ObjectServices::Installed().registerName)
        ObjectServices::Installed().registerName(world.Name(p.name), object->handle);
  }
}

Object* ObjectManager::CreateRandomObject(const Z_Matrix& matrix) {
  const uint32_t n = randomCandidates_.Count();
  if (n == 0) return nullptr;
  // Takes one number from the synchronised generator per call, and none when there are no
  // candidates. The draw is spent even if CreateObject then refuses, so calls must come in the
  // same order on every machine of a network game.
  const uint32_t k = SynchronisedRandoms::PurposeAt(SynchronisedRandoms::kMapObjects)->Below(n);
  uint32_t i = 0;
  for (auto* node = randomCandidates_.Head(); node; node = node->next, ++i)
    if (i == k) return CreateObject(node->value, Object::kNaturePlayer, matrix, kNone);
  return nullptr;
}

// Ignores null, pointers outside the pool and objects already deleted, so a repeated call does
// nothing.
void ObjectManager::DeleteObject(Object* object) {
  if (!object || !pool_ || object < &pool_[0] || object >= &pool_[kPoolSize]) return;
  const uint32_t slot = uint32_t(object - &pool_[0]);
  Z_List<Object>::Node* node = activeNodes_[slot];
  if (!node) return;  // not active: deleted already
  // The object may be deleted from inside another object's Update. Moving the saved position on
  // keeps the tick from stepping onto a removed node.
  if (node == updateNext_) updateNext_ = node->next;
  active_.Remove(node);
  activeNodes_[slot] = nullptr;
  if (const ObjectTypeRecord* type = object->GetType()) {
    if (type->resourceKind != -1) resourceHolders_.RemoveValue(object);
    if (type->knowledgeGated) knowledgeGated_.RemoveValue(object);
    if (type->listFlagB) flagged_.RemoveValue(object);
  }
  const int32_t owner = object->GetOwner();
  if (owner >= 0 && owner < kPlayerCount) {
    perPlayer_[owner].RemoveValue(object);
    if (LimitRecord* limit = FindLimit(owner, object->GetTypeId())) limit->objects.RemoveValue(object);
  }
  if (hovered_ == object) hovered_ = nullptr;
  if (selected_ == object) selected_ = nullptr;
  // The places of power it carried go with it.
  PlaceOfPowerManager::RemoveAtObject(object->GetHandle());
  object->ReleaseToPool();
  free_.Add(object);
}

Object* ObjectManager::ClaimSlot(ObjectHandle handle) {
  // A claim names its slot; without one there is nothing to claim.
  if (handle == kNone) return nullptr;
  Object* object = TakeFreeSlot(handle);
  if (!object) return nullptr;
  // Joins the active list and nothing more: Init is not run, and the player, resource, knowledge
  // and limit lists are not filled.
  activeNodes_[SlotOf(*object)] = active_.Add(object);
  return object;
}

void ObjectManager::Update(uint32_t now) {
  // Hands the flag over once per tick. A change made during or after this tick shows in
  // resourcesChangedLastTick_ from the start of the next one.
  resourcesChangedLastTick_ = resourcesChanged_;
  resourcesChanged_ = 0;
  for (Z_List<Object>::Node* node = active_.Head(); node;) {
    // The next node is kept in a member instead of a local so that DeleteObject can correct it. An
    // object may therefore delete itself or its successor while it updates.
    updateNext_ = node->next;
    node->value->Update(now);
    node = updateNext_;
  }
  updateNext_ = nullptr;
}

// Calls fn for the objects in the visible lists, the primary view's alone for picking. An object
// in both lists is passed twice. There is no early exit, so callers that want the first hit test
// for one themselves.
template <class Fn>
void ObjectManager::ForEachVisible(bool primaryOnly, Fn fn) {
  SObjectVisibilityCuller* cullers[2] = {&SObjectVisibilityCuller::Primary(), &SObjectVisibilityCuller::Secondary()};
  for (int c = 0; c < (primaryOnly ? 1 : 2); ++c) {
    Z_List<void>& list = cullers[c]->VisibleList(SObjectVisibilityCuller::kMapObjects);
    for (auto* node = list.Head(); node; node = node->next) {
      // The list was filled at the cull; an object deleted since then is gone.
      SceneObject* scene = static_cast<SceneObject*>(node->value);
      // Pool storage outlives a deleted object, so the handle can still be read from it. The
      // lookup and the comparison then confirm that the handle leads back to this very object.
      Object* object = GetObjectByHandle(scene ? scene->GetHandle() : kNone);
      if (object && object == scene) fn(*object);
    }
  }
}

void ObjectManager::UpdateFrame(uint32_t now) {
  // Elapsed time in units of 150: a difference of 75 gives a step of 0.5. The unsigned subtraction
  // stays right when the clock wraps.
  frameStep_ = float(now - lastFrameTime_) * (1.0f / 150.0f);
  lastFrameTime_ = now;
  ForEachVisible(false, [now](Object& o) { o.UpdateFrame(now); });
}

void ObjectManager::PlayAnimationOnAll(int32_t set) {
  for (auto* node = active_.Head(); node; node = node->next) node->value->PlayAnimation(set);
}

void ObjectManager::MarkVisible(const Object& object) {
  const uint32_t slot = SlotOf(object);
  // The bit count is 0 while no pool exists, so the test covers that case as well as a slot out of
  // range.
  if (slot < visibleThisFrame_.BitCount()) visibleThisFrame_.Set(slot, true);
}

// The ticks run between frames, after the last frame's bits moved over:
// "was drawn" reads the finished frame, not the one being collected.
bool ObjectManager::WasVisible(const Object& object) const {
  const uint32_t slot = SlotOf(object);
  return slot < visibleLastFrame_.BitCount() && visibleLastFrame_.Test(slot);
}

void ObjectManager::EndFrameVisibility() {
  if (visibleThisFrame_.BitCount() == 0) return;
  visibleLastFrame_.CopyBits(visibleThisFrame_);
  visibleThisFrame_.ClearAll();
}

// Returns the slot whether or not it is active; callers must check the object's state.
Object* ObjectManager::GetSlot(uint32_t index) { return pool_ && index < kPoolSize ? &pool_[index] : nullptr; }

// The caller holds the cursor, so several walks can run at once. It stands on the current object's
// node, and NextOfPlayer reads the following node from there, so step on before deleting that
// object.
Object* ObjectManager::FirstOfPlayer(int32_t player, Cursor& cursor) {
  if (player < 0 || player >= kPlayerCount) {
    cursor = nullptr;
    return nullptr;
  }
  cursor = perPlayer_[player].Head();
  return cursor ? cursor->value : nullptr;
}

Object* ObjectManager::NextOfPlayer(int32_t player, Cursor& cursor) {
  if (player < 0 || player >= kPlayerCount || !cursor) {
    cursor = nullptr;
    return nullptr;
  }
  cursor = cursor->next;
  return cursor ? cursor->value : nullptr;
}

// Counts from the limit records, so it answers 0 for a type without a limit and leaves out objects
// placed by the map, even if the player owns some.
uint32_t ObjectManager::GetCountOfType(int32_t player, int32_t type) const {
  const LimitRecord* limit = FindLimit(player, type);
  return limit ? limit->objects.Count() : 0;
}

int32_t ObjectManager::GetLimit(int32_t type) const {
  const ObjectTypeRecord* r = PresentType(type);
  return r && r->perPlayerLimit > 0 ? r->perPlayerLimit : -1;
}

bool ObjectManager::IsAtLimit(int32_t player, int32_t type) const {
  // A type without a limit gives -1, which turns into 4294967295 as unsigned, and no count reaches
  // that. With a limit of 3, counts of 3 and above answer true.
  return GetCountOfType(player, type) >= uint32_t(GetLimit(type));
}

Object* ObjectManager::GetOldestOfType(int32_t player, int32_t type) {
  LimitRecord* limit = FindLimit(player, type);
  if (!limit) return nullptr;
  const uint32_t now = GameClock::Instance().gameTime;
  Object* oldest = nullptr;
  uint32_t oldestAge = 0;
  for (auto* node = limit->objects.Head(); node; node = node->next) {
    // Compares ages, not creation times, so a wrapped clock does no harm: at 1000 an object made
    // at 200 has age 800 and beats one made at 900. Equal ages keep the one listed first.
    const uint32_t age = now - node->value->GetCreationTime();
    if (!oldest || age > oldestAge) {
      oldest = node->value;
      oldestAge = age;
    }
  }
  return oldest;
}

// ---- picking ----

Object* ObjectManager::FindUnderRay(const Z_Vector& origin, const Z_Vector& direction, bool inner, bool skipFlagged) {
  // The first hit in the culler's list order wins, which need not be the one nearest the ray's
  // origin. Objects made for a building are passed over.
  Object* found = nullptr;
  ForEachVisible(true, [&](Object& o) {
    if (found || !o.GetType() || o.owningBuilding) return;
    if (skipFlagged && o.GetType()->pickSkip) return;
    if (o.IsHitByRay(origin, direction, inner)) found = &o;
  });
  return found;
}

Object* ObjectManager::FindSelectableUnderRay(const Z_Vector& origin, const Z_Vector& direction, bool inner,
                                              bool skipFlagged) {
  Object* found = nullptr;
  ForEachVisible(true, [&](Object& o) {
    // Asks for the type's rayPick flag, not for the selectable flag that SelectUnderRay tests.
    if (found || !o.GetType() || o.owningBuilding || !o.GetType()->rayPick) return;
    if (skipFlagged && o.GetType()->pickSkip) return;
    if (o.IsHitByRay(origin, direction, inner)) found = &o;
  });
  return found;
}

// Free means alive and not made for a building. Returning false from the visitor ends the search
// at the first match; the category indexes are tried before the general object index.
Object* ObjectManager::FindFreeAt(float x, float y) {
  struct Query {
    Object* found = nullptr;
  } q;
  auto visit = [](uint32_t value, void* user) -> bool {
    Query& query = *static_cast<Query*>(user);
    // The index holds the slot only; the live object is whatever generation sits there.
    Object* o = GetObjectSlotByHandle(value | (kMapObject << kKindShift));
    if (o && !IsInactive(o->handle) && !o->IsDead() && !o->owningBuilding) {
      query.found = o;
      return false;
    }
    return true;
  };
  for (int c = 0; c < SpatialIndexes::kCategoryCount && !q.found; ++c)
    SpatialIndexes::Category(c)->ForEachAtPoint(visit, &q, x, y, true);
  if (!q.found) SpatialIndexes::Get(SpatialIndexes::kObjects).ForEachAtPoint(visit, &q, x, y, true);
  return q.found;
}

// maxDistance works both ways: it brings in the search limit and takes back the distance found. It
// is left untouched when nothing matches.
Object* ObjectManager::FindNearestOfType(int32_t type, float x, float y, float* maxDistance) {
  struct Query {
    int32_t type;
  } q{type};
  auto filter = [](uint32_t value, void* user) -> bool {
    Object* o = GetObjectSlotByHandle(value | (kMapObject << kKindShift));
    return o && !IsInactive(o->handle) && !o->IsDead() && o->GetTypeId() == static_cast<Query*>(user)->type;
  };
  Object* best = nullptr;
  float bestDistance = 0.0f;
  const float limit = maxDistance ? *maxDistance : 0.0f;
  for (int c = 0; c < SpatialIndexes::kCategoryCount; ++c) {
    // Each category starts from the caller's limit again, because FindNearest writes its own
    // result into d. On equal distances the earlier category keeps its object.
    float d = limit;
    const uint32_t v = SpatialIndexes::Category(c)->FindNearest(filter, &q, x, y, &d);
    if (v == ObjectIntervalIndex::kNone) continue;
    if (!best || d < bestDistance) {
      best = GetObjectSlotByHandle(v | (kMapObject << kKindShift));
      bestDistance = d;
    }
  }
  if (best && maxDistance) *maxDistance = bestDistance;
  return best;
}

void ObjectManager::HoverUnderRay(const Z_Vector& origin, const Z_Vector& direction) {
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  Object* hit = nullptr;
  ForEachVisible(true, [&](Object& o) {
    if (hit || o.IsDead() || !o.GetType()) return;
    if (o.GetType()->knowledgeGated && !o.IsKnownToPlayer(local)) return;
    if (o.IsHitByRay(origin, direction, false)) hit = &o;
  });
  // The old hover is cleared before hovered_ is replaced, so a ForgetSelection call reached from
  // ClearHover cannot wipe out the new hit.
  if (hovered_ && hovered_ != hit) hovered_->ClearHover();
  hovered_ = hit;
  if (hit) hit->SetHovered(true);
}

void ObjectManager::SelectUnderRay(const Z_Vector& origin, const Z_Vector& direction) {
  const ObjectServices& services = ObjectServices::Installed();
  // A missing key service counts as key not held. Then the old selection goes even if the ray hits
  // nothing; with the key held, a miss leaves it as it was.
  if (!(services.selectionKeyHeld && services.selectionKeyHeld())) {
    if (selected_) selected_->Deselect();
    if (hovered_) hovered_->ClearHover();
    selected_ = hovered_ = nullptr;
  }
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  Object* hit = nullptr;
  ForEachVisible(true, [&](Object& o) {
    if (hit || o.IsDead() || !o.GetType() || !o.GetType()->selectable) return;
    if (o.IsHiddenFrom(local) || !o.IsHitByRay(origin, direction, false)) return;
    hit = &o;
  });
  if (hit) {
    // One selected object: a hit while the key is held replaces the kept one.
    if (selected_ && selected_ != hit) selected_->Deselect();
    selected_ = hit;
    selected_->Select();
  }
}

// Called while the object still holds the role it gives up.
void ObjectManager::ForgetSelection(const Object& object) {
  if (selected_ == &object && object.IsSelected()) selected_ = nullptr;
  // An object that is still selected keeps its place as the hovered one.
  if (hovered_ == &object && object.IsHovered() && !object.IsSelected()) hovered_ = nullptr;
}

Object* ObjectManager::LastSelectableInScreenRect(const Z_Rect& screen) {
  Object* last = nullptr;
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  ForEachVisible(true, [&](Object& o) {
    if (o.IsDead() || !o.GetType() || !o.GetType()->selectable || o.IsHiddenFrom(local)) return;
    // No early exit here: each later match overwrites the earlier one, so the last in list order
    // is returned.
    if (o.IsInScreenRect(screen)) last = &o;
  });
  return last;
}

void ObjectManager::SelectInScreenRect(const Z_Rect& screen) {
  // The selection key plays no part in a rectangle selection; an empty rectangle clears what was
  // selected.
  if (selected_) selected_->Deselect();
  selected_ = LastSelectableInScreenRect(screen);
  if (selected_) selected_->Select();
}

void ObjectManager::HoverInScreenRect(float x0, float y0, float x1, float y1) {
  // Sorts the corners so a drag may run in any direction: (300, 200) to (100, 50) becomes 100, 50,
  // 300, 200.
  const Z_Rect screen(x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, x0 < x1 ? x1 : x0, y0 < y1 ? y1 : y0);
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  Object* hit = nullptr;
  ForEachVisible(true, [&](Object& o) {
    if (o.IsDead() || !o.GetType()) return;
    if (o.GetType()->knowledgeGated && !o.IsKnownToPlayer(local)) return;
    if (o.IsInScreenRect(screen)) hit = &o;
  });
  if (hovered_ && hovered_ != hit) hovered_->ClearHover();
  hovered_ = hit;
  if (hit) hit->SetHovered(true);
}

// Folds the simulated state into one number for comparing two runs. Objects are taken in
// active-list order with their handles, so equal hashes need the same objects in the same slots
// and the same order.
uint32_t ObjectManager::StateHash() const {
  uint32_t h = 2166136261u;
  for (auto* node = active_.Head(); node; node = node->next) {
    const Object& o = *node->value;
    h = Mix(h, o.handle);
    h = Mix(h, uint32_t(o.GetTypeId()));
    h = Mix(h, uint32_t(o.GetOwner()));
    h = Mix(h, uint32_t(o.GetModelResourceId()));
    h = MixFloat(h, o.GetHealth());
    h = MixFloat(h, o.GetContainedResource());
    h = MixFloat(h, o.GetFireValue());
    h = MixFloat(h, o.position.x);
    h = MixFloat(h, o.position.y);
    h = MixFloat(h, o.position.z);
    h = Mix(h, o.IsDead() ? 1u : 0u);
    h = Mix(h, o.IsCorrupted() ? 1u : 0u);
    // What a saved game brings back beyond the placement: who works where,
    // who knows the object, the gear it carries.
    for (uint32_t s = 0; s < o.GetWorkSlotCount(); ++s) {
      const Unit* u = o.GetWorkSlotOccupant(s);
      // An empty work slot still adds kNone, so the same worker in slot 0 or in slot 1 gives
      // different hashes.
      h = Mix(h, u ? u->GetHandle() : kNone);
    }
    uint32_t known = 0;
    // One bit per player: an object known to players 0 and 3 gives binary 1001, which is 9.
    for (int32_t p = 0; p < kPlayerCount; ++p) known |= (o.IsKnownToPlayer(p) ? 1u : 0u) << p;
    h = Mix(h, known);
    h = Mix(h, o.InnateGearCount());
    h = Mix(h, uint32_t(o.GetActiveGear()));
  }
  return h;
}
