/*
 * Keeps a computer player's picture of the map: a record for each walker region and surface grid
 * cell, with strength sums per side and a threat, beside resource sites and places of power. Init
 * builds these from the loaded map. A census fills the sums through BeginCensus, CountUnit and
 * CountBuilding; Update turns them into threats group by group and, when a round ends, sorts the
 * records, clusters the dangerous ones and reports a new focus to the owner. The list, groups,
 * clusters and sites point into two record arrays owned here, so they must be dropped together,
 * and saved games name records by index.
 */
#include "ai/analysis/AIMapAnalysis.h"

#include <cfloat>
#include <cstring>
#include <new>

#include "ai/AIPlayer.h"
#include "ai/AIProfile.h"
#include "ai/AIServices.h"
#include "ai/analysis/AISortByScore.h"
#include "buildings/Building.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Fnv1a.h"
#include "foundation/Z_KeyedListSort.h"
#include "foundation/Z_Truncate.h"
#include "pathing/Passability.h"
#include "pathing/PathFinder.h"
#include "pathing/PathRequest.h"
#include "pathing/PlacementSearch.h"
#include "pathing/RegionMap.h"
#include "pathing/Regions.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "render/MeshTriangleGrid.h"
#include "render/SurfaceTriangle.h"
#include "render/TriangleGridCell.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"

namespace {

// Height is ignored. The result stays squared, so it may only be compared with squared radii.
float MapAnalysisPlanarDistanceSquared(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

float DistanceSquared3(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The running mean of m points and one more.
void MoveCentre(Z_Vector& centre, const Z_Vector& p, uint32_t m) {
  // With m = 3, a centre at x = 10 and a new point at x = 18 this gives (30 + 18) / 4 = 12. m is
  // the count before the new point; m = 0 yields the point itself.
  const float n = float(m);
  const float inv = 1.0f / (n + 1.0f);
  centre.x = (centre.x * n + p.x) * inv;
  centre.y = (centre.y * n + p.y) * inv;
  centre.z = (centre.z * n + p.z) * inv;
}

uint32_t MapAnalysisBits(float f) {
  // Copying the bytes reads the float's bits without breaking the aliasing rules.
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Highest threat first: the compare orders ascending, the sort runs descending.
int CompareThreat(const AIRegionRecord* a, const AIRegionRecord* b) {
  if (a->threat < b->threat) return -1;
  if (b->threat < a->threat) return 1;
  return 0;
}

// One resource object as the sites are built from it.
struct Source {
  ObjectHandle handle;
  int32_t kind;
  float fullAmount;
  Z_Vector position;
};

bool CollectSource(const AIServices::Site& site, void* user) {
  // Other kinds have to be dropped here, because AddMember books everything that is not kind 1 as
  // ore.
  if (site.resourceKind != 0 && site.resourceKind != 1) return true;
  static_cast<std::vector<Source>*>(user)->push_back(
      Source{site.object, site.resourceKind, site.fullAmount, Z_Vector{site.x, site.y, site.z, 1.0f}});
  return true;
}

// Adds to the capacity from the full amount; what is left in the source is read later by
// RefreshSiteAmounts.
void AddMember(AIResourceSite& site, const Source& s) {
  if (s.kind == 1) {
    ++site.foodSourceCount;
    site.foodCapacity += s.fullAmount;
    site.foodSources.push_back(s.handle);
  } else {
    ++site.oreSourceCount;
    site.oreCapacity += s.fullAmount;
    site.oreSources.push_back(s.handle);
  }
}

// The live place of power an object or building carries (a carrier holds one).
const PlaceOfPower* PlaceOn(ObjectHandle object, ObjectHandle building) {
  // An object handle takes precedence: when it is set the building is not tried, even if the
  // object carries nothing.
  if (object != object_handle::kNone) return PlaceOfPowerManager::FindAtObject(object);
  if (building != object_handle::kNone) return PlaceOfPowerManager::FindAtBuilding(building);
  return nullptr;
}

}  // namespace

AIMapAnalysis::AIMapAnalysis() { Reset(); }
AIMapAnalysis::~AIMapAnalysis() { Reset(); }

// Can run on an empty or half-built analysis, since deleting a null array does nothing and each
// pointer is nulled after its delete.
void AIMapAnalysis::Reset() {
  delete[] regions_;
  regions_ = nullptr;
  delete[] neighbourIds_;
  neighbourIds_ = nullptr;
  delete[] surfaceCells_;
  surfaceCells_ = nullptr;
  delete[] groups_;
  groups_ = nullptr;
  // The member is an untyped pointer, so it must be cast back to the type it was allocated with
  // before delete[].
  delete[] static_cast<Z_KeyedListSort<AIRegionRecord>::Entry*>(sortEntries_);
  sortEntries_ = nullptr;
  delete[] sortPositions_;
  sortPositions_ = nullptr;
  delete[] sortFrom_;
  sortFrom_ = nullptr;
  delete[] sortNodes_;
  sortNodes_ = nullptr;
  delete[] sortMemoKeys_;
  sortMemoKeys_ = nullptr;
  delete[] static_cast<Z_KeyedListSort<AIRegionRecord>::Entry*>(sortMemoSorted_);
  sortMemoSorted_ = nullptr;
  sortMemoCount_ = 0;
  surfaces_.clear();
  recordList_.FreeAll();
  regionCount_ = surfaceCellCount_ = recordCount_ = 0;
  groupCount_ = groupSize_ = 0;
  cursor_ = 0;
  refreshed_ = 0;
  // Cluster members and site regions point into the arrays just deleted, so none of them may
  // outlive this call.
  previousClusters_.clear();
  currentClusters_.clear();
  sites_.clear();
  placesOfPower_.clear();
  placesOfPowerRestored = 0;
  owner_ = nullptr;
  censuses = unitsCounted = buildingsCounted = 0;
}

// ---- initialisation ----

bool AIMapAnalysis::Init(AIPlayer& owner) {
  Reset();
  owner_ = &owner;
  recordList_.Init(256, 256);
  // The order matters: cells continue the numbering of the regions, and the groups need the final
  // record count. A failure in any of the three empties the analysis again, so it is never left
  // half built.
  if (!BuildRegions() || !BuildSurfaceCells() || !BuildGroups()) {
    Reset();
    return false;
  }
  // Sites look up the record they lie in, so they come after the records.
  BuildResourceSites();
  RefreshSiteAmounts();
  ListPlacesOfPower();
  RefreshControllers();
  for (int32_t p = 0; p < 16; ++p) enemyOf_[p] = PlayerManager::AreEnemies(owner.playerIndex, p) ? 1 : 0;
  // Makes the first Update compute all groups instead of a single one.
  refreshed_ = 0;
  return true;
}

bool AIMapAnalysis::BuildRegions() {
  const Regions* set = AIServices::WalkerRegions();
  const uint32_t count = set ? set->RegionCount() : 0;
  // A map without regions is no failure; it may still have surface cells.
  if (count == 0) return true;
  uint64_t neighbours = 0;
  for (uint32_t i = 0; i < count; ++i) neighbours += set->GetRegion(i)->neighbours.size();
  // The sums are checked in 64 bits before anything is allocated or narrowed to 32 bits.
  if (uint64_t(count) > kMaxRecords || neighbours > kMaxRecords * 8) return false;
  regions_ = new (std::nothrow) AIRegionRecord[count];
  if (!regions_) return false;
  if (neighbours) {
    neighbourIds_ = new (std::nothrow) uint32_t[size_t(neighbours)];
    if (!neighbourIds_) return false;
  }
  regionCount_ = count;
  // All neighbour ids share one block and each record points at its own slice: if region 0 has 3
  // neighbours, the slice of region 1 begins at element 3. The records do not own their slices.
  uint32_t* ids = neighbourIds_;
  for (uint32_t i = 0; i < count; ++i) {
    const Region& region = *set->GetRegion(i);
    AIRegionRecord& r = regions_[i];
    r.kind = AIRegionRecord::kRegion;
    r.index = int32_t(i);
    r.id = region.id;
    r.size = float(region.value);
    r.hasPosition = 1;
    r.position = Z_Vector{region.point.x, region.point.y, region.point.z, 1.0f};
    r.neighbourCount = uint32_t(region.neighbours.size());
    r.neighbourIds = ids;
    for (const Region::Neighbour& n : region.neighbours) *ids++ = n.regionId;
    // Returning false in mid-loop is fine for memory, because Init answers it with Reset, which
    // frees the arrays.
    if (!recordList_.Add(&r)) return false;
  }
  recordCount_ = count;
  return true;
}

bool AIMapAnalysis::BuildSurfaceCells() {
  // The count is a sum of map-given products: 64 bits, and bounded.
  uint64_t total = 0;
  // This first pass only counts. It must skip the same sets as the filling pass below, otherwise
  // that pass would write past the array or leave cells unused.
  for (const auto* list : {&WalkableSurfaceManager::ActiveSets(), &WalkableSurfaceManager::InactiveSets()})
    for (const WalkableSurfaceSet* set : *list) {
      if (!set || set->TriangleCount() == 0 || !set->Grid().HasCells()) continue;
      total += uint64_t(set->Grid().GetCountX()) * set->Grid().GetCountY();
      if (total > kMaxRecords) return false;
    }
  if (total == 0) return true;
  // Regions and cells share one index range, so the limit holds for their sum.
  if (total + recordCount_ > kMaxRecords) return false;
  surfaceCells_ = new (std::nothrow) AIRegionRecord[size_t(total)];
  if (!surfaceCells_) return false;
  surfaceCellCount_ = uint32_t(total);
  uint32_t next = 0;
  for (const auto* list : {&WalkableSurfaceManager::ActiveSets(), &WalkableSurfaceManager::InactiveSets()})
    for (const WalkableSurfaceSet* set : *list) {
      if (!set || set->TriangleCount() == 0 || !set->Grid().HasCells()) continue;
      const MeshTriangleGrid& g = set->Grid();
      SurfaceGrid grid;
      grid.setId = set->id;
      grid.handle = set->ownerHandle;
      // Cells of all grids lie in one array; first is the offset at which this grid's cells begin,
      // row after row.
      grid.first = next;
      grid.columns = g.GetCountX();
      grid.rows = g.GetCountY();
      grid.originX = g.GetOrigin().x;
      grid.originY = g.GetOrigin().y;
      grid.cellWidth = g.GetCellSizeX();
      grid.cellDepth = g.GetCellSizeY();
      surfaces_.push_back(grid);
      for (uint32_t j = 0; j < grid.rows; ++j)
        for (uint32_t k = 0; k < grid.columns; ++k) {
          AIRegionRecord& r = surfaceCells_[next++];
          r.kind = AIRegionRecord::kSurfaceCell;
          // Numbering goes on after the regions: with 40 regions the first cell gets index 40.
          r.index = int32_t(recordCount_++);
          // All cells of a surface carry the same id, its owner's handle; only the index tells
          // records apart.
          r.id = grid.handle;
          r.column = int32_t(k);
          r.row = int32_t(j);
          r.size = grid.cellWidth * grid.cellDepth;
          r.neighbourCount =
              CellNeighbours(grid.columns, grid.rows, int32_t(k), int32_t(j), r.neighbourColumns, r.neighbourRows);
          // Where the grid holds a part of the surface: that part's centre.
          TriangleGridCell* cell = g.GetCell(k, j, 0);
          if (cell && cell->count > 0) {
            // The centre's own z is the starting value, which SurfaceHeightAt may replace. Cells
            // holding no triangles get no position here, and therefore neither the bonus for being
            // near the base nor a place in a cluster.
            float height = cell->centre.z;
            set->SurfaceHeightAt(cell->centre.x, cell->centre.y, 0, height);
            r.hasPosition = 1;
            r.position = Z_Vector{cell->centre.x, cell->centre.y, height, 1.0f};
          }
          if (!recordList_.Add(&r)) return false;
        }
    }
  return true;
}

bool AIMapAnalysis::BuildGroups() {
  const uint32_t n = recordCount_;
  cursor_ = 0;
  if (n == 0) return true;
  groupSize_ = kGroupSize;
  // Rounds up, so a remainder gets a shorter group of its own.
  groupCount_ = (n + kGroupSize - 1) / kGroupSize;
  if (groupCount_ > kMaxGroups) {
    groupCount_ = kMaxGroups;
    // With too many records the groups grow instead. The + 1 guarantees that all records fit, but
    // can leave the last groups short or empty: if the limit were 4 groups, 9 records would give
    // size 3 and lengths 3, 3, 3, 0.
    groupSize_ = n / kMaxGroups + 1;
  }
  groups_ = new (std::nothrow) AIRegionRecord*[n];
  // The buffers for sorting are allocated once for all records here and reused by every later
  // sort.
  sortEntries_ = new (std::nothrow) Z_KeyedListSort<AIRegionRecord>::Entry[n];
  sortPositions_ = new (std::nothrow) uint32_t[n];
  sortFrom_ = new (std::nothrow) uint32_t[n];
  sortNodes_ = new (std::nothrow) void*[n];
  sortMemoKeys_ = new (std::nothrow) uint32_t[n];
  sortMemoSorted_ = new (std::nothrow) Z_KeyedListSort<AIRegionRecord>::Entry[n];
  sortMemoCount_ = 0;
  if (!groups_ || !sortEntries_ || !sortPositions_ || !sortFrom_ || !sortNodes_ || !sortMemoKeys_ ||
      !sortMemoSorted_)
    return false;
  uint32_t i = 0;
  // Groups keep the order the list has now. Later sorts rearrange the list but not this array, so
  // a record stays in its group and each round visits every record once.
  for (auto* node = recordList_.Head(); node; node = node->next) groups_[i++] = node->value;
  return true;
}

uint32_t AIMapAnalysis::CellNeighbours(uint32_t columns, uint32_t rows, int32_t column, int32_t row,
                                       int32_t (&outColumns)[AIRegionRecord::kMaxCellNeighbours],
                                       int32_t (&outRows)[AIRegionRecord::kMaxCellNeighbours]) {
  // Goes column by column and leaves out what lies beyond the edge: cell (0, 0) of a 3 by 3 grid
  // gets (0, 1), (1, 0) and (1, 1). An inner cell gets 8.
  uint32_t n = 0;
  for (int32_t dc = -1; dc <= 1; ++dc)
    for (int32_t dr = -1; dr <= 1; ++dr) {
      if (dc == 0 && dr == 0) continue;
      // 64 bits keep the sum from overflowing at the largest column or row.
      const int64_t c = int64_t(column) + dc, r = int64_t(row) + dr;
      if (c < 0 || r < 0 || c >= int64_t(columns) || r >= int64_t(rows)) continue;
      outColumns[n] = int32_t(c);
      outRows[n] = int32_t(r);
      ++n;
    }
  return n;
}

// With 10 records in groups of 4 the lengths are 4, 4 and 2. A group out of range, or one that
// begins past the last record, has length 0, so loops over it do nothing.
uint32_t AIMapAnalysis::GroupLength(uint32_t g) const {
  if (g >= groupCount_) return 0;
  const uint32_t begin = g * groupSize_;
  if (begin >= recordCount_) return 0;
  const uint32_t end = begin + groupSize_;
  return (end < recordCount_ ? end : recordCount_) - begin;
}

AIRegionRecord* AIMapAnalysis::GroupRecord(uint32_t g, uint32_t i) const {
  return i < GroupLength(g) ? groups_[g * groupSize_ + i] : nullptr;
}

// ---- census ----

void AIMapAnalysis::BeginCensus() {
  ++censuses;
  // These two count within the current census, while censuses runs on until Reset.
  unitsCounted = buildingsCounted = 0;
  // Without an owner nobody is an enemy, and everything counted lands on the friendly side.
  for (int32_t p = 0; p < 16; ++p) enemyOf_[p] = owner_ && PlayerManager::AreEnemies(owner_->playerIndex, p) ? 1 : 0;
  // The list holds the two record arrays (in threat order): cleared in
  // memory order when it holds them whole.
  if (recordList_.Count() == regionCount_ + surfaceCellCount_) {
    for (AIRegionRecord* records : {regions_, surfaceCells_}) {
      // The arrays are told apart by address. A null array goes with a count of 0, so a map
      // lacking one or both kinds works too.
      const uint32_t count = records == regions_ ? regionCount_ : surfaceCellCount_;
      for (uint32_t i = 0; i < count; ++i) {
        // Only the sums are cleared. The threat keeps its last value until RefreshGroup reaches
        // the record.
        records[i].enemy = AIRegionRecord::Side();
        records[i].friendly = AIRegionRecord::Side();
      }
    }
    return;
  }
  for (auto* n = recordList_.Head(); n; n = n->next) {
    n->value->enemy = AIRegionRecord::Side();
    n->value->friendly = AIRegionRecord::Side();
  }
}

// A player number outside 0..15 is no enemy, which also protects the table from a bad index.
bool AIMapAnalysis::IsEnemy(int32_t player) const {
  // Relations as the census began (they do not change within one).
  return player >= 0 && player < 16 && enemyOf_[player] != 0;
}

void AIMapAnalysis::Count(AIRegionRecord& record, bool enemy, float attack, float defence, const Unit* unit) {
  // There are only two sides: whoever is not an enemy is booked as friendly, whether allied or
  // not.
  AIRegionRecord::Side& s = enemy ? record.enemy : record.friendly;
  s.attack += attack;
  s.defence += defence;
  if (!unit) {
    ++s.buildings;
    return;
  }
  ++s.units;
  if (unit->IsHealer()) ++s.healers;
  if (unit->IsHidden()) ++s.hidden;
  const int32_t missile = unit->GetMissileWeaponType();
  // The melee weapon counts if the unit is in melee mode or has no missile weapon (-1), otherwise
  // the missile weapon does. A result below 0 has no weapon record.
  const int32_t weapon = unit->meleeMode || missile == -1 ? unit->GetMeleeWeaponType() : missile;
  const WeaponTypeRecord* w = weapon >= 0 ? GetWeaponTypeRecord(weapon) : nullptr;
  if (w && w->buildingBonusFlag != 0) ++s.specialWeapon;
  if (unit->unitType && unit->unitType->unitTypeFlag2 != 0) ++s.specialType;
  if (unit->IsWorker()) ++s.workers;
}

void AIMapAnalysis::CountUnit(const Unit& unit, float attack, float defence) {
  // Counts every unit handed in, including those the next checks leave out of the records.
  ++unitsCounted;
  if (unit.IsDeadOrDying() || unit.owner == PlayerManager::kNature) return;
  if (unit.unitType && unit.unitType->ambientFlag != 0) return;
  AIRegionRecord* record = GetRecordOfUnit(unit);
  if (!record) return;
  Count(*record, IsEnemy(unit.owner), attack, defence, &unit);
}

void AIMapAnalysis::CountBuilding(const Building& building, float attack, float defence) {
  ++buildingsCounted;
  if (building.IsDestroyed() || object_handle::IsInactive(building.GetHandle())) return;
  AIRegionRecord* record = GetRecordOfBuilding(building);
  if (!record) return;
  Count(*record, IsEnemy(building.GetOwner()), attack, defence, nullptr);
}

// ---- records ----

AIRegionRecord* AIMapAnalysis::GetRegionRecord(uint32_t regionId) {
  // The id is used directly as the array position, which relies on the region set numbering its
  // regions from 0 in order.
  return regionId < regionCount_ ? &regions_[regionId] : nullptr;
}

AIRegionRecord* AIMapAnalysis::CellAt(const SurfaceGrid& grid, float x, float y) {
  // The negated comparisons also reject NaN, and they keep a zero cell size out of the division.
  if (!(grid.cellWidth > 0.0f) || !(grid.cellDepth > 0.0f)) return nullptr;
  const float fx = (x - grid.originX) / grid.cellWidth, fy = (y - grid.originY) / grid.cellDepth;
  // Must come before truncation: -0.5 would truncate to 0 and put a point outside the grid into
  // its first column.
  if (!(fx >= 0.0f) || !(fy >= 0.0f)) return nullptr;
  const int32_t c = TruncateToInt(fx), r = TruncateToInt(fy);
  if (c < 0 || r < 0 || uint32_t(c) >= grid.columns || uint32_t(r) >= grid.rows) return nullptr;
  // With first = 100 and 5 columns, row 2 and column 3 give cell 100 + 10 + 3 = 113.
  return &surfaceCells_[grid.first + uint32_t(r) * grid.columns + uint32_t(c)];
}

AIRegionRecord* AIMapAnalysis::GetSurfaceCell(uint32_t surfaceHandle, int32_t column, int32_t row) {
  for (const SurfaceGrid& g : surfaces_) {
    // The first grid with this handle decides; a column or row outside it gives null without
    // trying further grids.
    if (g.handle != surfaceHandle) continue;
    if (column < 0 || row < 0 || uint32_t(column) >= g.columns || uint32_t(row) >= g.rows) return nullptr;
    return &surfaceCells_[g.first + uint32_t(row) * g.columns + uint32_t(column)];
  }
  return nullptr;
}

AIRegionRecord* AIMapAnalysis::GetRecordAt(const Z_Vector& point) {
  // Surfaces are asked first, because a point on one also has ground coordinates and would
  // otherwise be given the region below it.
  if (!surfaces_.empty()) {
    SurfaceTriangle* triangle = nullptr;
    if (WalkableSurfaceSet* set = WalkableSurfaceManager::FindWalkableObjectAt(point, 1.0f, triangle, 0)) {
      for (const SurfaceGrid& g : surfaces_)
        if (g.setId == set->id) return CellAt(g, point.x, point.y);
      // The point lies on a surface that has no grid here, so it has no record; the region
      // underneath would be wrong.
      return nullptr;
    }
  }
  const RegionMap* map = RegionMap::Global(0);
  if (!map) return nullptr;
  return GetRegionRecord(map->RegionIdAt(point.x, point.y));
}

AIRegionRecord* AIMapAnalysis::GetRecordOfUnit(const Unit& unit) {
  // A unit thrown by a knock-back is nowhere until it lands.
  if (unit.orderController.state == 4) return nullptr;
  // Unlike GetRecordAt, a unit whose surface has no grid falls through to the region it carries
  // itself.
  if (unit.onWalkableSurface && !surfaces_.empty()) {
    SurfaceTriangle* triangle = nullptr;
    if (WalkableSurfaceSet* set = WalkableSurfaceManager::FindWalkableObjectAt(unit.position, 1.0f, triangle, 0))
      for (const SurfaceGrid& g : surfaces_)
        if (g.setId == set->id) return CellAt(g, unit.position.x, unit.position.y);
  }
  if (unit.regionId < 0) return nullptr;
  return GetRegionRecord(uint32_t(unit.regionId));
}

AIRegionRecord* AIMapAnalysis::GetRecordOfBuilding(const Building& building) {
  // The building's footprint region: its cells are blocked, so the region at
  // its centre is often none; then the first region found just outside its
  // footprint's sides (south, east, north, west) serves.
  const RegionMap* map = RegionMap::Global(0);
  if (!map) return nullptr;
  const Z_Vector& p = building.position;
  uint16_t id = map->RegionIdAt(p.x, p.y);
  if (id == RegionMap::kNone) {
    // Probes lie 1 unit outside the footprint: half extents of 4 by 6 give points 7 to the south
    // and north and 5 to the east and west.
    const float ex = building.footprintHalfExtents.x + 1.0f, ey = building.footprintHalfExtents.y + 1.0f;
    const float probes[4][2] = {{0.0f, -ey}, {ex, 0.0f}, {0.0f, ey}, {-ex, 0.0f}};
    for (const auto& d : probes) {
      id = map->RegionIdAt(p.x + d[0], p.y + d[1]);
      if (id != RegionMap::kNone) break;
    }
  }
  // If no probe found a region, the id passed on names none, and the range check in
  // GetRegionRecord has to turn it away.
  return GetRegionRecord(id);
}

// Searches the whole list, because sorting by threat moves records within it while their index
// stays. The cost grows with the record count.
AIRegionRecord* AIMapAnalysis::GetRecord(int32_t index) {
  if (index < 0) return nullptr;
  for (auto* n = recordList_.Head(); n; n = n->next)
    if (n->value->index == index) return n->value;
  return nullptr;
}

// ---- the round robin ----

void AIMapAnalysis::RefreshGroup(uint32_t group) {
  const Z_Vector base = owner_ ? owner_->basePosition : Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  const uint32_t length = GroupLength(group);
  for (uint32_t i = 0; i < length; ++i) {
    AIRegionRecord& r = *groups_[group * groupSize_ + i];
    // Enemy attack 50 and defence 30 with healers give 80 * 1.2 = 96. At a squared distance of
    // 2500 from the base, if that is within the base radius, the factor is 2 - 0.25 = 1.75, giving
    // 168. Friendly strength of 30 is then subtracted unscaled, leaving 138. The result can be
    // negative.
    float t = r.enemy.attack + r.enemy.defence;
    if (r.enemy.healers != 0) t = t * 1.2f;
    if (r.hasPosition) {
      const float d2 = MapAnalysisPlanarDistanceSquared(r.position, base);
      if (d2 < kBaseRadiusSquared) t = t * (2.0f - d2 * 0.0001f);
    }
    r.threat = t - r.friendly.attack - r.friendly.defence;
  }
}

void AIMapAnalysis::Update() {
  // Without records there are no groups to step through.
  if (groupCount_ != 0) {
    if (!refreshed_) {
      // The first update computes all groups and puts the cursor on the last one, so the sort and
      // the clusters below already follow in the same call.
      for (uint32_t g = 0; g < groupCount_; ++g) RefreshGroup(g);
      cursor_ = int32_t(groupCount_ - 1);
    } else {
      // Later calls refresh one group each. With 4 groups the cursor runs 0, 1, 2, 3, and only the
      // call that reaches 3 sorts and clusters, so the focus can change at most every fourth
      // update.
      cursor_ = int32_t((uint32_t(cursor_) + 1) % groupCount_);
      RefreshGroup(uint32_t(cursor_));
    }
    if (uint32_t(cursor_) == groupCount_ - 1) {
      SortRecordsByThreat();
      BuildThreatClusters();
    }
  }
  // Sites and places of power do not take part in the rotation; they are brought up to date on
  // every call.
  RefreshSiteAmounts();
  RefreshControllers();
  refreshed_ = 1;
}

// ---- threat clusters ----

namespace {
// An unsigned key in the order of the threats (the two zeros alike).
uint32_t ThreatKey(const AIRegionRecord* r) {
  // Negative zero has different bits from zero, so both are mapped to the same one before the key
  // is made.
  const float t = r->threat == 0.0f ? 0.0f : r->threat;
  const uint32_t bits = MapAnalysisBits(t);
  // Positive values get the top bit and negative ones are inverted, so keys rise with the threat:
  // -2 gives 3FFFFFFF, -1 gives 407FFFFF, 0 gives 80000000 and 1 gives BF800000 (hexadecimal).
  return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}
}  // namespace

// Highest threat first, by the engine's list sort over the keys.
void AIMapAnalysis::SortRecordsByThreat() {
  using Sort = Z_KeyedListSort<AIRegionRecord>;
  const Sort::Scratch scratch{static_cast<Sort::Entry*>(sortEntries_), sortPositions_, sortFrom_,
                              reinterpret_cast<Sort::Node**>(sortNodes_), recordCount_};
  // The memo passes the keys and order of one sort on to the next, so its count has to be written
  // back after the call.
  Sort::Memo memo{sortMemoKeys_, static_cast<Sort::Entry*>(sortMemoSorted_), recordCount_, sortMemoCount_, false};
  const bool sorted = Sort::Sort(recordList_, false, ThreatKey, scratch, sortMemoKeys_ ? &memo : nullptr);
  sortMemoCount_ = memo.count;
  if (!sorted) {
    // If the keyed sort reports failure, the list's own sort with the comparison function produces
    // the descending order that clustering relies on.
    recordList_.SetCompare(CompareThreat);
    recordList_.Sort(false);
  }
}

void AIMapAnalysis::BuildThreatClusters() {
  currentClusters_.clear();
  std::vector<AIRegionRecord*> candidates;
  // The list is sorted by falling threat, so the walk can stop at the first record not above the
  // threshold. Running this before the sort would miss candidates.
  for (auto* n = recordList_.Head(); n && n->value->threat > kClusterThreshold; n = n->next)
    if (n->value->hasPosition) candidates.push_back(n->value);
  // Taken candidates are set to null instead of erased, which keeps the others in threat order;
  // remaining tells when all are used up.
  size_t remaining = candidates.size();
  while (remaining > 0) {
    // The first candidate left seeds the cluster.
    size_t seed = 0;
    while (!candidates[seed]) ++seed;
    AIThreatCluster cluster;
    cluster.centre = candidates[seed]->position;
    cluster.centre.w = 1.0f;
    cluster.threat = candidates[seed]->threat;
    cluster.members.push_back(candidates[seed]);
    candidates[seed] = nullptr;
    --remaining;
    // Passes repeat until one takes nothing, because the centre moves with each member. On a line
    // with radius 10 and candidates at 0, 12 and 8, the first pass rejects 12 and takes 8, moving
    // the centre to 4; the second takes 12, now 8 away.
    for (bool took = true; took;) {
      took = false;
      // Everything up to the seed is already taken, so the scan can begin behind it.
      for (size_t i = seed + 1; i < candidates.size(); ++i) {
        AIRegionRecord* r = candidates[i];
        if (!r || !(DistanceSquared3(r->position, cluster.centre) < kClusterRadiusSquared)) continue;
        // Has to come before the push_back, since MoveCentre needs the number of members without
        // the new one.
        MoveCentre(cluster.centre, r->position, uint32_t(cluster.members.size()));
        cluster.threat += r->threat;
        cluster.members.push_back(r);
        candidates[i] = nullptr;
        --remaining;
        took = true;
      }
    }
    // Later passes may append a stronger record after a weaker one, so the members are sorted
    // again; ReportThreatFocus takes the front one as the hottest.
    AISortByScore(cluster.members, [](const AIRegionRecord* r) { return r->threat; });
    currentClusters_.push_back(std::move(cluster));
  }
  AISortByScore(currentClusters_, [](const AIThreatCluster& c) { return c.threat; });
  // Compares this round with the last, so it must run before the copy below overwrites the
  // previous clusters.
  ReportThreatFocus();
  previousClusters_ = currentClusters_;
}

void AIMapAnalysis::ReportThreatFocus() {
  if (currentClusters_.empty() || !owner_) return;
  const AIThreatCluster& top = currentClusters_.front();
  AIRegionRecord* hottest = top.members.empty() ? nullptr : top.members.front();
  // The previous round is also empty after a round without clusters, so a threat that vanished and
  // came back is announced as new.
  if (previousClusters_.empty()) {
    owner_->OnEnemyRegionFound(hottest);
    return;
  }
  const AIThreatCluster& before = previousClusters_.front();
  // It is the same focus if the two top clusters share a record or their centres lie within the
  // cluster radius. Comparing pointers works because records do not move between rounds.
  bool shared = false;
  for (size_t i = 0; i < top.members.size() && !shared; ++i)
    for (size_t j = 0; j < before.members.size() && !shared; ++j) shared = top.members[i] == before.members[j];
  if (!shared && MapAnalysisPlanarDistanceSquared(top.centre, before.centre) >= kClusterRadiusSquared) {
    owner_->OnEnemyRegionFound(hottest);
    return;
  }
  const AIRegionRecord* hottestBefore = before.members.empty() ? nullptr : before.members.front();
  // For an unchanged focus the owner's regions are touched only when the hottest record differs,
  // and then they are set directly without another report.
  if (hottest == hottestBefore) return;
  owner_->attackRegion = hottest;
  owner_->latestEnemyRegion = hottest;
}

// ---- resource sites ----

void AIMapAnalysis::BuildResourceSites() {
  sites_.clear();
  std::vector<Source> candidates;
  AIServices::ForEachSite(CollectSource, &candidates);
  // Marks the sources already in a site, so that each ends up in exactly one.
  std::vector<uint8_t> taken(candidates.size(), 0);
  for (size_t seed = 0; seed < candidates.size(); ++seed) {
    if (taken[seed]) continue;
    taken[seed] = 1;
    AIResourceSite site;
    site.position = candidates[seed].position;
    AddMember(site, candidates[seed]);
    uint32_t members = 1;
    // Grows the site as clusters grow, but measures the distance in the plane. A source rejected
    // in one pass may be reached in the next, after the centre has moved.
    for (bool took = true; took;) {
      took = false;
      for (size_t i = seed + 1; i < candidates.size(); ++i) {
        if (taken[i] || !(MapAnalysisPlanarDistanceSquared(candidates[i].position, site.position) < kSiteRadiusSquared)) continue;
        // MoveCentre receives the old count; the increment takes effect afterwards.
        MoveCentre(site.position, candidates[i].position, members++);
        AddMember(site, candidates[i]);
        taken[i] = 1;
        took = true;
      }
    }
    site.position.w = 1.0f;
    // The mean of several sources may fall on ground nobody can walk on, so a free place nearby is
    // looked for, and failing that the site moves onto one of its own sources.
    if (!Passability::IsPointPassable(PathFinder::Global(), PathRequest{}.movementMask, site.position)) {
      Z_Vector free = site.position;
      constexpr uint32_t kBlockers = 39;
      if (PlacementSearch::FindFreePositionNear(site.position, 0.2f, free, 40.0f, PathRequest{}.movementMask, nullptr,
                                                kBlockers, false, false, nullptr, false)) {
        site.position = Z_Vector{free.x, free.y, free.z, 1.0f};
      } else {
        // The first food source, else the first ore source.
        const ObjectHandle first = !site.foodSources.empty() ? site.foodSources.front() : site.oreSources.front();
        // The site stores handles only, so the position comes from the candidates. A site has at
        // least its seed, so one of the two source lists is never empty here.
        for (const Source& s : candidates)
          if (s.handle == first) site.position = s.position;
      }
    }
    site.oreAmount = site.oreCapacity;
    site.foodAmount = site.foodCapacity;
    // Needs the final position, therefore it comes after the correction above.
    site.region = GetRecordAt(site.position);
    // The index equals the place in the vector; Restore insists on the same numbering.
    site.index = int32_t(sites_.size());
    sites_.push_back(std::move(site));
  }
}

void AIMapAnalysis::RefreshSiteAmounts() {
  for (AIResourceSite& site : sites_) {
    // The sums are built anew each time. A source that gives no amount adds nothing but stays in
    // the list, and the capacities are left as they were.
    float ore = 0.0f, food = 0.0f, amount = 0.0f;
    for (ObjectHandle h : site.oreSources)
      if (AIServices::ResourceAmount(h, amount)) ore += amount;
    for (ObjectHandle h : site.foodSources)
      if (AIServices::ResourceAmount(h, amount)) food += amount;
    site.oreAmount = ore;
    site.foodAmount = food;
  }
}

// Null without sites; on equal distance the earlier site wins. The pointer leads into the vector
// and lasts only until the sites are rebuilt.
AIResourceSite* AIMapAnalysis::FindNearestSite(const Z_Vector& point) {
  AIResourceSite* best = nullptr;
  float bestD2 = FLT_MAX;
  for (AIResourceSite& s : sites_) {
    const float d2 = MapAnalysisPlanarDistanceSquared(s.position, point);
    if (d2 < bestD2) {
      bestD2 = d2;
      best = &s;
    }
  }
  return best;
}

AIResourceSite* AIMapAnalysis::FindNearestSiteWithOre(const Z_Vector& point) {
  AIResourceSite* best = nullptr;
  float bestD2 = FLT_MAX;
  for (AIResourceSite& s : sites_) {
    // Sites whose ore has run out are passed over, so the result can be null although sites exist.
    if (!(s.oreAmount > 0.0f)) continue;
    const float d2 = MapAnalysisPlanarDistanceSquared(s.position, point);
    if (d2 < bestD2) {
      bestD2 = d2;
      best = &s;
    }
  }
  return best;
}

AIResourceSite* AIMapAnalysis::GetSite(int32_t index) {
  for (AIResourceSite& s : sites_)
    if (s.index == index) return &s;
  return nullptr;
}

namespace {
// What the world's resource objects of one kind still hold.
float TotalInWorld(int32_t kind) {
  struct Sum {
    int32_t kind;
    float total;
  } sum{kind, 0.0f};
  // Asks the world directly instead of adding up the sites, so resource objects that appeared
  // after the sites were built are included.
  AIServices::ForEachSite(
      [](const AIServices::Site& s, void* user) {
        Sum& sum = *static_cast<Sum*>(user);
        if (s.resourceKind == sum.kind) sum.total += s.amount;
        return true;
      },
      &sum);
  return sum.total;
}
}  // namespace

float AIMapAnalysis::TotalOreInWorld() const { return TotalInWorld(0); }
float AIMapAnalysis::TotalFoodInWorld() const { return TotalInWorld(1); }

// ---- places of power ----

void AIMapAnalysis::ListPlacesOfPower() {
  for (PlaceOfPower* p = PlaceOfPowerManager::First(); p; p = PlaceOfPowerManager::Next(p)) {
    AIPlaceOfPowerEntry e;
    if (p->object != object_handle::kNone) {
      // A carrier already listed is skipped, which gives one entry per carrier and lets the
      // function run again to add only new ones. The controller is filled in by
      // RefreshControllers.
      if (FindPlaceOfPowerOfObject(p->object)) continue;
      e.object = p->object;
      e.bestBonusKind = BestBonusKindOfObject(p->object);
    } else if (p->building != object_handle::kNone) {
      if (FindPlaceOfPowerOfBuilding(p->building)) continue;
      e.building = p->building;
      e.bestBonusKind = BestBonusKindOfBuilding(p->building);
    } else {
      continue;
    }
    placesOfPower_.push_back(e);
  }
}

// With a restored game and the restored flag set, the list stays untouched. If the flag is not set
// the places are listed, but their controllers wait for the next Update.
void AIMapAnalysis::PlacesOfPowerReady(bool restored) {
  if (restored && placesOfPowerRestored) return;
  ListPlacesOfPower();
  if (!restored) RefreshControllers();
}

void AIMapAnalysis::RefreshControllers() {
  // The index moves on only past an entry that stays, because erasing one slides the next into its
  // place.
  for (size_t i = 0; i < placesOfPower_.size();) {
    AIPlaceOfPowerEntry& e = placesOfPower_[i];
    bool gone;
    if (e.object != object_handle::kNone) {
      // An object that left the world or carries no place of power any more
      // is dropped, as a destroyed building is.
      gone = !FindObjectByHandle(e.object);
    } else {
      const Building* b = GetBuildingByHandle(e.building);
      gone = !b || b->IsDestroyed() || object_handle::IsInactive(b->GetHandle());
    }
    const PlaceOfPower* place = gone ? nullptr : PlaceOn(e.object, e.building);
    if (!place) {
      // The reference e is no longer valid after this erase, so the loop has to continue at once.
      placesOfPower_.erase(placesOfPower_.begin() + std::ptrdiff_t(i));
      continue;
    }
    e.controller = place->owner;
    ++i;
  }
}

// Every rating is at least 1, so any rated kind beats the starting 0 in BestBonusKind. For an
// aggressiveness of 0.7 and gear use, kind 0 rates 5 and wins over kind 5 with 2.5. Without a
// profile all kinds rate alike.
float AIMapAnalysis::RateBonusKind(int32_t kind) const {
  const AIProfile* p = owner_ ? owner_->GetProfile() : nullptr;
  if (!p) return 1.0f;
  switch (kind) {
    case 0: return p->aggressiveness >= 0.5f ? 5.0f : 1.0f;
    case 1: return p->aggressiveness >= 0.5f ? 2.0f : 1.0f;
    case 2: return p->scouting >= 0.5f ? 1.5f : 1.0f;
    case 3: return p->harassment >= 0.5f ? 1.8f : 1.0f;
    case 5: return p->usesBattleGear ? 2.5f : 1.0f;
    default: return 1.0f;
  }
}

namespace {
// Best bonus kind over the places a carrier holds, in the world's list order.
template <class Match>
int32_t BestBonusKind(const AIMapAnalysis& analysis, Match match) {
  // Stays -1 if no place matches.
  int32_t best = -1;
  float bestRating = 0.0f;
  for (PlaceOfPower* p = PlaceOfPowerManager::First(); p; p = PlaceOfPowerManager::Next(p)) {
    if (!match(*p)) continue;
    // A place without an effect kind settles the answer as 4 at once, whatever was rated before
    // it.
    if (p->effectKind == -1) return 4;
    const int32_t kind = AIServices::PlaceOfPowerBonusKind(p->effectKind);
    const float rating = analysis.RateBonusKind(kind);
    // A strict comparison, so of two equal ratings the first in list order is kept.
    if (rating > bestRating) {
      bestRating = rating;
      best = kind;
    }
  }
  return best;
}
}  // namespace

int32_t AIMapAnalysis::BestBonusKindOfObject(ObjectHandle object) const {
  return BestBonusKind(*this, [object](const PlaceOfPower& p) { return p.object == object; });
}

int32_t AIMapAnalysis::BestBonusKindOfBuilding(ObjectHandle building) const {
  return BestBonusKind(*this, [building](const PlaceOfPower& p) {
    // A place with an object counts as carried by that object, as in ListPlacesOfPower, so its
    // building must not match here.
    return p.object == object_handle::kNone && p.building == building;
  });
}

AIPlaceOfPowerEntry* AIMapAnalysis::FindNearestPlaceOfPower(const Z_Vector& point) {
  AIPlaceOfPowerEntry* best = nullptr;
  float bestD2 = FLT_MAX;
  for (AIPlaceOfPowerEntry& e : placesOfPower_) {
    // Positions are read from the carriers at the time of the call. An entry whose carrier is gone
    // is passed over; RefreshControllers removes it later.
    const SceneObject* carrier = e.building != object_handle::kNone ? FindObjectByHandle(e.building)
                                                                       : FindObjectByHandle(e.object);
    if (!carrier) continue;
    const float d2 = MapAnalysisPlanarDistanceSquared(carrier->position, point);
    if (d2 < bestD2) {
      bestD2 = d2;
      best = &e;
    }
  }
  return best;
}

AIPlaceOfPowerEntry* AIMapAnalysis::FindPlaceOfPowerOfBuilding(ObjectHandle building) {
  // Testing for kNone matters: entries carried by an object have no building, and a search for no
  // handle would otherwise find one of them.
  for (AIPlaceOfPowerEntry& e : placesOfPower_)
    if (e.building == building && building != object_handle::kNone) return &e;
  return nullptr;
}

AIPlaceOfPowerEntry* AIMapAnalysis::FindPlaceOfPowerOfObject(ObjectHandle object) {
  for (AIPlaceOfPowerEntry& e : placesOfPower_)
    if (e.object == object && object != object_handle::kNone) return &e;
  return nullptr;
}

int32_t AIMapAnalysis::CountAlliedPlacesOfPower() const {
  // Relies on the controllers as last refreshed; -1 stands for a place nobody holds, which
  // CountFreePlacesOfPower counts instead.
  int32_t n = 0;
  for (const AIPlaceOfPowerEntry& e : placesOfPower_)
    if (e.controller != -1 && owner_ && PlayerManager::AreAllied(owner_->playerIndex, e.controller)) ++n;
  return n;
}

int32_t AIMapAnalysis::CountFreePlacesOfPower() const {
  int32_t n = 0;
  for (const AIPlaceOfPowerEntry& e : placesOfPower_)
    if (e.controller == -1) ++n;
  return n;
}

// ---- saved games ----

void AIMapAnalysis::Store(AIMapAnalysisStored& out) const {
  out = AIMapAnalysisStored();
  out.playerIndex = owner_ ? owner_->playerIndex : -1;
  out.cursor = cursor_;
  out.refreshed = refreshed_;
  auto storeClusters = [](const std::vector<AIThreatCluster>& in, std::vector<AIMapAnalysisStored::Cluster>& to) {
    for (const AIThreatCluster& c : in) {
      AIMapAnalysisStored::Cluster s;
      s.centre = c.centre;
      s.threat = c.threat;
      // Addresses mean nothing after loading, so members are written as record indices.
      for (const AIRegionRecord* r : c.members) s.members.push_back(r->index);
      to.push_back(std::move(s));
    }
  };
  storeClusters(previousClusters_, out.previousClusters);
  storeClusters(currentClusters_, out.currentClusters);
  for (const AIResourceSite& site : sites_) {
    AIMapAnalysisStored::Site s;
    s.site = site;
    // The copied pointer is cleared and replaced by the index, with -1 for a site outside all
    // records.
    s.site.region = nullptr;
    s.regionIndex = site.region ? site.region->index : -1;
    out.sites.push_back(std::move(s));
  }
  out.placesOfPower = placesOfPower_;
}

bool AIMapAnalysis::RestoreCluster(const AIMapAnalysisStored::Cluster& in, AIThreatCluster& out) {
  out = AIThreatCluster();
  out.centre = in.centre;
  out.threat = in.threat;
  // One unknown index fails the whole cluster; out is then partly filled and must be thrown away,
  // as Restore does.
  for (int32_t index : in.members) {
    AIRegionRecord* r = GetRecord(index);
    if (!r) return false;
    out.members.push_back(r);
  }
  return true;
}

bool AIMapAnalysis::Restore(AIPlayer& owner, const AIMapAnalysisStored& stored, uint32_t formatVersion) {
  // The records and sites are made anew: the player's references into the
  // old ones go (its own stored values name them again by index).
  owner.homeRegion = nullptr;
  owner.homeSite = nullptr;
  owner.attackRegion = owner.latestEnemyRegion = nullptr;
  Reset();
  // Init rebuilds records and groups from the loaded map, and the stored indices are then checked
  // against them. Data of another player is refused before that.
  if (stored.playerIndex != owner.playerIndex || !Init(owner)) {
    Reset();
    return false;
  }
  const bool cursorOk = groupCount_ == 0 ? stored.cursor == 0
                                         : stored.cursor >= 0 && uint32_t(stored.cursor) < groupCount_;
  bool ok = cursorOk;
  // Everything is restored into local vectors first and swapped in at the end, so a bad value
  // never leaves a mixture of old and new.
  std::vector<AIThreatCluster> previous(stored.previousClusters.size()), current(stored.currentClusters.size());
  for (size_t i = 0; ok && i < previous.size(); ++i) ok = RestoreCluster(stored.previousClusters[i], previous[i]);
  for (size_t i = 0; ok && i < current.size(); ++i) ok = RestoreCluster(stored.currentClusters[i], current[i]);
  std::vector<AIResourceSite> sites;
  for (size_t i = 0; ok && i < stored.sites.size(); ++i) {
    const AIMapAnalysisStored::Site& s = stored.sites[i];
    // A site's index is its base id: the stored order must give each its own.
    AIRegionRecord* region = s.regionIndex == -1 ? nullptr : GetRecord(s.regionIndex);
    ok = s.site.index == int32_t(i) && (s.regionIndex == -1 || region);
    if (!ok) break;
    sites.push_back(s.site);
    sites.back().region = region;
  }
  // With an older format the places that Init has just listed stay in use.
  const bool withPlaces = formatVersion >= kFirstPlaceOfPowerVersion;
  if (ok && withPlaces) {
    for (const AIPlaceOfPowerEntry& e : stored.placesOfPower) {
      // Each stored place must have a counterpart among those found in the world; a single missing
      // one rejects the save.
      const AIPlaceOfPowerEntry* built = e.object != object_handle::kNone ? FindPlaceOfPowerOfObject(e.object)
                                                                           : FindPlaceOfPowerOfBuilding(e.building);
      if (!built) {
        ok = false;
        break;
      }
    }
  }
  if (!ok) {
    // Failure leaves an empty analysis, and the owner's references were already cleared at the
    // start.
    Reset();
    return false;
  }
  cursor_ = stored.cursor;
  refreshed_ = stored.refreshed;
  previousClusters_.swap(previous);
  currentClusters_.swap(current);
  sites_.swap(sites);
  if (withPlaces) placesOfPower_ = stored.placesOfPower;
  return true;
}

uint64_t AIMapAnalysis::StateHash() const {
  uint64_t h = 1469598103934665603ull;
  // Two 32-bit values are packed into one 64-bit step, here and below.
  Fnv1aMix64(h, (uint64_t(recordCount_) << 32) | uint32_t(cursor_));
  Fnv1aMix64(h, (uint64_t(sites_.size()) << 32) | uint32_t(placesOfPower_.size()));
  // Walks in list order, so the same threats sorted differently give another hash. Floats enter by
  // their bits, and even the smallest difference shows.
  for (auto* n = recordList_.Head(); n; n = n->next)
    Fnv1aMix64(h, (uint64_t(uint32_t(n->value->index)) << 32) | MapAnalysisBits(n->value->threat));
  // Members enter only by their number, and the previous clusters not at all.
  for (const AIThreatCluster& c : currentClusters_) {
    Fnv1aMix64(h, (uint64_t(MapAnalysisBits(c.centre.x)) << 32) | MapAnalysisBits(c.centre.y));
    Fnv1aMix64(h, (uint64_t(MapAnalysisBits(c.threat)) << 32) | uint32_t(c.members.size()));
  }
  for (const AIResourceSite& s : sites_) {
    Fnv1aMix64(h, (uint64_t(MapAnalysisBits(s.position.x)) << 32) | MapAnalysisBits(s.position.y));
    Fnv1aMix64(h, (uint64_t(MapAnalysisBits(s.oreAmount)) << 32) | MapAnalysisBits(s.foodAmount));
  }
  for (const AIPlaceOfPowerEntry& e : placesOfPower_)
    Fnv1aMix64(h, (uint64_t(uint32_t(e.controller)) << 32) | uint32_t(e.bestBonusKind));
  return h;
}
