#include "units/UnitAreaQuery.h"

#include "foundation/Z_Rect.h"
#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "units/Unit.h"

namespace {

struct Gathered {
  void* out;
  uint32_t max;
  uint32_t count;
};

bool TakeUnit(uint32_t value, void* user) {
  Gathered& g = *static_cast<Gathered*>(user);
  Unit* u = GetUnitSlotByHandle((value & object_handle::kSlotMask) |
                                (object_handle::kUnit << object_handle::kKindShift));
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

uint32_t UnitAreaQuery::GatherBuildings(const Z_Vector& centre, float halfSide, uint32_t* out, uint32_t max) {
  Gathered g{out, max, 0};
  SpatialIndexes::Get(SpatialIndexes::kBuildings).ForEachInRect(TakeBuilding, &g, Square(centre, halfSide), true);
  return g.count;
}
