/*
 * Decides whether a building may stand at a pose, searches for a nearby pose that may, and marks
 * which cells under a footprint are blocked. Validate first turns the request's footprint into the
 * member world_, which the territory, exclusion, cell and overlap checks then read; the overlap
 * callbacks report back through failed_. The searches feed poses to TryCandidate, which calls
 * Validate, and stop at the first accepted pose or when GiveUp sees a stored near miss. Validate
 * clears the marks, so MarkBlockedCells has to run after it, as it does in TestCursorPlacement.
 */
#include "buildings/BuildingPlacementValidator.h"

#include <cmath>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingPlacement.h"
#include "buildings/BuildingPlacementServices.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/SineTable.h"
#include "foundation/Z_AxisBox.h"
#include "foundation/Z_BitGrid.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Rect.h"
#include "render/Z_ModelInstance.h"
#include "scene/ObjectHandle.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kInsideTolerance = 0.002f;
// Floats of 0.125 and above lie more than 1e-8 apart, so there this amounts to exact equality: a
// pose passes only with the site's own x and y, as SiteSnap hands them over.
constexpr float kSiteTolerance = 1e-8f;
// Remembered looks with this owner number are passed over by both the overlap test and the
// marking.
constexpr int32_t kNature = 9;
// The cursor's search: the same as the battle set-up's first try.
constexpr float kCursorRadius = 2.0f, kCursorCircleStep = 0.4f, kCursorRefinementStep = 0.05f;

// One fixed slot per player. Create hands out its address and Release only resets it, so a
// released pointer still points at a slot, one that refuses each pose.
BuildingPlacementValidator g_pool[BuildingPlacementValidator::kPlayerCount];

const BuildingPlacementServices& PlacementServices() { return BuildingPlacementServices::Installed(); }

bool Finite(float v) { return std::isfinite(v); }
bool FiniteXYZ(const Z_Vector& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }
// A zero step would hold a ring loop at the same radius for good, so the searches check their
// steps here before they start.
bool UsableStep(float step) { return Finite(step) && step > 0.0f; }

// Callers may ignore the result, because without a terrain all three values are 0 and the rest
// follows: no coordinate lies below a width of 0, and each positive search radius counts as beyond
// the map.
bool MapSize(float& width, float& height, float& inverseCell) {
  width = height = inverseCell = 0.0f;
  if (!PlacementServices().terrain || !PlacementServices().terrain(width, height, inverseCell)) {
    width = height = inverseCell = 0.0f;
    return false;
  }
  return true;
}

// Side of the square mark grid, large enough for the widest type's footprint, with kMarkSpan as
// the least span. Measuring a type builds its model, so this runs at Setup and when the cell size
// changes, not for each test.
int32_t GridSide(float inverseCell) {
  float widest = BuildingPlacementValidator::kMarkSpan;
  for (int32_t t = 0; t < BuildingManager::kTypeCount; ++t) {
    Z_OrientedBox box;
    if (!BuildingPlacement::TypeFootprint(t, box)) continue;
    const float hx = box.halfExtents.x, hy = box.halfExtents.y;
    // The bounding rectangle of the footprint at any angle spans its diagonal.
    const float diagonal = 2.0f * std::sqrt(hx * hx + hy * hy);
    if (Finite(diagonal) && diagonal > widest) widest = diagonal;
  }
  const float cells = widest * inverseCell;
  if (!Finite(cells) || cells < 0.0f) return 1;
  // A span of 2.5 cells starting at 0.9 ends at 3.4 and touches columns 0 to 3: four cells, which
  // is 2 + 2.
  return 2 + int32_t(cells);  // one more cell than the span can start in
}

// Turns x and y about the vertical axis, counter-clockwise for positive angles.
Z_Vector Rotate(const Z_Vector& v, float radians) {
  const float c = FastCos(radians), s = FastSin(radians);
  return Z_Vector{v.x * c - v.y * s, v.x * s + v.y * c, v.z, 0.0f};
}

Z_Vector Add(const Z_Vector& p, const Z_Vector& v) { return Z_Vector{p.x + v.x, p.y + v.y, p.z + v.z, 1.0f}; }

// A zero or non-finite distance gives the zero vector instead of a division by it. The length
// still receives the raw value, so Refine can test it.
Z_Vector Unit3(const Z_Vector& from, const Z_Vector& to, float* length = nullptr) {
  const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
  const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (length) *length = l;
  if (!(l > 0.0f) || !Finite(l)) return Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  return Z_Vector{dx / l, dy / l, dz / l, 0.0f};
}

// A building's footprint in the world: its model's point 0 of attachment set
// 6 moved by its pose; without one, the box the building reports.
void BuildingFootprint(const Building& b, Z_OrientedBox& out) { b.GetFootprintBox(out); }

bool IsComputer(int32_t player) {
  const ::Player* p = PlayerManager::GetPlayer(player);
  return p && p->computer != 0;
}

bool InSight(int32_t player, const Unit& unit) {
  return !PlacementServices().unitInSight || PlacementServices().unitInSight(player, unit);
}

bool BuildingInSight(int32_t player, const Building& b) {
  return !PlacementServices().buildingInSight || PlacementServices().buildingInSight(player, b);
}

bool Remembered(const Building& b) {
  return !PlacementServices().buildingRemembered || PlacementServices().buildingRemembered(b);
}

// A unit that keeps a building off the ground it stands on.
bool UnitBlocks(const Unit& u, int32_t player, bool seenOnly) {
  if (u.IsDeadOrDying() || u.placementExempt) return false;
  return !seenOnly || InSight(player, u);
}

// The axis-aligned bounds become an oriented box because the intersection and containment tests
// work on that type.
void UnitFootprint(const Unit& u, Z_OrientedBox& out) {
  Z_AxisBox bounds;
  u.GetBounds(bounds);
  Z_OrientedBox::FromAxisBox(bounds, out);
}

// Writes the footprint only when it answers true. The overlap test and the marking share it, so
// both agree on which objects block.
bool ObjectBlocks(uint32_t value, Z_OrientedBox& footprint) {
  BuildingPlacementServices::ObjectView o;
  if (!PlacementServices().object || !PlacementServices().object(value, o)) return false;
  if (o.transparent || !o.hasFootprint) return false;
  footprint = o.footprint;
  return true;
}

ObjectIntervalIndex* ReadyIndex(ObjectIntervalIndex* index) { return index && index->IsSetUp() ? index : nullptr; }
ObjectIntervalIndex* ReadyIndex(SpatialIndexes::Which which) { return ReadyIndex(&SpatialIndexes::Get(which)); }

Z_Rect RectAbout(float x, float y, float half) { return Z_Rect(x - half, y - half, x + half, y + half); }

// A circle wider than the map's width plus its height around a point of the
// map has no candidate on it: a search ends there, however far its limit.
bool BeyondTheMap(float radius) {
  float width = 0.0f, height = 0.0f, inverseCell = 0.0f;
  MapSize(width, height, inverseCell);
  return radius > width + height;
}

}  // namespace

// ---- the index walks ----

struct BuildingPlacementValidator::Access {
  // An overlap query: the thing's footprint against the world footprint.
  struct Overlap {
    BuildingPlacementValidator* v;
    int32_t player;
    // When set, units out of the player's sight and buildings it does not remember are passed
    // over.
    bool seenOnly;
  };
  // A hit only sets failed_ and the walk goes on to its end; Validate reads the flag afterwards.
  // The other overlap callbacks work the same way. The index value is a unit slot, and an empty
  // slot is passed over.
  static bool UnitOverlap(uint32_t value, void* user) {
    Overlap& q = *static_cast<Overlap*>(user);
    const Unit* u = UnitManager::GetUnitSlot(int32_t(value));
    if (!u || !UnitBlocks(*u, q.player, q.seenOnly)) return true;
    Z_OrientedBox box;
    UnitFootprint(*u, box);
    if (Z_OrientedBox::Intersects(box, q.v->world_)) q.v->failed_ = 1;
    return true;
  }
  static bool ObjectOverlap(uint32_t value, void* user) {
    Overlap& q = *static_cast<Overlap*>(user);
    Z_OrientedBox box;
    if (ObjectBlocks(value, box) && Z_OrientedBox::Intersects(box, q.v->world_)) q.v->failed_ = 1;
    return true;
  }
  static bool BuildingOverlap(uint32_t value, void* user) {
    Overlap& q = *static_cast<Overlap*>(user);
    const Building* b = BuildingManager::Slot(value);
    if (!b || b->IsInactive() || b->GetState() == Building::kFree) return true;
    if (q.seenOnly && !Remembered(*b)) return true;
    Z_OrientedBox box;
    BuildingFootprint(*b, box);
    if (Z_OrientedBox::Intersects(box, q.v->world_)) q.v->failed_ = 1;
    return true;
  }
  static bool VisualOverlap(const BuildingPlacementServices::VisualView& visual, void* user) {
    Overlap& q = *static_cast<Overlap*>(user);
    if (visual.owner != kNature && Z_OrientedBox::Intersects(visual.footprint, q.v->world_)) q.v->failed_ = 1;
    return true;
  }

  // Build circles: the first of the player's finished buildings that gives
  // territory over the footprint.
  struct Circles {
    const BuildingPlacementValidator* v;
    int32_t player;
    int32_t siteType;
    bool hit;
  };
  // Only a finished, living building of the asking player with a positive build radius counts.
  // Returning false at the first hit ends the walk, since one circle is enough.
  static bool BuildCircle(uint32_t value, void* user) {
    Circles& q = *static_cast<Circles*>(user);
    const Building* b = BuildingManager::Slot(value);
    if (!b || b->IsInactive() || b->IsDeadOrRemoved() || b->GetState() != Building::kComplete) return true;
    const BuildingTypeRecord* r = b->GetTypeRecord();
    if (b->GetOwner() != q.player || !r || !(r->buildRadius > 0.0f)) return true;
    // The circle's centre is put at the footprint's own height, so that a difference in ground
    // level does not shorten the circle's reach.
    const Z_Vector at{b->position.x, b->position.y, q.v->world_.centre.z, 1.0f};
    if (q.v->world_.IntersectsSphere(at, r->buildRadius, false)) q.hit = true;
    return !q.hit;
  }
  static bool ExclusionCircle(uint32_t value, void* user) {
    Circles& q = *static_cast<Circles*>(user);
    BuildingPlacementServices::ObjectView o;
    if (!PlacementServices().object || !PlacementServices().object(value, o)) return true;
    // Objects of the site's own type do not exclude; otherwise a site with a radius of its own
    // would refuse the very building meant for it.
    if (!o.alive || o.type == q.siteType || !(o.exclusionRadius > 0.0f)) return true;
    const Z_Vector at{o.position.x, o.position.y, q.v->world_.centre.z, 1.0f};
    if (q.v->world_.IntersectsSphere(at, o.exclusionRadius, false)) q.hit = true;
    return !q.hit;
  }

  // Sites: objects of the site type that still hold something and carry no
  // building (for the interface, none it can see).
  struct Sites {
    const BuildingPlacement* p;
    int32_t player;
    // Set by SiteAt, which wants a site at exactly x, y. SiteSnap leaves it off and gathers the
    // free sites of a rectangle into found instead.
    bool exact;
    float x, y;
    bool hit;
    uint16_t* found;
    uint32_t count, capacity;
  };
  static bool FreeSite(const Sites& q, uint32_t value, Z_Vector* at) {
    BuildingPlacementServices::ObjectView o;
    if (!PlacementServices().object || !PlacementServices().object(value, o)) return false;
    if (!o.alive || o.type != q.p->siteObjectType || !(o.amount > 0.0f)) return false;
    // An occupied site is refused, except that an interface request ignores an occupant out of
    // sight. Refusing there would tell the player of a building it cannot see.
    if (o.occupant && (!q.p->fromInterface || BuildingInSight(q.player, *o.occupant))) return false;
    if (q.exact && (std::fabs(o.position.x - q.x) > kSiteTolerance || std::fabs(o.position.y - q.y) > kSiteTolerance))
      return false;
    if (at) *at = o.position;
    return true;
  }
  static bool SiteAtPoint(uint32_t value, void* user) {
    Sites& q = *static_cast<Sites*>(user);
    if (FreeSite(q, value, nullptr)) q.hit = true;
    return !q.hit;
  }
  static bool SiteInRect(uint32_t value, void* user) {
    Sites& q = *static_cast<Sites*>(user);
    // The capacity test keeps the write inside found; sites beyond it are passed over.
    if (q.count < q.capacity && FreeSite(q, value, nullptr)) q.found[q.count++] = uint16_t(value);
    return true;
  }

  // Marks: a thing whose footprint holds the cell centre marks the cell.
  struct Mark {
    BuildingPlacementValidator* v;
    int32_t player;
    bool marked;
  };
  // The tested point comes from cellX_ and cellY_, which MarkBlockedCells sets before it starts
  // the walks for a cell.
  static bool Holds(const Z_OrientedBox& box, const Mark& q) {
    return box.ContainsPointXY(q.v->cellX_, q.v->cellY_, 0.0f, false);
  }
  static bool MarkBuilding(uint32_t value, void* user) {
    Mark& q = *static_cast<Mark*>(user);
    const Building* b = BuildingManager::Slot(value);
    // Marking always goes by remembered buildings, whereas Validate does so only for interface
    // requests. Once marked, the walk ends.
    if (q.marked || !b || b->IsInactive() || b->GetState() == Building::kFree || !Remembered(*b)) return !q.marked;
    Z_OrientedBox box;
    BuildingFootprint(*b, box);
    q.marked = Holds(box, q);
    return !q.marked;
  }
  static bool MarkVisual(const BuildingPlacementServices::VisualView& visual, void* user) {
    Mark& q = *static_cast<Mark*>(user);
    if (!q.marked && visual.owner != kNature) q.marked = Holds(visual.footprint, q);
    return !q.marked;
  }
  static bool MarkObject(uint32_t value, void* user) {
    Mark& q = *static_cast<Mark*>(user);
    Z_OrientedBox box;
    if (!q.marked && ObjectBlocks(value, box)) q.marked = Holds(box, q);
    return !q.marked;
  }
  static bool MarkUnit(uint32_t value, void* user) {
    Mark& q = *static_cast<Mark*>(user);
    const Unit* u = UnitManager::GetUnitSlot(int32_t(value));
    if (q.marked || !u || !UnitBlocks(*u, q.player, true)) return !q.marked;
    Z_OrientedBox box;
    UnitFootprint(*u, box);
    q.marked = Holds(box, q);
    return !q.marked;
  }

  // The steps the validator shares with the marking.
  static bool InTerritory(const BuildingPlacementValidator& v) {
    ObjectIntervalIndex* index = ReadyIndex(SpatialIndexes::kBuildings);
    if (!index) return false;
    const float hx = v.world_.halfExtents.x, hy = v.world_.halfExtents.y;
    const float reach = std::sqrt(hx * hx + hy * hy) + BuildingManager::LargestBuildRadius();
    Circles q{&v, v.player_, -1, false};
    index->ForEachInRect(BuildCircle, &q, RectAbout(v.world_.centre.x, v.world_.centre.y, reach), true);
    return q.hit;
  }
  // Takes the box as an argument because Validate asks about the whole footprint and
  // MarkBlockedCells about one cell at a time. The box travels in a temporary validator, which
  // leaves v's world_ intact for the cells still to be tested.
  static bool Excluded(const BuildingPlacementValidator& v, const Z_OrientedBox& box, int32_t siteType) {
    const float largest = PlacementServices().largestExclusionRadius ? PlacementServices().largestExclusionRadius() : 0.0f;
    const float hx = box.halfExtents.x, hy = box.halfExtents.y;
    const float reach = std::sqrt(hx * hx + hy * hy) + largest;
    // The circle test reads the box through the validator's world footprint.
    BuildingPlacementValidator probe;
    probe.world_ = box;
    Circles q{&probe, v.player_, siteType, false};
    for (int c = 0; c < SpatialIndexes::kCategoryCount && !q.hit; ++c)
      if (ObjectIntervalIndex* index = ReadyIndex(SpatialIndexes::Category(c)))
        index->ForEachInRect(ExclusionCircle, &q, RectAbout(box.centre.x, box.centre.y, reach), true);
    return q.hit;
  }
  static bool SiteAt(const BuildingPlacementValidator& v, const BuildingPlacement& p) {
    Sites q{&p, v.player_, true, p.position.x, p.position.y, false, nullptr, 0, 0};
    for (int c = 0; c < SpatialIndexes::kCategoryCount && !q.hit; ++c)
      if (ObjectIntervalIndex* index = ReadyIndex(SpatialIndexes::Category(c)))
        index->ForEachAtPoint(SiteAtPoint, &q, p.position.x, p.position.y, true);
    return q.hit;
  }

  // Steps 1 to 3 of every test: the world footprint, the map bounds and the
  // cell range. False when the pose leaves the map (or is no pose at all).
  struct Range {
    uint32_t c0, c1, r0, r1;
    float minX, minY, maxX, maxY, cell, inverseCell;
  };
  static bool Bounds(BuildingPlacementValidator& v, const BuildingPlacement& p, Range& out) {
    if (!FiniteXYZ(p.position) || !Finite(p.angle)) return false;
    Z_Quaternion q;
    Z_Quaternion::FromAxisAngle(Z_Vector{0.0f, 0.0f, 1.0f, 0.0f}, q, p.angle);
    // The later steps read this member and not the request, so Bounds has to run before them. It
    // is overwritten even when the pose then turns out to leave the map.
    v.world_ = p.footprint;
    v.world_.Transform(Z_Matrix(p.position, q));
    Z_Vector corners[4];
    v.world_.GetFootprintCorners(0.0f, corners);
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Z_Vector& c : corners) {
      minX = c.x < minX ? c.x : minX;
      maxX = c.x > maxX ? c.x : maxX;
      minY = c.y < minY ? c.y : minY;
      maxY = c.y > maxY ? c.y : maxY;
    }
    float width = 0.0f, height = 0.0f, inverseCell = 0.0f;
    MapSize(width, height, inverseCell);
    // In the order minX, maxY, maxX, minY, each against 0 and then the size;
    // a NaN fails every one.
    if (!(minX >= 0.0f) || !(minX < width)) return false;
    if (!(maxY >= 0.0f) || !(maxY < height)) return false;
    if (!(maxX >= 0.0f) || !(maxX < width)) return false;
    if (!(minY >= 0.0f) || !(minY < height)) return false;
    out.minX = minX, out.maxX = maxX, out.minY = minY, out.maxY = maxY;
    out.inverseCell = inverseCell;
    out.cell = inverseCell > 0.0f ? 1.0f / inverseCell : 0.0f;
    // Every bound is inside [0, size), so each product truncates to a cell of the map.
    out.c0 = uint32_t(minX * inverseCell);
    out.c1 = uint32_t(maxX * inverseCell);
    out.r0 = uint32_t(minY * inverseCell);
    out.r1 = uint32_t(maxY * inverseCell);
    return true;
  }
  // Step 1.8 for one cell: false when the cell refuses the building.
  static bool CellAccepts(const BuildingPlacementValidator& v, const BuildingPlacement& p, uint32_t c, uint32_t r,
                          float x, float y, bool& corruptionMissed) {
    const BuildingPlacementServices& s = PlacementServices();
    if (s.passability) {
      const Z_BitGrid* grid = s.passability();
      // A cell beyond the grid counts as impassable, so a grid smaller than the terrain refuses
      // there and is not read out of range.
      if (grid && (c >= grid->Width() || r >= grid->Height() || !grid->IsSet(c, r))) return false;
    }
    if (s.waterDepth && s.waterDepth(x, y) > 0.0f) return false;
    if (p.requiresCorruption && !(s.cellCorrupted && s.cellCorrupted(c, r))) {
      // Missing corruption refuses the cell unless deferral is on and no miss is stored yet. In
      // that case the cell may still pass, and Validate learns of the miss through
      // corruptionMissed. Later misses fail here at once, which keeps the first one stored.
      if (!v.corruptionDeferral_ || v.corruptionMissFound_) return false;
      corruptionMissed = true;
    }
    uint16_t region = 0xFFFF;
    uint8_t blocked = 0;
    if (s.regionAt && s.regionAt(x, y, region, blocked) && (region == 0xFFFF || blocked != 0)) return false;
    return true;
  }
};

// ---- the pool ----

BuildingPlacementValidator* BuildingPlacementValidator::Create(int32_t player) {
  // A second call for the same player gives the same slot again, with its flags and near misses
  // cleared, so two owners can't hold separate validators for one player.
  if (player < 0 || player >= kPlayerCount) return nullptr;
  BuildingPlacementValidator& v = g_pool[player];
  v.Setup(player);
  return &v;
}

void BuildingPlacementValidator::Release(BuildingPlacementValidator* v) {
  if (!v) return;
  v->marks_.Release();
  // With this value Validate refuses each pose and MarkBlockedCells marks the whole grid, until
  // Create sets the slot up again.
  v->player_ = -1;
  v->side_ = 0;
  // No real cell size has a negative inverse, so the next MarkBlockedCells finds a difference and
  // sizes the grid anew.
  v->sideInverseCell_ = -1.0f;
}

void BuildingPlacementValidator::Setup(int32_t player) {
  player_ = player;
  // Counts as refused until a first test has passed.
  failed_ = 1;
  corruptionDeferral_ = corruptionMissFound_ = territoryDeferral_ = territoryMissFound_ = 0;
  corruptionMissPosition_ = territoryMissPosition_ = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  corruptionMissAngle_ = territoryMissAngle_ = 0.0f;
  stopAtNearMiss_ = 0;
  firstColumn_ = firstRow_ = 0;
  float width = 0.0f, height = 0.0f, inverseCell = 0.0f;
  MapSize(width, height, inverseCell);
  // Before a terrain exists the inverse is 0 and the side comes to 2. The inverse is kept so that
  // MarkBlockedCells can notice when the terrain arrives.
  side_ = GridSide(inverseCell);
  sideInverseCell_ = inverseCell;
  marks_.Allocate(uint32_t(side_) * uint32_t(side_));
}

// Sets what the following tests defer. It leaves misses already stored as they are, and
// AdjustPlacement switches both deferrals off again when it ends.
void BuildingPlacementValidator::SetDeferrals(bool corruption, bool territory, bool stopAtNearMiss) {
  corruptionDeferral_ = corruption ? 1 : 0;
  territoryDeferral_ = territory ? 1 : 0;
  stopAtNearMiss_ = stopAtNearMiss ? 1 : 0;
}

// The column and row count from the footprint's first cell, not from the map's corner: with
// firstColumn_ at 10, map column 12 is asked for as 2. Anything outside the grid answers false.
bool BuildingPlacementValidator::IsMarked(uint32_t c, uint32_t r) const {
  if (side_ <= 0 || c >= uint32_t(side_) || r >= uint32_t(side_)) return false;
  const uint32_t i = c + r * uint32_t(side_);
  return i < marks_.BitCount() && marks_.Test(i);
}

// ---- the test ----

bool BuildingPlacementValidator::Validate(const BuildingPlacement& p) {
  // The overlap callbacks only ever set this flag, so it must start clear. Each refusal sets it
  // too, which keeps it in step with the returned value.
  failed_ = 0;
  bool territoryMissed = false, corruptionMissed = false;
  const auto refuse = [this] {
    failed_ = 1;
    return false;
  };
  if (player_ < 0 || player_ >= kPlayerCount) return refuse();
  Access::Range range;
  if (!Access::Bounds(*this, p, range)) return refuse();

  if (p.requiresTerritory && !Access::InTerritory(*this)) {
    // A deferred miss lets the test run on, because a near miss is worth storing only if the other
    // steps pass. Once one is stored, further misses are refused here, before the costlier walks.
    if (!territoryDeferral_ || territoryMissFound_) return refuse();
    territoryMissed = true;
  }
  if (p.siteObjectType != -1 && !Access::SiteAt(*this, p)) return refuse();
  // The site type is passed along so that the site under the building does not exclude it.
  if (Access::Excluded(*this, world_, p.siteObjectType)) return refuse();

  marks_.ClearAll();
  firstColumn_ = range.c0;
  firstRow_ = range.r0;
  for (uint32_t r = range.r0; r <= range.r1; ++r) {
    for (uint32_t c = range.c0; c <= range.c1; ++c) {
      // The cell's centre: column 3 with cells 2 wide gives 3 * 2 + 1 = 7. Only centres inside the
      // turned footprint count, so the empty corners of its bounding range do not refuse a rotated
      // building.
      const float x = float(c) * range.cell + range.cell / 2.0f, y = float(r) * range.cell + range.cell / 2.0f;
      if (!world_.ContainsPointXY(x, y, kInsideTolerance, false)) continue;
      if (!Access::CellAccepts(*this, p, c, r, x, y, corruptionMissed)) return refuse();
    }
  }

  const Z_Rect rect(range.minX, range.minY, range.maxX, range.maxY);
  const bool computer = IsComputer(player_);
  // A computer player is stopped by each blocking unit, another player only by those in its sight.
  Access::Overlap units{this, player_, !computer};
  Access::Overlap things{this, player_, false};
  Access::Overlap remembered{this, player_, true};
  const auto objects = [&] {
    for (int c = 0; c < SpatialIndexes::kCategoryCount; ++c) {
      if (ObjectIntervalIndex* index = ReadyIndex(SpatialIndexes::Category(c)))
        index->ForEachInRect(Access::ObjectOverlap, &things, rect, false);
      // One hit is enough to refuse, so the remaining categories are not walked.
      if (failed_) return false;
    }
    // The common index holds the objects with walkable surfaces.
    if (ObjectIntervalIndex* index = ReadyIndex(SpatialIndexes::kObjects))
      index->ForEachInRect(Access::ObjectOverlap, &things, rect, false);
    return !failed_;
  };
  const auto walk = [&](SpatialIndexes::Which which, ObjectIntervalIndex::Callback callback, Access::Overlap& q) {
    if (ObjectIntervalIndex* index = ReadyIndex(which)) index->ForEachInRect(callback, &q, rect, false);
    return !failed_;
  };
  // A hit in any walk refuses, so the order within a branch affects how soon a refusal is found
  // and not the answer.
  if (computer) {
    if (!walk(SpatialIndexes::kBuildings, Access::BuildingOverlap, things) || !objects() ||
        !walk(SpatialIndexes::kUnits, Access::UnitOverlap, units))
      return refuse();
  } else {
    if (!objects() || !walk(SpatialIndexes::kUnits, Access::UnitOverlap, units)) return refuse();
    if (!p.fromInterface) {
      if (!walk(SpatialIndexes::kBuildings, Access::BuildingOverlap, things)) return refuse();
    } else {
      // An interface request is judged by the player's memory. A building it does not remember is
      // let through here, and can still refuse a request for the same pose that does not come from
      // the interface.
      if (!walk(SpatialIndexes::kBuildings, Access::BuildingOverlap, remembered)) return refuse();
      if (PlacementServices().forEachBuildingVisual) PlacementServices().forEachBuildingVisual(rect, Access::VisualOverlap, &remembered);
      if (failed_) return refuse();
    }
  }

  // The pose is stored as a near miss and still refused. When it missed both requirements only the
  // territory miss is stored, because this branch returns first.
  if (territoryMissed) {
    territoryMissFound_ = 1;
    territoryMissPosition_ = p.position;
    territoryMissAngle_ = p.angle;
    return refuse();
  }
  if (corruptionMissed) {
    corruptionMissFound_ = 1;
    corruptionMissPosition_ = p.position;
    corruptionMissAngle_ = p.angle;
    return refuse();
  }
  return true;
}

// ---- the marks ----

void BuildingPlacementValidator::MarkBlockedCells(const BuildingPlacement& p) {
  float width = 0.0f, height = 0.0f, inverseCell = 0.0f;
  MapSize(width, height, inverseCell);
  // A terrain that came after the validator changes the grid's side.
  if (inverseCell != sideInverseCell_) {
    sideInverseCell_ = inverseCell;
    side_ = GridSide(inverseCell);
    marks_.Allocate(uint32_t(side_) * uint32_t(side_));
  }
  marks_.ClearAll();
  Access::Range range;
  // Bounds has to come first, as it sets world_ for the territory check and fills the range used
  // below.
  const bool inMap = player_ >= 0 && player_ < kPlayerCount && Access::Bounds(*this, p, range);
  if (!inMap || (p.requiresTerritory && !Access::InTerritory(*this)) ||
      (p.siteObjectType != -1 && !Access::SiteAt(*this, p))) {
    // A pose that leaves the map, lies outside the territory or is off its site is blocked as a
    // whole, so no cell is tested by itself.
    marks_.SetAll();
    return;
  }
  // Marking never defers: the cursor shows what the builder would meet.
  const uint8_t deferral = corruptionDeferral_;
  // CellAccepts reads this member, so it is switched off for the loop and put back afterwards. A
  // return added inside the loop would leave the deferral off.
  corruptionDeferral_ = 0;
  const uint32_t n = uint32_t(side_);
  const float half = range.cell / 2.0f;
  for (uint32_t r = range.r0; r <= range.r1; ++r) {
    for (uint32_t c = range.c0; c <= range.c1; ++c) {
      const float x = float(c) * range.cell + half, y = float(r) * range.cell + half;
      if (!world_.ContainsPointXY(x, y, kInsideTolerance, false)) continue;
      // Cells past the grid's side are never written.
      if (c - range.c0 >= n || r - range.r0 >= n) continue;
      // The index counts from the footprint's first cell in rows of n: with first cell 10, 20 and
      // n at 5, cell 12, 21 gives 2 + 1 * 5 = 7.
      markIndex_ = int32_t((c - range.c0) + (r - range.r0) * n);
      bool missed = false;
      bool marked = !Access::CellAccepts(*this, p, c, r, x, y, missed);
      if (!marked) {
        cellX_ = x;
        cellY_ = y;
        // The query covers just the part of the cell inside the footprint's bounds: a cell from 4
        // to 6 under a footprint that starts at 4.5 is asked for as 4.5 to 6.
        const float x0 = float(c) * range.cell, y0 = float(r) * range.cell;
        const Z_Rect cell(x0 < range.minX ? range.minX : x0, y0 < range.minY ? range.minY : y0,
                          x0 + range.cell > range.maxX ? range.maxX : x0 + range.cell,
                          y0 + range.cell > range.maxY ? range.maxY : y0 + range.cell);
        // The walks share this one result and each is skipped once it is set, as a single thing
        // over the centre blocks the cell.
        Access::Mark q{this, player_, false};
        if (ObjectIntervalIndex* index = ReadyIndex(SpatialIndexes::kBuildings))
          index->ForEachInRect(Access::MarkBuilding, &q, cell, true);
        if (!q.marked && PlacementServices().forEachBuildingVisual)
          PlacementServices().forEachBuildingVisual(cell, Access::MarkVisual, &q);
        for (int k = 0; k < SpatialIndexes::kCategoryCount && !q.marked; ++k)
          if (ObjectIntervalIndex* index = ReadyIndex(SpatialIndexes::Category(k)))
            index->ForEachInRect(Access::MarkObject, &q, cell, true);
        if (!q.marked)
          if (ObjectIntervalIndex* index = ReadyIndex(SpatialIndexes::kUnits))
            index->ForEachInRect(Access::MarkUnit, &q, cell, true);
        marked = q.marked;
      }
      if (!marked) {
        // The exclusion test takes a box, so the cell is handed over as a square one: a circle
        // touching any part of it marks it, not just one over its centre. This comes last because
        // it walks each category again.
        Z_OrientedBox box;
        box.centre = Z_Vector{x, y, 0.0f, 1.0f};
        box.halfExtents = Z_Vector{half, half, 10.0f, 0.0f};
        marked = Access::Excluded(*this, box, p.siteObjectType);
      }
      if (marked) marks_.Set(uint32_t(markIndex_), true);
    }
  }
  corruptionDeferral_ = deferral;
  // The marks are relative, so these two are needed to turn a mark back into a map cell.
  firstColumn_ = range.c0;
  firstRow_ = range.r0;
}

// ---- the searches ----

bool BuildingPlacementValidator::GiveUp() const {
  // Ends a search early only if that was asked for and a miss of a kind still being deferred is
  // stored. With both deferrals off it is false, so an old miss cannot stop a search.
  return stopAtNearMiss_ &&
         ((corruptionDeferral_ && corruptionMissFound_) || (territoryDeferral_ && territoryMissFound_));
}

bool BuildingPlacementValidator::TryCandidate(const BuildingPlacement& placement, const Z_Vector& at,
                                              Z_Vector& outPosition, float& outAngle) {
  // Each candidate is a copy, so the request keeps its position as the origin of the search. The
  // outputs are written only when the pose passes.
  BuildingPlacement p = placement;
  p.position = Z_Vector{at.x, at.y, at.z, 1.0f};
  if (p.faceToward) {
    // Height is left out, as the building turns only about the vertical axis. The angle is
    // measured from the direction (0, -1), so a building at angle 0 looks towards negative y.
    const Z_Vector d{p.faceTowardPoint.x - at.x, p.faceTowardPoint.y - at.y, 0.0f, 0.0f};
    const float l = std::sqrt(d.x * d.x + d.y * d.y);
    // At the face-toward point itself there is no direction: the angle stays.
    if (l > 0.0f && Finite(l))
      p.angle = Z_Vector::AngleToFull(Z_Vector{0.0f, -1.0f, 0.0f, 0.0f}, Z_Vector{d.x / l, d.y / l, 0.0f, 0.0f},
                                      false);
  }
  // Called before the test, so refused poses are part of the sequence too. Changing the order of
  // candidates changes what a listener records.
  if (PlacementServices().candidateTried) PlacementServices().candidateTried(p.position, p.angle);
  if (!Validate(p)) return false;
  outPosition = p.position;
  outAngle = p.angle;
  return true;
}

// Each search answers true for a found pose; a give-up ends it with false
// like an exhausted one, and the callers stop on either.
bool BuildingPlacementValidator::Circle(const BuildingPlacement& p, const Z_Vector& centre, const Z_Vector& toward,
                                        float radius, float step, Z_Vector& outPosition, float& outAngle) {
  // Starts at the ring's point nearest to toward and works round both ways, so that side is tried
  // first. If toward equals the centre the direction is zero and each candidate falls on the
  // centre.
  const Z_Vector d = Unit3(centre, toward);
  const Z_Vector start{d.x * radius, d.y * radius, d.z * radius, 0.0f};
  if (TryCandidate(p, Add(centre, start), outPosition, outAngle)) return true;
  if (GiveUp()) return false;
  // With radius 2 and step 0.4, n is ceil(15.7) = 16 and t is 0.2, so i runs from 0 to 14 and
  // reaches 2.8 radians each way; the opposite point follows after the loop. At i = 0 both signs
  // repeat the start point.
  const int64_t n = int64_t(std::ceil(double(radius * kPi / step)));
  // A radius of 0, which SearchAnnulus can pass, makes n 0, so the loop does not run and t goes
  // unused.
  const float t = step / radius;
  for (int64_t i = 0; i + 2 <= n; ++i) {
    for (const float sign : {1.0f, -1.0f}) {
      if (TryCandidate(p, Add(centre, Rotate(start, sign * float(i) * t)), outPosition, outAngle)) return true;
      if (GiveUp()) return false;
    }
  }
  if (TryCandidate(p, Z_Vector{centre.x - start.x, centre.y - start.y, centre.z - start.z, 1.0f}, outPosition,
                   outAngle))
    return true;
  return false;
}

bool BuildingPlacementValidator::CircleSearch(const BuildingPlacement& p, const Z_Vector& toward, float maxRadius,
                                              float step, Z_Vector& outPosition, float& outAngle) {
  // The request itself comes first and then rings of growing radius, so the first pose accepted
  // lies on the innermost ring that has one.
  if (TryCandidate(p, p.position, outPosition, outAngle)) return true;
  if (GiveUp()) return false;
  for (uint32_t k = 1;; ++k) {
    // Multiplied, not summed, so rounding does not build up from ring to ring. The cursor's step
    // of 0.4 and limit of 2 give rings at 0.4, 0.8, 1.2 and 1.6.
    const float radius = step * float(k);
    if (!(radius < maxRadius) || BeyondTheMap(radius)) return false;
    if (Circle(p, p.position, toward, radius, step, outPosition, outAngle)) return true;
    if (GiveUp()) return false;
  }
}

bool BuildingPlacementValidator::Arc(const BuildingPlacement& p, const Z_Vector& centre, float arcLength, float step,
                                     Z_Vector& outPosition, float& outAngle) {
  if (TryCandidate(p, centre, outPosition, outAngle)) return true;
  if (GiveUp()) return false;
  // The arc is swung about the request's position, so its candidates keep the same distance from
  // it as centre has.
  const Z_Vector o{centre.x - p.position.x, centre.y - p.position.y, centre.z - p.position.z, 0.0f};
  const float length = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
  // With no distance there is nothing to swing, and dividing by the length below would not give a
  // usable angle.
  if (!(length > 0.0f) || !(arcLength > 0.0f)) return false;
  const int64_t n = int64_t(std::ceil(double(arcLength / step)));
  // Neighbouring candidates lie about one step apart along the arc: at distance 0.8 and step 0.05
  // each turn is 0.0625 radians.
  const float t = step / length;
  for (int64_t u = 0; u < n; ++u) {
    for (const float sign : {1.0f, -1.0f}) {
      if (TryCandidate(p, Add(p.position, Rotate(o, sign * float(u) * t)), outPosition, outAngle)) return true;
      if (GiveUp()) return false;
    }
  }
  const float w = 2.0f * kPi / arcLength;
  for (const float sign : {1.0f, -1.0f}) {
    if (TryCandidate(p, Add(p.position, Rotate(o, sign * w)), outPosition, outAngle)) return true;
    if (GiveUp()) return false;
  }
  return false;
}

bool BuildingPlacementValidator::Refine(const BuildingPlacement& p, float circleStep, float refinementStep,
                                        Z_Vector& position, float& angle) {
  float distance = 0.0f;
  // Looks for a pose nearer to the request than the ring search found, on arcs across the line
  // from the request to that pose, innermost first. Found at 1.2 with steps of 0.4 and 0.05, the
  // arcs lie at 0.8, 0.85 and so on towards 1.2.
  const Z_Vector u = Unit3(p.position, position, &distance);
  if (!(distance > 0.0f)) return false;  // the request itself was found
  float f = distance - circleStep;
  // Keeps the first arc off the request itself, where at would be 0 and is divided by below: a
  // pose found at 0.4 starts at 0.05.
  if (f < refinementStep) f = refinementStep;
  for (uint32_t k = 0;; ++k) {
    const float at = f + refinementStep * float(k);
    if (!(at <= distance)) return false;
    const Z_Vector centre{p.position.x + at * u.x, p.position.y + at * u.y, p.position.z + at * u.z, 1.0f};
    // The arc gets longer the nearer it lies to the request: 0.4 * 1.2 / 0.8 = 0.6 at distance
    // 0.8. The position and angle change only when a pose passes.
    if (Arc(p, centre, circleStep * distance / at, refinementStep, position, angle)) return true;
    if (GiveUp()) return false;
  }
}

bool BuildingPlacementValidator::SiteSnap(const BuildingPlacement& p, float maxRadius, Z_Vector& outPosition,
                                          float& outAngle) {
  // Being static, this buffer is shared by all validators, so two calls must not run at the same
  // time.
  static uint16_t found[ObjectIntervalIndex::kNone];
  // The area is a square: with a maxRadius of 10, a site 9 away in both x and y, about 12.7 in
  // all, lies inside it.
  const Z_Rect rect = RectAbout(p.position.x, p.position.y, maxRadius);
  for (int c = 0; c < SpatialIndexes::kCategoryCount; ++c) {
    ObjectIntervalIndex* index = ReadyIndex(SpatialIndexes::Category(c));
    if (!index) continue;
    Access::Sites q{&p, player_, false, 0.0f, 0.0f, false, found, 0, ObjectIntervalIndex::kNone};
    // The sites are gathered before one is tried, so the walks Validate makes for a candidate do
    // not run inside this one. The first accepted site in walk order wins, not the nearest.
    index->ForEachInRect(Access::SiteInRect, &q, rect, false);
    for (uint32_t i = 0; i < q.count; ++i) {
      BuildingPlacementServices::ObjectView o;
      if (!PlacementServices().object || !PlacementServices().object(found[i], o)) continue;
      Z_Vector at = o.position;
      // Only the height is replaced. The x and y must stay exactly the site's, or SiteAt refuses
      // the candidate.
      if (PlacementServices().terrainHeight) at.z = PlacementServices().terrainHeight(at.x, at.y);
      if (TryCandidate(p, at, outPosition, outAngle)) return true;
      if (GiveUp()) return false;
    }
  }
  return false;
}

bool BuildingPlacementValidator::AdjustPlacement(Z_Vector& position, float& angle, const BuildingPlacement& p,
                                                 float maxRadius, float circleStep, float refinementStep) {
  // The position comes in as the point the rings start towards and goes out as the pose found. On
  // failure it is unchanged, while angle is left at the request's.
  angle = p.angle;
  // A deferral the request asks for starts with an empty record, so a miss from an earlier search
  // neither ends this one nor passes for its result.
  if (p.deferCorruption) {
    corruptionDeferral_ = 1;
    corruptionMissFound_ = 0;
    corruptionMissPosition_ = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
    corruptionMissAngle_ = 0.0f;
  }
  if (p.deferTerritory) {
    territoryDeferral_ = 1;
    territoryMissFound_ = 0;
    territoryMissPosition_ = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
    territoryMissAngle_ = 0.0f;
  }
  stopAtNearMiss_ = p.stopAtNearMiss;
  Z_Vector found = p.position;
  float foundAngle = p.angle;
  bool ok = false;
  if (!Finite(maxRadius) || !UsableStep(circleStep) || !UsableStep(refinementStep) || !FiniteXYZ(position)) {
    // A search that could never advance tries the request alone.
    ok = TryCandidate(p, p.position, found, foundAngle);
  } else if (p.siteObjectType == -1) {
    ok = CircleSearch(p, position, maxRadius, circleStep, found, foundAngle);
    if (ok) {
      // The refinement works on copies, so when it finds nothing nearer the ring search's pose
      // still stands.
      Z_Vector refined = found;
      float refinedAngle = foundAngle;
      if (Refine(p, circleStep, refinementStep, refined, refinedAngle)) {
        found = refined;
        foundAngle = refinedAngle;
      }
    }
  } else {
    ok = SiteSnap(p, maxRadius, found, foundAngle);
  }
  // Tests after this one must not defer. The stored misses stay, so they can still be read once
  // the search has ended.
  corruptionDeferral_ = territoryDeferral_ = 0;
  if (ok) {
    position = found;
    angle = foundAngle;
  }
  return ok;
}

bool BuildingPlacementValidator::SearchAnnulus(Z_Vector& position, float& angle, const BuildingPlacement& p,
                                               float firstRadius, float lastRadius, float step) {
  // Tries rings only, with no refinement: a first radius of 2, a last of 3 and a step of 0.4 give
  // 2.0, 2.4 and 2.8. The deferrals and stored misses are used as they stand and are not reset
  // here.
  angle = p.angle;
  Z_Vector found = p.position;
  float foundAngle = p.angle;
  bool ok = false;
  if (!UsableStep(step) || !Finite(firstRadius) || !Finite(lastRadius) || !FiniteXYZ(position)) {
    // With unusable input the rings could not be stepped through, so the request alone is tried.
    ok = TryCandidate(p, p.position, found, foundAngle);
  } else if (lastRadius >= step && lastRadius > firstRadius) {
    for (uint32_t k = 0; !ok; ++k) {
      const float radius = firstRadius + step * float(k);
      if (!(radius < lastRadius) || BeyondTheMap(radius)) break;
      ok = Circle(p, p.position, position, radius, step, found, foundAngle);
      if (!ok && GiveUp()) break;
    }
  }
  if (ok) {
    position = found;
    angle = foundAngle;
  }
  return ok;
}

// ---- the cursor ----

bool BuildingPlacementValidator::TestCursorPlacement(int32_t player, int32_t buildingType, Z_Vector& position,
                                                     float& angle, const Z_Vector& from) {
  ::Player* owner = PlayerManager::GetPlayer(player);
  BuildingPlacementValidator* v = owner ? owner->placementValidator : nullptr;
  if (!v) return false;
  BuildingPlacement p;
  if (!p.Init(buildingType, position, angle, true)) return false;
  // The pose under the cursor is tried as it is, and the search runs only if that is refused.
  bool ok = v->Validate(p);
  if (!ok) {
    // AdjustPlacement reads its position argument as the side to start on, so the rings begin
    // towards from and not at the cursor.
    Z_Vector at = from;
    float turned = angle;
    if (v->AdjustPlacement(at, turned, p, kCursorRadius, kCursorCircleStep, kCursorRefinementStep)) {
      if (PlacementServices().terrainHeight) at.z = PlacementServices().terrainHeight(at.x, at.y);
      p.position = Z_Vector{at.x, at.y, at.z, 1.0f};
      p.angle = turned;
      // The height may have changed since the search accepted the pose, so the final pose is
      // tested once more.
      ok = v->Validate(p);
    }
  }
  // Runs for a refused pose too, so the blocked cells can be shown. The marks belong to the pose
  // in p, which after a search is the adjusted one.
  v->MarkBlockedCells(p);
  // On refusal the caller's position and angle stay as they came in.
  if (ok) {
    position = p.position;
    angle = p.angle;
  }
  return ok;
}
