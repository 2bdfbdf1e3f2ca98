// Whom a unit fights when nobody told it: the automatic target searches of
// idle, guarding and stand-ground units, the search for an enemy already in
// reach, the healer's search for a wounded ally, the innate ability's
// search, and the call for help that rallies idle allies against an
// attacker. Lockstep simulation code: candidates are visited in the unit
// index's order and kept in the candidate lists' order; the lists and the
// call for help's visited and responder lists are module state, and no
// search runs inside another.
#include <cmath>

#include "foundation/TimeUtil.h"
#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "units/Unit.h"
#include "units/UnitAreaQuery.h"
#include "units/UnitCandidateList.h"
#include "units/UnitCombatServices.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderPool.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"
#include "units/UnitTickServices.h"

namespace {

using TargetingState = UnitOrderController::State;

constexpr int32_t kOIdle = 0, kOStandGround = 1, kOGuardObject = 2, kOGuardLocation = 3, kOAttackBuilding = 7,
                  kOAttackUnit = 9;
constexpr int32_t kSIdle = 0, kSMove = 4;
constexpr uint32_t kTargetingUnitSpotFlags = 63;
constexpr uint32_t kTargetingAllFlags = 0xFFFFFFFFu;
constexpr uint32_t kBackAwayFlags = 39;
constexpr float kWoundedFraction = 0.75f;
constexpr float kLastTargetBias = 4.0f;
constexpr float kBuildingBias = 25.0f;
constexpr float kSuborderReach = 2.0f;
constexpr float kInRangeMargin = 2.0f;
constexpr float kStandStillSquared = 1e-08f;
constexpr float kBackAwayFactor = 1.5f;

UnitCombatServices& TargetingC() { return UnitCombatServices::Get(); }

UnitCandidateList g_unitList(24);
UnitCandidateList g_buildingList(8);

bool Enemies(int32_t a, int32_t b) { return UnitOrderServices::Enemies(a, b); }
bool TargetingSeesUnit(int32_t player, const Unit& u) { return !TargetingC().unitInSight || TargetingC().unitInSight(player, u); }
bool SeesBuilding(int32_t player, uint32_t b) { return !TargetingC().buildingInSight || TargetingC().buildingInSight(player, b); }
bool TargetingReachable(const Unit& u, const Z_Vector& p) { return !TargetingC().isReachable || TargetingC().isReachable(u, p); }

float TargetingPlanarSquared(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

float LoweredBy(float key, float bias) {
  const float k = key - bias;
  return k < 0.0f ? 0.0f : k;
}

bool BuildingView(uint32_t handle, CombatSiteView& v) { return TargetingC().buildingView && TargetingC().buildingView(handle, v); }

Unit* UnitInSlot(uint32_t slot) { return UnitManager::GetUnitSlot(static_cast<int32_t>(slot)); }

uint32_t TargetingHandleOf(const Unit& u) { return static_cast<uint32_t>(u.GetHandle()); }

// ---- candidate filters ----

// What a candidate search knows of the unit searching, fixed while it runs
// (every filter only reads).
struct Searcher {
  const Unit* s;
  float radiusSquared;
  bool planar;  // a unit with a missile weapon measures in the ground plane
  // Whether the owners 0..kOwners-1 are its enemies: 0 no, 1 yes, -1 not
  // asked yet. The players' relations cannot change during one search.
  static constexpr int32_t kOwners = 16;
  int8_t enemy[kOwners];

  Searcher(const Unit& unit, float r)
      : s(&unit), radiusSquared(r * r), planar(unit.GetMissileWeaponType() != -1) {
    for (int8_t& e : enemy) e = -1;
  }
  // Known not to be an enemy (no call: an owner not asked yet is not known).
  bool KnownNotEnemy(int32_t owner) const { return owner >= 0 && owner < kOwners && enemy[owner] == 0; }
  bool EnemyOwner(int32_t owner) {
    if (owner < 0 || owner >= kOwners) return Enemies(s->owner, owner);
    int8_t& e = enemy[owner];
    if (e < 0) e = Enemies(s->owner, owner) ? 1 : 0;
    return e != 0;
  }
};

// The candidate filters come in two parts whose AND is the answer: the
// first sees every unit gathered and gives the key, the second (none: always
// passes) only the units the first passed, in the index's order, until the
// list is full. Every test only reads, so the cheap ones go first: the owners
// turn down half the crowd, the distance the corners of the gathered square.

// The rarer tests of an enemy that is near enough, out of line.
__attribute__((noinline)) bool EnemyUnitCheapRest(const Unit& s, const Unit& c) {
  if (!c.IsOrdinaryUnit() || c.IsDeadOrDying()) return false;
  if (c.IsHidden() && !c.IsRevealedToPlayer(s.owner)) return false;
  return c.orderController.state != TargetingState::kLyingInWait;
}

struct EnemyUnitCheap {
  Searcher& k;
  float Key(const Unit& c) const {
    const Unit& s = *k.s;
    return k.planar ? TargetingPlanarSquared(s.position, c.position) : Z_Vector::DistanceSquared(s.position, c.position);
  }
  // The two tests that turn down nearly everyone, without a call.
  bool Refuses(const Unit& c) const { return k.KnownNotEnemy(c.owner) || Key(c) > k.radiusSquared; }
  bool operator()(const Unit& c, float& key) const {
    const Unit& s = *k.s;
    if (&c == &s || !k.EnemyOwner(c.owner)) return false;
    key = Key(c);
    return !(key > k.radiusSquared) && EnemyUnitCheapRest(s, c);
  }
};

bool EnemyUnitFull(const Unit& c, void* user, float& key) {
  const Unit& s = *static_cast<const Searcher*>(user)->s;
  if (!s.IsValidAttackTarget(c) || !s.IsMeleeSlotFree(c) || !TargetingSeesUnit(s.owner, c)) return false;
  if (c.GetHandle() == static_cast<int32_t>(s.lastAttackTarget)) key = LoweredBy(key, kLastTargetBias);
  return true;
}

struct WoundedAllyCheap {
  Searcher& k;
  bool operator()(const Unit& c, float& key) const {
    const Unit& s = *k.s;
    if (&c == &s) return false;
    if (!c.IsOrdinaryUnit() || !UnitServices::Allied(s.owner, c.owner) || c.IsDeadOrDying()) return false;
    if (!(c.GetHealthFraction() < kWoundedFraction) || !TargetingSeesUnit(s.owner, c)) return false;
    key = TargetingPlanarSquared(s.position, c.position);
    return key <= k.radiusSquared;
  }
};

struct InnateTargetCheap {
  Searcher& k;
  bool operator()(const Unit& c, float& key) const {
    const Unit& s = *k.s;
    if (&c == &s || !c.IsOrdinaryUnit() || c.IsDeadOrDying()) return false;
    if (c.IsHidden() && !c.IsRevealedToPlayer(s.owner)) return false;
    if (c.orderController.state == TargetingState::kLyingInWait) return false;
    key = TargetingPlanarSquared(s.position, c.position);
    return key <= k.radiusSquared;
  }
};

// The nearest work slot's squared planar distance; false without slots.
bool NearestSlotDistance(const CombatSiteView& v, const Z_Vector& from, float& out) {
  bool any = false;
  const uint32_t n = v.slotCount < CombatSiteView::kMaxSlots ? v.slotCount : CombatSiteView::kMaxSlots;
  for (uint32_t i = 0; i < n; ++i) {
    const float d = TargetingPlanarSquared(v.slots[i], from);
    if (!any || d < out) out = d;
    any = true;
  }
  return any;
}

bool EnemyBuildingCandidateFilter(const Unit& s, const CombatSiteView& b, float radius, float& key) {
  if (!Enemies(s.owner, b.owner) || b.destroyed || !s.IsValidBuildingTarget(b) || !SeesBuilding(s.owner, b.handle))
    return false;
  float distance = 0.0f;
  if (s.GetMissileWeaponType() == -1) distance = Z_Vector::DistanceSquared(s.position, b.position);
  else if (!NearestSlotDistance(b, s.position, distance)) return false;
  if (distance > radius * radius) return false;
  key = TargetingPlanarSquared(s.position, b.position);
  if (b.timed) key = key * 2.0f;
  const UnitOrder* o = s.orderController.GetFrontOrder();
  if (o && o->type == kOAttackBuilding && o->GetDataBuildingID() == b.handle) key = LoweredBy(key, kBuildingBias);
  const UnitSuborder* f = s.orderController.GetFrontSuborder();
  if (f && (f->type == 9 || f->type == 10 || f->type == 19) && f->GetDataBuildingID() == b.handle)
    key = LoweredBy(key, kBuildingBias);
  return true;
}

// The list takes the passing units in the index's order and a full list
// takes no more, so only the first ones in that order are looked for: the
// gather orders and fully tests no further than it must.
template <class Cheap>
void FillUnitList(const Unit& s, float radius, UnitAreaQuery::UnitTest full = nullptr) {
  static Unit* found[UnitAreaQuery::kMaxUnits];
  static float keys[UnitAreaQuery::kMaxUnits];
  g_unitList.Clear();
  Searcher k(s, radius);
  Cheap cheap{k};
  const uint32_t n = UnitAreaQuery::GatherFirstPassing(s.position, radius, cheap, full, &k, found, keys,
                                                       UnitAreaQuery::kMaxUnits, g_unitList.Capacity());
  for (uint32_t i = 0; i < n; ++i)
    g_unitList.InsertCandidateSorted(keys[i], object_handle::SlotOf(found[i]->GetHandle()));
}

void FillBuildingList(const Unit& s, float radius) {
  static uint32_t found[UnitAreaQuery::kMaxBuildings];
  g_buildingList.Clear();
  const uint32_t n = UnitAreaQuery::GatherBuildings(s.position, radius, found, UnitAreaQuery::kMaxBuildings);
  for (uint32_t i = 0; i < n; ++i) {
    CombatSiteView v;
    float key = 0.0f;
    if (BuildingView(found[i], v) && EnemyBuildingCandidateFilter(s, v, radius, key))
      g_buildingList.InsertCandidateSorted(key, found[i]);
  }
}

// ---- the guard variants ----

struct Guard {
  bool on = false;
  bool location = false;
  Z_Vector centre{0, 0, 0, 1};
  float radius = 0.0f;
};

bool UnitSpotOk(Unit& s, const Unit& t, const Guard& g) {
  Z_Vector spot;
  if (g.on) return s.FindAttackSpotVsUnitNear(t, spot, g.centre, g.radius, kTargetingUnitSpotFlags) && TargetingReachable(s, spot);
  return s.FindAttackSpotVsUnit(t, spot, kTargetingUnitSpotFlags) && TargetingReachable(s, spot);
}

bool BuildingSpotOk(Unit& s, uint32_t b, const Guard& g) {
  int32_t slot = -1;
  bool melee = false;
  Z_Vector spot;
  if (g.on) return s.FindAttackSpotVsBuildingNear(b, slot, spot, melee, g.centre, g.radius);
  return s.FindAttackSpotVsBuilding(b, slot, spot, melee, kTargetingAllFlags);
}

// An attacker worth answering: alive, attackable, with a slot, in sight.
bool Answerable(const Unit& s, const Unit* a) {
  return a && !a->IsDeadOrDying() && s.IsValidAttackTarget(*a) && s.IsMeleeSlotFree(*a) && TargetingSeesUnit(s.owner, *a);
}

bool Excluded(const Unit& s, bool testNoAutoAttack) {
  return s.IsWorker() || s.CanConstructBuildings() || (testNoAutoAttack && s.IsNoAutoAttack()) ||
         s.orderController.state == TargetingState::kLyingInWait;
}

bool Found(uint32_t handle, bool building, uint32_t& out, bool& isBuilding) {
  out = handle;
  isBuilding = building;
  return true;
}

struct Bands {
  bool missile;
  float meleeLo, meleeHi, missileLo, missileHi;
};

// The nearest live building of the map the unit may attack, sees and has a
// spot against: by squared planar distance, or with bands by distance among
// those strictly inside one of them. kNone when none.
uint32_t NearestLiveBuilding(Unit& s, const Guard& g, const Bands* bands) {
  if (!TargetingC().liveBuildings) return object_handle::kNone;
  static uint32_t live[UnitAreaQuery::kMaxBuildings];
  const uint32_t n = TargetingC().liveBuildings(live, UnitAreaQuery::kMaxBuildings);
  uint32_t nearest = object_handle::kNone;
  float nearestKey = 0.0f;
  for (uint32_t i = 0; i < n; ++i) {
    CombatSiteView v;
    if (!BuildingView(live[i], v) || v.destroyed || !v.attackable || !s.IsValidBuildingTarget(v) ||
        !SeesBuilding(s.owner, v.handle) || !BuildingSpotOk(s, v.handle, g))
      continue;
    float key = TargetingPlanarSquared(s.position, v.position);
    if (bands) {
      const float d = std::sqrt(Z_Vector::DistanceSquared(s.position, v.position));
      const bool inBand = (bands->missileLo < d && d < bands->missileHi) || (bands->meleeLo < d && d < bands->meleeHi);
      if (!inBand) continue;
      key = d;
    }
    if (nearest == object_handle::kNone || key < nearestKey) {
      nearest = v.handle;
      nearestKey = key;
    }
  }
  return nearest;
}

// The default search once the enemies in reach are passed over: attackers,
// candidates, the unit it closes in on, buildings.
bool SearchFromAttackers(Unit& s, const Guard& g, uint32_t& out, bool& isBuilding) {
  // Those already fighting it in melee first.
  const Unit* best = nullptr;
  float bestKey = 0.0f;
  for (auto* n = s.meleeAttackers.Head(); n; n = n->next) {
    const Unit* a = GetUnitByHandle(n->value);
    if (!Answerable(s, a) || (g.on && !UnitSpotOk(s, *a, g))) continue;
    const float key = g.on ? TargetingPlanarSquared(s.position, a->position) : Z_Vector::DistanceSquared(s.position, a->position);
    if (!best || key < bestKey) {
      best = a;
      bestKey = key;
    }
  }
  if (best) return Found(TargetingHandleOf(*best), false, out, isBuilding);
  if (s.IsHealer()) return false;

  const float r = s.GetAcquisitionRange();
  const bool excluded = Excluded(s, !g.on);
  if (!excluded) {
    FillUnitList<EnemyUnitCheap>(s, r, EnemyUnitFull);
    for (uint32_t i = 0; i < g_unitList.Count(); ++i) {
      const Unit* c = UnitInSlot(g_unitList[i].slot);
      if (c && UnitSpotOk(s, *c, g)) return Found(TargetingHandleOf(*c), false, out, isBuilding);
    }
  }
  for (auto* n = s.missileAttackers.Head(); n; n = n->next) {
    const Unit* a = GetUnitByHandle(n->value);
    if (!Answerable(s, a) || !UnitSpotOk(s, *a, g)) continue;
    const float key = TargetingPlanarSquared(s.position, a->position);
    if (!best || key < bestKey) {
      best = a;
      bestKey = key;
    }
  }
  if (best) return Found(TargetingHandleOf(*best), false, out, isBuilding);

  // The unit it is already closing in on stays its target.
  const UnitSuborder* f = s.orderController.GetFrontSuborder();
  if (f && (f->type == 5 || f->type == 6 || f->type == 7)) {
    const Unit* t = GetUnitByHandle(f->GetDataUnitID());
    const float reach = r + kSuborderReach;
    if (t && !t->IsDeadOrDying() && TargetingPlanarSquared(s.position, t->position) < reach * reach &&
        (!g.location || Z_Vector::DistanceSquared(t->position, g.centre) <= g.radius * g.radius))
      return Found(TargetingHandleOf(*t), false, out, isBuilding);
  }

  // Any building of the map it can reach and see, the nearest first.
  const uint32_t nearest = NearestLiveBuilding(s, g, nullptr);
  if (nearest != object_handle::kNone) return Found(nearest, true, out, isBuilding);
  if (!excluded) {
    FillBuildingList(s, r);
    for (uint32_t i = 0; i < g_buildingList.Count(); ++i) {
      CombatSiteView v;
      if (BuildingView(g_buildingList[i].slot, v) && v.attackable && BuildingSpotOk(s, v.handle, g))
        return Found(v.handle, true, out, isBuilding);
    }
  }
  return false;
}

// ---- the enemy already in reach ----

struct Reach {
  Searcher& k;
  float lo, hi;
  Z_Vector facing;

  bool OutsideBand(const Unit& c) const {
    const Unit& s = *k.s;
    const float radii = s.footprintRadius + c.footprintRadius;
    const float d = std::sqrt(Z_Vector::DistanceSquared(s.position, c.position));
    return d < radii + lo || d > radii + hi;
  }
  // The two tests that turn down nearly everyone, without a call.
  bool Refuses(const Unit& c) const { return k.KnownNotEnemy(c.owner) || OutsideBand(c); }
  // An enemy inside the weapon's band, keyed by its angle off the facing.
  // Every test only reads: the band goes before the costlier attack rules.
  bool operator()(const Unit& c, float& angle) const {
    const Unit& s = *k.s;
    if (&c == &s || !k.EnemyOwner(c.owner)) return false;
    if (OutsideBand(c) || !Answerable(s, &c)) return false;
    const Z_Vector to{c.position.x - s.position.x, c.position.y - s.position.y, 0.0f, 1.0f};
    angle = Z_Vector::AngleTo(facing, to, false);
    return true;
  }
};

bool InReach(Unit& s, int32_t weapon, uint32_t& out) {
  float lo = 0.0f, hi = 0.0f;
  Unit::GetWeaponRanges(&s, weapon, lo, hi);
  const float half = hi + s.footprintRadius + kInRangeMargin;
  Searcher k(s, half);
  Reach r{k, lo, hi, Z_Vector{}};
  s.GetForwardVector(r.facing, false);
  r.facing.z = 0.0f;
  static Unit* found[UnitAreaQuery::kMaxUnits];
  static float angles[UnitAreaQuery::kMaxUnits];
  const uint32_t n = UnitAreaQuery::GatherFirstPassing(s.position, half, r, nullptr, nullptr, found, angles,
                                                       UnitAreaQuery::kMaxUnits, UnitAreaQuery::kMaxUnits);
  // The first of the smallest angle in the index's order.
  const Unit* best = nullptr;
  float bestAngle = 0.0f;
  for (uint32_t i = 0; i < n; ++i) {
    if (!best || angles[i] < bestAngle) {
      best = found[i];
      bestAngle = angles[i];
    }
  }
  if (!best) return false;
  out = TargetingHandleOf(*best);
  return true;
}

// ---- stand ground ----

bool CountsFromHere(const Unit& s, const Unit& t, const Bands& b) {
  if (b.missile) {
    const float d = std::sqrt(TargetingPlanarSquared(s.position, t.position));
    return b.missileLo <= d && d < b.missileHi && s.HasLineOfFireTo(t);
  }
  const float d = std::sqrt(Z_Vector::DistanceSquared(s.position, t.GetTargetPoint()));
  return b.meleeLo + t.footprintRadius <= d && d < b.meleeHi + t.footprintRadius;
}

}  // namespace

bool Unit::FindTargetInWeaponRange(uint32_t& out) {
  if (GetMeleeWeaponType() != -1 && InReach(*this, GetMeleeWeaponType(), out)) return true;
  return GetMissileWeaponType() != -1 && InReach(*this, GetMissileWeaponType(), out);
}

bool Unit::FindAutoAttackTarget(uint32_t& out, bool& isBuilding) {
  g_unitList.Clear();
  g_buildingList.Clear();
  uint32_t inReach = 0;
  if (FindTargetInWeaponRange(inReach)) return Found(inReach, false, out, isBuilding);
  return SearchFromAttackers(*this, Guard{}, out, isBuilding);
}

bool Unit::FindGuardObjectTarget(uint32_t& out, bool& isBuilding, const Z_Vector& centre, float radius) {
  g_unitList.Clear();
  g_buildingList.Clear();
  const Guard g{true, false, centre, radius};
  const UnitOrder* o = orderController.GetFrontOrder();
  if (o && o->type == kOGuardObject) {
    const uint32_t guarded = o->GetDataBaseObjectID();
    const Unit* best = nullptr;
    float bestKey = 0.0f;
    auto consider = [&](const Unit* a) {
      if (!a || a->IsDeadOrDying() || !UnitSpotOk(*this, *a, g)) return;
      const float key = Z_Vector::DistanceSquared(position, a->position);
      if (!best || key < bestKey) {
        best = a;
        bestKey = key;
      }
    };
    CombatSiteView v;
    if (object_handle::KindOf(guarded) == object_handle::kBuilding) {
      if (BuildingView(guarded, v) && !v.destroyed && v.attackable && TargetingC().buildingAttackers) {
        uint32_t attackers[64];
        const uint32_t n = TargetingC().buildingAttackers(guarded, attackers, 64);
        for (uint32_t i = 0; i < n; ++i) consider(GetUnitByHandle(attackers[i]));
      }
    } else if (const Unit* gu = GetUnitByHandle(guarded); gu && !gu->IsDeadOrDying()) {
      for (auto* n = gu->meleeAttackers.Head(); n; n = n->next) consider(GetUnitByHandle(n->value));
      for (auto* n = gu->missileAttackers.Head(); n; n = n->next) consider(GetUnitByHandle(n->value));
      const UnitSuborder* f = gu->orderController.GetFrontSuborder();
      if (!best && f && (f->type == 12 || f->type == 6 || f->type == 5)) consider(GetUnitByHandle(f->GetDataUnitID()));
    }
    if (best) return Found(TargetingHandleOf(*best), false, out, isBuilding);
  }
  return SearchFromAttackers(*this, g, out, isBuilding);
}

bool Unit::FindGuardLocationTarget(uint32_t& out, bool& isBuilding, const Z_Vector& centre, float radius) {
  g_unitList.Clear();
  g_buildingList.Clear();
  uint32_t inReach = 0;
  if (FindTargetInWeaponRange(inReach)) return Found(inReach, false, out, isBuilding);
  const bool location = orderController.GetFrontOrderType() == kOGuardLocation;
  return SearchFromAttackers(*this, Guard{true, location, centre, radius}, out, isBuilding);
}

bool Unit::FindStandGroundTarget(uint32_t& out, bool& isBuilding) {
  g_unitList.Clear();
  g_buildingList.Clear();
  Bands b;
  b.missile = GetMissileWeaponType() != -1;
  b.meleeLo = GetMeleeMinRange() + footprintRadius;
  b.meleeHi = GetMeleeMaxRange() + footprintRadius;
  b.missileLo = GetMissileMinRange();
  b.missileHi = GetMissileMaxRange();

  // Each walk runs to its end: the last candidate that counts wins.
  const Unit* last = nullptr;
  for (auto* set : {&meleeAttackers, &missileAttackers}) {
    for (auto* n = set->Head(); n; n = n->next) {
      const Unit* a = GetUnitByHandle(n->value);
      if (Answerable(*this, a) && CountsFromHere(*this, *a, b)) last = a;
    }
    if (last) return Found(TargetingHandleOf(*last), false, out, isBuilding);
  }
  const float r = GetAcquisitionRange();
  FillUnitList<EnemyUnitCheap>(*this, r, EnemyUnitFull);
  for (uint32_t i = 0; i < g_unitList.Count(); ++i) {
    const Unit* c = UnitInSlot(g_unitList[i].slot);
    if (c && CountsFromHere(*this, *c, b)) last = c;
  }
  if (last) return Found(TargetingHandleOf(*last), false, out, isBuilding);

  const uint32_t nearest = NearestLiveBuilding(*this, Guard{}, &b);
  if (nearest != object_handle::kNone) return Found(nearest, true, out, isBuilding);
  if (orderController.state == TargetingState::kLyingInWait) return false;
  FillBuildingList(*this, r);
  for (uint32_t i = 0; i < g_buildingList.Count(); ++i) {
    CombatSiteView v;
    if (!BuildingView(g_buildingList[i].slot, v) || !v.attackable) continue;
    int32_t slot = -1;
    bool melee = false;
    Z_Vector spot;
    if (FindAttackSpotVsBuilding(v.handle, slot, spot, melee, kTargetingAllFlags) &&
        Z_Vector::DistanceSquared(spot, position) < kStandStillSquared)
      return Found(v.handle, true, out, isBuilding);
  }
  return false;
}

bool Unit::FindHealTarget(uint32_t& out) {
  if (!IsHealer()) return false;
  if (GetHealthFraction() < kWoundedFraction) {
    out = TargetingHandleOf(*this);
    return true;
  }
  FillUnitList<WoundedAllyCheap>(*this, UnitCombatServices::Type(*this).healSearchRadius);
  // The healer's own player's units first, then those of its allies.
  for (const bool own : {true, false}) {
    for (uint32_t i = 0; i < g_unitList.Count(); ++i) {
      const Unit* c = UnitInSlot(g_unitList[i].slot);
      if (!c || (c->owner == owner) != own) continue;
      Z_Vector spot;
      if (FindHealSpot(*c, spot) && TargetingReachable(*this, spot)) {
        out = TargetingHandleOf(*c);
        return true;
      }
    }
  }
  return false;
}

bool Unit::FindInnateAbilityTarget(uint32_t& out) {
  const UnitCombatServices::TypeValues t = UnitCombatServices::Type(*this);
  if (!t.innateAutoTarget) return false;
  FillUnitList<InnateTargetCheap>(*this, t.innateRadius);
  if (g_unitList.Count() == 0) return false;
  const Unit* c = UnitInSlot(g_unitList[0].slot);
  if (!c) return false;
  out = TargetingHandleOf(*c);
  return true;
}

// ---- the call for help ----

namespace {

// Every unit at most once per alarm: the slot's stamp is the alarm's number.
uint32_t g_alarm = 0;
uint32_t g_visitedStamp[UnitManager::kSlotCount] = {};
Unit* g_visited[UnitManager::kSlotCount];
uint32_t g_visitedCount = 0;
Unit* g_responders[UnitManager::kSlotCount];
uint32_t g_responderCount = 0;

bool Visit(Unit& u) {
  const uint32_t slot = object_handle::SlotOf(u.GetHandle());
  if (slot >= UnitManager::kSlotCount || g_visitedStamp[slot] == g_alarm) return false;
  g_visitedStamp[slot] = g_alarm;
  g_visited[g_visitedCount++] = &u;
  return true;
}

bool MayAttack(const Unit& u, const SceneObject& attacker) {
  const uint32_t kind = object_handle::KindOf(attacker.GetHandle());
  if (kind == object_handle::kUnit) {
    const Unit& a = static_cast<const Unit&>(attacker);
    return u.IsValidAttackTarget(a) && u.IsMeleeSlotFree(a);
  }
  CombatSiteView v;
  if (kind == object_handle::kBuilding) return BuildingView(attacker.GetHandle(), v) && u.IsValidBuildingTarget(v);
  if (kind == object_handle::kMapObject)
    return TargetingC().objectView && TargetingC().objectView(attacker.GetHandle(), v) && u.IsValidObjectTarget(v);
  return false;
}

bool Busy(const Unit& u) {
  const UnitOrder* o = u.orderController.GetFrontOrder();
  if (!o || o->noAutoEngage || o->type < 0 || o->type >= UnitOrder::kTypeCount ||
      o->type == kOAttackBuilding || o->type == kOAttackUnit)
    return true;
  const UnitSuborder* f = u.orderController.GetFrontSuborder();
  if (!f) return false;
  auto attacking = [](int32_t t) { return t == 5 || t == 6 || t == 7 || t == 12; };
  if (f->type == kSMove) {
    const UnitSuborder* next = u.orderController.GetSuborderAfter(f);
    if (next && attacking(next->type)) return true;
  }
  return attacking(f->type) || f->type == 9 || f->type == 10 || f->type == 19;
}

bool HasSpotOn(Unit& r, const SceneObject& attacker) {
  const uint32_t kind = object_handle::KindOf(attacker.GetHandle());
  if (kind != object_handle::kUnit && kind != object_handle::kBuilding) return true;
  Z_Vector guardPoint;
  const bool guarding = r.GetGuardPoint(guardPoint);
  const float guardRadius = UnitCombatServices::Search().guardRadius;
  Z_Vector spot;
  if (kind == object_handle::kUnit) {
    const Unit& a = static_cast<const Unit&>(attacker);
    return guarding ? r.FindAttackSpotVsUnitNear(a, spot, guardPoint, guardRadius, kTargetingUnitSpotFlags)
                    : r.FindAttackSpotVsUnit(a, spot, kTargetingUnitSpotFlags);
  }
  int32_t slot = -1;
  bool melee = false;
  return guarding ? r.FindAttackSpotVsBuildingNear(attacker.GetHandle(), slot, spot, melee, guardPoint, guardRadius)
                  : r.FindAttackSpotVsBuilding(attacker.GetHandle(), slot, spot, melee, kTargetingAllFlags);
}

void PushSuborder(Unit& u, UnitTickServices::Push kind, uint32_t target, const Z_Vector& point) {
  UnitOrder::PushAutomatic(u, kind, target, point);
}

}  // namespace

void Unit::CallForHelp(SceneObject* attacker, int32_t depth) {
  if (depth == 0) alarmRaisedAgainst_ = attacker ? attacker->GetHandle() : object_handle::kNone;
  if (!attacker) return;
  const UnitCombatServices::SearchValues values = UnitCombatServices::Search();
  const uint32_t now = UnitServices::Now();
  if (ElapsedGameTime(now, lastCallForHelpTime) < values.callForHelpIntervalMs) return;
  lastCallForHelpTime = now;
  if (depth == 0) {
    ++g_alarm;
    g_visitedCount = g_responderCount = 0;
    Visit(*this);
  }
  const float R = UnitCombatServices::Type(*this).callForHelpRadius;
  if (static_cast<uint32_t>(depth) >= values.callForHelpDepth || R <= 1.0f) return;

  // Gathered before anyone answers: an answering unit calls in turn and
  // queries the index again, which must not disturb this walk.
  Unit* found[UnitAreaQuery::kMaxUnits];
  const uint32_t n = UnitAreaQuery::GatherUnits(position, R, found, UnitAreaQuery::kMaxUnits);
  for (uint32_t i = 0; i < n; ++i) {
    Unit& u = *found[i];
    if (!Visit(u)) continue;
    if (u.IsDeadOrDying() || !UnitServices::Allied(owner, u.owner) || !(TargetingPlanarSquared(u.position, position) < R * R))
      continue;
    if (u.IsWorker() || u.CanConstructBuildings() || u.IsNonCombatant() || !MayAttack(u, *attacker) || Busy(u))
      continue;
    if (u.orderController.GetFrontOrderType() == kOStandGround || u.orderController.state != TargetingState::kNormal)
      continue;
    g_responders[g_responderCount++] = &u;
    u.CallForHelp(attacker, depth + 1);
  }
  if (depth != 0) return;

  // Only those who can get at the attacker answer.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < g_responderCount; ++i)
    if (HasSpotOn(*g_responders[i], *attacker)) g_responders[kept++] = g_responders[i];
  g_responderCount = kept;

  for (uint32_t i = 0; i < g_visitedCount; ++i) {
    const Unit& w = *g_visited[i];
    if (TargetingC().reportAttackSeen && !w.IsDeadOrDying() && UnitServices::Allied(owner, w.owner) &&
        TargetingPlanarSquared(w.position, position) < R * R)
      TargetingC().reportAttackSeen(w, attacker->GetHandle());
  }
  const uint32_t kind = object_handle::KindOf(attacker->GetHandle());
  CombatSiteView v;
  const bool attackableBuilding =
      kind == object_handle::kBuilding && BuildingView(attacker->GetHandle(), v) && v.attackable;
  for (uint32_t i = 0; i < g_responderCount; ++i) {
    Unit& r = *g_responders[i];
    if (kind == object_handle::kUnit) {
      const UnitSuborder* f = r.orderController.GetFrontSuborder();
      // An idle unit walks back to where it stood once the fight is over.
      if (r.orderController.GetFrontOrderType() == kOIdle && (!f || f->type == kSIdle))
        PushSuborder(r, UnitTickServices::Push::kMoveTo, attacker->GetHandle(), r.position);
      PushSuborder(r, UnitTickServices::Push::kEngageUnit, attacker->GetHandle(), r.position);
    } else if (attackableBuilding) {
      PushSuborder(r, UnitTickServices::Push::kEngageBuilding, attacker->GetHandle(), r.position);
    }
  }
}

void Unit::BackAwayFrom(const SceneObject& attacker) {
  uint32_t target = 0;
  bool building = false;
  if (FindAutoAttackTarget(target, building)) return;
  Z_Vector away{position.x - attacker.position.x, position.y - attacker.position.y,
                position.z - attacker.position.z, 1.0f};
  const float length = away.Length();
  if (length > 0.0f) away = Z_Vector{away.x / length, away.y / length, away.z / length, 1.0f};
  const float step = kBackAwayFactor * footprintRadius;
  const Z_Vector point{position.x + away.x * step, position.y + away.y * step, position.z + away.z * step, 1.0f};
  Z_Vector spot = point;
  const void* set = nullptr;
  int32_t surface = -1;
  if (TargetingC().findFreeNear &&
      !TargetingC().findFreeNear(point, footprintRadius, step, pathRequest.movementMask, kBackAwayFlags, this, spot, set,
                        surface))
    return;
  UnitOrderPool::IssueMove(this, spot, 1, 0, 1, 0);
}
