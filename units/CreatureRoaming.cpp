/*
 * Picks where roaming creatures go next, from a fixed list of circular areas or from the
 * creature's own heading. ChooseCreatureRoamDestination sends creatures with slow-turn gear to the
 * flight chooser and looks up the area of the others by index. KeepCreatureOffMapEdge works apart
 * from the areas and pushes a roam suborder itself. The choosers share the area list and the
 * synchronised creature generator, so adding, dropping or reordering a draw changes the later
 * results of every user of that generator.
 */
#include "units/CreatureRoaming.h"

#include <cmath>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/SineTable.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Random.h"
#include "scene/SynchronisedRandoms.h"
#include "units/Unit.h"
#include "units/UnitMovementServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborderPool.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr int kTries = 20;
// Placement flags of a spawn or roam point: buildings, units, objects, work spots.
constexpr uint32_t kPointFlags = 0x27;
constexpr float kPointRadius = 0.5f;
constexpr float kPointSearchRadius = 35.0f;
// A roam walk away from the edge aims this far inside it.
constexpr float kEdgeTarget = 25.0f;
// Parent index of suborders that belong to no order.
constexpr uint32_t kNoParent = 0xFFFFFFFEu;

CreatureRoaming::Area g_areas[CreatureRoaming::kMaxAreas];
uint32_t g_count = 0;

Z_Random& Random() { return *SynchronisedRandoms::PurposeAt(SynchronisedRandoms::kCreatures); }

// Ordinary units and units without a type give null here, so both gear tests below answer false
// for them.
const BattleGearTypeRecord* Innate(const Unit& u) {
  if (!u.unitType || u.IsOrdinaryUnit()) return nullptr;
  const BattleGearTypeRecord* r = GetInnateBattleGearRecord(u.unitType->innateGear);
  return r && r->present ? r : nullptr;
}

// The creature's height at a point: on the ground until water and flight
// heights come with the creature areas themselves.
float HeightAt(float x, float y) { return UnitServices::TerrainHeight(x, y); }

// Trims the segment in place to the map less its edge band, so callers must read its start or end
// afterwards. On a map 200 wide, x is held to 20..180.
bool ClipToBand(Z_LineSegment& s) {
  const float w = UnitServices::MapWidth(), h = UnitServices::MapHeight();
  const float b = CreatureRoaming::kEdgeBand;
  return s.ClipToXRange(b, w - b) && s.ClipToYRange(b, h - b);
}

}  // namespace

bool Unit::HasSlowTurnGear() const {
  const BattleGearTypeRecord* r = Innate(*this);
  return r && r->slowTurn != 0;
}

bool Unit::HasAirborneGear() const {
  const BattleGearTypeRecord* r = Innate(*this);
  return r && r->airborne != 0;
}

void CreatureRoaming::Clear() {
  for (Area& a : g_areas) a = Area{};
  g_count = 0;
}

bool CreatureRoaming::AddArea(int32_t index, const Z_Vector& centre, float radius) {
  if (g_count >= kMaxAreas || FindByIndex(index)) return false;
  Area& a = g_areas[g_count++];
  a.index = index;
  a.centre = centre;
  a.centre.w = 1.0f;
  a.radius = radius;
  return true;
}

// The pointer aims into the fixed array: it stays valid, but Clear resets what it points at.
const CreatureRoaming::Area* CreatureRoaming::FindByIndex(int32_t index) {
  for (uint32_t i = 0; i < g_count; ++i)
    if (g_areas[i].index == index) return &g_areas[i];
  return nullptr;
}

bool CreatureRoaming::ChoosePositionInArea(const Area& area, const Unit& creature, Z_Vector& out) {
  const float w = UnitServices::MapWidth(), h = UnitServices::MapHeight();
  const bool airborne = creature.HasAirborneGear();
  const UnitMovementServices& s = UnitMovementServices::Get();
  const int32_t mask = creature.pathRequest.movementMask;
  for (int i = 0; i < kTries; ++i) {
    // Angle first, then distance: each try costs two draws, even one that is then rejected. The
    // distance is uniform, so points gather towards the centre: before clamping, half of them fall
    // in the inner quarter of the circle's surface.
    const float a = Random().RangeFloat(0.0f, kTwoPi);
    const float r = Random().RangeFloat(0.0f, area.radius);
    // (0, r, 0) turned by a about the vertical.
    Z_Vector c{area.centre.x - r * FastSin(a), area.centre.y + r * FastCos(a), area.centre.z, 1.0f};
    // Keeps the point just below the map size, such as 199.99 on a map 200 wide, since the area's
    // circle may reach over the edge.
    c.x = c.x < 0.0f ? 0.0f : (c.x > w - 0.01f ? w - 0.01f : c.x);
    c.y = c.y < 0.0f ? 0.0f : (c.y > h - 0.01f ? h - 0.01f : c.y);
    // Airborne creatures take the first point, and so does everyone while no ground test is
    // installed. On closed ground the nearby free spot replaces the point and is not compared with
    // the area's circle again; without one the try is spent.
    if (!airborne && s.isGroundOpen && !s.isGroundOpen(mask, c)) {
      Z_Vector spot;
      if (!s.findFreeInCircles ||
          !s.findFreeInCircles(c, kPointRadius, 0.0f, kPointSearchRadius, mask, kPointFlags, nullptr, false, spot))
        continue;
      c = spot;
    }
    c.z = HeightAt(c.x, c.y);
    out = c;
    return true;
  }
  return false;
}

bool CreatureRoaming::ChooseFlightDestination(const Unit& creature, Z_Vector& out) {
  Z_Vector f;
  creature.GetForwardVector(f, false);
  f.z = 0.0f;
  const float len = std::sqrt(f.x * f.x + f.y * f.y);
  // A creature facing straight up or down has no planar heading, so +y stands in and the division
  // by zero is avoided.
  if (len > 0.0f) {
    f.x /= len;
    f.y /= len;
  } else {
    f = Z_Vector{0.0f, 1.0f, 0.0f, 0.0f};
  }
  const float turn = Random().RangeFloat(-30.0f, 30.0f) * kRadiansPerDegree;
  const float cs = FastCos(turn), sn = FastSin(turn);
  // Turns the heading about the vertical: facing (0, 1) with a turn of 30 degrees gives about
  // (-0.5, 0.87).
  const Z_Vector dir{f.x * cs - f.y * sn, f.x * sn + f.y * cs, 0.0f, 0.0f};
  const float d = Random().RangeFloat(10.0f, 20.0f);
  const Z_Vector& p = creature.position;
  Z_LineSegment seg(p.x, p.y, p.z, p.x + d * dir.x, p.y + d * dir.y, p.z);
  // Both draws are already made, so a failed clip uses up as much of the generator as a success. A
  // clipped end can lie nearer than the 10 units drawn as the least distance.
  if (!ClipToBand(seg)) return false;
  out = Z_Vector{seg.end.x, seg.end.y, HeightAt(seg.end.x, seg.end.y), 1.0f};
  return true;
}

bool ChooseCreatureRoamDestination(Unit& creature, Z_Vector& out) {
  // Gives the caller a defined point even when the answer is false.
  out = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  if (creature.HasSlowTurnGear()) return CreatureRoaming::ChooseFlightDestination(creature, out);
  const CreatureRoaming::Area* area = CreatureRoaming::FindByIndex(creature.creatureArea);
  return area && CreatureRoaming::ChoosePositionInArea(*area, creature, out);
}

void KeepCreatureOffMapEdge(Unit& creature) {
  const float w = UnitServices::MapWidth(), h = UnitServices::MapHeight();
  const float b = CreatureRoaming::kEdgeBand;
  const Z_Vector& p = creature.position;
  // Creatures inside the band limits leave before any draw, so they do not advance the generator.
  if (!(p.x <= b || p.x >= w - b || p.y <= b || p.y >= h - b)) return;
  const float tx = Random().RangeFloat(kEdgeTarget, w - kEdgeTarget);
  const float ty = Random().RangeFloat(kEdgeTarget, h - kEdgeTarget);
  Z_LineSegment seg(p.x, p.y, p.z, tx, ty, 0.0f);
  // The clip moves the start to where the line enters the inner region, and the walk is measured
  // from there. On a 200 x 200 map, a creature at (5, 100) with target (105, 100) starts at (20,
  // 100); a distance of 15 then gives (35, 100).
  if (!ClipToBand(seg)) return;
  const float d = Random().RangeFloat(10.0f, 20.0f);
  const float dx = tx - seg.start.x, dy = ty - seg.start.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  Z_Vector to{seg.start.x, seg.start.y, 0.0f, 1.0f};
  if (len > 0.0f) {
    to.x += dx * d / len;
    to.y += dy * d / len;
  }
  to.z = HeightAt(to.x, to.y);
  UnitSuborderPool::PushRoamToPositionAt(&creature, to, 1, 1, 1, kNoParent, 0);
}
