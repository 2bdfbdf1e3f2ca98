#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Z_ByteWriter;

namespace kit {

// A stored region set (version 100 or 101) as a plain description. Every
// field is written as it stands, so a fixture can carry a wrong value.
struct RegionNeighbourDesc {
  uint32_t regionId = 0;
  uint32_t word = 0;
  std::vector<uint16_t> values;
  uint32_t borderWord = 0;
  std::array<float, 4> border{};  // x1, y1, x2, y2 in world units
};

struct RegionDesc {
  uint32_t version = 100;
  uint32_t id = 0, metaregionId = 0;
  std::array<float, 4> point{0, 0, 0, 1};
  uint32_t value = 0, word = 0;
  uint32_t minColumn = 0, maxColumn = 0, minRow = 0, maxRow = 0;
  int32_t roadblockId = -1;
  std::vector<RegionNeighbourDesc> neighbours;
};

struct MetaRegionDesc {
  uint32_t version = 100;
  uint32_t id = 0;
  int32_t value = -1;
  std::vector<uint32_t> regionIds;
};

// A run: a region id (0xFFFF none) over `length` cells (written as length - 1).
struct RegionRunDesc {
  uint16_t regionId = 0xFFFF;
  uint16_t length = 1;
};

struct RegionSetDesc {
  uint32_t version = 101;
  uint32_t headerWord1 = 1, headerWord2 = 1;
  std::vector<RegionDesc> regions;
  std::vector<MetaRegionDesc> metaregions;
  // The two matrices of metaregion count² bits; the first written is the
  // identity, the second all clear.
  uint8_t hasConnectivity = 1;
  uint32_t runMapHeaderWord = 0;
  std::vector<std::vector<RegionRunDesc>> rows;
  // Row sizes written instead of the runs' when not empty.
  std::vector<uint32_t> rowSizeOverride;
};

std::vector<uint8_t> BuildRegionSet(const RegionSetDesc& desc);

// Regions made from a passability bitmap of columns x rows cells (row by
// row, non-zero = passable): the connected passable cells (by cell edges)
// within each block of blockSize x blockSize cells form a region, or, when
// they do not fill their bounding rectangle, are cut into rectangles (in row
// order, each as wide and then as tall as it can be): the path code takes a
// straight line between two points of one region as walkable, which only a
// convex region makes true. `wholeComponents` keeps such a group uncut (a
// region whose straight lines are blocked, for the grid refinement); regions
// sharing a cell edge are neighbours with the span of their shared edges as
// the border; connected groups of regions form metaregions; a region takes
// the id of the first roadblock area holding its first cell (in row order).
// No region reaches across a roadblock area's edge, and a metaregion joins
// only regions of one roadblock id (or none).
struct RoadblockAreaDesc {
  int32_t roadblockId = 0;
  uint32_t minColumn = 0, minRow = 0, maxColumn = 0, maxRow = 0;
};
struct RegionBuild {
  RegionSetDesc set;
  std::vector<uint16_t> cellRegion;  // per cell, 0xFFFF for impassable
};
RegionBuild BuildRegionsFromBitmap(const std::vector<uint8_t>& passable, uint32_t columns, uint32_t rows,
                                   float cellSize, uint32_t blockSize,
                                   const std::vector<RoadblockAreaDesc>& roadblocks = {}, bool wholeComponents = false);

// A stored bit array: set-bit count, bit count, the words.
void WriteBitArray(Z_ByteWriter& w, const std::vector<uint8_t>& bits);

// One record of the pathing section. Grids and bit arrays are written when
// their flag is set; secondBits only in the section's second variant.
struct PathCategoryDesc {
  uint8_t enabled = 1;
  uint32_t categoryId = 0;
  std::u16string name;
  float value1 = 0, value2 = 0;
  bool hasGrid = false;
  uint32_t gridWidth = 0, gridHeight = 0;
  std::vector<uint8_t> grid;  // gridWidth x gridHeight bits unless a fixture says otherwise
  bool hasBits = false;
  std::vector<uint8_t> bits;
  bool hasSecondBits = false;
  std::vector<uint8_t> secondBits;
  uint8_t hasRegions = 0;
  int32_t regionsSetting = 0;
  std::vector<uint8_t> regionSet;  // BuildRegionSet's bytes
};

struct PathingSectionDesc {
  std::vector<PathCategoryDesc> categories;
  bool hasValues = false;
  std::vector<uint32_t> values;
};

// The pathing section (presence byte 1 onwards) of variant 1 (map versions
// 100..115) or 2 (116..125), as MapDesc::pathingSection takes it.
std::vector<uint8_t> BuildPathingSection(const PathingSectionDesc& desc, uint8_t variant);

// Both categories over a terrain's cells, each with its bitmap as grid and
// bits and regions made from it (blocks of 16 cells): category 0
// "PATHING_CATEGORY_WALKER" from passable with the roadblocks, category 1
// "PATHING_CATEGORY_BUILDING" from buildable.
PathingSectionDesc PathingFromBitmap(const std::vector<uint8_t>& passable, uint32_t columns, uint32_t rows,
                                     float cellSize, const std::vector<uint8_t>& buildable,
                                     const std::vector<RoadblockAreaDesc>& roadblocks);

}  // namespace kit

namespace kit {

struct TerrainDesc;

// The demo map's pathing section (variant 2) over its terrain: water cells
// (a corner below 0.5) and steep cells are closed to walkers, and building
// needs gentler ground still; the regions of the keep's block are roadblock 1,
// the road's approach to the ford on the west bank roadblock 2.
std::vector<uint8_t> BuildDemoPathing(const TerrainDesc& ground);
// The demo map's cell bitmaps (row by row, 1 = open) for walkers and for
// buildings, and its roadblock areas.
void DemoPassability(const TerrainDesc& ground, std::vector<uint8_t>& walk, std::vector<uint8_t>& build);
std::vector<RoadblockAreaDesc> DemoRoadblocks();

}  // namespace kit
