// Whether a shot is clear: the terrain and the collision boxes of buildings
// and active objects against the segment from the shooter's launch point to
// the target's aim point. Lockstep simulation code.
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Vector.h"
#include "units/Unit.h"
#include "units/UnitCombatServices.h"

namespace {

UnitCombatServices& LineOfFireC() { return UnitCombatServices::Get(); }

// What CutsBox gets back through the user pointer. The flag starts false and only ever turns true.
struct SegmentProbe {
  Z_Vector from, to;
  uint32_t ignored, alsoIgnored;
  bool blocked;
};

bool CutsBox(const Z_OrientedBox& box, uint32_t owner, void* user) {
  SegmentProbe& p = *static_cast<SegmentProbe*>(user);
  // The segment ends at the target building's aim point, so the boxes of the building and its
  // linked object must not count as obstacles.
  if (owner == p.ignored || owner == p.alsoIgnored) return true;
  if (box.IntersectsSegment(p.from, p.to, false)) p.blocked = true;
  // False once something blocks, since further boxes cannot change the answer.
  return !p.blocked;
}

struct PointProbe {
  Z_Vector point;
  bool inside;
};

bool HoldsPoint(const Z_OrientedBox& box, uint32_t, void* user) {
  PointProbe& p = *static_cast<PointProbe*>(user);
  if (box.ContainsPoint(p.point, false)) p.inside = true;
  return !p.inside;
}

Z_Vector Raised(const Z_Vector& p, float h) { return Z_Vector{p.x, p.y, p.z + h, 1.0f}; }

}  // namespace

bool Unit::IsSegmentClear(const Z_Vector& from, const Z_Vector& to, uint32_t ignored, uint32_t alsoIgnored) {
  // A terrain or box callback that is not set counts as no obstacle.
  if (LineOfFireC().terrainCutsSegment && LineOfFireC().terrainCutsSegment(from, to)) return false;
  if (!LineOfFireC().forEachCollisionBox) return true;
  SegmentProbe probe{from, to, ignored, alsoIgnored, false};
  // The walk takes a rectangle with ordered corners, whichever way the shot goes: from (10, 2) to
  // (4, 7) gives x 4 to 10 and y 2 to 7.
  const float minX = from.x < to.x ? from.x : to.x, maxX = from.x < to.x ? to.x : from.x;
  const float minY = from.y < to.y ? from.y : to.y, maxY = from.y < to.y ? to.y : from.y;
  LineOfFireC().forEachCollisionBox(minX, minY, maxX, maxY, CutsBox, &probe);
  return !probe.blocked;
}

bool Unit::HasLineOfFireFromPoint(const Z_Vector& point, uint32_t ignored, uint32_t alsoIgnored) const {
  return IsSegmentClear(Raised(GetTargetPoint(), launchHeight), point, ignored, alsoIgnored);
}

bool Unit::HasLineOfFireTo(const Unit& target) const {
  // A target whose aim point lies inside a box is refused before the segment is tested at all.
  if (!target.IsTargetPointExposed()) return false;
  return HasLineOfFireFromPoint(Raised(target.GetTargetPoint(), target.aimHeight), object_handle::kNone);
}

bool Unit::BuildingHasLineOfFireFrom(const CombatSiteView& building, const Unit& unit) {
  return unit.HasLineOfFireFromPoint(Raised(building.position, building.aimHeight), building.handle,
                                     building.linkedObject);
}

bool Unit::IsTargetPointExposed() const {
  if (!LineOfFireC().forEachCollisionBox) return true;
  PointProbe probe{Raised(GetTargetPoint(), aimHeight), false};
  // Both corners are the same point, so the rectangle has no size and asks only for boxes around
  // the aim point.
  LineOfFireC().forEachCollisionBox(probe.point.x, probe.point.y, probe.point.x, probe.point.y, HoldsPoint, &probe);
  return !probe.inside;
}
