/*
 * Keeps the buildings in a fixed pool, where each slot is named by a handle and moves between a
 * free list and a live list. Beside these run a list per player and a bucket per player and type,
 * which answer the questions about counts, upgrade chains and limits. Create has to come first and
 * fills the free list through ResetLevel; CreateBuilding then takes slots out, and DeleteBuilding
 * or the tick puts them back. UpdateAll sorts the live list, recounts the special slots and only
 * then updates each building. Selection, hovering and ray tests walk the live list, while searches
 * by place go through the spatial index.
 */
#include "buildings/BuildingManager.h"

#include <vector>

#include "buildings/CorruptionManager.h"

#include <cmath>
#include <memory>

#include "buildings/Building.h"
#include "buildings/BuildingServices.h"
#include "buildings/CorruptionManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/PerPlayerLists.h"
#include "foundation/Z_KeyedListSort.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Rect.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

// The largest finite float. It starts the nearest-building search, so that the first candidate
// wins, and stands in for 1/mean when a mean is 0.
constexpr float kFarAway = 3.4028235e38f;

// A doubly linked list of one player's buildings of one type, threaded through the buildings' own
// bucketPrev and bucketNext. A building can therefore be in one bucket at a time, which its
// inBucket flag records.
struct Bucket {
  Building* first = nullptr;
  Building* last = nullptr;
  uint32_t count = 0;
};

// Everything the manager remembers, in one object. The pool owns the buildings; the lists and
// buckets hold bare pointers into it, so they must be emptied before the pool is released.
struct State {
  std::unique_ptr<Building[]> pool;
  Z_List<Building> live;
  // The tick's sort of the live list by last production time: each pool
  // building's time, by slot, and the sort's scratch.
  uint32_t productionTime[BuildingManager::kPoolSize] = {};
  Z_KeyedListSort<Building>::Entry sortEntries[BuildingManager::kPoolSize];
  uint32_t sortPositionOf[BuildingManager::kPoolSize];
  uint32_t sortFromAt[BuildingManager::kPoolSize];
  Z_List<Building>::Node* sortNodes[BuildingManager::kPoolSize];
  // Slots ready for use. The order matters, because CreateBuilding takes the head when no handle
  // is given.
  Z_List<Building> free;
  PerPlayerLists<Building> players;
  Bucket buckets[BuildingManager::kPlayerCount][BuildingManager::kTypeCount];
  // The stored limit per player and type; GetBuildingLimitFor decides whether it applies to the
  // player.
  int32_t limits[BuildingManager::kPlayerCount][BuildingManager::kTypeCount] = {};
  // What is left of each player's slots after units and queued units have taken theirs, as of the
  // last RecomputeSpecialSlots.
  int32_t specialSlots[BuildingManager::kPlayerCount][BuildingManager::kSlotKinds] = {};
  // One bit per pool slot. A bit belongs to the slot rather than to the building in it, and stays
  // set until ResetLevel.
  Z_BitArray seen;
  // This and the next figure only grow as buildings are created; removing the largest building
  // does not lower them. ResetLevel and RestoreFigures set them anew.
  float largestRadius = 0.0f;
  float largestBuildRadius = 0.0f;
  float attackWeight = kFarAway, defenceWeight = kFarAway, hitPointWeight = kFarAway;
  uint32_t lastFrameTime = 0;
  float frameStep = 0.0f;
  // The position in a player's list of the burning building last returned by NextBurningOfPlayer.
  // One cursor serves all players.
  uint32_t burningCursor = 0;
  bool damageEnabled = true;
};

State& S() {
  static State state;
  return state;
}

BuildingServices& Services() { return BuildingServices::Installed(); }

bool ValidPlayer(int32_t p) { return p >= 0 && p < BuildingManager::kPlayerCount; }
bool ValidType(int32_t t) { return t >= 0 && t < BuildingManager::kTypeCount; }

// Gives null both for a type out of range and for a record not marked present, so callers need a
// single test.
const BuildingTypeRecord* TypeRecord(int32_t type) {
  if (!ValidType(type)) return nullptr;
  const BuildingTypeRecord* r = GetBuildingTypeRecord(type);
  return r && r->present ? r : nullptr;
}

// Compares instead of subtracting: the times are unsigned, and a difference such as 3000000000 - 0
// does not fit the signed result.
int ByLastProduction(const Building* a, const Building* b) {
  const uint32_t x = a->GetLastProductionTime(), y = b->GetLastProductionTime();
  return x < y ? -1 : (x > y ? 1 : 0);
}

// A live building's last production time from the copy beside the pool.
uint32_t LastProduction(const Building* b) {
  // The slot is the distance from the start of the pool, so b must be a pool building. The copy is
  // only as fresh as the last NoteProductionTime for it.
  const State& s = S();
  return s.productionTime[b - s.pool.get()];
}


// Says only that the slot is in use. A destroyed building awaiting removal can still pass, so
// callers that mind also ask IsDeadOrRemoved.
bool IsLive(const Building& b) { return !b.IsInactive() && b.GetState() != Building::kFree; }

// Walks the upgrade chain from type (itself included, or from the next type
// when above): each type once and at most 41 of them, so a loop in the
// database can neither hold the walk nor count a bucket twice.
template <class Fn>
bool WalkChain(int32_t type, bool above, Fn&& fn) {
  int32_t t = type;
  if (above) {
    const BuildingTypeRecord* r = TypeRecord(t);
    // Without a record or a next type, t falls outside the valid range and the loop below never
    // runs.
    t = r ? r->upgradesTo : -1;
  }
  // One bit per type, and 64 bits are enough for the 41 types. With links 3 to 4 and 4 back to 3,
  // a walk from 3 visits 3 and 4 and stops when it meets 3 again.
  uint64_t walked = 0;
  for (int32_t step = 0; step < BuildingManager::kTypeCount && ValidType(t); ++step) {
    if (walked & (uint64_t(1) << t)) return false;
    walked |= uint64_t(1) << t;
    // A callback ends the walk by returning true, which is then the result. The counting callers
    // return false so that the whole chain is visited.
    if (fn(t)) return true;
    const BuildingTypeRecord* r = TypeRecord(t);
    if (!r) return false;
    t = r->upgradesTo;
  }
  return false;
}

// A finished building that stands for its chain: alive and not upgrading, or
// upgrading into something other than the type asked for.
bool StandsFor(const Building& b, int32_t asked) {
  if (b.IsDeadOrRemoved()) return false;
  // Asked for type 5, a 5 being upgraded does not count, but a 6 being upgraded further still
  // does, since it has already passed 5.
  return !b.IsUpgrading() || b.GetType() != asked;
}

// An upgrade counts as unfinished work just as construction does, so a building that was complete
// can come back under this test.
bool IsUnfinished(const Building& b) {
  return !b.IsDeadOrRemoved() && (b.GetState() == Building::kUnderConstruction || b.IsUpgrading());
}

// Puts every slot in the free list, in slot order. The live list must already be empty, or a slot
// would be in both.
void ResetFreeList() {
  State& s = S();
  s.free.Clear();
  for (uint32_t i = 0; i < BuildingManager::kPoolSize; ++i) s.free.Add(&s.pool[i]);
}

// Turns the mean rating over the present types into a weight of 1/mean, so a rating times its
// weight is 1 for an average type. Ratings of 10, 20 and 30 have a mean of 20 and give a weight of
// 0.05.
void ComputeTypeAverages() {
  State& s = S();
  double attack = 0.0, defence = 0.0, hitPoints = 0.0;
  uint32_t n = 0;
  for (int32_t t = 0; t < BuildingManager::kTypeCount; ++t)
    if (const BuildingTypeRecord* r = TypeRecord(t)) {
      attack += r->attackRating;
      defence += r->defenceRating;
      hitPoints += r->baseMaxHitPoints;
      ++n;
    }
  auto weight = [n](double sum) {
    const float mean = n ? float(sum / n) : 0.0f;
    // A mean of 0, or no types at all, would divide by zero; the huge weight takes its place.
    return mean != 0.0f ? 1.0f / mean : kFarAway;
  };
  s.attackWeight = weight(attack);
  s.defenceWeight = weight(defence);
  s.hitPointWeight = weight(hitPoints);
}

void InvalidateSight(int32_t player) {
  if (Services().invalidateBuildingSight && ValidPlayer(player)) Services().invalidateBuildingSight(player);
}

// Takes a building the pool no longer needs back into the free list.
void ReturnToFree(Building* b) {
  // The caller must have run Remove on the building already. The search before Add keeps a slot
  // from entering the free list twice, which would hand the same building out to two creations.
  State& s = S();
  s.live.RemoveValue(b);
  s.players.Remove(b);
  if (!s.free.FindNode(b)) s.free.Add(b);
}

// Keeps NaN and infinity out of a new building's placement, where they would spread into every
// distance and rectangle computed from it.
bool FiniteVector(const Z_Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool FiniteQuaternion(const Z_Quaternion& q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

}  // namespace

// ---- life cycle ----

bool BuildingManager::Create() {
  // A second call keeps the pool and its handles and only resets the contents. The type records
  // must be loaded by now, since both the limits and the averages are read from them.
  State& s = S();
  if (!s.pool) {
    s.pool = std::make_unique<Building[]>(kPoolSize);
    // Ties each building to its slot number, which is what handles, seen bits and spatial index
    // values refer to.
    for (uint32_t i = 0; i < kPoolSize; ++i) s.pool[i].InitHandle(i, object_handle::kBuilding);
    s.live.Init(kPoolSize, kPoolSize);
    s.free.Init(kPoolSize, kPoolSize);
    s.seen.Allocate(kPoolSize);
  }
  ResetLevel();
  // ResetLevel leaves the limits alone, so they get their defaults here.
  for (int32_t p = 0; p < kPlayerCount; ++p) ResetBuildingLimits(p);
  ComputeTypeAverages();
  return RegisterHandlePoolArray(object_handle::kBuilding, s.pool.get(), kPoolSize);
}

void BuildingManager::Destroy() {
  State& s = S();
  if (!s.pool) return;
  // The level is reset while the pool still exists, because that step visits each building to drop
  // its occupants.
  ResetLevel();
  // Handle lookups are cut off before the memory goes, so that no handle can resolve to a released
  // building.
  UnregisterHandlePool(object_handle::kBuilding);
  s.live.Clear();
  s.free.Clear();
  s.pool.reset();
}

bool BuildingManager::IsSetUp() { return S().pool != nullptr; }

// Usable without a pool: the per-building steps are then skipped and only the lists and figures
// are reset. Building limits, type weights and frame times survive it.
void BuildingManager::ResetLevel() {
  State& s = S();
  if (s.pool)
    for (uint32_t i = 0; i < kPoolSize; ++i) {
      Building& b = s.pool[i];
      b.DropOccupants();
      b.Remove();
      b.Clear();
      b.InitHandle(i, object_handle::kBuilding);
    }
  s.live.Clear();
  // The order used by the plain Sort that UpdateAll falls back on.
  s.live.SetCompare(&ByLastProduction);
  s.players.Clear();
  // The buckets are emptied wholesale rather than building by building, so pointers into the pool
  // must not be followed from them after this point.
  for (auto& row : s.buckets)
    for (Bucket& bucket : row) bucket = Bucket{};
  // Comes after the live list was cleared, as each slot must be in one of the two lists.
  if (s.pool) ResetFreeList();
  // The bit array has no bits until Create allocates it.
  if (s.seen.BitCount()) s.seen.ClearAll();
  s.largestRadius = 0.0f;
  s.largestBuildRadius = 0.0f;
  s.burningCursor = 0;
  s.damageEnabled = true;
  Building::SetConstructionTimeMultiplier(1.0f);
}

void BuildingManager::SetDamageEnabled(bool on) { S().damageEnabled = on; }
bool BuildingManager::IsDamageEnabled() { return S().damageEnabled; }

// ---- creation and removal ----

Building* BuildingManager::CreateBuilding(int32_t type, int32_t owner, const Z_Vector& position,
                                          const Z_Quaternion& orientation, ObjectHandle handle, bool startComplete) {
  // With kNone the head of the free list is used; any other handle asks for its exact slot, and
  // the call fails if that slot is taken. Type, owner and placement are checked before a slot is
  // touched, so those failures change nothing.
  State& s = S();
  const BuildingTypeRecord* r = TypeRecord(type);
  if (!s.pool || !r || !ValidPlayer(owner) || !FiniteVector(position) || !FiniteQuaternion(orientation))
    return nullptr;
  Building* b = nullptr;
  if (handle == object_handle::kNone) {
    b = s.free.RemoveHead();
  } else {
    const uint32_t slot = object_handle::SlotOf(handle);
    // Kind and range are checked before the slot number indexes the pool.
    if (object_handle::KindOf(handle) != object_handle::kBuilding || slot >= kPoolSize) return nullptr;
    b = &s.pool[slot];
    if (!s.free.FindNode(b)) return nullptr;
    s.free.RemoveValue(b);
  }
  if (!b) return nullptr;
  if (!b->Init(type, owner, position, orientation, startComplete)) {
    // Back to the front, so a failed creation without a handle leaves the free order as it was and
    // the next one gets the same slot.
    s.free.PushFront(b);
    return nullptr;
  }
  s.live.Add(b);
  Player* p = PlayerManager::GetPlayer(owner);
  if (p) {
    p->statistics.Add(PlayerStatistics::kBuildingsBuilt);
    // A weapon of -1 means none, so one weapon in any of the three places makes the building count
    // as armed.
    if (r->weapon0 != -1 || r->weapon1 != -1 || r->weapon2 != -1)
      p->statistics.Add(PlayerStatistics::kArmedBuildingsBuilt);
    if (r->keyBuilding) p->countdownEnabled = 1;
    p->hadBuilding = p->hasBuildingNow = 1;
    p->UpdateAreaCentre();
  }
  InvalidateSight(owner);
  // Raised here so that LargestRadius covers every building created since the last reset.
  if (r->boundingRadius > s.largestRadius) s.largestRadius = r->boundingRadius;
  if (r->buildRadius > s.largestBuildRadius) s.largestBuildRadius = r->buildRadius;
  if (Services().clearObjectsUnder) Services().clearObjectsUnder(*b);
  // A type that spreads corruption starts growing it around itself.
  if (r->corruptionFlag) {
    CorruptionManager::SetBuildingCorruption(*b, false, Services().now ? Services().now() : 0);
  }
  return b;
}

void BuildingManager::DeleteBuilding(Building* b) {
  if (!b || !S().pool || b->IsInactive()) return;
  // The owner is read while the building still holds it, since the sight refresh comes after
  // Remove.
  const int32_t owner = b->GetOwner();
  b->Remove();
  ReturnToFree(b);
  InvalidateSight(owner);
}

// Changes type and owner in place, so the building keeps its slot and pointers to it stay usable.
// The returned pointer is b itself, or null when the change was refused.
Building* BuildingManager::MorphBuilding(Building* b, int32_t type, int32_t owner, bool keepPopulation) {
  const BuildingTypeRecord* to = TypeRecord(type);
  if (!b || b->IsDeadOrRemoved() || !to || !ValidPlayer(owner)) return nullptr;
  // Workers are sent off before the type changes, while the slot count and occupants are still
  // those of the old type.
  for (int32_t i = 0; i < b->GetWorkSlotCount(); ++i)
    if (Unit* u = b->GetWorkSlotOccupant(i)) {
      if (Services().releaseBuildingSlot) Services().releaseBuildingSlot(*u);
      b->SetWorkSlotOccupant(i, nullptr);
    }
  // Kept because Morph changes the owner, and both players' sight must be refreshed afterwards.
  const int32_t oldOwner = b->GetOwner();
  // The housing moves as it is held: mid-upgrade that is the old type's,
  // and the upgrade's end swaps it for the target's.
  const BuildingTypeRecord* from = b->HeldTypeRecord();
  // Taken before Morph so that the loss and the gain of housing follow the same answer. A complete
  // building of housing 10 that becomes one of 15 for another player costs the first 10 and gives
  // the second 15; with keepPopulation neither cap is touched here.
  const bool complete = b->GetState() == Building::kComplete;
  if (!keepPopulation && complete && from && from->housing > 0)
    if (Player* p = PlayerManager::GetPlayer(oldOwner)) p->RemovePopulationCap(uint32_t(from->housing));
  if (!b->Morph(type, owner, keepPopulation)) return nullptr;
  const BuildingTypeRecord* gained = b->HeldTypeRecord();
  if (!keepPopulation && complete && gained && gained->housing > 0)
    if (Player* p = PlayerManager::GetPlayer(owner)) p->AddPopulationCap(uint32_t(gained->housing));
  InvalidateSight(oldOwner);
  InvalidateSight(owner);
  return b;
}

void BuildingManager::DestroyAllOfPlayer(int32_t player) {
  if (!ValidPlayer(player)) return;
  // Killing takes each building out of the list, so collect first.
  Building* doomed[kPoolSize];
  // The array holds the whole pool, so the bound in the loop can never cut off a player's
  // buildings.
  uint32_t n = 0;
  Cursor c;
  for (Building* b = FirstBuildingOfPlayer(player, c); b && n < kPoolSize; b = NextBuildingOfPlayer(player, c))
    doomed[n++] = b;
  for (uint32_t i = 0; i < n; ++i) doomed[i]->Kill();
}

// Takes the exact slot out of the free list and puts it in the live list, without Init, statistics
// or a player list; filling the building is left to the caller. A slot in use, or a handle of
// another kind, gives null.
Building* BuildingManager::RestoreSlot(ObjectHandle handle) {
  State& s = S();
  const uint32_t slot = object_handle::SlotOf(handle);
  if (!s.pool || object_handle::KindOf(handle) != object_handle::kBuilding || slot >= kPoolSize) return nullptr;
  Building* b = &s.pool[slot];
  if (!s.free.FindNode(b)) return nullptr;
  s.free.RemoveValue(b);
  s.live.Add(b);
  return b;
}

// The player is passed in here, whereas AddPlayerBuilding reads the owner from the building.
void BuildingManager::AddToPlayerList(int32_t player, Building* b) { S().players.Add(player, b); }

// ---- tick and frame ----

void BuildingManager::UpdateAll(uint32_t now, uint32_t tickCount) {
  State& s = S();
  if (!s.pool) return;
  // Ordered by ByLastProduction, as Sort would order it, from the copies of
  // the times.
  const Z_KeyedListSort<Building>::Scratch scratch{s.sortEntries, s.sortPositionOf, s.sortFromAt, s.sortNodes,
                                                   kPoolSize};
  // If the keyed sort declines, the list is sorted through ByLastProduction, which reads the times
  // from the buildings and yields the same ordering rule.
  if (!Z_KeyedListSort<Building>::Sort(s.live, true, &LastProduction, scratch)) s.live.Sort(true);
  // Cleared first and set again below by each building still standing, so a player whose last one
  // fell ends the tick without the flag. hadBuilding is not cleared.
  PlayerManager::ClearHasBuildingNow();
  // Done before the buildings update, so they see counts that already include this tick's units
  // and queues.
  RecomputeSpecialSlots();
  const bool census = Services().censusBuilding && UnitManager::IsCensusTick();
  Z_List<Building>::Node* cursor = nullptr;
  for (Building* b = s.live.FirstNode(cursor); b;) {
    // The next node is fetched before this building can leave the list; after ReturnToFree its own
    // node can no longer lead onward.
    Building* next = s.live.NextNode(cursor);
    if (!b->IsDeadOrRemoved()) {
      if (Player* p = PlayerManager::GetPlayer(b->GetOwner())) p->hadBuilding = p->hasBuildingNow = 1;
      if (census) Services().censusBuilding(*b);
    }
    // A destroyed building stays in the live list until this turns true, which is why many walks
    // also test IsDeadOrRemoved.
    if (b->IsRemovable(now)) {
      const int32_t owner = b->GetOwner();
      InvalidateSight(owner);
      b->Remove();
      ReturnToFree(b);
    } else {
      b->Update(now);
    }
    b = next;
  }
  // One tick in each period adds the buildings' sync values, after all updates. They are added in
  // live-list order, which is one reason the sort above has to be the same on every machine.
  if (tickCount % kSyncTickPeriod == kSyncTickPhase)
    for (Building* b = s.live.FirstNode(cursor); b; b = s.live.NextNode(cursor)) b->AddSyncValue();
}

void BuildingManager::FrameUpdate(uint32_t now) {
  State& s = S();
  // Unsigned subtraction stays right when the clock wraps round.
  const uint32_t elapsed = now - s.lastFrameTime;
  // The factor is 1/150: 30 ms give a step of 0.2, and 150 ms give 1.
  s.frameStep = float(elapsed) * 0.006666667f;
  s.lastFrameTime = now;
  FrameUpdateAll(now, elapsed);
}

void BuildingManager::FrameUpdateAll(uint32_t now, uint32_t elapsedMs) {
  State& s = S();
  Cursor c;
  for (Building* b = s.live.FirstNode(c); b; b = s.live.NextNode(c))
    if (IsLive(*b)) b->FrameUpdate(now, elapsedMs);
}

// Unlike the frame update, this takes the whole live list without asking IsLive.
void BuildingManager::PlayAnimationAll(int32_t index) {
  State& s = S();
  Cursor c;
  for (Building* b = s.live.FirstNode(c); b; b = s.live.NextNode(c)) b->PlayAnimation(index, -1);
}

float BuildingManager::FrameStep() { return S().frameStep; }
uint32_t BuildingManager::LastFrameTime() { return S().lastFrameTime; }

// Writes slot numbers from the head of the list, stops at the capacity and returns how many were
// written. Without a pool the answer is 0.
uint32_t BuildingManager::LiveSlotOrder(uint32_t* out, uint32_t capacity) {
  State& s = S();
  uint32_t n = 0;
  for (auto* node = s.pool ? s.live.Head() : nullptr; node && n < capacity; node = node->next)
    out[n++] = uint32_t(node->value - s.pool.get());
  return n;
}

// The order matters to whoever restores it, because it decides which slots later creations
// receive. OrderFreeSlots is the way back.
uint32_t BuildingManager::FreeSlotOrder(uint32_t* out, uint32_t capacity) {
  State& s = S();
  uint32_t n = 0;
  for (auto* node = s.pool ? s.free.Head() : nullptr; node && n < capacity; node = node->next)
    out[n++] = uint32_t(node->value - s.pool.get());
  return n;
}

// Puts the free list in a given order and restores each free slot's handle word. All entries are
// checked before anything changes, so a false result leaves the list as it was.
bool BuildingManager::OrderFreeSlots(const uint32_t* slots, const uint32_t* words, uint32_t count) {
  State& s = S();
  if (!s.pool || count != s.free.Count()) return false;
  std::vector<uint8_t> seen(kPoolSize, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t slot = slots[i];
    // Equal counts, no repeats and every slot free together prove that the input is a reordering
    // of the present list. With 4 and 7 free, the input 7, 7 fails at its second entry.
    if (slot >= kPoolSize || seen[slot] || !s.free.FindNode(&s.pool[slot])) return false;
    // A word must name the slot it is stored in and carry a generation within range, or later
    // handles to the slot would not resolve to it.
    if (object_handle::KindOf(words[i]) != object_handle::kBuilding || object_handle::SlotOf(words[i]) != slot ||
        object_handle::GenerationOf(words[i]) >= object_handle::kGenerationCount)
      return false;
    seen[slot] = 1;
  }
  s.free.Clear();
  for (uint32_t i = 0; i < count; ++i) {
    // Free slots carry the inactive bit whatever the given word says.
    s.pool[slots[i]].handle = words[i] | object_handle::kInactiveBit;
    s.free.Add(&s.pool[slots[i]]);
  }
  return true;
}
// The two radii can be larger than any building now standing, since they never shrink, so they are
// handed over instead of being worked out from the live list.
void BuildingManager::RestoreFigures(float largestRadius, float largestBuildRadius, float frameStep,
                                     uint32_t lastFrameTime) {
  State& s = S();
  s.largestRadius = largestRadius;
  s.largestBuildRadius = largestBuildRadius;
  s.frameStep = frameStep;
  s.lastFrameTime = lastFrameTime;
}

// ---- lookups ----

uint32_t BuildingManager::LiveCount() { return S().live.Count(); }
uint32_t BuildingManager::FreeCount() { return S().free.Count(); }

void BuildingManager::DropLimboUnit(const Unit* unit) {
  if (!unit || !S().pool) return;
  // Covers the whole pool, free slots included, so no building keeps a pointer to the unit.
  for (uint32_t i = 0; i < kPoolSize; ++i) S().pool[i].ForgetOccupant(unit);
}

// Returns the building whether or not the slot is in use; callers working from index values follow
// it with IsLive.
Building* BuildingManager::Slot(uint32_t i) { return S().pool && i < kPoolSize ? &S().pool[i] : nullptr; }

void BuildingManager::AddPlayerBuilding(Building* b) {
  // The owner must be set before this call, as it picks the list.
  if (b) S().players.Add(b->GetOwner(), b);
}
void BuildingManager::RemovePlayerBuilding(Building* b) { S().players.Remove(b); }
void BuildingManager::ClearPlayerLists() { S().players.Clear(); }
// The position is kept in the caller's cursor, so several walks can run side by side.
Building* BuildingManager::FirstBuildingOfPlayer(int32_t player, Cursor& cursor) {
  return S().players.First(player, cursor);
}
Building* BuildingManager::NextBuildingOfPlayer(int32_t player, Cursor& cursor) {
  return S().players.Next(player, cursor);
}

uint32_t BuildingManager::CountBuildingsOfPlayer(int32_t player) {
  uint32_t n = 0;
  Cursor c;
  for (Building* b = FirstBuildingOfPlayer(player, c); b; b = NextBuildingOfPlayer(player, c)) ++n;
  return n;
}

void BuildingManager::MarkSeen(const Building* b) {
  if (!b || !S().seen.BitCount()) return;
  const uint32_t slot = object_handle::SlotOf(b->GetHandle());
  if (slot < kPoolSize) S().seen.Set(slot, true);
}

// The range test also covers the time before Create, when there are no bits and every slot reads
// as unseen.
bool BuildingManager::IsSeen(uint32_t slot) { return slot < S().seen.BitCount() && S().seen.Test(slot); }

float BuildingManager::LargestRadius() { return S().largestRadius; }

float BuildingManager::LargestBuildRadius() { return S().largestBuildRadius; }

// ---- type and chain queries ----

bool BuildingManager::PlayerHasFinishedOfType(int32_t type, int32_t player) {
  // Matches the exact type, with no walk up the chain. Note the argument order: type first, then
  // player.
  Cursor c;
  for (Building* b = FirstBuildingOfPlayer(player, c); b; b = NextBuildingOfPlayer(player, c))
    if (b->GetType() == type && b->GetState() != Building::kUnderConstruction && !b->IsUpgrading()) return true;
  return false;
}

// True if any building in the chain stands for the type; a tag of -1 accepts every group. If 3
// upgrades to 4, a player with a finished 4 is answered yes for 3. With above, the walk starts at
// 4 instead.
static bool ChainHas(int32_t player, int32_t type, bool above, int32_t tag) {
  if (!ValidPlayer(player)) return false;
  return WalkChain(type, above, [&](int32_t t) {
    // StandsFor is given the type asked for, not the t being walked: only an upgrade that starts
    // from that type disqualifies a building.
    for (Building* b = S().buckets[player][t].first; b; b = b->bucketNext)
      if (StandsFor(*b, type) && (tag == -1 || b->groupTag == tag)) return true;
    return false;
  });
}

// The same walk as ChainHas, but the callback never stops it, so every bucket in the chain is
// counted.
static uint32_t ChainCount(int32_t player, int32_t type, int32_t tag) {
  uint32_t n = 0;
  if (!ValidPlayer(player)) return 0;
  WalkChain(type, false, [&](int32_t t) {
    for (Building* b = S().buckets[player][t].first; b; b = b->bucketNext)
      if (StandsFor(*b, type) && (tag == -1 || b->groupTag == tag)) ++n;
    return false;
  });
  return n;
}

bool BuildingManager::PlayerHasBuildingOfType(int32_t player, int32_t type) { return ChainHas(player, type, false, -1); }
bool BuildingManager::PlayerHasHigherOfChain(int32_t player, int32_t type) { return ChainHas(player, type, true, -1); }
uint32_t BuildingManager::CountFinishedOfTypeChain(int32_t player, int32_t type) { return ChainCount(player, type, -1); }

// Goes through the player's list instead of a bucket and compares the exact type, testing each
// building for construction or upgrade.
static uint32_t CountUnfinished(int32_t player, int32_t type, int32_t tag) {
  uint32_t n = 0;
  BuildingManager::Cursor c;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, c); b;
       b = BuildingManager::NextBuildingOfPlayer(player, c))
    if (b->GetType() == type && IsUnfinished(*b) && (tag == -1 || b->groupTag == tag)) ++n;
  return n;
}

bool BuildingManager::HasUnfinishedOfType(int32_t player, int32_t type) { return CountUnfinished(player, type, -1) > 0; }
uint32_t BuildingManager::CountUnfinishedOfType(int32_t player, int32_t type) {
  return CountUnfinished(player, type, -1);
}

static uint32_t CountUnfinishedChain(int32_t player, int32_t type, int32_t tag) {
  uint32_t n = 0;
  // Adds up one full pass over the player's buildings per type in the chain; the walk visits a
  // type once, so nothing is counted twice.
  WalkChain(type, false, [&](int32_t t) {
    n += CountUnfinished(player, t, tag);
    return false;
  });
  return n;
}

uint32_t BuildingManager::CountUnfinishedOfTypeChain(int32_t player, int32_t type) {
  return CountUnfinishedChain(player, type, -1);
}

// Starts a walk that NextUnfinishedOfType continues with the same cursor and the same type.
Building* BuildingManager::FirstUnfinishedOfType(int32_t player, int32_t type, Cursor& cursor) {
  for (Building* b = FirstBuildingOfPlayer(player, cursor); b; b = NextBuildingOfPlayer(player, cursor))
    if (b->GetType() == type && IsUnfinished(*b)) return b;
  return nullptr;
}

Building* BuildingManager::NextUnfinishedOfType(int32_t player, int32_t type, Cursor& cursor) {
  for (Building* b = NextBuildingOfPlayer(player, cursor); b; b = NextBuildingOfPlayer(player, cursor))
    if (b->GetType() == type && IsUnfinished(*b)) return b;
  return nullptr;
}

uint32_t BuildingManager::CountWithGroupTag(int32_t player, int32_t tag, bool onlyComplete) {
  // Over the live list: a destroyed building still counts until it is removed.
  uint32_t n = 0;
  Cursor c;
  // onlyComplete leaves out construction sites alone; a building being upgraded still counts.
  for (Building* b = S().live.FirstNode(c); b; b = S().live.NextNode(c))
    if (b->GetOwner() == player && b->groupTag == tag &&
        !(onlyComplete && b->GetState() == Building::kUnderConstruction))
      ++n;
  return n;
}

// Looks at this one type without its chain, and accepts a building that is being upgraded.
bool BuildingManager::BucketHasGroupTag(int32_t player, int32_t type, int32_t tag) {
  if (!ValidPlayer(player) || !ValidType(type)) return false;
  for (Building* b = S().buckets[player][type].first; b; b = b->bucketNext)
    if (b->groupTag == tag && !b->IsDeadOrRemoved()) return true;
  return false;
}

bool BuildingManager::PlayerHasBuildingOfTypeWithTag(int32_t player, int32_t type, int32_t tag) {
  return ChainHas(player, type, false, tag);
}
uint32_t BuildingManager::CountFinishedOfTypeChainWithTag(int32_t player, int32_t type, int32_t tag) {
  return ChainCount(player, type, tag);
}

uint32_t BuildingManager::CountUnfinishedOfTypeChainWithTag(int32_t player, int32_t type, int32_t tag) {
  return CountUnfinishedChain(player, type, tag);
}

// ---- production ----

uint32_t BuildingManager::CountUnitsInTraining(int32_t unitType, int32_t player) {
  // Adds queue entries, not buildings: two buildings with 3 and 1 of the unit queued give 4. Here
  // the type comes before the player, the reverse of IsUnitInTraining.
  uint32_t n = 0;
  Cursor c;
  for (Building* b = FirstBuildingOfPlayer(player, c); b; b = NextBuildingOfPlayer(player, c))
    if (b->GetTypeRecord() && b->GetTypeRecord()->trainsUnits) n += b->CountQueuedUnitsOfType(unitType);
  return n;
}

uint32_t BuildingManager::CountTechniquesInResearch(int32_t technique, int32_t player) {
  uint32_t n = 0;
  Cursor c;
  for (Building* b = FirstBuildingOfPlayer(player, c); b; b = NextBuildingOfPlayer(player, c))
    if (b->GetTypeRecord() && b->GetTypeRecord()->researchFlag) n += b->CountQueuedTechnique(technique);
  return n;
}

bool BuildingManager::IsUnitInTraining(int32_t player, int32_t unitType) {
  return CountUnitsInTraining(unitType, player) > 0;
}

void BuildingManager::SumFirstEntryCosts(int32_t player, uint32_t& food, uint32_t& ore, uint32_t& power) {
  // The totals are set to zero first, so the caller need not prepare them and a player without
  // buildings gets three zeros.
  food = ore = power = 0;
  Cursor c;
  for (Building* b = FirstBuildingOfPlayer(player, c); b; b = NextBuildingOfPlayer(player, c)) {
    const BuildingTypeRecord* r = b->GetTypeRecord();
    // Only the entry at the front of each queue is summed, and an empty queue gives null. Two
    // fronts costing 100 and 50 food make 150, whatever waits behind them.
    const ProductionQueue::Entry* e = b->Queue().At(0);
    if (!r || !e || !(r->trainsUnits || r->researchFlag)) continue;
    food += e->food;
    ore += e->ore;
    power += e->power;
  }
}

// ---- limits ----

void BuildingManager::ResetBuildingLimits(int32_t player) {
  if (!ValidPlayer(player)) return;
  for (int32_t t = 0; t < kTypeCount; ++t) {
    const BuildingTypeRecord* r = TypeRecord(t);
    // A type without a record gets 0, so a computer player can build none of it.
    S().limits[player][t] = r ? r->defaultBuildingLimit : 0;
  }
}

int32_t BuildingManager::GetBuildingLimit(int32_t player, int32_t type) {
  return ValidPlayer(player) && ValidType(type) ? S().limits[player][type] : 0;
}

void BuildingManager::SetBuildingLimit(int32_t player, int32_t type, int32_t limit) {
  if (ValidPlayer(player) && ValidType(type)) S().limits[player][type] = limit;
}

int32_t BuildingManager::GetBuildingLimitFor(int32_t player, int32_t type) {
  // Only computer players are held to the stored limit; for others the answer is -1, no limit.
  return PlayerManager::IsComputerPlayer(player) ? GetBuildingLimit(player, type) : -1;
}

bool BuildingManager::CanBuildMore(int32_t player, int32_t type) {
  // Unsigned, so the -1 of a player without a limit never stops anything.
  const uint32_t have = BucketCount(player, type) + CountUnfinishedOfType(player, type);
  // With a limit of 3, two in the bucket and one under construction make 3 < 3, which refuses a
  // fourth. A limit of -1 becomes 4294967295.
  return have < uint32_t(GetBuildingLimitFor(player, type));
}

// ---- buckets ----

void BuildingManager::AddToBucket(Building* b, bool notify) {
  // The inBucket test makes a second call harmless to the links. Owner and type pick the bucket
  // here and again on removal, so neither may change while the building is in one.
  if (!b || b->inBucket || !ValidPlayer(b->GetOwner()) || !ValidType(b->GetType())) return;
  Bucket& bucket = S().buckets[b->GetOwner()][b->GetType()];
  // Joins at the tail; in an empty bucket the building becomes both first and last.
  b->bucketPrev = bucket.last;
  b->bucketNext = nullptr;
  if (bucket.last) bucket.last->bucketNext = b;
  else bucket.first = b;
  bucket.last = b;
  ++bucket.count;
  b->inBucket = 1;
  // Only the local player is notified, and only when the caller asks for it.
  if (notify && b->GetOwner() == PlayerManager::GetLocalPlayerIndex() && Services().buildingFinishedNotice)
    Services().buildingFinishedNotice(b->position);
}

void BuildingManager::RemoveFromBucket(Building* b) {
  // Works only while the state is still kComplete, so a caller must take the building out before
  // changing its state.
  if (!b || !b->inBucket || b->GetState() != Building::kComplete) return;
  if (!ValidPlayer(b->GetOwner()) || !ValidType(b->GetType())) return;
  Bucket& bucket = S().buckets[b->GetOwner()][b->GetType()];
  // A missing neighbour means the building was at that end, and the bucket's own pointer moves
  // instead.
  if (b->bucketPrev) b->bucketPrev->bucketNext = b->bucketNext;
  else bucket.first = b->bucketNext;
  if (b->bucketNext) b->bucketNext->bucketPrev = b->bucketPrev;
  else bucket.last = b->bucketPrev;
  b->bucketNext = b->bucketPrev = nullptr;
  b->inBucket = 0;
  // Guards the unsigned count, which would otherwise wrap from 0 to 4294967295.
  if (bucket.count) --bucket.count;
}

uint32_t BuildingManager::BucketCount(int32_t player, int32_t type) {
  return ValidPlayer(player) && ValidType(type) ? S().buckets[player][type].count : 0;
}

Building* BuildingManager::BucketFirst(int32_t player, int32_t type) {
  return ValidPlayer(player) && ValidType(type) ? S().buckets[player][type].first : nullptr;
}

// ---- special unit slots ----

int32_t BuildingManager::GetSpecialSlots(int32_t player, int32_t kind) {
  return ValidPlayer(player) && kind >= 0 && kind < kSlotKinds ? S().specialSlots[player][kind] : 0;
}

void BuildingManager::NoteProductionTime(const Building& b) {
  State& s = S();
  // Ignores a building that is not in the pool, whose distance from the pool's start would be no
  // slot number. The tick's sort reads these copies, so a changed time has to be noted here before
  // it counts.
  if (!s.pool || &b < s.pool.get() || &b >= s.pool.get() + kPoolSize) return;
  s.productionTime[&b - s.pool.get()] = b.GetLastProductionTime();
}

// Counts each player's slots from the finished buildings, then takes one away for each unit and
// queued unit that needs one. Starting from zero every tick means nothing has to be given back
// when a unit or building is lost.
void BuildingManager::RecomputeSpecialSlots() {
  State& s = S();
  for (auto& row : s.specialSlots) row[0] = row[1] = 0;
  // Each type's record once, then every player's buckets of it (sums, so the
  // order of the walk changes nothing).
  for (int32_t t = 0; t < kTypeCount; ++t) {
    const BuildingTypeRecord* r = TypeRecord(t);
    // A kind other than 0 or 1 names no slot.
    if (!r || r->specialSlotKind < 0 || r->specialSlotKind >= kSlotKinds) continue;
    // These types grant their slots once per chain: the highest one counts.
    const bool onePerChain = t == 2 || t == 13 || (t >= 26 && t <= 31);
    for (int32_t p = 0; p < kPlayerCount; ++p) {
      bool finished = false;
      // One building that is not being upgraded is enough, and the search ends there. The grant is
      // per type held: three finished buildings of a type with amount 2 give 2, not 6.
      for (const Building* b = s.buckets[p][t].first; b && !finished; b = b->bucketNext) finished = !b->IsUpgrading();
      if (!finished) continue;
      // For these types a later one in the chain takes over the grant. A player holding both 26
      // and a type it upgrades to gets only the later one's slots.
      if (onePerChain && PlayerHasHigherOfChain(p, t)) continue;
      s.specialSlots[p][r->specialSlotKind] += r->specialSlotAmount;
    }
  }
  // Units only lower counts that are above 0: with none, the walk over
  // every unit and queue entry has nothing to do.
  bool anySlots = false;
  for (const auto& row : s.specialSlots) anySlots = anySlots || row[0] > 0 || row[1] > 0;
  if (!anySlots) return;
  // The slot kind of each unit type, looked up once per tick, not per unit.
  int8_t kindOf[UnitManager::kUnitTypeCount];
  for (int32_t t = 0; t < UnitManager::kUnitTypeCount; ++t) {
    const UnitTypeRecord* u = GetUnitTypeRecord(t);
    const int32_t kind = u && u->present ? u->specialSlotKind : -1;
    // -1 marks a unit type that takes no slot; a missing record or a kind out of range ends up
    // there too.
    kindOf[t] = int8_t(kind >= 0 && kind < kSlotKinds ? kind : -1);
  }
  auto use = [&s, &kindOf](int32_t player, int32_t unitType) {
    if (unitType < 0 || unitType >= UnitManager::kUnitTypeCount || !ValidPlayer(player)) return;
    const int32_t kind = kindOf[unitType];
    // Stops at 0, so with 2 slots and 3 units the answer is 0 rather than -1.
    if (kind >= 0 && s.specialSlots[player][kind] > 0) --s.specialSlots[player][kind];
  };
  for (const auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) use(n->value->GetOwner(), n->value->typeId);
  Cursor c;
  for (Building* b = s.live.FirstNode(c); b; b = s.live.NextNode(c))
    for (uint32_t i = 0; i < b->Queue().Count(); ++i) {
      const ProductionQueue::Entry* e = b->Queue().At(i);
      // Queued units take a slot as soon as they are in the queue, so orders in several buildings
      // cannot together exceed the slots.
      if (e->kind == 1) use(b->GetOwner(), e->id);
    }
}

// ---- burning buildings ----

Building* BuildingManager::FirstBurningOfPlayer(int32_t player) {
  Cursor c;
  for (Building* b = FirstBuildingOfPlayer(player, c); b; b = NextBuildingOfPlayer(player, c))
    if (b->IsBurning()) return b;
  return nullptr;
}

// Steps through the player's burning buildings in turn, one per call, and starts over after the
// last.
Building* BuildingManager::NextBurningOfPlayer(int32_t player) {
  State& s = S();
  const uint32_t count = CountBuildingsOfPlayer(player);
  if (count == 0) return nullptr;
  // The list may have shrunk since the cursor was stored.
  uint32_t start = s.burningCursor + 1;
  // With 5 buildings, the cursor at 3 and fires at positions 1 and 3, the search starts at 4,
  // finds none there and returns 1; the next call starts at 2 and returns 3.
  if (start >= count) start = 0;
  Building* found = nullptr;
  uint32_t foundAt = 0, i = 0;
  Building* wrapped = nullptr;
  uint32_t wrappedAt = 0;
  Cursor c;
  for (Building* b = FirstBuildingOfPlayer(player, c); b; b = NextBuildingOfPlayer(player, c), ++i) {
    if (!b->IsBurning()) continue;
    if (i >= start) {
      found = b;
      foundAt = i;
      break;
    }
    // Remembers the first fire before the start position, so wrapping round needs no second pass.
    if (!wrapped) {
      wrapped = b;
      wrappedAt = i;
    }
  }
  if (!found) {
    found = wrapped;
    foundAt = wrappedAt;
  }
  // With nothing burning the cursor stays where it was.
  if (found) s.burningCursor = foundAt;
  return found;
}

// ---- space ----

Building* BuildingManager::BuildingAtPoint(float x, float y) {
  ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kBuildings);
  if (!index.IsSetUp()) return nullptr;
  Building* found = nullptr;
  index.ForEachAtPoint(
      [](uint32_t value, void* user) {
        Building* b = BuildingManager::Slot(value);
        // The callback's true means go on and false means stop. Slots not in use are passed over,
        // so the first live building ends the search.
        if (!b || !IsLive(*b)) return true;
        *static_cast<Building**>(user) = b;
        return false;
      },
      &found, x, y, true);
  return found;
}

// Searches a square of halfSize around the point, so a building near a corner can be farther away
// than halfSize. A type of -1 accepts all types, and null means none was found.
Building* BuildingManager::NearestBuildingOfPlayer(const Z_Vector& at, int32_t player, int32_t type, float halfSize) {
  ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kBuildings);
  if (!index.IsSetUp() || !ValidPlayer(player)) return nullptr;
  auto clamp = [](float v, float top) { return v < 0.0f ? 0.0f : (v > top ? top : v); };
  const float w = index.Width() - 1.0f, h = index.Height() - 1.0f;
  // The square is cut to the index's area: at x = 4 with halfSize 10 it runs from 0 to 14, not
  // from -6.
  const Z_Rect rect(clamp(at.x - halfSize, w), clamp(at.y - halfSize, h), clamp(at.x + halfSize, w),
                    clamp(at.y + halfSize, h));
  struct Search {
    Z_Vector at;
    int32_t player, type;
    Building* best = nullptr;
    float bestDistance = kFarAway;
  } search{at, player, type};
  index.ForEachInRect(
      [](uint32_t value, void* user) {
        Search& s = *static_cast<Search*>(user);
        Building* b = BuildingManager::Slot(value);
        if (!b || !IsLive(*b) || b->GetOwner() != s.player || (s.type != -1 && b->GetType() != s.type)) return true;
        const float dx = b->position.x - s.at.x, dy = b->position.y - s.at.y;
        const float d = dx * dx + dy * dy;
        // Squared distances order the same way as real ones, so no root is taken. Of two equally
        // near buildings the first visited stays.
        if (d < s.bestDistance) {
          s.bestDistance = d;
          s.best = b;
        }
        return true;
      },
      &search, rect, false);
  return search.best;
}

bool BuildingManager::ReleaseGarrisonedUnit(Unit* unit) {
  if (!unit) return false;
  Cursor c;
  const int32_t owner = unit->GetOwner();
  // Only buildings of the unit's own owner are searched. The walk ends at the first that holds it,
  // straight after the release.
  for (Building* b = FirstBuildingOfPlayer(owner, c); b; b = NextBuildingOfPlayer(owner, c))
    if (b->GetTypeRecord() && b->GetTypeRecord()->garrisonFlag && b->IsGarrisoned(unit)) {
      b->UngarrisonUnit(unit);
      return true;
    }
  return false;
}

// ---- the cursor ----

Building* BuildingManager::FirstHitByRay(const Z_Vector& origin, const Z_Vector& direction, bool deep) {
  Cursor c;
  // Returns the first hit in live-list order, which need not be the one nearest to the ray's
  // origin.
  for (Building* b = S().live.FirstNode(c); b; b = S().live.NextNode(c))
    if (IsLive(*b) && b->HitByRay(origin, direction, deep)) return b;
  return nullptr;
}

void BuildingManager::HoverByRay(const Z_Vector& origin, const Z_Vector& direction, bool cursorBlocked) {
  Cursor c;
  for (Building* b = S().live.FirstNode(c); b; b = S().live.NextNode(c)) {
    if (!IsLive(*b)) continue;
    // Every building the ray hits is hovered, not just one. With the cursor blocked none is, and
    // those still marked are unhovered.
    if (!cursorBlocked && b->HitByRay(origin, direction, false)) b->SetHovered(true);
    else if (b->IsHovered()) b->Unhover();
  }
}

Building* BuildingManager::GetSelected() {
  Cursor c;
  for (Building* b = S().live.FirstNode(c); b; b = S().live.NextNode(c))
    if (b->IsSelected()) return b;
  return nullptr;
}

namespace {
// A building the cursor may hover: live and seen by the local player.
bool IsSeenLive(const Building& b) {
  // Without the sight service every live building counts as seen.
  return IsLive(b) && (!Services().seenByLocalPlayer || Services().seenByLocalPlayer(b));
}
}  // namespace

Building* BuildingManager::SelectByRay(const Z_Vector& origin, const Z_Vector& direction, bool shiftHeld) {
  // With shift held, an existing selection is left exactly as it is and nothing new is picked.
  if (shiftHeld && GetSelected()) return nullptr;
  Cursor c;
  // Hover and selection are cleared in a pass of their own, because the loop below leaves at the
  // first hit and would miss the buildings after it.
  for (Building* b = S().live.FirstNode(c); b; b = S().live.NextNode(c)) {
    b->Unhover();
    b->Deselect();
  }
  for (Building* b = S().live.FirstNode(c); b; b = S().live.NextNode(c)) {
    if (!IsLive(*b) || b->IsDeadOrRemoved()) continue;
    if (Services().seenByLocalPlayer && !Services().seenByLocalPlayer(*b)) continue;
    if (b->HitByRay(origin, direction, false)) {
      b->Select();
      return b;
    }
  }
  return nullptr;
}

Building* BuildingManager::LastSeenInScreenRect(const Z_Rect& screen) {
  Cursor c;
  Building* last = nullptr;
  // The same test as in SelectByRect, so this tells which building that call would pick without
  // changing any selection.
  for (Building* b = S().live.FirstNode(c); b; b = S().live.NextNode(c))
    if (IsSeenLive(*b) && !b->IsDeadOrRemoved() && b->IsInScreenRect(screen)) last = b;
  return last;
}

Building* BuildingManager::SelectByRect(const Z_Rect& screen, bool shiftHeld) {
  if (shiftHeld && GetSelected()) return nullptr;
  Cursor c;
  Building* last = nullptr;
  for (Building* b = S().live.FirstNode(c); b; b = S().live.NextNode(c)) {
    b->Unhover();
    b->Deselect();
    if (IsSeenLive(*b) && !b->IsDeadOrRemoved() && b->IsInScreenRect(screen)) last = b;
  }
  // Selected only after the loop, once all the others are deselected, so just the last match in
  // list order ends up selected.
  if (last) last->Select();
  return last;
}

void BuildingManager::HoverByRect(float x0, float y0, float x1, float y1) {
  // Sorts the corners, so the rectangle can be dragged in any direction: (300, 200) to (100, 50)
  // becomes 100, 50, 300, 200.
  const Z_Rect screen(std::fmin(x0, x1), std::fmin(y0, y1), std::fmax(x0, x1), std::fmax(y0, y1));
  Cursor c;
  for (Building* b = S().live.FirstNode(c); b; b = S().live.NextNode(c)) {
    if (IsSeenLive(*b) && b->IsInScreenRect(screen)) b->SetHovered(true);
    else if (b->IsHovered()) b->Unhover();
  }
}

// ---- type averages ----

float BuildingManager::AttackWeight() { return S().attackWeight; }
// Like the other two weights, this is worked out in Create and stays the same through level
// resets.
float BuildingManager::DefenceWeight() { return S().defenceWeight; }
float BuildingManager::HitPointWeight() { return S().hitPointWeight; }
