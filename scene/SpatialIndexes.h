#pragma once
#include <cstdint>

class ObjectIntervalIndex;

// The world's thirteen footprint indexes and the battle-load sizing of them
// and of the two visibility cullers.
class SpatialIndexes {
 public:
  enum Which {
    kUnits,              // every unit
    kBuildings,          // every building
    kGhostBuildings,     // placement ghosts of planned buildings
    kObjects,            // map objects whose type is in the common index
    kUnitMarkerA,        // the three position markers each unit carries
    kUnitMarkerB,
    kUnitMarkerC,
    kUnitObstacles,      // units' dynamic obstacle footprints
    kBuildingObstacles,  // buildings' dynamic obstacle footprints
    kObjectCategory0,    // map objects of the other types, by the type's category
    kObjectCategory1,
    kObjectCategory2,
    kObjectCategory3,
    kCount
  };
  static constexpr int kWorldIndexCount = kObjectCategory0;  // the nine before the categories
  static constexpr int kCategoryCount = 4;

  static ObjectIntervalIndex& Get(Which which) { return *kIndexes[which]; }
  // Null for a category outside 0..3.
  static ObjectIntervalIndex* Category(int category);

  // Sets both cullers (5 levels) and all thirteen indexes up for a map from
  // (0, 0) to (width, height). False (everything left empty) when any refuses,
  // as a map without a terrain does.
  static bool SizeForMap(float width, float height);
  // The nine world indexes, then the four category indexes.
  static void ResetWorldIndexes();
  static void ResetCategoryIndexes();
  // Both cullers freed and every index reset.
  static void FreeAll();

 private:
  // Each index's address, so the hot lookups inline without the class's definition.
  static ObjectIntervalIndex* const kIndexes[kCount];
};
