/*
 * Owns the pool of places, keeps each active one paid, captured and gathered from tick to tick,
 * and answers what bonus a player or unit gets from them. Records move between a free and an
 * active list; Update then runs payment, capture and gathering for each active place that has a
 * type and a carrier. QueryEffect doesn't walk that list but a flat copy of kinds and pointers,
 * which RebuildHot must renew after a change to the active list or to an effect kind. Capture and
 * gathering share one unit buffer, so each finishes with it before the next begins.
 */
#include "buildings/PlaceOfPowerManager.h"

#include <new>

#include "buildings/Building.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/TimeUtil.h"
#include "foundation/Z_List.h"
#include "foundation/Z_Random.h"
#include "scene/HandleLookups.h"
#include "scene/SynchronisedRandoms.h"
#include "units/Unit.h"
#include "units/UnitAreaQuery.h"

namespace {

// A record is in one of the two lists, and its position in the pool array is its index.
struct State {
  PlaceOfPower* pool = nullptr;
  Z_List<PlaceOfPower> free;
  Z_List<PlaceOfPower> active;
  bool initialised = false;
  // The units index's answer for one square, kept between calls so that a
  // tick allocates nothing.
  Unit* gathered[UnitAreaQuery::kMaxUnits] = {};
  // The active places in list order with their effect kinds, side by side:
  // the queries skip the places of other kinds without touching them.
  struct Hot {
    int32_t kind;
    PlaceOfPower* place;
  };
  Hot hot[PlaceOfPowerManager::kPoolSize] = {};
  uint32_t hotCount = 0;
};

State& S() {
  static State s;
  return s;
}

PlaceOfPowerServices g_services;

bool IsPlayer(int32_t p) { return p >= 0 && p < PlaceOfPowerManager::kPlayerCount; }
bool Allied(int32_t a, int32_t b) { return IsPlayer(a) && IsPlayer(b) && PlayerManager::AreAllied(a, b); }

// Null for a negative type and for a record that isn't marked present, so callers need only one
// test.
const PlaceOfPowerTypeRecord* TypeRecord(int32_t type) {
  if (type < 0) return nullptr;
  const PlaceOfPowerTypeRecord* r = GetPlaceOfPowerTypeRecord(type);
  return r && r->present ? r : nullptr;
}

// Copies the active list in its own order, so products and sums of floats are formed in the same
// order as by a walk of the list.
void RebuildHot() {
  State& s = S();
  s.hotCount = 0;
  for (auto* n = s.active.Head(); n && s.hotCount < PlaceOfPowerManager::kPoolSize; n = n->next)
    s.hot[s.hotCount++] = State::Hot{n->value->effectKind, n->value};
}

// Every record free again, the free list in index order.
void ReturnAll() {
  State& s = S();
  s.active.Clear();
  s.free.Clear();
  if (!s.pool) return;
  for (uint32_t i = 0; i < PlaceOfPowerManager::kPoolSize; ++i) {
    s.pool[i].Clear();
    // Clear does not touch the index, so it is set here, once the array exists; FreeOrder and
    // OrderFree rely on it.
    s.pool[i].index = int32_t(i);
    s.free.Add(&s.pool[i]);
  }
  RebuildHot();
}

// The record is looked up before a slot is taken, so an unknown type leaves the free list
// unchanged. Null also when no slot is free.
PlaceOfPower* Take(int32_t type) {
  const PlaceOfPowerTypeRecord* r = TypeRecord(type);
  if (!r) return nullptr;
  State& s = S();
  PlaceOfPower* p = s.free.RemoveHead();
  if (!p) return nullptr;
  p->Clear();
  p->type = type;
  p->typeRecord = r;
  p->radius = r->radius;
  p->effectKind = r->effectKind;
  // IsGlobal reads typeRecord, so this has to follow the assignment above.
  p->global = p->IsGlobal();
  s.active.Add(p);
  RebuildHot();
  return p;
}

// Unlinks the active node, so a caller that walks the active list must have read the next node
// already. Rebuilding the flat copy keeps the queries from reaching the cleared record.
void Release(PlaceOfPower* p) {
  State& s = S();
  s.active.RemoveValue(p);
  p->Clear();
  s.free.Add(p);
  RebuildHot();
}

float GroundDistanceSquared(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Whether the place counts for the player's query: an owner allied with the
// player and either a global place or a unit (type) that passes its filter.
// With a unit, a range-limited place reaches only the units it gathered.
// The relation test of the queries, without the calls: both records
// present and each counting the other as an ally (or the same player).
bool AlliedForQuery(int32_t owner, int32_t player) {
  if (!IsPlayer(owner) || !IsPlayer(player)) return false;
  if (owner == player) return true;
  const Player& a = PlayerManager::players[owner];
  const Player& b = PlayerManager::players[player];
  // Both directions must agree. For owner 2 and player 5, bit 5 of the owner's mask and bit 2 of
  // the player's mask must both be set.
  return a.index != -1 && b.index != -1 && (a.allianceMask >> player & 1u) && (b.allianceMask >> owner & 1u);
}

bool Counts(const PlaceOfPower& place, int32_t kind, int32_t player, const Unit* unit, int32_t unitType) {
  if (place.effectKind != kind || !place.typeRecord || !AlliedForQuery(place.owner, player)) return false;
  const bool global = place.global;
  // For these two kinds the list names the types the bonus concerns, not the units that receive
  // it. PassesTypeFilter would accept everything here, because a global place is open to all unit
  // types, so the list is searched directly.
  if (kind == PlaceOfPowerManager::kDamageToListedTypes || kind == PlaceOfPowerManager::kDamageBonusToListedTypes) {
    if (!global || unitType < 0) return false;
    for (int32_t listed : place.typeRecord->unitTypes)
      if (listed == unitType) return true;
    return false;
  }
  if (global) return true;
  // A given unit is tested against the gathered list of a range-limited place; otherwise its type
  // is enough.
  if (unit) return place.typeRecord->rangeLimited ? place.AffectsUnit(*unit) : place.PassesTypeFilter(unitType);
  // With only a type to go by, distance cannot be tested, so a range-limited place counts for any
  // type that passes its filter.
  return unitType >= 0 && place.PassesTypeFilter(unitType);
}

// Folds the matching places into one number. Factors of 1.25 and 1.2 give 1.5, amounts of 2 and 3
// give 5; without a matching place a product kind gives 1 and a sum kind 0.
float Combine(int32_t kind, int32_t player, const Unit* unit, int32_t unitType) {
  const bool product = PlaceOfPowerManager::IsProductKind(kind);
  // A kind in neither group gives 1, which changes nothing when used as a factor.
  if (!product && !PlaceOfPowerManager::IsSumKind(kind)) return 1.0f;
  float result = product ? 1.0f : 0.0f;
  int32_t amounts = 0;
  const State& s = S();
  for (uint32_t i = 0; i < s.hotCount; ++i) {
    if (s.hot[i].kind != kind) continue;
    const PlaceOfPower& place = *s.hot[i].place;
    // The carrier lookup comes last, so handles are resolved only for places that already count.
    if (!Counts(place, kind, player, unit, unitType) || !place.HasCarrier()) continue;
    if (product) result = result * place.typeRecord->effectFactor;
    else if (kind == PlaceOfPowerManager::kRegeneration) result = result + place.typeRecord->effectFactor;
    else amounts += place.typeRecord->effectAmount;
  }
  // Regeneration is the one sum kind that adds the fractional effectFactor; the others add whole
  // amounts, turned into a float only here.
  return product || kind == PlaceOfPowerManager::kRegeneration ? result : float(amounts);
}

}  // namespace

PlaceOfPowerServices& PlaceOfPowerServices::Get() { return g_services; }
void PlaceOfPowerServices::Reset() { g_services = PlaceOfPowerServices{}; }

// Kinds whose places multiply. A new kind must be entered here or in IsSumKind, or QueryEffect
// answers 1 for it.
bool PlaceOfPowerManager::IsProductKind(int32_t kind) {
  switch (kind) {
    case kPowerGain: case kMissileDamage: case kMissileRange: case kMeleeDamage: case kMaxHealth:
    case kResearchCost: case kSight: case kAllDamage: case kSpeed: case kDamageToListedTypes: case kExperience:
    case kDamageToBuildings:
      return true;
    default: return false;
  }
}

bool PlaceOfPowerManager::IsSumKind(int32_t kind) {
  switch (kind) {
    case kArmour: case kRegeneration: case kDamageBonus: case kOreCost: case kFoodCost: case kPowerCost:
    case kDamageBonusToListedTypes:
      return true;
    default: return false;
  }
}

// Starts with Shutdown, so calling it again begins with a fresh pool. The lists are set up before
// ReturnAll, which fills the free list.
bool PlaceOfPowerManager::Init() {
  Shutdown();
  State& s = S();
  s.pool = new (std::nothrow) PlaceOfPower[kPoolSize];
  if (!s.pool) return false;
  s.free.Init(kPoolSize, 16);
  s.active.Init(kPoolSize, 16);
  for (uint32_t i = 0; i < kPoolSize; ++i) s.pool[i].affectedUnits.Init(15, 15);
  ReturnAll();
  s.initialised = true;
  return true;
}

// The lists are freed first because their nodes point into the pool.
void PlaceOfPowerManager::Shutdown() {
  State& s = S();
  s.active.FreeAll();
  s.free.FreeAll();
  delete[] s.pool;
  s.pool = nullptr;
  s.initialised = false;
}

void PlaceOfPowerManager::Reset() { ReturnAll(); }
bool PlaceOfPowerManager::IsInitialised() { return S().initialised; }

// The handle is stored without being resolved; HasCarrier finds out later whether something stands
// behind it. The place starts without an owner.
PlaceOfPower* PlaceOfPowerManager::CreateAtObject(int32_t type, ObjectHandle object) {
  if (object == object_handle::kNone) return nullptr;
  PlaceOfPower* p = Take(type);
  if (p) p->object = object;
  return p;
}

PlaceOfPower* PlaceOfPowerManager::CreateAtBuilding(int32_t type, ObjectHandle building) {
  if (building == object_handle::kNone) return nullptr;
  PlaceOfPower* p = Take(type);
  if (p) p->building = building;
  return p;
}

void PlaceOfPowerManager::RemoveAtObject(ObjectHandle object) {
  if (object == object_handle::kNone) return;
  for (auto* n = S().active.Head(); n;) {
    // Release takes the current node out of the list, so the next one is read beforehand. The walk
    // goes on after a match and removes every place with this handle.
    auto* next = n->next;
    if (n->value->object == object) Release(n->value);
    n = next;
  }
}

void PlaceOfPowerManager::RemoveAtBuilding(ObjectHandle building) {
  if (building == object_handle::kNone) return;
  for (auto* n = S().active.Head(); n;) {
    auto* next = n->next;
    if (n->value->building == building) Release(n->value);
    n = next;
  }
}

// Gives a loader the exact slot it asks for, or null when the slot is in use. The record is active
// but has no type yet: the queries find no kind to match and Update skips it until
// SetTypeAfterLoad succeeds.
PlaceOfPower* PlaceOfPowerManager::TakeByIndex(int32_t index) {
  State& s = S();
  if (!s.pool || index < 0 || index >= int32_t(kPoolSize)) return nullptr;
  PlaceOfPower* p = &s.pool[index];
  auto* node = s.free.FindNode(p);
  if (!node || !p->IsFree()) return nullptr;
  s.free.Remove(node);
  s.active.Add(p);
  RebuildHot();
  return p;
}

// Fills the same fields that Take copies from the record. An unknown type returns false before
// anything in the place is changed.
bool PlaceOfPowerManager::SetTypeAfterLoad(PlaceOfPower& p, int32_t type) {
  const PlaceOfPowerTypeRecord* r = TypeRecord(type);
  if (!r) return false;
  p.type = type;
  p.typeRecord = r;
  p.radius = r->radius;
  p.effectKind = r->effectKind;
  p.global = p.IsGlobal();
  RebuildHot();
  return true;
}

PlaceOfPower* PlaceOfPowerManager::First() {
  auto* n = S().active.Head();
  return n ? n->value : nullptr;
}

// Looks the place up in the list again, so each step costs a search, and a place that has been
// released meanwhile gives null and ends the walk.
PlaceOfPower* PlaceOfPowerManager::Next(const PlaceOfPower* place) {
  auto* n = place ? S().active.FindNode(place) : nullptr;
  return n && n->next ? n->next->value : nullptr;
}

uint32_t PlaceOfPowerManager::ActiveCount() { return S().active.Count(); }

PlaceOfPower* PlaceOfPowerManager::Slot(int32_t index) {
  State& s = S();
  return s.pool && index >= 0 && index < int32_t(kPoolSize) ? &s.pool[index] : nullptr;
}

PlaceOfPower* PlaceOfPowerManager::FindAtObject(ObjectHandle object) {
  for (auto* n = S().active.Head(); n; n = n->next)
    if (n->value->object == object && object != object_handle::kNone) return n->value;
  return nullptr;
}

PlaceOfPower* PlaceOfPowerManager::FindAtBuilding(ObjectHandle building) {
  for (auto* n = S().active.Head(); n; n = n->next)
    if (n->value->building == building && building != object_handle::kNone) return n->value;
  return nullptr;
}

// Stops at the capacity without a sign that more slots remain, so the caller's array should have
// room for the whole pool.
uint32_t PlaceOfPowerManager::FreeOrder(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (auto* node = S().free.Head(); node && n < capacity; node = node->next) out[n++] = uint32_t(node->value->index);
  return n;
}

// Accepts only a permutation of the current free slots and checks all of it before it touches the
// list. A slot is 1 while free and 2 once named: with slots 3 and 7 free, the order 7, 7 fails at
// its second entry.
bool PlaceOfPowerManager::OrderFree(const uint32_t* order, uint32_t count) {
  State& s = S();
  if (!s.pool || count != s.free.Count()) return false;
  uint8_t isFree[kPoolSize] = {};
  for (auto* node = s.free.Head(); node; node = node->next) isFree[node->value->index] = 1;
  for (uint32_t k = 0; k < count; ++k) {
    if (order[k] >= kPoolSize || isFree[order[k]] != 1) return false;
    isFree[order[k]] = 2;
  }
  s.free.RemoveAll();
  for (uint32_t k = 0; k < count; ++k) s.free.Add(&s.pool[order[k]]);
  return true;
}

bool PlaceOfPowerManager::PlayerOwnsAny(int32_t player) {
  if (!IsPlayer(player)) return false;
  for (auto* n = S().active.Head(); n; n = n->next)
    if (n->value->owner == player && n->value->HasCarrier()) return true;
  return false;
}

// Adds points for the whole periods that have passed since the last payment or owner change, and
// only in game type 3.
void PlaceOfPowerManager::Pay(PlaceOfPower& place, uint32_t now) {
  const PlaceOfPowerServices& s = g_services;
  if (s.gameOver && s.gameOver()) return;
  if (!s.gameType || s.gameType() != 3) return;
  if (!place.paymentStarted || place.owner == -1 || place.owner == kNature) return;
  const GameParametersRecord* g = PlayerManager::parameters;
  const int32_t interval = g ? g->placeOfPowerPeriod : 0;
  // Without a positive interval nothing is ever due.
  if (interval <= 0) return;
  const uint32_t elapsed = ElapsedGameTime(now, place.lastPayment);
  // Multiplied in 64 bits, because an interval above 4,294,967 seconds would overflow 32 bits in
  // milliseconds.
  if (uint64_t{elapsed} < uint64_t(interval) * 1000u) return;
  Player* owner = PlayerManager::GetPlayer(place.owner);
  if (owner) {
    // With an interval of 60 and 10 points, 125,000 ms make 125 / 60 = 2 periods and 20 points.
    // The test above ensures at least one period.
    const int64_t points = int64_t(elapsed / 1000u / uint32_t(interval)) * int64_t(g->placeOfPowerPoints);
    // Summed in 64 bits and then held within the 32-bit range, so a very high score stops at the
    // limit instead of wrapping round.
    const int64_t score = int64_t(owner->placeOfPowerScore) + points;
    owner->placeOfPowerScore = score > INT32_MAX ? INT32_MAX : (score < INT32_MIN ? INT32_MIN : int32_t(score));
  }
  // The clock restarts at the present time, so the 5 seconds left over in that example are not
  // carried into the next period.
  place.lastPayment = now;
}

// Gives the place to a player with living units inside the radius, provided no two players present
// are enemies. An owner who is present keeps it, even beside allies.
void PlaceOfPowerManager::Capture(PlaceOfPower& place) {
  const PlaceOfPowerServices& s = g_services;
  Building* carrierBuilding =
      place.building != object_handle::kNone ? GetBuildingByHandle(place.building) : nullptr;
  if (carrierBuilding && carrierBuilding->GetType() == kCatapultBuildingType && s.gameType && s.gameType() == 4 &&
      s.catapultLocked && s.catapultLocked(*carrierBuilding))
    return;
  Z_Vector at;
  if (!place.GetPosition(at)) return;
  State& st = S();
  const float r2 = place.radius * place.radius;
  const uint32_t n = UnitAreaQuery::GatherUnits(at, place.radius, st.gathered, UnitAreaQuery::kMaxUnits);
  bool present[kPlayerCount] = {};
  for (uint32_t i = 0; i < n; ++i) {
    const Unit* u = st.gathered[i];
    if (u->IsDeadOrDying() || !IsPlayer(u->GetOwner())) continue;
    // The gathered units cover a square, and this cuts it to the circle. With a radius of 10, a
    // unit 8 away on both axes has 128 against 100 and is left out; one exactly on the edge
    // counts.
    if (GroundDistanceSquared(u->position, at) > r2) continue;
    present[u->GetOwner()] = true;
  }
  int32_t count = 0;
  for (bool p : present) count += p ? 1 : 0;
  if (count > 0) {
    bool contested = false;
    // Each pair of present players is tested once; the first pair of enemies settles it, and the
    // place then keeps its owner.
    for (int32_t a = 0; a < kPlayerCount && !contested; ++a)
      for (int32_t b = a + 1; b < kPlayerCount && present[a]; ++b)
        if (present[b] && PlayerManager::AreEnemies(a, b)) {
          contested = true;
          break;
        }
    if (!contested && (place.owner == -1 || !IsPlayer(place.owner) || !present[place.owner])) {
      // The draw comes from the synchronised generator, so every machine picks the same player. It
      // is made only when there is a choice, and that condition must be the same on all machines
      // or their generators would drift apart.
      const uint32_t k =
          count > 1 ? SynchronisedRandoms::PurposeAt(SynchronisedRandoms::kPlacesOfPower)->Below(uint32_t(count)) : 0;
      uint32_t seen = 0;
      for (int32_t p = 0; p < kPlayerCount; ++p) {
        if (!present[p]) continue;
        // Counts through the present players up to the drawn one: with players 1, 4 and 6 present
        // and k = 1, player 4 gets the place.
        if (seen++ == k) {
          place.SetOwner(p);
          break;
        }
      }
    }
  }
  // Checked even when nobody stands near the place, and after the capture above, so a defeated
  // owner loses it in the same tick. OwnerChanged expects the new owner to be stored already.
  if (IsPlayer(place.owner)) {
    const Player* owner = PlayerManager::GetPlayer(place.owner);
    if (!owner || owner->defeated) {
      const int32_t old = place.owner;
      place.owner = -1;
      place.OwnerChanged(old, -1);
    }
  }
}

void PlaceOfPowerManager::GatherAffected(PlaceOfPower& place) {
  // Emptied before the early returns, so a place without an owner or a position is left with no
  // affected units rather than last tick's.
  place.ClearAffected();
  const bool byPresence = place.typeRecord && place.typeRecord->capturedByPresence;
  if (byPresence && place.owner == -1) return;
  Z_Vector at;
  if (!place.GetPosition(at)) return;
  State& st = S();
  const float r2 = place.radius * place.radius;
  const uint32_t n = UnitAreaQuery::GatherUnits(at, place.radius, st.gathered, UnitAreaQuery::kMaxUnits);
  for (uint32_t i = 0; i < n; ++i) {
    Unit* u = st.gathered[i];
    if (u->IsDeadOrDying() || object_handle::IsInactive(ObjectHandle(u->GetHandle()))) continue;
    if (!place.PassesTypeFilter(u->GetTypeId())) continue;
    // Only places captured by presence ask for an alliance. Any other range-limited place lists
    // the units of all owners that pass its type filter.
    if (byPresence && !Allied(place.owner, u->GetOwner())) continue;
    if (GroundDistanceSquared(u->position, at) > r2) continue;
    place.AddAffected(u);
  }
}

void PlaceOfPowerManager::Update(uint32_t now) {
  // Records taken back by index get their type from the loader: the kinds
  // are read again each tick.
  for (auto* n = S().active.Head(); n; n = n->next)
    if (n->value->typeRecord) n->value->effectKind = n->value->typeRecord->effectKind;
  RebuildHot();
  for (auto* n = S().active.Head(); n; n = n->next) {
    PlaceOfPower& place = *n->value;
    // A place whose carrier has gone waits for its removal; one taken back by
    // index waits for its type.
    if (!place.typeRecord || !place.HasCarrier()) {
      place.ClearAffected();
      continue;
    }
    // Payment comes before capture because an owner change restarts the clock: the holder gets a
    // period that falls due in this tick. Gathering comes last so that it uses the owner the
    // capture has settled.
    Pay(place, now);
    if (place.typeRecord->capturedByPresence) Capture(place);
    if (place.typeRecord->rangeLimited) GatherAffected(place);
  }
}

// Tints every carrier afresh with its present owner, the object first and the building only when
// no object is found.
void PlaceOfPowerManager::RefreshColours() {
  const PlaceOfPowerServices& s = g_services;
  if (!s.tintCarrier) return;
  for (auto* n = S().active.Head(); n; n = n->next) {
    const PlaceOfPower& place = *n->value;
    if (place.object != object_handle::kNone && FindObjectByHandle(place.object))
      s.tintCarrier(place.object, place.owner);
    else if (place.building != object_handle::kNone && GetBuildingByHandle(place.building))
      s.tintCarrier(place.building, place.owner);
  }
}

// With neither unit nor type, only global places can count, and the two kinds for listed types
// find none.
float PlaceOfPowerManager::QueryEffect(int32_t kind, int32_t player) { return Combine(kind, player, nullptr, -1); }

// The unit lets range-limited places count when they have gathered it, so the answer is as fresh
// as the last gathering.
float PlaceOfPowerManager::QueryEffect(int32_t kind, int32_t player, const Unit& unit) {
  return Combine(kind, player, &unit, unit.GetTypeId());
}

float PlaceOfPowerManager::QueryEffect(int32_t kind, int32_t player, int32_t unitType) {
  return Combine(kind, player, nullptr, unitType);
}
