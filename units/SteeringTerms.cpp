#include "units/SteeringTerms.h"

#include <cmath>
#include <limits>

#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Rect.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "units/Unit.h"
#include "units/UnitMovementServices.h"

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kMaxBrake = 0.95f;
constexpr float kBlockedBrakeScale = 0.8f;

Z_Vector PlanarUnit(const Z_Vector& from, const Z_Vector& to) {
  Z_Vector d{to.x - from.x, to.y - from.y, 0.0f, 1.0f};
  d.Normalize();
  return d;
}

float SteeringTermsPlanarDistanceSquared(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Relative to the steering position with z = -S.z, as every vector of the
// avoidance computation is.
Z_Vector From(const Z_Vector& s, const Z_Vector& p) { return Z_Vector{p.x - s.x, p.y - s.y, -s.z, 1.0f}; }

Unit* SteeringTermsUnitOfValue(uint32_t value) {
  return GetUnitSlotByHandle((value & object_handle::kSlotMask) |
                             (object_handle::kUnit << object_handle::kKindShift));
}

// ---- avoidance candidates ----

// An obstacle found in the look-ahead square: a unit's position and
// footprint radius, or a world object's position and radius field.
struct Obstacle {
  Z_Vector centre{0, 0, 0, 1};
  float radius = 0.0f;
};

using Rank = ObjectIntervalIndex::Rank;

struct Candidates {
  Unit* self = nullptr;
  Z_Vector p{0, 0, 0, 1};
  Z_Vector e{0, 0, 0, 1};
  Z_Vector behindAxis{0, 0, 0, 1};
  bool hasNearest = false, hasSecond = false;
  Obstacle nearest, second;
  float nearestDistance = std::numeric_limits<float>::max();
  float secondDistance = std::numeric_limits<float>::max();
  Rank nearestRank{0, 0}, secondRank{0, 0};
  // The objects come after every unit, in their queries' order.
  uint64_t objectsSeen = 0;

  // Whether (d, rank) comes before a held candidate: nearer, or as near and
  // earlier in the index's visiting order. An empty place takes what is
  // nearer than the largest float.
  static bool Before(float d, const Rank& rank, bool held, float heldDistance, const Rank& heldRank) {
    if (!held) return d < heldDistance;
    return d < heldDistance || (d == heldDistance && rank < heldRank);
  }
  // The nearest qualifying candidate first, the one after it second; ties in
  // distance go to the one the index visits first, so the pair does not
  // depend on the order the candidates are offered in.
  void Take(const Z_Vector& centre, float radius, const Rank& rank) {
    TakeAt(std::sqrt(SteeringTermsPlanarDistanceSquared(centre, p)), centre, radius, rank);
  }
  // Whether Take would keep a candidate at (d, rank). The held pair is in
  // order (nearest before second, an empty second at the largest float
  // beyond any held distance), so what does not come before the second
  // comes before neither: the dearer tests of a candidate can be skipped.
  bool CouldTake(float d, const Rank& rank) const {
    return Before(d, rank, hasSecond, secondDistance, secondRank);
  }
  void TakeAt(float d, const Z_Vector& centre, float radius, const Rank& rank) {
    if (Before(d, rank, hasNearest, nearestDistance, nearestRank)) {
      second = nearest;
      hasSecond = hasNearest;
      secondDistance = nearestDistance;
      secondRank = nearestRank;
      nearest = Obstacle{centre, radius};
      hasNearest = true;
      nearestDistance = d;
      nearestRank = rank;
    } else if (Before(d, rank, hasSecond, secondDistance, secondRank)) {
      second = Obstacle{centre, radius};
      hasSecond = true;
      secondDistance = d;
      secondRank = rank;
    }
  }
};

// The current search: the candidate filter is a plain callback.
Candidates g_search;

void ConsiderUnit(uint32_t value, Rank rank, void*) {
  Candidates& c = g_search;
  Unit* u = SteeringTermsUnitOfValue(value);
  if (!u || u == c.self) return;
  // Once two candidates are held, most units farther than the second cannot
  // enter the pair: the distance is cheaper than the tests that follow.
  const float d = std::sqrt(SteeringTermsPlanarDistanceSquared(u->position, c.p));
  if (!c.CouldTake(d, rank)) return;
  // Half the units in the square stand behind: that test reads only the
  // position, so it goes before the unit's state.
  if (Z_Vector::Dot(c.behindAxis, PlanarUnit(c.p, u->position)) > 0.0f) return;
  if (u->IsFree() || u->IsDeadOrDying()) return;
  if (c.self->groupEntry && u->groupEntry == c.self->groupEntry) return;
  // A unit's box is the square of its footprint radius, tall enough to meet
  // a segment at ground height.
  Z_OrientedBox box;
  const float r = u->footprintRadius;
  const Z_Vector extent = u->GetScaledExtent();
  box.SetCentreAndExtents(u->position, Z_Vector{r, r, extent.z > 1.0f ? extent.z : 1.0f, 1.0f});
  if (!box.IntersectsSegment(c.p, c.e, false)) return;
  c.TakeAt(d, u->position, r, rank);
}

// A world object whose type marks it as an avoidance obstacle and that
// stands, not behind, its collision box crossed by the segment.
bool ConsiderObject(uint32_t value, void*) {
  Candidates& c = g_search;
  const Rank rank{~uint64_t{0}, c.objectsSeen++};
  Z_Vector centre;
  float radius = 0.0f;
  Z_OrientedBox box;
  if (!UnitMovementServices::Get().avoidanceObstacle(value, centre, radius, box)) return true;
  if (Z_Vector::Dot(c.behindAxis, PlanarUnit(c.p, centre)) > 0.0f) return true;
  if (!box.IntersectsSegment(c.p, c.e, false)) return true;
  c.Take(centre, radius, rank);
  return true;
}

}  // namespace

Z_Vector SteeringTerms::ComputeSeekTerm(const Unit& unit, const Z_Vector& target) {
  const Z_Vector& s = unit.steer.steeringPosition;
  Z_Vector d{target.x - s.x, target.y - s.y, -s.z, 1.0f};
  if (d.x == 0.0f && d.y == 0.0f) {
    // Standing on the target: the way it came in gives the direction.
    const Z_Vector& p = unit.previousPosition;
    d = Z_Vector{target.x - p.x, target.y - p.y, 0.0f, 1.0f};
  }
  d.SetLength(unit.steer.maxSpeed);
  return d;
}

void SteeringTerms::ComputeBrakeFactor(const Unit& unit, const Z_Vector& target, float& factor) {
  const Z_Vector ahead = PlanarUnit(unit.position, target);
  const float r = unit.footprintRadius;
  int32_t count = 0;
  float f = 0.0f;
  for (auto* n = unit.neighbourUnits.Head(); n; n = n->next) {
    const Unit* other = n->value;
    // Most neighbours stand clear of the unit: the overlap test goes first,
    // before the neighbour's state is read and the direction normalised.
    const float reach = r + other->footprintRadius;
    const float dist = std::sqrt(SteeringTermsPlanarDistanceSquared(unit.position, other->position));
    const float gap = reach - dist;
    if (!(gap > 0.0f)) continue;
    // Only neighbours walking on the ground hold the unit up.
    if (!other->grounded || other->inFlight || !(other->steer.speed > 0.0f)) continue;
    if (Z_Vector::Dot(ahead, PlanarUnit(unit.position, other->position)) <= 0.0f) continue;
    Z_Vector heading = other->steer.velocity;
    heading.Normalize();
    if (Z_Vector::AngleTo(heading, ahead, false) * kDegreesPerRadian >= 90.0f) continue;
    ++count;
    if (dist > 0.0f) {
      float overlap = gap / reach;
      overlap = overlap < 0.0f ? 0.0f : (overlap > kMaxBrake ? kMaxBrake : overlap);
      if (overlap > f) f = overlap;
    }
  }
  if (count == 0) return;
  if (count >= 2) {
    factor = f;
    return;
  }
  // One unit ahead: brake only when the way past it is closed.
  const Z_Vector& v = unit.steer.velocity;
  const float s = unit.steer.speed;
  const float cx = unit.position.x + 0.75f * v.x, cy = unit.position.y + 0.75f * v.y, half = 1.5f * s;
  bool building = false;
  SpatialIndexes::Get(SpatialIndexes::kBuildings)
      .ForEachInRect([](uint32_t, void* found) { return !(*static_cast<bool*>(found) = true); }, &building,
                     Z_Rect(cx - half, cy - half, cx + half, cy + half), true);
  if (building) {
    factor = f * kBlockedBrakeScale;
    return;
  }
  const float r2 = 2.0f * r;
  const float probes[5][2] = {{-r2, r2}, {-r2, r2 * s}, {r2, r2}, {r2, r2 * s}, {0.0f, r2 * s}};
  Z_Quaternion turn;
  Z_Quaternion::FromAxisAngle(kAxisZ, turn, Z_Vector::AngleToFull(kAxisY, ahead, false));
  const UnitMovementServices& services = UnitMovementServices::Get();
  for (const auto& probe : probes) {
    Z_Vector p{probe[0], probe[1], 0.0f, 1.0f};
    Z_Quaternion::RotateVector(turn, p);
    const Z_Vector at{unit.position.x + p.x, unit.position.y + p.y, unit.position.z, 1.0f};
    if (services.isPointPassable && !services.isPointPassable(0, at)) {
      factor = f * kBlockedBrakeScale;
      return;
    }
  }
}

bool SteeringTerms::DesiredVector(const Z_Vector& s, const Z_Vector& segmentEnd, const Z_Vector& seekPoint,
                                  const Z_Vector& centre, float obstacleRadius, float unitRadius, float maxSpeed,
                                  bool testReach, Z_Vector& out) {
  const Z_Vector dE = From(s, segmentEnd), dC = From(s, centre);
  if (dE.IsZero() || dC.IsZero()) return false;
  // The foot of the centre on the line from S towards E.
  Z_Vector q = dE;
  q.SetLength(Z_Vector::Dot(dC, dE) / dE.Length());
  Z_Vector lat{q.x - dC.x, q.y - dC.y, q.z - dC.z, 1.0f};
  const float reach = obstacleRadius + unitRadius;
  // The reach test takes the true distance from the line: a centre right on
  // it is the first thing to step round, whatever side is then chosen.
  if (testReach && Z_Vector::LengthSquared(lat) > reach * reach) return false;
  if (lat.IsZero()) lat = Z_Vector{-dE.y, dE.x, lat.z, 1.0f};
  const float k = reach / std::sqrt(Z_Vector::LengthSquared(lat));
  Z_Vector w{dC.x + lat.x * k, dC.y + lat.y * k, dC.z + lat.z * k, 1.0f};
  if (Z_Vector::LengthSquared(w) > SteeringTermsPlanarDistanceSquared(s, seekPoint)) w = From(s, seekPoint);
  if (Z_Vector::LengthSquared(w) > maxSpeed * maxSpeed) w.SetLength(maxSpeed);
  out = w;
  return true;
}

Z_Vector SteeringTerms::ComputeAvoidanceTerm(Unit& unit, const Z_Vector& segmentEnd, const Z_Vector& seekPoint) {
  unit.avoiding = 0;
  const Z_Vector zero{0.0f, 0.0f, 0.0f, 1.0f};
  const Z_Vector& p = unit.position;
  const Z_Vector& s = unit.steer.steeringPosition;
  const Z_Vector& v = unit.steer.velocity;
  g_search = Candidates{};
  g_search.self = &unit;
  g_search.p = p;
  g_search.e = segmentEnd;
  g_search.behindAxis = PlanarUnit(segmentEnd, p);
  const float cx = p.x + v.x, cy = p.y + v.y, half = 2.0f * unit.steer.speed;
  const Z_Rect square(cx - half, cy - half, cx + half, cy + half);
  SpatialIndexes::Get(SpatialIndexes::kUnits).ForEachInRectRanked(ConsiderUnit, nullptr, square);
  if (UnitMovementServices::Get().avoidanceObstacle)
    for (int category = 0; category < SpatialIndexes::kCategoryCount; ++category)
      SpatialIndexes::Category(category)->ForEachInRect(ConsiderObject, nullptr, square, false);
  const Candidates found = g_search;
  if (!found.hasNearest) return zero;
  const float r = unit.footprintRadius, limit = unit.steer.maxSpeed;
  Z_Vector w1;
  if (!DesiredVector(s, segmentEnd, seekPoint, found.nearest.centre, found.nearest.radius, r, limit, true, w1))
    return zero;
  Z_Vector result;
  if (!found.hasSecond) {
    result = Z_Vector{w1.x - v.x, w1.y - v.y, w1.z - v.z, 1.0f};
  } else {
    // The second foot point is taken on the same line from S towards E.
    Z_Vector w2;
    if (!DesiredVector(s, segmentEnd, seekPoint, found.second.centre, found.second.radius, r, limit, false, w2))
      return zero;
    const float a1 = Z_Vector::LengthSquared(From(s, found.nearest.centre));
    const float a2 = Z_Vector::LengthSquared(From(s, found.second.centre));
    const float k1 = a2 / (a1 + a2), k2 = a1 / (a1 + a2);
    result = Z_Vector{0.5f * (k1 * w1.x + k2 * w2.x) - v.x, 0.5f * (k1 * w1.y + k2 * w2.y) - v.y,
                      0.5f * (k1 * w1.z + k2 * w2.z) - v.z, 1.0f};
  }
  unit.avoiding = 1;
  return result;
}
