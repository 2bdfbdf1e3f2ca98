/*
 * Puts one function between each question of the computer player and a process-wide table of
 * hooks. An installed hook gives the answer; a null one gives way to a fixed default or, for
 * reachability and free spots, to the path finder and placement search. Get exposes that same
 * table for hooks to be filled in, and the functions read it afresh on each call, so a newly
 * installed hook counts from the next question.
 */
#include "ai/AIServices.h"

#include <cstdarg>
#include <cstdio>

#include "pathing/Passability.h"
#include "pathing/PathFinder.h"
#include "pathing/PathRequest.h"
#include "pathing/PlacementSearch.h"
#include "units/Unit.h"

namespace {
// Starts with every hook null, so questions can be asked before anything is installed.
AIServices g_services;
}  // namespace

AIServices& AIServices::Get() { return g_services; }
// Overwrites the whole table with a blank one: every installed hook is dropped and the defaults
// apply again.
void AIServices::Reset() { g_services = AIServices(); }

bool AIServices::PositionInLOS(int32_t player, float x, float y) {
  return !g_services.isPositionInLOS || g_services.isPositionInLOS(player, x, y);
}
bool AIServices::CellVisible(int32_t player, int32_t column, int32_t row) {
  return !g_services.isCellVisible || g_services.isCellVisible(player, column, row);
}
bool AIServices::UnitInLOS(int32_t player, const Unit& unit) {
  return !g_services.isUnitInLOS || g_services.isUnitInLOS(player, unit);
}
bool AIServices::BuildingInLOS(int32_t player, const Building& building) {
  return !g_services.isBuildingInLOS || g_services.isBuildingInLOS(player, building);
}
bool AIServices::Reachable(const Unit& unit, const Z_Vector& to) {
  // A hook has the last word. Otherwise the search uses the unit's own path request, and without a
  // path finder every point counts as reachable.
  if (g_services.isReachable) return g_services.isReachable(unit, to);
  PathFinder* finder = PathFinder::Global();
  return !finder || finder->IsReachable(unit.position, to, unit.pathRequest);
}
void AIServices::ForEachPlayerObject(int32_t player, PlayerObjectVisit visit, void* user) {
  if (g_services.forEachPlayerObject) g_services.forEachPlayerObject(player, visit, user);
}
bool AIServices::TriggerObject(ObjectHandle object) {
  return g_services.triggerObject && g_services.triggerObject(object);
}
void AIServices::ForEachSite(SiteVisit visit, void* user) {
  if (g_services.forEachSite) g_services.forEachSite(visit, user);
}
void AIServices::MapSize(float& width, float& height) {
  // Zeroed first, so the caller reads 0 x 0 rather than stale values when no hook is installed.
  width = height = 0.0f;
  if (g_services.mapSize) g_services.mapSize(width, height);
}
float AIServices::TerrainHeight(float x, float y) {
  return g_services.terrainHeight ? g_services.terrainHeight(x, y) : 0.0f;
}
int32_t AIServices::WalkerPathingCategory() {
  return g_services.walkerPathingCategory ? g_services.walkerPathingCategory() : 0;
}
int32_t AIServices::GameType() { return g_services.gameType ? g_services.gameType() : 0; }
int32_t AIServices::SlotKind(int32_t slot) { return g_services.slotKind ? g_services.slotKind(slot) : 0; }
uint32_t AIServices::GameTime() { return g_services.gameTime ? g_services.gameTime() : 0; }
void AIServices::Trace(const char* format, ...) {
  if (!g_services.trace) return;
  // A line is cut at 255 characters, since vsnprintf never writes past the buffer and ends the
  // text with a zero.
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_services.trace(text);
}
bool AIServices::TimeLimitRemaining(uint32_t& ms) {
  ms = 0;
  return g_services.timeLimitRemaining && g_services.timeLimitRemaining(ms);
}
const Regions* AIServices::WalkerRegions() { return g_services.walkerRegions ? g_services.walkerRegions() : nullptr; }
bool AIServices::ResourceAmount(ObjectHandle object, float& amount) {
  amount = 0.0f;
  return g_services.resourceAmount && g_services.resourceAmount(object, amount);
}
int32_t AIServices::PlaceOfPowerBonusKind(int32_t effectKind) {
  return g_services.placeOfPowerBonusKind ? g_services.placeOfPowerBonusKind(effectKind) : -1;
}

bool AIServices::PointReachable(const Z_Vector& from, const Z_Vector& to) {
  if (g_services.isPointReachable) return g_services.isPointReachable(from, to);
  PathFinder* finder = PathFinder::Global();
  // With no unit to ask, a default path request stands in for the unit's own.
  return !finder || finder->IsReachable(from, to, PathRequest{});
}

bool AIServices::FreeSpotNear(const Unit& unit, const Z_Vector& centre, Z_Vector& out) {
  if (g_services.freeSpotNear) return g_services.freeSpotNear(unit, centre, out);
  // Blocked by buildings, units, objects and the movement and work markers.
  constexpr uint32_t kBlockers = 47;
  // The radius also sets the search distance: a unit of radius 1.5 looks up to 15 away.
  const float r = unit.footprintRadius;
  return PlacementSearch::FindFreePositionNear(centre, r, out, 10.0f * r, unit.pathRequest.movementMask, &unit,
                                               kBlockers, true, true, nullptr, true);
}

bool AIServices::MakePassable(Z_Vector& point) {
  if (g_services.makePassable) return g_services.makePassable(point);
  PathFinder* finder = PathFinder::Global();
  if (!finder) return true;
  const int32_t mask = PathRequest{}.movementMask;
  // A point that is already passable keeps its exact coordinates.
  if (Passability::IsPointPassable(finder, mask, point)) return true;
  // The search writes to a copy, so the caller's point is unchanged when no free spot is found.
  Z_Vector free = point;
  if (!PlacementSearch::FindFreePositionNear(point, 0.1f, free, 35.0f, mask, nullptr, 0, false, true, nullptr, false))
    return false;
  // Only x, y and z come from the search; w is set to 1.
  point = Z_Vector{free.x, free.y, free.z, 1.0f};
  return true;
}
