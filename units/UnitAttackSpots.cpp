// Where a unit stands to strike, shoot or heal: inside its weapon's band
// round the target, on a spot free for it, and for a shot with a clear line
// of fire. Buildings and objects are attacked from their work slots. The
// circle searches are the placement searches of the path finding, reached
// through the combat services. Lockstep simulation code.
#include <cmath>

#include "foundation/Z_Vector.h"
#include "units/Unit.h"
#include "units/UnitCombatServices.h"

namespace {

// Placement flags of the heal spots: buildings, units, objects, work spots.
constexpr uint32_t kAttackSpotsHealFlags = 39;
// All six low bits: the heal flags' 39 plus 8 and 16. FindAttackSpotVsBuildingNear uses it because
// its caller passes no flags.
constexpr uint32_t kNearFlags = 63;
constexpr int32_t kAttackSpotsNoSlot = -1;

UnitCombatServices& AttackSpotsC() { return UnitCombatServices::Get(); }

// The line-of-fire filter handed to the circle searches; module state, as
// the searches take a plain function.
struct SpotFilter {
  // While this is false, Circles passes no filter to the search and the other fields go unread.
  bool active = false;
  Z_Vector target{0, 0, 0, 1};
  uint32_t ignored = 0xFFFFFFFFu, alsoIgnored = 0xFFFFFFFFu;
  float launchHeight = 0.0f;
};
SpotFilter g_filter;

// The shot starts at launch height above the candidate spot, not above where the unit stands now.
// Everything else comes from g_filter, so SetFilter must run before the search.
bool LineOfFireSpotFilter(const Z_Vector& spot) {
  const Z_Vector from{spot.x, spot.y, spot.z + g_filter.launchHeight, 1.0f};
  return Unit::IsSegmentClear(from, g_filter.target, g_filter.ignored, g_filter.alsoIgnored);
}

// Replaces the whole filter, so nothing survives from an earlier search. Searches that switch it
// on switch it off again before returning, or the next one would reject spots for a stale target.
void SetFilter(bool active, const Z_Vector& target, uint32_t ignored, float launchHeight,
               uint32_t alsoIgnored = 0xFFFFFFFFu) {
  g_filter = SpotFilter{active, target, ignored, alsoIgnored, launchHeight};
}

float AttackSpotsDistance(const Z_Vector& a, const Z_Vector& b, bool planar) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = planar ? 0.0f : a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool AttackSpotsPlanar(int32_t weapon) { return AttackSpotsC().weaponIsPlanar && AttackSpotsC().weaponIsPlanar(weapon); }

// Without a placement service every spot counts as free, just as AttackSpotsReachable then accepts
// every spot. Circles does the opposite and finds nothing without its service.
bool Free(const Unit& u, const Z_Vector& p, float radius, uint32_t flags) {
  return !AttackSpotsC().isPlacementFree || AttackSpotsC().isPlacementFree(p, radius, u.pathRequest.movementMask, flags, &u);
}

bool AttackSpotsReachable(const Unit& u, const Z_Vector& p) { return !AttackSpotsC().isReachable || AttackSpotsC().isReachable(u, p); }

bool Within(const Z_Vector& a, const Z_Vector& b, float maxDistance) {
  return Z_Vector::DistanceSquared(a, b) <= maxDistance * maxDistance;
}

// An optional limit on how far the spot may lie from a given point; a null point means no limit.
// It only borrows the point, which must outlive the search.
struct Near {
  const Z_Vector* point = nullptr;
  float maxDistance = 0.0f;
};

bool Circles(const Unit& u, const Z_Vector& centre, float minR, float maxR, bool inward, uint32_t other,
             uint32_t flags, bool planar, const Near& near, Z_Vector& out) {
  if (!AttackSpotsC().findInCircles) return false;
  return AttackSpotsC().findInCircles(centre, u.footprintRadius, minR, maxR, inward, u, other, flags, planar,
                           g_filter.active ? LineOfFireSpotFilter : nullptr, near.point, near.maxDistance, out);
}

// The circle searches of a band round a centre once the unit's own spot did
// not serve: inward from the far edge when too far (or melee), outward from
// the near edge when too close (or melee), then either side of where the
// unit stands.
bool SearchBand(const Unit& u, const Z_Vector& centre, float minD, float maxD, float g, bool melee, uint32_t other,
                uint32_t flags, bool planar, const Near& near, Z_Vector& out) {
  // A melee unit tries the whole band from the far edge, then from the near edge, and stops there.
  // A ranged unit beyond the band gets only this pass.
  if (g > maxD || melee) {
    if (Circles(u, centre, minD, maxD, true, other, flags, planar, near, out)) return true;
  }
  if (g < minD || melee) {
    if (Circles(u, centre, minD, maxD, false, other, flags, planar, near, out)) return true;
    if (melee) return false;
  }
  // Reached by ranged units only. With a band of 2 to 10 and the unit at 6, the search runs from 6
  // down to 2, then from 6 up to 10, so spots near its present distance come first. Outside the
  // band the earlier pass was the only one.
  const bool inBand = minD <= g && g <= maxD;
  if (inBand && Circles(u, centre, minD, g, true, other, flags, planar, near, out)) return true;
  if (melee || !inBand) return false;
  return Circles(u, centre, g, maxD, false, other, flags, planar, near, out);
}

// ---- work slots of a building or object view ----

int32_t SlotOfUnit(const CombatSiteView& v, uint32_t unit) {
  // The slot count is also capped at the array size, so an oversized count in the view cannot read
  // past the arrays.
  for (uint32_t i = 0; i < v.slotCount && i < CombatSiteView::kMaxSlots; ++i)
    if (v.occupants[i] == unit) return static_cast<int32_t>(i);
  return kAttackSpotsNoSlot;
}

// A site without slots counts as fully occupied, so melee attackers are turned away from it.
bool AllOccupied(const CombatSiteView& v) {
  for (uint32_t i = 0; i < v.slotCount && i < CombatSiteView::kMaxSlots; ++i)
    if (v.occupants[i] == CombatSiteView::kFreeSlot) return false;
  return true;
}

// The slot nearest in the ground plane; the lower index wins a tie.
int32_t NearestSlot(const CombatSiteView& v, const Z_Vector& from, bool freeOnly) {
  // The no-slot value doubles as the mark that nothing was compared yet, so the first eligible
  // slot is taken whatever its distance. It is also the answer when no slot is eligible.
  int32_t best = kAttackSpotsNoSlot;
  float bestDistance = 0.0f;
  for (uint32_t i = 0; i < v.slotCount && i < CombatSiteView::kMaxSlots; ++i) {
    if (freeOnly && v.occupants[i] != CombatSiteView::kFreeSlot) continue;
    const float dx = v.slots[i].x - from.x, dy = v.slots[i].y - from.y;
    const float d = dx * dx + dy * dy;
    if (best == kAttackSpotsNoSlot || d < bestDistance) {
      best = static_cast<int32_t>(i);
      bestDistance = d;
    }
  }
  return best;
}

// The callers wrap their slot index by this count. They do so only after finding a start slot,
// which proves it is not zero.
uint32_t SlotCount(const CombatSiteView& v) {
  return v.slotCount < CombatSiteView::kMaxSlots ? v.slotCount : CombatSiteView::kMaxSlots;
}

// The walk tests only for kObject, which drops the line of fire; the distance limit comes through
// Near, not through the kind.
enum class SiteKind { kBuilding, kBuildingNear, kObject };

// The walk over a site's work slots shared by buildings and objects.
bool SiteSpot(Unit& u, const CombatSiteView& site, SiteKind kind, int32_t& inOutSlot, Z_Vector& out, bool& outMelee,
              uint32_t flags, const Near& near) {
  if (site.destroyed) return false;
  // The choice comes first because the mode, weapon type and ranges below are read for the weapon
  // it leaves the unit with.
  u.ChooseWeaponByDistance(AttackSpotsDistance(u.position, site.position, false));
  const bool melee = u.meleeMode != 0;
  const int32_t w = melee ? u.GetMeleeWeaponType() : u.GetMissileWeaponType();
  const bool planar = AttackSpotsPlanar(w);
  float lo = 0.0f, hi = 0.0f;
  Unit::GetWeaponRanges(&u, w, lo, hi);
  // Distances run from a slot point to the unit's centre, so only the unit's own radius widens the
  // band. A range of 1 to 5 with radius 0.5 gives 1.5 to 5.5.
  const float minD = lo + u.footprintRadius, maxD = hi + u.footprintRadius;

  const uint32_t self = u.GetHandle();
  int32_t start = SlotOfUnit(site, self);
  // A melee unit that already holds a slot goes on even when the site is full, since its own slot
  // still serves it.
  if (melee && start == kAttackSpotsNoSlot && AllOccupied(site)) return false;
  // Melee starts from the nearest free slot; a ranged unit may start from an occupied one, as it
  // only aims by it.
  if (start == kAttackSpotsNoSlot) start = NearestSlot(site, u.position, melee);
  if (start == kAttackSpotsNoSlot) return false;

  const bool shoot = u.missileMode && kind != SiteKind::kObject;
  // The site and its linked object are the two handles passed as ignored, so the line to the aim
  // point is tested without them.
  SetFilter(shoot, Z_Vector{site.position.x, site.position.y, site.position.z + site.aimHeight, 1.0f}, site.handle,
            u.launchHeight, site.linkedObject);
  const uint32_t count = SlotCount(site);
  int32_t slot = start;
  bool found = false;
  Z_Vector spot;
  // Visits each slot once from the start, wrapping round: with 4 slots and start 2 the order is 2,
  // 3, 0, 1.
  do {
    const bool taken = site.occupants[slot] != CombatSiteView::kFreeSlot && site.occupants[slot] != self;
    if (!(melee && taken)) {
      const Z_Vector& p = site.slots[slot];
      const float g = AttackSpotsDistance(p, u.position, planar);
      // Staying put is tried first and needs no reachability test. The bounds are strict here, so
      // a unit exactly on an edge of the band goes to the search instead.
      if (minD < g && g < maxD && Free(u, u.position, u.footprintRadius, flags) &&
          (!shoot || Unit::BuildingHasLineOfFireFrom(site, u)) &&
          (!near.point || Within(u.position, *near.point, near.maxDistance))) {
        spot = u.position;
        found = true;
      } else if (SearchBand(u, p, minD, maxD, g, melee, 0xFFFFFFFFu, flags, planar, Near{}, spot) &&
                 AttackSpotsReachable(u, spot) && (!near.point || Within(spot, *near.point, near.maxDistance))) {
        found = true;
      }
    }
    // Written for each slot visited, taken ones included, so after a failed walk it holds the last
    // slot tried. The incoming value is never read, and the early returns above leave it alone.
    inOutSlot = slot;
    if (found) break;
    slot = static_cast<int32_t>((static_cast<uint32_t>(slot) + 1) % count);
  } while (slot != start);
  // Every way out of the loop passes here, and the early returns come before the filter is set.
  SetFilter(false, Z_Vector{}, 0xFFFFFFFFu, 0.0f);
  outMelee = melee;
  // The caller's spot changes only on success, while the melee flag is set either way once the
  // walk has run.
  if (found) out = spot;
  return found;
}

// A service that was not supplied counts as a site that cannot be viewed, so the callers return
// false with their outputs untouched.
bool View(bool (*source)(uint32_t, CombatSiteView&), uint32_t handle, CombatSiteView& out) {
  return source && source(handle, out);
}

}  // namespace

Z_Vector Unit::GetTargetPoint() const {
  // A unit with an indexed work spot reservation is targeted at the reserved position, not where
  // it currently stands.
  if (workSpotReservation.spatialIndexEntry != kNoIndexEntry) return workSpotReservation.position;
  return position;
}

namespace {

// Like SiteSpot but round a single point: the unit's own position first, then the circles. It
// makes no reachability test of its own.
bool UnitSpot(Unit& u, const Unit& target, Z_Vector& out, uint32_t flags, const Near& near) {
  if (target.IsDeadOrDying()) return false;
  const Z_Vector t = target.GetTargetPoint();
  u.ChooseWeaponForTarget(target);
  const bool melee = u.meleeMode != 0;
  const int32_t w = melee ? u.GetMeleeWeaponType() : u.GetMissileWeaponType();
  float lo = 0.0f, hi = 0.0f;
  Unit::GetWeaponRanges(&u, w, lo, hi);
  // Both footprints widen the band, since the distance is between centres. A range of 1 to 5 with
  // radii of 0.5 each gives 2 to 6.
  const float radii = target.footprintRadius + u.footprintRadius;
  const float minD = lo + radii, maxD = hi + radii;
  // Asked for ranged attackers too. It returns before the filter is set, so there is nothing to
  // reset.
  if (!u.IsMeleeSlotFree(target)) return false;
  const bool planar = AttackSpotsPlanar(w);
  const float g = AttackSpotsDistance(t, u.position, planar);
  // Searched spots need a clear line only when the target point is exposed, while standing still
  // needs one for every missile attacker.
  SetFilter(u.missileMode && target.IsTargetPointExposed(), Z_Vector{t.x, t.y, t.z + target.aimHeight, 1.0f},
            0xFFFFFFFFu, u.launchHeight);
  bool found = false;
  Z_Vector spot;
  if (minD <= g && g <= maxD && Free(u, u.position, u.footprintRadius, flags) &&
      (!u.missileMode || u.HasLineOfFireTo(target)) &&
      (!near.point || Within(u.position, *near.point, near.maxDistance))) {
    spot = u.position;
    found = true;
  } else {
    // The distance limit goes into the search itself, so it can pass over spots too far from the
    // point. SiteSpot instead checks the spot after the search and moves on to the next slot.
    found = SearchBand(u, t, minD, maxD, g, melee, target.GetHandle(), flags, planar, near, spot);
  }
  SetFilter(false, Z_Vector{}, 0xFFFFFFFFu, 0.0f);
  if (found) out = spot;
  return found;
}

}  // namespace

bool Unit::FindAttackSpotVsUnit(const Unit& target, Z_Vector& out, uint32_t flags) {
  return UnitSpot(*this, target, out, flags, Near{});
}

bool Unit::FindAttackSpotVsUnitNear(const Unit& target, Z_Vector& out, const Z_Vector& point, float maxDistance,
                                    uint32_t flags) {
  // The limit points at the caller's argument, which lives until this call returns.
  return UnitSpot(*this, target, out, flags, Near{&point, maxDistance});
}

bool Unit::FindAttackSpotVsBuilding(uint32_t building, int32_t& slot, Z_Vector& out, bool& melee, uint32_t flags) {
  CombatSiteView v;
  if (!View(AttackSpotsC().buildingView, building, v)) return false;
  return SiteSpot(*this, v, SiteKind::kBuilding, slot, out, melee, flags, Near{});
}

bool Unit::FindAttackSpotVsBuildingNear(uint32_t building, int32_t& slot, Z_Vector& out, bool& melee,
                                        const Z_Vector& point, float maxDistance) {
  CombatSiteView v;
  if (!View(AttackSpotsC().buildingView, building, v)) return false;
  return SiteSpot(*this, v, SiteKind::kBuildingNear, slot, out, melee, kNearFlags, Near{&point, maxDistance});
}

bool Unit::FindAttackSpotVsObject(uint32_t object, int32_t& slot, Z_Vector& out, bool& melee, uint32_t flags) {
  CombatSiteView v;
  if (!View(AttackSpotsC().objectView, object, v)) return false;
  return SiteSpot(*this, v, SiteKind::kObject, slot, out, melee, flags, Near{});
}

// Uses the melee ranges whatever mode the unit is in, and does not choose a weapon. The given
// radius decides whether a spot has room, while the band is still widened by the unit's footprint.
bool Unit::FindMeleeSpotVsBuilding(uint32_t building, int32_t& slot, Z_Vector& out, float radius, uint32_t flags) {
  CombatSiteView v;
  if (!View(AttackSpotsC().buildingView, building, v) || v.destroyed) return false;
  const float minD = GetMeleeMinRange() + footprintRadius, maxD = GetMeleeMaxRange() + footprintRadius;
  const uint32_t self = GetHandle();
  int32_t start = SlotOfUnit(v, self);
  // The unit's own slot is preferred to a nearer free one, so a unit already placed does not hop
  // between slots.
  if (start == kAttackSpotsNoSlot) start = NearestSlot(v, position, true);
  if (start == kAttackSpotsNoSlot) return false;
  SetFilter(false, Z_Vector{}, 0xFFFFFFFFu, 0.0f);
  const uint32_t count = SlotCount(v);
  int32_t s = start;
  do {
    // Set before the slot is tested, so it matches the spot on success and holds the last slot
    // tried on failure.
    slot = s;
    const bool taken = v.occupants[s] != CombatSiteView::kFreeSlot && v.occupants[s] != self;
    if (!taken) {
      const Z_Vector& p = v.slots[s];
      const float g = AttackSpotsDistance(p, position, false);
      Z_Vector spot;
      if (minD < g && g < maxD && Free(*this, position, radius, flags)) {
        out = position;
        return true;
      }
      // Calls the service directly because Circles would search with the footprint radius instead
      // of the given one. A spot that cannot be reached sends the walk on to the next slot.
      if (AttackSpotsC().findInCircles &&
          AttackSpotsC().findInCircles(p, radius, minD, maxD, false, *this, 0xFFFFFFFFu, flags, false, nullptr, nullptr, 0.0f,
                            spot) &&
          AttackSpotsReachable(*this, spot)) {
        out = spot;
        return true;
      }
    }
    s = static_cast<int32_t>((static_cast<uint32_t>(s) + 1) % count);
  } while (s != start);
  return false;
}

bool Unit::FindHealSpot(const Unit& target, Z_Vector& out) {
  if (target.IsDeadOrDying()) return false;
  const float h = UnitCombatServices::Type(*this).healRange;
  // The near edge is where the two footprints touch, and the heal range is added beyond it. Radii
  // of 0.5 each and a heal range of 4 give a band of 1 to 5.
  const float minD = footprintRadius + target.footprintRadius, maxD = h + minD;
  const float g = AttackSpotsDistance(target.position, position, false);
  SetFilter(false, Z_Vector{}, 0xFFFFFFFFu, 0.0f);
  Z_Vector spot;
  bool found = false;
  if (minD < g && g < maxD) {
    // A healer already in the band needs only half its footprint free to stay where it is, whereas
    // a searched spot is tested with the full radius.
    if (Free(*this, position, footprintRadius * 0.5f, kAttackSpotsHealFlags)) {
      spot = position;
      found = true;
    } else {
      found = Circles(*this, target.position, minD, maxD, false, 0xFFFFFFFFu, kAttackSpotsHealFlags, false, Near{}, spot);
    }
  } else {
    // Farther out, the search grows only when the band is wider than the unit.
    const bool grow = g >= maxD && maxD - minD > footprintRadius;
    // Without growth both radii are minD, which holds the search to the circle where the
    // footprints touch. That is so when the healer stands too close, or when the heal range is no
    // more than its radius: a range of 0.3 with radius 0.5 does not grow, a range of 4 does.
    found = Circles(*this, target.position, minD, grow ? maxD : minD, false, target.GetHandle(), kAttackSpotsHealFlags, false,
                    Near{}, spot);
  }
  if (found) out = spot;
  return found;
}
