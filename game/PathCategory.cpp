/*
 * Defines the special members where Regions, Z_BitArray and Z_BitGrid are included, since
 * unique_ptr needs complete types to delete them, and returns a record to its initial values.
 */
#include "game/PathCategory.h"

#include "foundation/Z_BitArray.h"
#include "foundation/Z_BitGrid.h"
#include "pathing/Regions.h"

PathCategory::PathCategory() = default;
PathCategory::~PathCategory() = default;
PathCategory::PathCategory(PathCategory&&) noexcept = default;
PathCategory& PathCategory::operator=(PathCategory&&) noexcept = default;

void PathCategory::Reset() {
  enabled = 0;
  categoryValue2 = categoryValue1 = 0;
  name.Clear();
  categoryId = -1;
  passabilityBits.reset();
  secondBits.reset();
  regions.reset();
  passabilityGrid.reset();
  hasRegions = 0;
  regionsSetting = -1;
}
