#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_BitArray.h"
#include "pathing/MetaRegion.h"
#include "pathing/Region.h"
#include "pathing/RegionGrid.h"
#include "pathing/RegionRunMap.h"

class Z_ByteReader;
class Z_Terrain;

// A pathing category's stored region set, as read from the map: the regions,
// the metaregions, two connectivity matrices and the run map. The set reads
// the terrain's cell layout from the terrain it is attached to.
class Regions {
 public:
  static constexpr uint32_t kVersion100 = 100;
  static constexpr uint32_t kVersion101 = 101;
  // Region ids are 16 bits and 0xFFFF means none.
  static constexpr uint32_t kMaxRegions = 0xFFFF;

  Regions() = default;
  Regions(const Regions&) = delete;
  Regions& operator=(const Regions&) = delete;

  // Takes the terrain's cell size, extent and cell counts.
  void AttachTerrain(const Z_Terrain* terrain);
  // The same from sizes a caller holds (tests, the fuzz target).
  void AttachGrid(const RegionGrid& grid) { grid_ = grid; }
  const RegionGrid& Grid() const { return grid_; }

  // Reads a stored set of version 100 or 101. Without an attached terrain, on
  // a short read, a zero header word, a wrong version, a count the bytes left
  // cannot hold, an id past its count, a region whose id is not its index or
  // whose cell range is reversed or leaves the terrain, or a bad run map the
  // load fails with the set cleared; LoadError() names the fault.
  bool Load(Z_ByteReader& in);
  const char* LoadError() const { return error_; }
  // Frees everything read (the attached terrain stays).
  void Clear();

  // 0 while nothing is loaded.
  uint32_t RegionCount() const { return static_cast<uint32_t>(regions_.size()); }
  uint32_t MetaRegionCount() const { return static_cast<uint32_t>(metaregions_.size()); }
  const Region* GetRegion(uint32_t id) const { return id < regions_.size() ? &regions_[id] : nullptr; }
  const MetaRegion* GetMetaRegion(uint32_t id) const { return id < metaregions_.size() ? &metaregions_[id] : nullptr; }
  const RegionRunMap& RunMap() const { return runMap_; }

  // Lookups straight on the loaded set (0, null and 0xFFFF while nothing is
  // loaded). The metaregion list is null when the set holds none.
  int32_t GetRegionCount() const;
  const std::vector<MetaRegion>* GetMetaregions() const;
  // The region at a point; a point exactly on a cell border line with no
  // region of its own tries half a cell to either side of each line it lies
  // on, where that stays inside the map by more than half a cell.
  uint16_t GetRegionIdAt(float x, float y) const;
  bool IsLoaded() const { return version_ != 0; }

  uint32_t Version() const { return version_; }
  uint32_t HeaderWord1() const { return headerWord1_; }
  uint32_t HeaderWord2() const { return headerWord2_; }
  bool HasConnectivity() const { return hasConnectivity_ != 0; }
  // Kept in swapped order: matrix 0 is the file's second, matrix 1 its first.
  const Z_BitArray& Connectivity(uint32_t i) const { return connectivity_[i & 1]; }

 private:
  bool Fail(const char* why);
  bool CheckIds();

  RegionGrid grid_;
  const Z_Terrain* terrain_ = nullptr;
  uint32_t version_ = 0;
  uint32_t headerWord1_ = 0, headerWord2_ = 0;
  std::vector<Region> regions_;
  std::vector<MetaRegion> metaregions_;
  uint8_t hasConnectivity_ = 0;
  Z_BitArray connectivity_[2];
  RegionRunMap runMap_;
  const char* error_ = nullptr;
};
