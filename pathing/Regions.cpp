/*
 * Loads one stored region set and answers region lookups on it. The terrain or grid must be
 * attached first, because Load measures the regions' cell ranges and the run map against it. Load
 * reads the header, regions, metaregions, optional connectivity matrices and run map in that
 * order, and a failure on the way goes through Fail, which empties the set. A nonzero version is
 * what marks the set as loaded for the lookups.
 */
#include "pathing/Regions.h"

#include "foundation/Z_ByteReader.h"
#include "terrain/Z_Terrain.h"

namespace {
constexpr const char* kShort = "region set: the file ends inside it or a count is too large";
// The least a stored region and a stored metaregion take.
constexpr uint64_t kRegionBytes = 60;
constexpr uint64_t kMetaRegionBytes = 16;
}  // namespace

void Regions::AttachTerrain(const Z_Terrain* terrain) {
  terrain_ = terrain;
  grid_ = terrain ? RegionGrid::Of(*terrain) : RegionGrid{};
}

// Clear resets error_ too, so the reason is stored after it. Only the pointer is kept: the text
// must outlive the set, as a string literal does.
bool Regions::Fail(const char* why) {
  Clear();
  error_ = why;
  return false;
}

void Regions::Clear() {
  version_ = headerWord1_ = headerWord2_ = 0;
  regions_.clear();
  metaregions_.clear();
  hasConnectivity_ = 0;
  connectivity_[0].Release();
  connectivity_[1].Release();
  runMap_.Clear();
  error_ = nullptr;
}

bool Regions::Load(Z_ByteReader& in) {
  Clear();
  if (!grid_.IsSet()) return Fail("region set: the map has no terrain to lay it over");
  uint32_t regionCount = 0, metaCount = 0;
  if (!in.ReadU32(version_)) return Fail(kShort);
  if (version_ != kVersion100 && version_ != kVersion101) return Fail("Invalid version in Regions::Load()");
  if (!in.ReadU32(headerWord1_) || !in.ReadU32(headerWord2_)) return Fail(kShort);
  if (headerWord1_ == 0 || headerWord2_ == 0) return Fail("region set: a header word is zero");
  if (!in.ReadU32(regionCount) || !in.ReadU32(metaCount)) return Fail(kShort);
  if (regionCount > kMaxRegions) return Fail("region set: more regions than 16-bit ids can name");
  // Refuses counts the bytes left cannot hold before the vectors are sized: 10 regions and 2
  // metaregions need at least 632 bytes. The 64-bit products keep a huge count from wrapping.
  if (!in.CanRead(uint64_t{regionCount} * kRegionBytes + uint64_t{metaCount} * kMetaRegionBytes))
    return Fail(kShort);
  const char* why = kShort;
  std::vector<Region> regions(regionCount);
  for (Region& r : regions)
    if (!r.Load(in, why)) return Fail(why);
  std::vector<MetaRegion> metas(metaCount);
  for (MetaRegion& m : metas)
    if (!m.Load(in, why)) return Fail(why);
  regions_.swap(regions);
  metaregions_.swap(metas);
  // CheckIds reads the members, so the swaps come first. It has already called Fail when it
  // answers false.
  if (!CheckIds()) return false;

  if (!in.ReadU8(hasConnectivity_)) return Fail(kShort);
  if (hasConnectivity_) {
    // For 10 metaregions this is 100 bits, so 4 words and 24 bytes a matrix, 48 for both.
    const uint64_t bits = uint64_t{metaCount} * metaCount;
    // Both matrices must fit in what is left before either is allocated.
    if (bits >= Z_BitArray::kAnyBitCount || !in.CanRead(2 * (8 + 4 * ((bits + 31) / 32))))
      return Fail("region set: the connectivity matrices are larger than the bytes left");
    // The file's first matrix is kept second, its second first.
    if (!connectivity_[1].Load(in, static_cast<uint32_t>(bits)) ||
        !connectivity_[0].Load(in, static_cast<uint32_t>(bits)))
      return Fail("region set: a connectivity matrix is not metaregion count squared bits");
  }
  // Version 100 and 101 store the run map alike.
  if (!runMap_.Load(in, grid_, regionCount, why)) return Fail(why);
  return true;
}

bool Regions::CheckIds() {
  const uint32_t regionCount = RegionCount(), metaCount = MetaRegionCount();
  for (uint32_t i = 0; i < regionCount; ++i) {
    const Region& r = regions_[i];
    // GetRegion indexes the vector by id, so the two must agree. A metaregion's id need only be in
    // range.
    if (r.id != i) return Fail("region set: a region's id is not its index");
    if (r.metaregionId >= metaCount) return Fail("region set: a region names a metaregion past the count");
    if (r.minColumn > r.maxColumn || r.minRow > r.maxRow || r.maxColumn >= grid_.columns || r.maxRow >= grid_.rows)
      return Fail("region set: a region's cell range is reversed or leaves the terrain");
    for (const Region::Neighbour& n : r.neighbours)
      if (n.regionId >= regionCount) return Fail("region set: a neighbour id is past the region count");
  }
  for (const MetaRegion& m : metaregions_) {
    if (m.id >= metaCount) return Fail("region set: a metaregion's id is past the metaregion count");
    for (uint32_t id : m.regionIds)
      if (id >= regionCount) return Fail("region set: a metaregion member is past the region count");
  }
  return true;
}

int32_t Regions::GetRegionCount() const { return IsLoaded() ? static_cast<int32_t>(regions_.size()) : 0; }

const std::vector<MetaRegion>* Regions::GetMetaregions() const {
  return IsLoaded() && !metaregions_.empty() ? &metaregions_ : nullptr;
}

// A point on a cell corner lies on two border lines. Moved half a cell off one, it is still on the
// other, so each retry calls this method again rather than the run map. The first region found
// wins.
uint16_t Regions::GetRegionIdAt(float x, float y) const {
  if (!IsLoaded()) return RegionRunMap::kNone;
  const uint16_t id = runMap_.RegionIdAt(x, y);
  if (id != RegionRunMap::kNone) return id;
  float points[4][2];
  const int n = grid_.BorderRetryPoints(x, y, points);
  for (int i = 0; i < n; ++i) {
    const uint16_t retry = GetRegionIdAt(points[i][0], points[i][1]);
    if (retry != RegionRunMap::kNone) return retry;
  }
  return RegionRunMap::kNone;
}
