// The pathing section of the map file: per named category its passability
// grid and bits, the second bit array (C2) and its region set, then the list
// of values that ends the section.
#include <memory>

#include "foundation/Z_BitArray.h"
#include "foundation/Z_BitGrid.h"
#include "foundation/Z_ByteReader.h"
#include "game/World.h"
#include "pathing/Regions.h"
#include "terrain/Z_Terrain.h"

namespace {

// A record's least size: enabled byte, id, an empty string (byte and count),
// two values, and the grid, bits and regions bytes.
constexpr uint64_t kMinRecordBytes = 1 + 4 + 5 + 8 + 3;

// A stored bit array of any size its words fit in the bytes left.
bool LoadBits(Z_ByteReader& in, Z_BitArray& bits) {
  if (!in.CanRead(8)) {
    in.Fail();
    return false;
  }
  const uint8_t* head = in.Data() + in.Tell();
  const uint32_t count = uint32_t{head[4]} | uint32_t{head[5]} << 8 | uint32_t{head[6]} << 16 | uint32_t{head[7]} << 24;
  return count != Z_BitArray::kAnyBitCount && bits.Load(in, count);
}

}  // namespace

bool World::ReadPathCategories(Z_ByteReader& in, uint8_t variant) {
  uint8_t presence = 0;
  if (!in.ReadU8(presence)) return false;
  if (presence == 0) return true;
  uint32_t count = 0;
  if (!in.ReadU32(count) || !in.CanRead(count, kMinRecordBytes)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t enabled = 0;
    uint32_t id = 0;
    Z_String name;
    float value1 = 0, value2 = 0;
    if (!(in.ReadU8(enabled) && in.ReadU32(id) && name.Load(in) && in.ReadF32(value1) && in.ReadF32(value2)))
      return false;
    const int32_t c = FindPathCategory(name);
    if (c < 0) {
      // A category the database does not enable: read and dropped.
      PathCategory scratch;
      if (!ReadPathCategoryData(in, variant, scratch)) return false;
      continue;
    }
    PathCategory& category = pathCategories[c];
    category.name = name;
    category.categoryId = static_cast<int32_t>(id);
    category.categoryValue1 = value1;
    category.categoryValue2 = value2;
    category.enabled = enabled;
    if (!ReadPathCategoryData(in, variant, category)) return false;
  }
  uint8_t hasValues = 0;
  if (!in.ReadU8(hasValues)) return false;
  if (hasValues) {
    uint32_t n = 0;
    if (!in.ReadU32(n) || !in.CanRead(n, 4)) return false;
    pathingValues.assign(n, 0);
    for (uint32_t& v : pathingValues) in.ReadU32(v);
  }
  return in.Ok();
}

bool World::ReadPathCategoryData(Z_ByteReader& in, uint8_t variant, PathCategory& c) {
  uint8_t flag = 0;
  if (!in.ReadU8(flag)) return false;
  if (flag) {
    if (!terrain) return Fail("pathing section: a passability grid in a map without a terrain");
    if (!c.passabilityGrid) c.passabilityGrid = std::make_unique<Z_BitGrid>();
    if (!c.passabilityGrid->Load(in))
      return Fail("pathing section: a passability grid's size differs from its bit count or the file ends in it");
    if (c.passabilityGrid->Width() != terrain->CellsX() || c.passabilityGrid->Height() != terrain->CellsY())
      return Fail("pathing section: a passability grid's size differs from the terrain's cells");
  }
  if (!in.ReadU8(flag)) return false;
  if (flag) {
    if (!c.passabilityBits) c.passabilityBits = std::make_unique<Z_BitArray>();
    if (!LoadBits(in, *c.passabilityBits)) return false;
  }
  const uint32_t bitCount = c.passabilityBits ? c.passabilityBits->BitCount() : 0;
  flag = 0;
  if (variant >= 2 && !in.ReadU8(flag)) return false;
  if (!c.secondBits) c.secondBits = std::make_unique<Z_BitArray>();
  if (flag) {
    if (!LoadBits(in, *c.secondBits)) return false;
    if (c.secondBits->BitCount() != bitCount)
      return Fail("pathing section: the second bit array's size differs from the passability bits'");
  } else {
    c.secondBits->Allocate(bitCount);
  }
  if (!in.ReadU8(c.hasRegions)) return false;
  if (c.hasRegions) {
    if (!terrain) return Fail("pathing section: a region set in a map without a terrain");
    if (!c.regions) c.regions = std::make_unique<Regions>();
    c.regions->AttachTerrain(terrain);
    if (!in.ReadI32(c.regionsSetting)) return false;
    if (!c.regions->Load(in)) return FailWith("pathing section: ", c.regions->LoadError());
  }
  return true;
}
