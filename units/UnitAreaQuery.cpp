/*
 * Collects units or building handles from the spatial indexes by passing each a callback and a
 * square. The plain gathers fill the caller's array through a small cursor struct. The ranked path
 * first parks passing units in a module-wide list, then hands them out by rank. That list must be
 * cleared before each ranked walk and taken from after it, so two ranked queries cannot overlap.
 */
#include "units/UnitAreaQuery.h"

#include <algorithm>
#include <vector>

#include "foundation/Z_Rect.h"
#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "units/Unit.h"

namespace {

// The array is untyped because one cursor serves both callbacks: TakeUnit writes Unit pointers
// through it, TakeBuilding writes handles. Each gather must pair its array with the matching
// callback.
struct Gathered {
  void* out;
  uint32_t max;
  uint32_t count;
};

bool TakeUnit(uint32_t value, void* user) {
  Gathered& g = *static_cast<Gathered*>(user);
  Unit* u = GetUnitSlotByHandle((value & object_handle::kSlotMask) |
                                (object_handle::kUnit << object_handle::kKindShift));
  // Empty and free slots are skipped before the capacity test, so they never use up room or end
  // the walk. Returning false ends it.
  if (!u || u->IsFree()) return true;
  if (g.count >= g.max) return false;
  static_cast<Unit**>(g.out)[g.count++] = u;
  return true;
}

bool TakeBuilding(uint32_t value, void* user) {
  Gathered& g = *static_cast<Gathered*>(user);
  if (g.count >= g.max) return false;
  static_cast<uint32_t*>(g.out)[g.count++] =
      (value & object_handle::kSlotMask) | (object_handle::kBuilding << object_handle::kKindShift);
  return true;
}

Z_Rect Square(const Z_Vector& c, float h) { return Z_Rect(c.x - h, c.y - h, c.x + h, c.y + h); }

}  // namespace

uint32_t UnitAreaQuery::GatherUnits(const Z_Vector& centre, float halfSide, Unit** out, uint32_t max) {
  Gathered g{out, max, 0};
  SpatialIndexes::Get(SpatialIndexes::kUnits).ForEachInRect(TakeUnit, &g, Square(centre, halfSide), true);
  return g.count;
}

namespace {

struct Ranked {
  ObjectIntervalIndex::Rank rank;
  Unit* unit;
  float key;
};
// The units the cheap part passed, with their ranks, until they are taken.
std::vector<Ranked> g_passing;

// The standard heap keeps its greatest element in front, so the reversed comparison brings the
// lowest rank there.
bool LaterRank(const Ranked& a, const Ranked& b) { return b.rank < a.rank; }

constexpr size_t kSortAtMost = 32;

}  // namespace

void UnitAreaQuery::WalkRanked(const Z_Vector& centre, float halfSide, ObjectIntervalIndex::RankedVisit visit,
                               void* user) {
  SpatialIndexes::Get(SpatialIndexes::kUnits).ForEachInRectRanked(visit, user, Square(centre, halfSide));
}

void UnitAreaQuery::ClearRanked() { g_passing.clear(); }

void UnitAreaQuery::KeepRanked(ObjectIntervalIndex::Rank rank, Unit* unit, float key) {
  g_passing.push_back(Ranked{rank, unit, key});
}

// Writes at most `want` entries to both arrays, pairing each unit with the key that the full test
// may have changed.
uint32_t UnitAreaQuery::TakeInRankOrder(UnitTest full, void* fullUser, Unit** out, float* keys, uint32_t want) {
  uint32_t count = 0;
  auto take = [&](const Ranked& r) {
    float key = r.key;
    if (full && !full(*r.unit, fullUser, key)) return;
    keys[count] = key;
    out[count++] = r.unit;
  };
  // A few are put in order at once; of many, the units come out of a heap in
  // rank order one at a time, so only as many are ordered and fully tested
  // as it takes to find `want`. No two units share a rank.
  if (g_passing.size() <= kSortAtMost) {
    std::sort(g_passing.begin(), g_passing.end(), [](const Ranked& a, const Ranked& b) { return a.rank < b.rank; });
    for (auto r = g_passing.begin(); r != g_passing.end() && count < want; ++r) take(*r);
    return count;
  }
  std::make_heap(g_passing.begin(), g_passing.end(), LaterRank);
  // Each pop moves the lowest remaining rank to the last place of a shrinking range. With 100
  // units, `want` 5 and two refusals on the way, 7 are popped and 93 stay unordered.
  for (auto end = g_passing.end(); end != g_passing.begin() && count < want; --end) {
    std::pop_heap(g_passing.begin(), end, LaterRank);
    take(*(end - 1));
  }
  return count;
}

uint32_t UnitAreaQuery::GatherBuildings(const Z_Vector& centre, float halfSide, uint32_t* out, uint32_t max) {
  Gathered g{out, max, 0};
  SpatialIndexes::Get(SpatialIndexes::kBuildings).ForEachInRect(TakeBuilding, &g, Square(centre, halfSide), true);
  return g.count;
}
