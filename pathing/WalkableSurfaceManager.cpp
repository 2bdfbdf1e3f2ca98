/*
 * Owns the walkable surface sets and answers point, ray and height questions across the active
 * ones. The owning list alone frees a set, while the active and inactive lists hold plain pointers
 * and each set sits in one of them. Queries walk the active list in order, drop sets by box tests
 * before trying triangles and keep the best hit by a strict comparison, so the earlier set wins a
 * tie. Whatever changes the active list must refresh the shared planar box afterwards, or point
 * lookups would turn away spots that do have a surface.
 */
#include "pathing/WalkableSurfaceManager.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/Z_LineSegment.h"
#include "pathing/CombinedPathSearch.h"
#include "pathing/ConnectionSetManager.h"
#include "pathing/PathingWorld.h"
#include "pathing/WalkableSurfaceSet.h"
#include "render/SurfaceTriangle.h"
#include "units/UnitManager.h"

namespace {

struct State {
  std::vector<std::unique_ptr<WalkableSurfaceSet>> owned;
  std::vector<WalkableSurfaceSet*> active;
  std::vector<WalkableSurfaceSet*> inactive;
  uint32_t nextId = 1;
};

State& S() {
  static State state;
  return state;
}

// The planar box of every active set's footprint, kept current by every
// change of the active list and every build of a set: points outside it
// have no surface, whatever the set, tolerance or mask.
SurfaceReach g_reach;

constexpr float kPickBelow = -100.0f;
constexpr float kPickHalfSide = 0.5f;
constexpr float kSurfacePickRangeSquared = 1000000.0f;

// Keeps the order of the remaining sets, which settles ties in the queries. A set that is not in
// the list changes nothing.
void RemoveFrom(std::vector<WalkableSurfaceSet*>& list, const WalkableSurfaceSet* set) {
  list.erase(std::remove(list.begin(), list.end(), set), list.end());
}

bool FindForPathing(const Z_Vector& point, float tolerance, int32_t mask, WalkableSurfaceHit& out) {
  SurfaceTriangle* triangle = nullptr;
  WalkableSurfaceSet* set = WalkableSurfaceManager::FindWalkableObjectAt(point, tolerance, triangle, mask);
  if (!set || !triangle) return false;
  out.height = triangle->plane.GetZAt(point.x, point.y);
  out.set = set;
  out.surfaceId = triangle->index;
  return true;
}

}  // namespace

WalkableSurfaceSet* WalkableSurfaceManager::CreateSet() {
  State& s = S();
  s.owned.push_back(std::make_unique<WalkableSurfaceSet>());
  WalkableSurfaceSet* set = s.owned.back().get();
  set->id = s.nextId++;
  set->active = 1;
  s.active.push_back(set);
  // The new set has no triangles and so no footprint: it adds nothing to the box until Build
  // refreshes it again.
  RefreshReach();
  return set;
}

void WalkableSurfaceManager::DiscardSet(WalkableSurfaceSet* set) {
  State& s = S();
  // The searcher holds a plain pointer, so it is unbound before the set is freed below.
  if (CombinedPathSearch::Instance()->GetSurface() == set) CombinedPathSearch::Instance()->SetSurface(nullptr);
  RemoveFrom(s.active, set);
  RemoveFrom(s.inactive, set);
  // This frees the set, so both lists must have dropped it by now: RefreshReach walks the active
  // one next.
  s.owned.erase(std::remove_if(s.owned.begin(), s.owned.end(),
                               [set](const std::unique_ptr<WalkableSurfaceSet>& p) { return p.get() == set; }),
                s.owned.end());
  RefreshReach();
}

void WalkableSurfaceManager::Reset() {
  State& s = S();
  // The searcher keeps no binding to a set that is gone.
  CombinedPathSearch::Instance()->SetSurface(nullptr);
  s.active.clear();
  s.inactive.clear();
  s.owned.clear();
  // Ids repeat after a reset, so an id kept from before may name a different set.
  s.nextId = 1;
  RefreshReach();
}

WalkableSurfaceSet* WalkableSurfaceManager::FindById(uint32_t id) {
  for (WalkableSurfaceSet* set : S().active)
    if (set->id == id) return set;
  for (WalkableSurfaceSet* set : S().inactive)
    if (set->id == id) return set;
  return nullptr;
}

bool WalkableSurfaceManager::SetActive(uint32_t id, bool active) {
  WalkableSurfaceSet* set = FindById(id);
  if (!set) return false;
  // Asking for the state the set already has succeeds and leaves its place in the list alone.
  if ((set->active != 0) == active) return true;
  State& s = S();
  if (active) {
    RemoveFrom(s.inactive, set);
    s.active.push_back(set);
  } else {
    RemoveFrom(s.active, set);
    s.inactive.push_back(set);
  }
  set->active = active ? 1 : 0;
  RefreshReach();
  // Runs last, so that a query over the active sets made during the drop no longer finds this
  // surface.
  if (!active) UnitManager::DropUnitsFromSurface(set->ownerHandle);
  return true;
}

uint32_t WalkableSurfaceManager::CreateConnectionSets() {
  // A copy: enabling a set may move it between the lists.
  std::vector<WalkableSurfaceSet*> all = S().active;
  all.insert(all.end(), S().inactive.begin(), S().inactive.end());
  uint32_t made = 0;
  for (WalkableSurfaceSet* set : all) {
    set->FindGroundPieces();
    if (ConnectionSetManager::CreateSet(*set, 0, 0)) ++made;
  }
  return made;
}

// Starts from nothing each time, since the box must also shrink when a set leaves. Footprints
// (0,0)-(10,10) and (20,-5)-(30,5) give (0,-5)-(30,10), which takes in the gap between them: a
// point inside the box still needs each set's own footprint test.
void WalkableSurfaceManager::RefreshReach() {
  SurfaceReach reach;
  for (const WalkableSurfaceSet* set : S().active) {
    float minX, minY, maxX, maxY;
    if (!set->FootprintBounds(minX, minY, maxX, maxY)) continue;
    if (!reach.any) {
      reach = SurfaceReach{true, minX, minY, maxX, maxY};
      continue;
    }
    reach.minX = std::min(reach.minX, minX);
    reach.minY = std::min(reach.minY, minY);
    reach.maxX = std::max(reach.maxX, maxX);
    reach.maxY = std::max(reach.maxY, maxY);
  }
  // Written in place, because InstallPathingHooks hands out this object's address.
  g_reach = reach;
}

const SurfaceReach& WalkableSurfaceManager::Reach() { return g_reach; }

// This is the live list: CreateSet, DiscardSet, SetActive and Reset change it, so a loop that may
// call them needs a copy.
const std::vector<WalkableSurfaceSet*>& WalkableSurfaceManager::ActiveSets() { return S().active; }
const std::vector<WalkableSurfaceSet*>& WalkableSurfaceManager::InactiveSets() { return S().inactive; }
uint32_t WalkableSurfaceManager::SetCount() { return uint32_t(S().owned.size()); }

// Each set offers its triangle nearest in height, and the nearest of those wins. For z 10 and
// tolerance 2, planes at 11.5 and 9 are 1.5 and 1 away, so the second wins; a plane at 12 is
// exactly 2 away and is refused. The triangle argument is left untouched when null is returned.
WalkableSurfaceSet* WalkableSurfaceManager::FindWalkableObjectAt(const Z_Vector& point, float tolerance,
                                                                 SurfaceTriangle*& triangle, int32_t mask) {
  // Asked for every spot a placement search tries, mostly on maps or stretches without any.
  if (!g_reach.Holds(point.x, point.y)) return nullptr;
  const std::vector<WalkableSurfaceSet*>& active = S().active;
  const Z_LineSegment ray(Z_Vector{point.x, point.y, kPickBelow, 1.0f}, Z_Vector{0.0f, 0.0f, 1.0f, 1.0f});
  WalkableSurfaceSet* result = nullptr;
  float best = tolerance;
  for (WalkableSurfaceSet* set : active) {
    if (!set->FootprintHolds(point.x, point.y, 0.0f) || !set->RayHitsBox(ray)) continue;
    SurfaceTriangle* t = set->FindTriangleAt(point, mask, false);
    if (!t || (mask != 0 && !t->AcceptsMask(mask))) continue;
    const float d = std::fabs(t->plane.GetZAt(point.x, point.y) - point.z);
    if (d < best) {
      best = d;
      result = set;
      triangle = t;
    }
  }
  return result;
}

WalkableSurfaceSet* WalkableSurfaceManager::FindWalkableObjectAtHeight(float x, float y, float height,
                                                                       SurfaceTriangle*& triangle, int32_t mask) {
  return FindWalkableObjectAt(Z_Vector{x, y, height, 1.0f}, 2.0f, triangle, mask);
}

WalkableSurfaceSet* WalkableSurfaceManager::PickWalkableSurface(const Z_Vector& point, Z_Vector& hit) {
  const Z_LineSegment ray(Z_Vector{point.x, point.y, kPickBelow, 1.0f}, Z_Vector{0.0f, 0.0f, 1.0f, 1.0f});
  WalkableSurfaceSet* result = nullptr;
  // Starting at 0 with a strict test means a hit at or below -100 cannot win.
  float best = 0.0f;  // height above the ray's start
  for (WalkableSurfaceSet* set : S().active) {
    if (!set->FootprintHolds(point.x, point.y, kPickHalfSide) || !set->RayHitsBox(ray)) continue;
    Z_Vector p;
    // With -100 as reference each set answers with its lowest hit. A set hit at 3 and 8 offers 3,
    // so another whose lowest hit is 5 beats it, 105 against 103.
    if (!set->FindPiercedTriangle(ray, p, kPickBelow)) continue;
    const float above = p.z - kPickBelow;
    if (above > best) {
      best = above;
      result = set;
      hit = p;
    }
  }
  return result;
}

WalkableSurfaceSet* WalkableSurfaceManager::PickSurfacePoint(const Z_LineSegment& ray, Z_Vector& out, int32_t mask) {
  WalkableSurfaceSet* result = nullptr;
  float best = kSurfacePickRangeSquared;
  for (WalkableSurfaceSet* set : S().active) {
    Z_Vector hit;
    // The first test ignores the mask and stops at any hit; PickTriangle then finds the nearest
    // one that the mask allows.
    if (!set->IsHitByRay(ray, 0) || !set->PickTriangle(ray, hit, mask)) continue;
    const float d = Z_Vector::DistanceSquared(ray.start, hit);
    if (d < best) {
      best = d;
      result = set;
      out = hit;
    }
  }
  return result;
}

float WalkableSurfaceManager::GetWalkableObjectHeightAt(const Z_Vector& point, const SurfaceTriangle& triangle) {
  return triangle.plane.GetZAt(point.x, point.y);
}

float WalkableSurfaceManager::GetWalkableSurfaceHeight(const SurfaceTriangle* triangle, const WalkableSurfaceSet& set,
                                                       float x, float y, int32_t mask, float fallback) {
  if (triangle) return triangle->plane.GetZAt(x, y);
  // SurfaceHeightAt writes only when it finds a triangle, so the fallback survives a miss and its
  // answer need not be checked.
  float height = fallback;
  set.SurfaceHeightAt(x, y, mask, height);
  return height;
}

void WalkableSurfaceManager::InstallPathingHooks() { PathingWorld::SetSurfaceFinder(FindForPathing, &g_reach); }
