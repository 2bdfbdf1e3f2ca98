/*
 * Holds the spatial indexes of the battle world in one static array and sizes them, together with
 * the two visibility cullers, for a map. SizeForMap has to succeed before the cullers accept
 * objects, and FreeAll releases the cullers and resets the indexes. World and category indexes
 * share the array but can be reset separately.
 */
#include "scene/SpatialIndexes.h"

#include "scene/ObjectIntervalIndex.h"
#include "scene/SObjectVisibilityCuller.h"

namespace {

ObjectIntervalIndex gIndexes[SpatialIndexes::kCount];

struct Sizing {
  float markerStep;
  uint32_t valueRange;
  uint32_t capacity;
};

// Marker step, value range (largest slot + 1) and entry capacity of each index.
constexpr Sizing kSizing[SpatialIndexes::kCount] = {
    {5.0f, 1000, 1000},  {10.0f, 500, 500},   {10.0f, 500, 500},   {5.0f, 2500, 2500}, {5.0f, 1000, 1000},
    {5.0f, 1000, 1000},  {5.0f, 1000, 1000},  {5.0f, 1000, 1000},  {5.0f, 500, 500},   {5.0f, 2500, 2000},
    {5.0f, 2500, 2000},  {5.0f, 2500, 2000},  {5.0f, 2500, 2000},
};

// Five levels give 32 x 32 = 1024 cells, whatever the map's size; the cells stretch with the map.
constexpr int kCullerLevels = 5;

}  // namespace

// These are constant addresses, so the table is filled before any constructor runs.
ObjectIntervalIndex* const SpatialIndexes::kIndexes[kCount] = {
    &gIndexes[0], &gIndexes[1], &gIndexes[2], &gIndexes[3],  &gIndexes[4],  &gIndexes[5], &gIndexes[6],
    &gIndexes[7], &gIndexes[8], &gIndexes[9], &gIndexes[10], &gIndexes[11], &gIndexes[12],
};
// A larger kCount would still compile without this check, leaving null pointers at the end of the
// table.
static_assert(SpatialIndexes::kCount == 13, "one address for each index");

ObjectIntervalIndex* SpatialIndexes::Category(int category) {
  // Null answers an out-of-range category, so callers must check the result.
  if (category < 0 || category >= kCategoryCount) return nullptr;
  return &gIndexes[kObjectCategory0 + category];
}

bool SpatialIndexes::SizeForMap(float width, float height) {
  bool ok = SObjectVisibilityCuller::Primary().Init(width, height, kCullerLevels);
  // Init stands before && ok so that it runs even after an earlier failure. One failure then frees
  // everything, so the map is never left half set up.
  ok = SObjectVisibilityCuller::Secondary().Init(width, height, kCullerLevels) && ok;
  for (int i = 0; i < kCount; ++i)
    ok = gIndexes[i].Init(width, height, kSizing[i].markerStep, kSizing[i].valueRange, kSizing[i].capacity) && ok;
  if (!ok) FreeAll();
  return ok;
}

void SpatialIndexes::ResetWorldIndexes() {
  for (int i = 0; i < kWorldIndexCount; ++i) gIndexes[i].Reset();
}

void SpatialIndexes::ResetCategoryIndexes() {
  for (int i = kObjectCategory0; i < kCount; ++i) gIndexes[i].Reset();
}

void SpatialIndexes::FreeAll() {
  SObjectVisibilityCuller::Primary().Free();
  SObjectVisibilityCuller::Secondary().Free();
  ResetWorldIndexes();
  ResetCategoryIndexes();
}
