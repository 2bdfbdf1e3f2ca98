#include "pathing/PlacementSearch.h"

#include <cmath>

#include "buildings/Building.h"
#include "foundation/SineTable.h"
#include "foundation/Z_ArcCos.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Rect.h"
#include "foundation/Z_Truncate.h"
#include "pathing/Passability.h"
#include "pathing/PathFinder.h"
#include "pathing/PathRequest.h"
#include "pathing/PathingWorld.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "units/Unit.h"

namespace {

constexpr float kTwoPi = 6.28318548f;
constexpr float kSurfaceReach = 1.0f;
constexpr float kUnitHeightWindow = 1.0f;
constexpr float kBoxHeightWindow = 5.0f;
constexpr float kBuildingTolerance = 0.0001f;
constexpr uint16_t kNoSlot = 0xFFFF;
// More candidates than any circle of a real map holds; keeps a degenerate
// ratio of radii from overflowing the count.
constexpr float kMaxCandidates = 1048576.0f;

struct Query {
  Z_Vector point{0, 0, 0, 1};
  float radius = 0.0f;
  // The mover's and the other object's slots.
  uint16_t ignored[2] = {kNoSlot, kNoSlot};
  uint8_t markerFlag = 0;
  uint8_t blockerFound = 0;
  ObjectHandle lastBuilding = object_handle::kNone;
};

Query g_query;
FreePositionResult g_result;

float Abs(float v) { return v < 0.0f ? -v : v; }

bool Ignored(uint32_t slot) {
  return (g_query.ignored[0] != kNoSlot && g_query.ignored[0] == slot) ||
         (g_query.ignored[1] != kNoSlot && g_query.ignored[1] == slot);
}

Unit* UnitInSlot(uint32_t value) {
  return GetUnitSlotByHandle((value & object_handle::kSlotMask) | (object_handle::kUnit << object_handle::kKindShift));
}

// Units and their markers share the ignore rule and the height window.
Unit* CandidateUnit(uint32_t value) {
  if (Ignored(value & object_handle::kSlotMask)) return nullptr;
  Unit* u = UnitInSlot(value);
  if (!u) return nullptr;
  if (u->placementExempt && g_query.markerFlag) return nullptr;
  return u;
}

bool Blocks2D(const Z_Vector& at, float unitRadius) {
  if (Abs(at.z - g_query.point.z) > kUnitHeightWindow) return false;
  const float dx = at.x - g_query.point.x, dy = at.y - g_query.point.y;
  const float reach = g_query.radius + unitRadius;
  return reach * reach >= dx * dx + dy * dy;
}

// The tests answer whether the entry blocks the spot of g_query.
bool UnitBlocks(uint32_t value, void*) {
  Unit* u = CandidateUnit(value);
  if (!u || u->IsDeadOrDying()) return false;
  const Z_Vector& at = u->workSpotReservation.spatialIndexEntry != SceneObject::kNoIndexEntry
                           ? u->workSpotReservation.position
                           : u->position;
  return Blocks2D(at, u->radius);
}

// Attack and work spots measure in three dimensions, destinations on the ground plane.
bool MarkerBlocks(uint32_t value, int which) {
  Unit* u = CandidateUnit(value);
  if (!u) return false;
  const UnitMarker& m = which == 0 ? u->destinationReservation
                                   : (which == 1 ? u->attackSpotReservation : u->workSpotReservation);
  if (which == 0) return Blocks2D(m.position, u->radius);
  const float dz = m.position.z - g_query.point.z;
  if (Abs(dz) > kUnitHeightWindow) return false;
  const float reach = g_query.radius + u->radius;
  return Z_Vector::DistanceSquared(m.position, g_query.point) <= reach * reach;
}

bool FirstMarkerBlocks(uint32_t value, void*) { return g_query.markerFlag && MarkerBlocks(value, 0); }
bool SecondMarkerBlocks(uint32_t value, void*) { return MarkerBlocks(value, 1); }
bool ThirdMarkerBlocks(uint32_t value, void*) { return MarkerBlocks(value, 2); }

bool BuildingBlocks(uint32_t value, void*) {
  Building* b = GetBuildingSlotByHandle((value & object_handle::kSlotMask) |
                                        (object_handle::kBuilding << object_handle::kKindShift));
  Z_OrientedBox box;
  // A building without a placement box blocks nothing.
  if (!b || !PathingWorld::BuildingPlacementBox(*b, box)) return false;
  if (Abs(box.centre.z - g_query.point.z) > kBoxHeightWindow) return false;
  if (box.ContainsPointXY(g_query.point.x, g_query.point.y, kBuildingTolerance, false) ||
      box.IntersectsSphere(g_query.point, g_query.radius, false)) {
    g_query.lastBuilding = b->GetHandle();
    return true;
  }
  return false;
}

// The object indexes' tests take their category as the user value.
constexpr uint32_t kCategories[SpatialIndexes::kCategoryCount] = {0, 1, 2, 3};

bool ObjectBlocks(uint32_t value, void* user) {
  const uint32_t category = *static_cast<const uint32_t*>(user);
  Z_OrientedBox box;
  if (!PathingWorld::ObjectPlacementBox(category, value, box)) return false;
  if (Abs(box.centre.z - g_query.point.z) > kBoxHeightWindow) return false;
  return box.ContainsPointXY(g_query.point.x, g_query.point.y, 0.0f, false);
}

// One index to ask and its test.
struct Ask {
  ObjectIntervalIndex* index;
  ObjectIntervalIndex::Filter blocks;
  void* user;
};

// The flagged indexes in the order they are asked: at most three markers,
// the units, the buildings and the four object categories.
struct AskList {
  Ask asks[9];
  int count = 0;
  void Add(SpatialIndexes::Which which, ObjectIntervalIndex::Filter blocks) {
    asks[count++] = Ask{&SpatialIndexes::Get(which), blocks, nullptr};
  }
};

// Without the marker switch no destination marker blocks (its test never
// does), so that index is not asked at all. With ordered set, the indexes
// come in their fixed order (the first building that blocks is told apart);
// otherwise in any order, as whether any blocker turns up does not depend on
// it: the markers' indexes are the cheaper questions and in a fight the
// attack spots turn down as many spots as the units, so they go first.
void MakeAsks(uint32_t flags, bool markerFlag, bool ordered, AskList& out) {
  if (!markerFlag) flags &= ~PlacementFlags::kFirstMarkers;
  constexpr uint32_t kMarkers =
      PlacementFlags::kFirstMarkers | PlacementFlags::kSecondMarkers | PlacementFlags::kThirdMarkers;
  if (!ordered) {
    if (flags & PlacementFlags::kSecondMarkers) out.Add(SpatialIndexes::kUnitMarkerB, SecondMarkerBlocks);
    if (flags & PlacementFlags::kThirdMarkers) out.Add(SpatialIndexes::kUnitMarkerC, ThirdMarkerBlocks);
    if (flags & PlacementFlags::kFirstMarkers) out.Add(SpatialIndexes::kUnitMarkerA, FirstMarkerBlocks);
  }
  if (flags & PlacementFlags::kUnits) out.Add(SpatialIndexes::kUnits, UnitBlocks);
  if (flags & PlacementFlags::kBuildings) out.Add(SpatialIndexes::kBuildings, BuildingBlocks);
  if (flags & PlacementFlags::kObjects) {
    for (int c = 0; c < SpatialIndexes::kCategoryCount; ++c)
      out.asks[out.count++] = Ask{SpatialIndexes::Category(c), ObjectBlocks, const_cast<uint32_t*>(&kCategories[c])};
  }
  if (ordered && (flags & kMarkers)) {
    if (flags & PlacementFlags::kFirstMarkers) out.Add(SpatialIndexes::kUnitMarkerA, FirstMarkerBlocks);
    if (flags & PlacementFlags::kThirdMarkers) out.Add(SpatialIndexes::kUnitMarkerC, ThirdMarkerBlocks);
    if (flags & PlacementFlags::kSecondMarkers) out.Add(SpatialIndexes::kUnitMarkerB, SecondMarkerBlocks);
  }
}

// The lists of every set of flags, made when first asked for (the indexes
// never move).
const AskList& Asks(uint32_t flags, bool markerFlag, bool ordered) {
  constexpr uint32_t kFlagBits = 0x3F;
  static AskList lists[2][2][kFlagBits + 1];
  static bool made[2][2][kFlagBits + 1];
  flags &= kFlagBits;
  AskList& list = lists[ordered][markerFlag][flags];
  if (!made[ordered][markerFlag][flags]) {
    MakeAsks(flags, markerFlag, ordered, list);
    made[ordered][markerFlag][flags] = true;
  }
  return list;
}

// The ordered walk goes on until the first blocker.
bool GoOnUntilBlocked(uint32_t value, void* user) {
  const Ask& a = *static_cast<const Ask*>(user);
  if (!a.blocks(value, a.user)) return true;
  g_query.blockerFound = 1;
  return false;
}

// Whether an entry of the listed indexes blocks the spot of g_query (after
// SetQuery). An empty index finds nothing and is not asked.
bool AnyBlocker(const AskList& list, bool ordered) {
  const float r = g_query.radius;
  const Z_Rect square(g_query.point.x - r, g_query.point.y - r, g_query.point.x + r, g_query.point.y + r);
  for (int i = 0; i < list.count; ++i) {
    const Ask& a = list.asks[i];
    if (a.index->UsedCount() == 0) continue;
    if (ordered) {
      a.index->ForEachInRect(GoOnUntilBlocked, const_cast<Ask*>(&a), square, true);
      if (g_query.blockerFound) return true;
    } else if (a.index->AnyInRect(a.blocks, a.user, square)) {
      return true;
    }
  }
  return false;
}

void SetQuery(const Z_Vector& point, float radius, const SceneObject* mover, const SceneObject* other, bool marker) {
  g_query = Query{};
  g_query.point = point;
  g_query.radius = radius;
  if (mover) g_query.ignored[0] = static_cast<uint16_t>(object_handle::SlotOf(mover->GetHandle()));
  if (other) g_query.ignored[1] = static_cast<uint16_t>(object_handle::SlotOf(other->GetHandle()));
  g_query.markerFlag = marker ? 1 : 0;
}

float StartAngle(const Z_Vector& centre, const Unit* mover) {
  if (!mover) return 0.0f;
  Z_Vector d{mover->position.x - centre.x, mover->position.y - centre.y, 0.0f, 0.0f};
  if (d.x == 0.0f && d.y == 0.0f) return 0.0f;
  const float length = std::sqrt(d.x * d.x + d.y * d.y);
  const float angle = ArcCos(d.x / length);
  return d.y / length < 0.0f ? kTwoPi - angle : angle;
}

// Why a spot is not free: the ground (outside the map, no footing, or not
// passable) or the units, markers, buildings and objects standing on it.
enum class Verdict { kFree, kGround, kObstacle };

bool GroundOk(const Z_Vector& point, int32_t mask) {
  WalkableSurfaceHit hit;
  if (PathingWorld::FindWalkableObjectAt(point, kSurfaceReach, mask, hit)) {
    const float terrain = PathingWorld::TerrainHeight(point.x, point.y);
    if (Abs(point.z - terrain) < Abs(point.z - hit.height)) return Passability::IsPointClearOfObjects(point, mask);
    return !(Abs(point.z - hit.height) > kSurfaceReach);
  }
  return Passability::IsPointClearOfObjects(point, mask);
}

// What a search's spots are tested for, fixed for the whole search.
struct SpotTest {
  int32_t mask;
  const AskList* asks;
  Query query;  // the spots' query but for the point
};

void MakeSpotTest(float radius, int32_t mask, uint32_t flags, const Unit* mover, const SceneObject* other,
                  bool markerFlag, SpotTest& out) {
  out.mask = mask;
  out.asks = &Asks(flags, markerFlag, false);
  SetQuery(Z_Vector{0, 0, 0, 1}, radius, mover, other, markerFlag);
  out.query = g_query;
}

// Both tests only read the world, so their order cannot change the answer;
// a search asks first the one that turned its last spot down: in a crowd
// the units do, along a wall or a cliff the ground does.
Verdict PlacementVerdict(const SpotTest& t, const Z_Vector& point, bool obstaclesFirst) {
  if (!PathingWorld::ContainsPoint(point.x, point.y)) return Verdict::kGround;
  auto obstaclesOk = [&] {
    g_query = t.query;
    g_query.point = point;
    return !AnyBlocker(*t.asks, false);
  };
  if (obstaclesFirst) {
    if (!obstaclesOk()) return Verdict::kObstacle;
    return GroundOk(point, t.mask) ? Verdict::kFree : Verdict::kGround;
  }
  if (!GroundOk(point, t.mask)) return Verdict::kGround;
  return obstaclesOk() ? Verdict::kFree : Verdict::kObstacle;
}

struct Near {
  const Z_Vector* point = nullptr;
  float maxDistance = 0.0f;
};

bool Search(const Z_Vector& centre, float radius, Z_Vector& out, float minRadius, float maxRadius, bool inward,
            int32_t mask, const Unit* mover, const SceneObject* other, uint32_t flags, bool checkDistance,
            bool markerFlag, PlacementSearch::AcceptCallback accept, bool reachability, const Near& near) {
  g_result = FreePositionResult{};
  // A radius that is not a positive number would never leave its first circle.
  if (!(radius > 0.0f) || !std::isfinite(radius) || !std::isfinite(minRadius) || !std::isfinite(maxRadius))
    return false;
  const float start = StartAngle(centre, mover);
  float r = inward ? maxRadius : minRadius;
  int32_t count = PlacementSearch::CircleCandidates(r, radius, true);
  float step = count > 0 ? kTwoPi / static_cast<float>(count) : 0.0f;
  int32_t index = 0;
  const float min2 = minRadius * minRadius, max2 = maxRadius * maxRadius;
  PathRequest request;
  if (mover && reachability) PathingWorld::RequestOf(*mover, request);
  bool obstaclesFirst = false;
  SpotTest test;
  MakeSpotTest(radius, mask, flags, mover, other, markerFlag, test);
  // A search that finds nothing leaves the last candidate tried in out, with its height.
  bool lastBeyond = false;
  auto fail = [&out, &lastBeyond, mask]() {
    if (lastBeyond) {
      WalkableSurfaceHit hit;
      out.z = PathingWorld::FindWalkableObjectAt(out, kSurfaceReach, mask, hit)
                  ? hit.height
                  : PathingWorld::TerrainHeight(out.x, out.y);
    }
    return false;
  };
  // Fixed for the whole search.
  const bool reachTest = mover && reachability;
  const bool planarTest = checkDistance && !reachTest;
  // Whether the circle lies outside the band: the search ends after its first candidate.
  bool pastBand = inward ? r < minRadius : r > maxRadius;
  // The surface under the candidate, written by every lookup (read only when found).
  WalkableSurfaceHit hit;
  for (;;) {
    const int32_t k = (index + 1) / 2;
    const float angle = (index & 1) ? start + static_cast<float>(k) * step : start - static_cast<float>(k) * step;
    Z_Vector candidate{centre.x + FastCos(angle) * r, centre.y + FastSin(angle) * r, 0.0f, 1.0f};
    // A candidate already beyond the band on the ground plane stays beyond it
    // at any height (the squared height only adds to the sum), so it fails
    // without the surface and terrain reads; its height is worked out only
    // when it is the last one tried.
    bool beyond = false;
    if (planarTest) {
      const float dx = centre.x - candidate.x, dy = centre.y - candidate.y;
      beyond = dx * dx + dy * dy > max2;
    }
    bool onSurface = false;
    if (!beyond) {
      onSurface = PathingWorld::FindWalkableObjectAt(candidate, kSurfaceReach, mask, hit);
      candidate.z = onSurface ? hit.height : PathingWorld::TerrainHeight(candidate.x, candidate.y);
    }
    out = candidate;
    lastBeyond = beyond;

    bool ok = !beyond;
    if (ok && reachTest) {
      PathFinder* finder = PathFinder::Global();
      ok = PathingWorld::ContainsPoint(candidate.x, candidate.y) && finder &&
           finder->IsReachable(mover->position, candidate, request);
    }
    if (ok && checkDistance) {
      const float d2 = Z_Vector::DistanceSquared(centre, candidate);
      ok = min2 <= d2 && d2 <= max2;
    }
    if (ok && near.point) {
      const float limit = near.maxDistance * near.maxDistance;
      if (checkDistance) {
        ok = Z_Vector::DistanceSquared(*near.point, candidate) <= limit;
      } else {
        const float dx = candidate.x - near.point->x, dy = candidate.y - near.point->y;
        ok = dx * dx + dy * dy <= limit;
      }
    }
    if (ok) {
      const Verdict verdict = PlacementVerdict(test, candidate, obstaclesFirst);
      ok = verdict == Verdict::kFree;
      if (!ok) obstaclesFirst = verdict == Verdict::kObstacle;
    }
    ok = ok && (!accept || accept(candidate));
    if (ok) {
      g_result.point = candidate;
      if (onSurface) {
        g_result.surfaceSet = hit.set;
        g_result.surfaceId = hit.surfaceId;
      }
      return true;
    }

    ++index;
    if (--count < 1) {
      const float next = inward ? r - radius : r + radius;
      // A radius too small to change r would try the same circle for ever.
      if (next == r) return fail();
      r = next;
      count = PlacementSearch::CircleCandidates(r, radius, false);
      step = count > 0 ? kTwoPi / static_cast<float>(count) : 0.0f;
      index = 0;
      pastBand = inward ? r < minRadius : r > maxRadius;
    }
    if (pastBand) return fail();
  }
}

}  // namespace

int32_t PlacementSearch::CircleCandidates(float r, float radius, bool firstCircle) {
  const float n = firstCircle ? kTwoPi * r / (radius * 0.5f) + 0.5f : (kTwoPi * r / radius) * 0.5f + 0.5f;
  if (!(n >= 1.0f)) return 0;
  return n >= kMaxCandidates ? static_cast<int32_t>(kMaxCandidates) : TruncateToInt(n);
}

const FreePositionResult& PlacementSearch::Result() { return g_result; }

ObjectHandle PlacementSearch::TestBuildingsAt(const Z_Vector& point) {
  SetQuery(point, 0.0f, nullptr, nullptr, false);
  return AnyBlocker(Asks(PlacementFlags::kBuildings, false, true), true) ? g_query.lastBuilding : object_handle::kNone;
}

bool PlacementSearch::IsPlacementPositionFree(const Z_Vector& point, float radius, int32_t mask, uint32_t flags,
                                              const Unit* mover, const SceneObject* other, bool markerFlag) {
  SpotTest test;
  MakeSpotTest(radius, mask, flags, mover, other, markerFlag, test);
  return PlacementVerdict(test, point, false) == Verdict::kFree;
}

bool PlacementSearch::FindFreePositionInCircles(const Z_Vector& centre, float radius, Z_Vector& out, float minRadius,
                                                float maxRadius, bool inward, int32_t mask, const Unit* mover,
                                                const SceneObject* other, uint32_t flags, bool checkDistance,
                                                bool markerFlag, AcceptCallback accept, bool reachability) {
  return Search(centre, radius, out, minRadius, maxRadius, inward, mask, mover, other, flags, checkDistance,
                markerFlag, accept, reachability, Near{});
}

bool PlacementSearch::FindFreePositionInCirclesNear(const Z_Vector& centre, float radius, Z_Vector& out,
                                                    float minRadius, float maxRadius, bool inward, int32_t mask,
                                                    const Unit* mover, const SceneObject* other, uint32_t flags,
                                                    bool checkDistance, bool markerFlag, AcceptCallback accept,
                                                    bool reachability, const Z_Vector& near, float maxDistance) {
  return Search(centre, radius, out, minRadius, maxRadius, inward, mask, mover, other, flags, checkDistance,
                markerFlag, accept, reachability, Near{&near, maxDistance});
}

bool PlacementSearch::FindFreePositionInAnnulus(const Z_Vector& centre, float radius, Z_Vector& out, float minRadius,
                                                float maxRadius, int32_t mask, const Unit* mover, uint32_t flags,
                                                bool checkDistance, bool markerFlag) {
  return Search(centre, radius, out, minRadius, maxRadius, false, mask, mover, nullptr, flags, checkDistance,
                markerFlag, nullptr, false, Near{});
}

bool PlacementSearch::FindFreePositionInAnnulusNear(const Z_Vector& centre, float radius, Z_Vector& out,
                                                    float minRadius, float maxRadius, int32_t mask,
                                                    const Unit* mover, uint32_t flags, bool checkDistance,
                                                    bool markerFlag, const Z_Vector& near, float maxDistance) {
  return Search(centre, radius, out, minRadius, maxRadius, false, mask, mover, nullptr, flags, checkDistance,
                markerFlag, nullptr, false, Near{&near, maxDistance});
}

bool PlacementSearch::FindFreePositionNear(const Z_Vector& centre, float radius, Z_Vector& out, float maxRadius,
                                           int32_t mask, const Unit* mover, uint32_t flags, bool checkDistance,
                                           bool markerFlag, AcceptCallback accept, bool reachability) {
  return Search(centre, radius, out, 0.0f, maxRadius, false, mask, mover, nullptr, flags, checkDistance, markerFlag,
                accept, reachability, Near{});
}
