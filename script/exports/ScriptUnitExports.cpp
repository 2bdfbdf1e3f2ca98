// The exports that create, remove, place and change single units and count
// units on the map. Every one is lockstep simulation: it runs inside a
// script's call on the main thread and changes only synchronised state.
#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/GameAudio.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/SelectionManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_ColorFloat.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_List.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Rect.h"
#include "foundation/Z_Vector.h"
#include "game/FogOfWar.h"
#include "hud/InGameInterface.h"
#include "pathing/WalkableSurfaceManager.h"
#include "render/Z_Light.h"
#include "render/Z_LightManager.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "script/BattleScriptInterface.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitManagerServices.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"

namespace {

using script_exports::LiftUnit;
using script_exports::SurfaceBelow;
using script_exports::UnitWaypoint;

// The radius handed to each PlaceUnitNearPosition call, both for new units and for units moved to
// a waypoint.
constexpr float kUnitFreeSpotRadius = 20.0f;
// Written to a script's output when there is no unit; read as a signed number it is -1.
constexpr uint32_t kNoUnitId = 0xFFFFFFFFu;
// The largest finite float. UnitGetDistanceToWaypoint answers it for a unit that is gone or dead,
// so a script's "nearer than" test fails.
constexpr float kUnitFarAway = 3.4028235e38f;
// The two limbo reasons that belong to scripts. Hiding stores one of them and showing accepts only
// these, so both sides of HideOrShowUnit must use the same pair.
constexpr int32_t kLimboHidden = 3, kLimboHiddenFading = 4;

// The unit of the handle when it is not dying, inside its script's call.
Unit* CalledUnit(ScriptArgs& args, uint32_t handle, uint32_t unit) {
  // The unit is looked up only when the handle has a caller. Null covers both failures, so the
  // exports simply return on it.
  return args.Caller(handle) ? args.LiveUnit(unit) : nullptr;
}

// A unit type the tables hold, or -1 where the export allows "any".
bool UnitTypeArg(ScriptArgs& args, int32_t type, bool anyAllowed = false) {
  // Without anyAllowed a -1 goes on to the range check like any other number.
  if (anyAllowed && type == -1) return true;
  return args.InRange(type, ScriptArgs::kUnitTypes, "unit type");
}

// The placement every creation uses: turned half round about z, at the point
// only when both x and y are not negative.
Z_Matrix CreationPlacement(float x, float y, float z) {
  Z_Matrix m;
  m.Identity();
  // Two negated axes make a rotation and not a mirror image: (1, 0, 0) turns to (-1, 0, 0), while
  // z stays as it is.
  m.m[0][0] = -1.0f;
  m.m[1][1] = -1.0f;
  // One negative coordinate drops all three: (-5, 40, 3) keeps the identity's translation 0, 0, 0.
  if (x >= 0.0f && y >= 0.0f) {
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
  }
  return m;
}

void RefreshFogForEveryone() { FogOfWar::Instance().InvalidateAll(); }

// The shared meaning of "alive" for the searches, the distance, the celebration and
// UnitIsUnitAlive: neither dead or dying, nor marked inactive in its handle.
bool LivingUnit(const Unit& u) { return !u.IsDeadOrDying() && !object_handle::IsInactive(u.GetHandle()); }

// The core creation, for a call whose caller was found.
void CreateUnitAt(ScriptArgs& args, int32_t type, int32_t player, uint32_t* id, float scale, float x, float y,
                  float z, bool freeSpot, bool statistics) {
  // Every check stands before the creation, so a refused call creates nothing. It also leaves *id
  // unwritten; kNoUnitId is written only when the creation itself fails.
  if (!UnitTypeArg(args, type) || !args.Player(player) || !args.Finite(x, y, z, "position")) return;
  // Written as !(scale > 0) so that 0 and negative scales are both refused.
  if (!std::isfinite(scale) || !(scale > 0.0f)) return args.Fault("bad scale");
  // Tested before the unit exists, so that no unit is created whose handle could not be handed to
  // the script.
  if (!id) return args.Fault("no output");
  Unit* u = UnitManager::CreateUnit(CreationPlacement(x, y, z), player, type, scale, UnitManager::kAnySlot, true,
                                    statistics);
  if (!u) {
    *id = kNoUnitId;
    return;
  }
  RefreshFogForEveryone();
  *id = u->GetHandle();
  // Without freeSpot the unit stays where CreationPlacement put it, at the z the caller gave.
  if (!freeSpot) return;
  // The search runs at the height of the terrain under the point, so the z passed in counts only
  // for the first placement.
  const Z_Vector target{x, y, UnitServices::TerrainHeight(x, y), 1.0f};
  // With no free spot within the radius the unit is kept and set on the exact point, even if that
  // is crowded. CreateUnitOnSurface removes the unit in the same case.
  if (!Unit::PlaceUnitNearPosition(*u, target, kUnitFreeSpotRadius)) u->SetPositionOnGround(target);
}

// Creation on a walkable surface: kept only where a free spot is found near
// the point; otherwise the unit is taken back with its population.
void CreateUnitOnSurface(ScriptArgs& args, int32_t type, int32_t player, uint32_t* id, float x, float y, float z,
                         float scale, bool statistics) {
  if (!UnitTypeArg(args, type) || !args.Player(player) || !args.Finite(x, y, z, "position")) return;
  if (!std::isfinite(scale) || !(scale > 0.0f)) return args.Fault("bad scale");
  if (!id) return args.Fault("no output");
  // The unit has to exist before a spot can be sought for it, so this path creates first and
  // undoes the creation if the search fails.
  Unit* u = UnitManager::CreateUnit(CreationPlacement(x, y, z), player, type, scale, UnitManager::kAnySlot, true,
                                    statistics);
  // The target keeps the z given, the height of the walkable surface, where CreateUnitAt would
  // take the terrain's height. The fog is refreshed only for a unit that stays.
  if (u && Unit::PlaceUnitNearPosition(*u, Z_Vector{x, y, z, 1.0f}, kUnitFreeSpotRadius)) {
    RefreshFogForEveryone();
    *id = u->GetHandle();
    return;
  }
  // A null u means that the creation itself failed and there is nothing to take back. Both
  // failures end with kNoUnitId in the output.
  if (u) script_exports::RemoveUnitNow(u);
  *id = kNoUnitId;
}

// The radius searches: every unit the index offers whose owner and type pass
// and that stands within the radius of the point (the boundary counts).
struct UnitRadiusSearch {
  // The radius is kept squared so that each visit can compare squared distances without a square
  // root.
  float x = 0.0f, y = 0.0f, radiusSquared = 0.0f;
  // A type of -1 accepts every type. A player of -1 accepts every owner only when anyOwner is set
  // as well.
  int32_t type = -1, player = -1;
  bool anyOwner = false, first = false;
  // Has two meanings, chosen by first: the handle of the unit found, or the running count.
  // SearchNearWaypoint sets the matching start value.
  uint32_t result = 0;
};

// Called by the spatial index for each entry in the rectangle. Returning true goes on to the next
// entry, and false ends the walk once a first search has its unit.
bool UnitRadiusVisit(uint32_t value, void* user) {
  // The search state lives on SearchNearWaypoint's stack, so it is valid only during that walk.
  UnitRadiusSearch& s = *static_cast<UnitRadiusSearch*>(user);
  // The index holds slots; the kind comes from the index asked.
  const Unit* u = GetUnitSlotByHandle((value & object_handle::kSlotMask) |
                                      (object_handle::kUnit << object_handle::kKindShift));
  // A slot that is free, or that yields no unit, is passed over without ending the search.
  if (!u || u->IsFree()) return true;
  if (!u || !LivingUnit(*u)) return true;
  if (s.type != -1 && u->typeId != s.type) return true;
  // With anyOwner set and player -1 no owner is refused. With player 2 only units whose owner is 2
  // go on, whether or not anyOwner is set.
  if (!(s.anyOwner && s.player == -1) && u->owner != s.player) return true;
  const float dx = u->position.x - s.x, dy = u->position.y - s.y;
  // Cuts the corners off the square that the index searched. With radius 10, an offset of (8, 8)
  // gives 128 > 100 and is refused, while (6, 8) gives exactly 100 and counts.
  if (dx * dx + dy * dy > s.radiusSquared) return true;
  if (s.first) {
    // This is the first match in the order the index offers, which need not be the nearest unit.
    s.result = u->GetHandle();
    return false;
  }
  ++s.result;
  return true;
}

// A first search (result -1 when none) or a count near a waypoint.
void SearchNearWaypoint(const char* name, uint32_t handle, int32_t type, uint32_t waypoint, int32_t player,
                        float radius, uint32_t* out, bool first) {
  ScriptArgs args(name);
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface || !UnitTypeArg(args, type, true) || !args.Finite(radius, "radius")) return;
  // A count may ask for all owners with -1, but a first search needs a real player.
  if (!(first ? args.Player(player) : (player == -1 || args.Player(player)))) return;
  if (!out) return args.Fault("no output");
  // A bad waypoint index is reported but does not stop the call: the search then runs around the
  // origin.
  const Z_Vector at = UnitWaypoint(args, *iface, waypoint);
  UnitRadiusSearch s;
  s.x = at.x;
  s.y = at.y;
  // Squaring loses the sign, so -5 would search like 5; the test for radius >= 0 below prevents
  // that.
  s.radiusSquared = radius * radius;
  s.type = type;
  s.player = player;
  s.anyOwner = !first;
  s.first = first;
  // These are also the answers when nothing matches, or when a negative radius skips the walk: no
  // unit for a first search, 0 for a count.
  s.result = first ? kNoUnitId : 0u;
  if (radius >= 0.0f) {
    // The square around the circle: point (50, 30) with radius 10 gives 40, 20, 60, 40. The exact
    // distance is tested in UnitRadiusVisit.
    const Z_Rect rect{at.x - radius, at.y - radius, at.x + radius, at.y + radius};
    SpatialIndexes::Get(SpatialIndexes::kUnits).ForEachInRect(&UnitRadiusVisit, &s, rect, first);
  }
  *out = s.result;
}

// Hides a unit in the world, or brings back one the script hid; units in
// limbo for other reasons (garrisoned) are left alone.
void HideOrShowUnit(Unit& u, bool hide, bool fade) {
  if (hide) {
    // Only a unit with no limbo reason is sent. One already in limbo keeps its reason, so a later
    // show cannot bring out a unit that was put there for another cause.
    if (u.limboReason == 0) UnitManager::SendUnitToLimbo(&u, fade ? kLimboHiddenFading : kLimboHidden);
  } else if (u.limboReason == kLimboHidden || u.limboReason == kLimboHiddenFading) {
    UnitManager::RestoreUnitFromLimbo(&u);
  }
}

// The handles of a list, so that acting on one unit (which may take others
// with it) never breaks the walk.
std::vector<ObjectHandle> UnitHandlesOf(const Z_List<Unit>& list) {
  // Callers must resolve each handle again and skip a null result, because acting on an earlier
  // unit may have removed a later one.
  std::vector<ObjectHandle> handles;
  for (auto* n = list.Head(); n; n = n->next) handles.push_back(n->value->GetHandle());
  return handles;
}

// The celebration's cheering and the spotlights are local view: speech and
// lights, never simulation state.
constexpr int32_t kCelebrateAnimation = 99, kCheerSpeech = 10, kCrowdCheerSpeech = 12;
// The shortest run of one type that is voiced as a single crowd cheer; shorter runs cheer unit by
// unit.
constexpr uint32_t kCrowdRun = 4;

// Lower rank first, then lower level, then less health: the unit list's order.
int CompareUnitRank(const Unit* a, const Unit* b) {
  // When neither unit outranks the other the answer is 0, so the two count as equal.
  if (b->OutranksUnit(*a)) return -1;
  return a->OutranksUnit(*b) ? 1 : 0;
}

// The spotlights scripts have lit in this battle; the battle's unload gives
// them back to the light pool.
std::vector<HZLIGHT>& Spotlights() {
  // Built on first use and kept for the life of the program, so the list must be emptied between
  // battles through ReleaseSpotlights.
  static std::vector<HZLIGHT> lights;
  return lights;
}

}  // namespace

namespace script_exports {

// Sorts the units by rank and turns each run of neighbours with the same type into speeches. For
// example, the sorted types A A A A B B give one crowd cheer for A and two single cheers for B.
std::vector<CelebrationSpeech> CelebrationSpeeches(const std::vector<Unit*>& units) {
  Z_List<Unit> sorted;
  sorted.Init(64, 64);
  // Only pointers go into the local list, so sorting leaves the caller's vector in its own order.
  for (Unit* u : units) sorted.Add(u);
  sorted.SetCompare(&CompareUnitRank);
  sorted.Sort(true);
  std::vector<CelebrationSpeech> speeches;
  for (auto* n = sorted.Head(); n;) {
    const Unit* first = n->value;
    uint32_t run = 0;
    auto* end = n;
    // Only neighbours in the sorted list are counted. In A A B A A the runs are 2, 1 and 2, so no
    // crowd cheer arises although there are four units of type A.
    while (end && end->value->typeId == first->typeId) {
      ++run;
      end = end->next;
    }
    // The crowd cheer is marked as not positioned, so UnitCelebrateVictoryAll plays it without a
    // place on the map; the single cheers are positioned.
    if (run >= kCrowdRun) {
      speeches.push_back({kCrowdCheerSpeech, first->typeId, false, first->position});
    } else {
      for (uint32_t i = 0; i < run; ++i) speeches.push_back({kCheerSpeech, first->typeId, true, first->position});
    }
    // end is the first unit of another type, or null at the end of the list. Each run holds at
    // least one unit, so the loop moves forward every time.
    n = end;
  }
  return speeches;
}

// Deletes each light and then forgets the handles. The clear matters: a second call would
// otherwise delete the same handles again. With no lights lit it does nothing.
void ReleaseSpotlights() {
  for (const HZLIGHT light : Spotlights()) Z_LightManager::DeleteLight(light);
  Spotlights().clear();
}

size_t SpotlightCount() { return Spotlights().size(); }

// A waypoint of the calling script; past the list's end the origin, reported.
Z_Vector UnitWaypoint(ScriptArgs& args, BattleScriptInterface& iface, uint32_t index) {
  // The zeros are the point returned when the index is bad.
  float x = 0.0f, y = 0.0f, z = 0.0f;
  // The result of Index is not used: the check only reports, and the function hands back a point
  // in every case. Callers therefore need no failure branch for a waypoint.
  args.Index(index, iface.Waypoints().size(), "waypoint");
  iface.GetWaypoint(index, x, y, z);
  return Z_Vector{x, y, z, 1.0f};
}

// The walkable surface of a building or object straight below a waypoint,
// probed from height 100 down.
bool SurfaceBelow(const Z_Vector& at, Z_Vector& hit) {
  // Only x and y of the waypoint matter, since its own z is replaced by 100. The last component is
  // 1 for the start point and 0 for the direction. A surface above height 100 is not met by this
  // ray.
  const Z_LineSegment ray(Z_Vector{at.x, at.y, 100.0f, 1.0f}, Z_Vector{0.0f, 0.0f, -1.0f, 0.0f});
  // Callers read hit only when the answer is true.
  return WalkableSurfaceManager::PickSurfacePoint(ray, hit, 0) != nullptr;
}

// Lifted off the ground for a jump elsewhere: no path, no footprint left in
// the dynamic obstacle map.
void LiftUnit(Unit& u) {
  // Must be called before the unit's position changes, so that the footprint is taken away while
  // the unit still stands on it.
  u.FreePath();
  // The service is a hook that may be unset; in that case only the path is freed.
  if (const UnitOrderServices& s = UnitOrderServices::Get(); s.unregisterFootprint) s.unregisterFootprint(u);
}

void RemoveUnitNow(Unit* u) {
  // A living unit gives its population back; a dying one gave it already.
  const UnitManagerServices& books = UnitManagerServices::Get();
  // The population is booked before the unit is destroyed, because the owner and the type record
  // are read from it. A cost of 3 books -3. Units without a type record or a cost, and an unset
  // hook, skip the booking.
  if (!u->IsDeadOrDying() && u->unitType && u->unitType->populationCost != 0 && books.addPopulation)
    books.addPopulation(u->owner, -u->unitType->populationCost);
  // Callers must not use u after this call; that is why the exports that remove many units keep
  // handles and not pointers.
  UnitManager::DestroyUnit(u);
}

// ---- creation ----

void UnitCreateAtLocationWithScale(uint32_t handle, int32_t type, int32_t player, uint32_t* id, float scale,
                                   float x, float y, float z, bool freeSpot, bool statistics) {
  ScriptArgs args("UnitCreateAtLocationWithScale");
  if (args.Caller(handle)) CreateUnitAt(args, type, player, id, scale, x, y, z, freeSpot, statistics);
}

void UnitCreateAtLocation(uint32_t handle, int32_t type, int32_t player, uint32_t* id, float x, float y,
                          bool freeSpot, bool statistics) {
  ScriptArgs args("UnitCreateAtLocation");
  if (!args.Caller(handle)) return;
  // The terrain is asked only for finite coordinates. For others the 0 is a filler, and
  // CreateUnitAt then refuses the call because of x or y.
  const float z = std::isfinite(x) && std::isfinite(y) ? UnitServices::TerrainHeight(x, y) : 0.0f;
  CreateUnitAt(args, type, player, id, 1.0f, x, y, z, freeSpot, statistics);
}

void UnitCreateWithScale(uint32_t handle, int32_t type, int32_t player, uint32_t* id, uint32_t waypoint,
                         float scale, bool freeSpot, bool statistics) {
  ScriptArgs args("UnitCreateWithScale");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface) return;
  // The waypoint supplies the z as well, so unlike UnitCreateAtLocation no terrain height is
  // looked up here.
  const Z_Vector at = UnitWaypoint(args, *iface, waypoint);
  CreateUnitAt(args, type, player, id, scale, at.x, at.y, at.z, freeSpot, statistics);
}

void UnitCreate(uint32_t handle, int32_t type, int32_t player, uint32_t* id, uint32_t waypoint, bool freeSpot,
                bool statistics) {
  ScriptArgs args("UnitCreate");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface) return;
  const Z_Vector at = UnitWaypoint(args, *iface, waypoint);
  // The same creation as UnitCreateWithScale, with the scale fixed at 1.
  CreateUnitAt(args, type, player, id, 1.0f, at.x, at.y, at.z, freeSpot, statistics);
}

void UnitCreateAtLocationOnBuildingWithScale(uint32_t handle, int32_t type, int32_t player, uint32_t* id, float x,
                                             float y, float z, float scale, bool statistics) {
  ScriptArgs args("UnitCreateAtLocationOnBuildingWithScale");
  if (args.Caller(handle)) CreateUnitOnSurface(args, type, player, id, x, y, z, scale, statistics);
}

void UnitCreateAtLocationOnBuilding(uint32_t handle, int32_t type, int32_t player, uint32_t* id, float x, float y,
                                    float z, bool statistics) {
  ScriptArgs args("UnitCreateAtLocationOnBuilding");
  if (args.Caller(handle)) CreateUnitOnSurface(args, type, player, id, x, y, z, 1.0f, statistics);
}

void UnitCreateOnBuildingWithScale(uint32_t handle, int32_t type, int32_t player, uint32_t* id, uint32_t waypoint,
                                   float scale, bool statistics) {
  ScriptArgs args("UnitCreateOnBuildingWithScale");
  BattleScriptInterface* iface = args.Caller(handle);
  Z_Vector hit;
  // Without a walkable surface under the waypoint no unit is created and *id is not written. hit
  // is filled by SurfaceBelow and is used only past this line.
  if (!iface || !SurfaceBelow(UnitWaypoint(args, *iface, waypoint), hit)) return;
  CreateUnitOnSurface(args, type, player, id, hit.x, hit.y, hit.z, scale, statistics);
}

void UnitCreateOnBuilding(uint32_t handle, int32_t type, int32_t player, uint32_t* id, uint32_t waypoint,
                          bool statistics) {
  ScriptArgs args("UnitCreateOnBuilding");
  BattleScriptInterface* iface = args.Caller(handle);
  Z_Vector hit;
  if (!iface || !SurfaceBelow(UnitWaypoint(args, *iface, waypoint), hit)) return;
  // The height passed on is that of the surface hit, not the waypoint's own z.
  CreateUnitOnSurface(args, type, player, id, hit.x, hit.y, hit.z, 1.0f, statistics);
}

// ---- removal and placement ----

void UnitKill(uint32_t handle, uint32_t unit) {
  ScriptArgs args("UnitKill");
  // The unit goes through Kill, whereas UnitKillAll and UnitDelete take units out at once through
  // RemoveUnitNow.
  if (Unit* u = CalledUnit(args, handle, unit)) u->Kill(false);
}

void UnitKillAll(uint32_t handle, int32_t player, int32_t type) {
  ScriptArgs args("UnitKillAll");
  if (!args.Caller(handle) || !args.Player(player) || !UnitTypeArg(args, type, true)) return;
  // The handles are collected first, because removing a unit during the walk would pull the list
  // out from under the cursor.
  std::vector<ObjectHandle> handles;
  UnitManager::Cursor cursor = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(player, cursor); u; u = UnitManager::GetNextPlayerUnit(player, cursor))
    if (type == -1 || u->typeId == type) handles.push_back(u->GetHandle());
  // Each handle is resolved again: a unit that went away together with an earlier one yields null
  // and is skipped.
  for (const ObjectHandle h : handles)
    if (Unit* u = GetUnitByHandle(h)) RemoveUnitNow(u);
}

void UnitDelete(uint32_t handle, uint32_t unit) {
  ScriptArgs args("UnitDelete");
  if (!args.Caller(handle)) return;
  // The kind is tested first, so that a handle of some other object is a fault and not mistaken
  // for a unit that has gone.
  if (object_handle::KindOf(unit) != object_handle::kUnit) return args.Fault("bad handle");
  // A dying unit is deleted too: it is what clears a corpse away.
  if (Unit* u = GetUnitByHandle(unit)) RemoveUnitNow(u);
  else args.Gone(unit);
}

void UnitSetPosition(uint32_t handle, uint32_t unit, float x, float y) {
  ScriptArgs args("UnitSetPosition");
  Unit* u = CalledUnit(args, handle, unit);
  // The 0 only fills the third place of the check, since this export takes no z.
  if (!u || !args.Finite(x, y, 0.0f, "position")) return;
  // After the move the old path is freed and an idle order issued, so that the unit does not carry
  // on towards its former goal.
  u->SetPositionOnGround(x, y, UnitServices::TerrainHeight(x, y));
  u->FreePath();
  UnitOrderPool::IssueIdle(u);
}

void UnitGetPosition(uint32_t handle, uint32_t unit, float* x, float* y) {
  ScriptArgs args("UnitGetPosition");
  Unit* u = CalledUnit(args, handle, unit);
  if (!u) return;
  // Both outputs are required: with one missing, neither is written.
  if (!x || !y) return args.Fault("no output");
  *x = u->position.x;
  *y = u->position.y;
}

void UnitSetWaypoint(uint32_t handle, uint32_t unit, uint32_t waypoint, bool freeSpot) {
  ScriptArgs args("UnitSetWaypoint");
  BattleScriptInterface* iface = args.Caller(handle);
  Unit* u = iface ? args.LiveUnit(unit) : nullptr;
  if (!u) return;
  const Z_Vector at = UnitWaypoint(args, *iface, waypoint);
  // Done before the move, while path and footprint still belong to the old place.
  LiftUnit(*u);
  u->SetPositionOnGround(at);
  // The unit already stands on the waypoint, so the result can be ignored: if no free spot is
  // found it simply remains there.
  if (freeSpot) Unit::PlaceUnitNearPosition(*u, at, kUnitFreeSpotRadius);
  UnitOrderPool::IssueIdle(u);
}

void UnitSetWaypointOnBuilding(uint32_t handle, uint32_t unit, uint32_t waypoint) {
  ScriptArgs args("UnitSetWaypointOnBuilding");
  BattleScriptInterface* iface = args.Caller(handle);
  Unit* u = iface ? args.LiveUnit(unit) : nullptr;
  if (!u) return;
  const Z_Vector at = UnitWaypoint(args, *iface, waypoint);
  LiftUnit(*u);
  Z_Vector hit;
  if (!SurfaceBelow(at, hit)) return;
  // The unit is set on the surface point first and then moved to a free spot near it; the idle
  // order comes last, when the position is settled.
  u->SetPositionOnGround(hit);
  Unit::PlaceUnitNearPosition(*u, hit, kUnitFreeSpotRadius);
  UnitOrderPool::IssueIdle(u);
}

void UnitGetDistanceToWaypoint(uint32_t handle, uint32_t unit, uint32_t waypoint, float* distance) {
  ScriptArgs args("UnitGetDistanceToWaypoint");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface) return;
  if (!distance) return args.Fault("no output");
  Unit* u = args.LiveUnit(unit);
  // LiveUnit already refuses dying units; LivingUnit also turns away those with an inactive
  // handle. The output is still written, so a script can always compare it.
  if (!u || !LivingUnit(*u)) {
    *distance = kUnitFarAway;
    return;
  }
  const Z_Vector at = UnitWaypoint(args, *iface, waypoint);
  // The distance is flat: a difference in height does not count. Offsets of 3 and 4 give 5.
  const float dx = u->position.x - at.x, dy = u->position.y - at.y;
  *distance = std::sqrt(dx * dx + dy * dy);
}

void UnitHide(uint32_t handle, uint32_t unit, bool hide, bool fade) {
  ScriptArgs args("UnitHide");
  if (Unit* u = CalledUnit(args, handle, unit)) HideOrShowUnit(*u, hide, fade);
}

void UnitHideAll(uint32_t handle, bool hide, bool fade) {
  if (!ScriptArgs("UnitHideAll").Caller(handle)) return;
  // Hiding walks the live units and showing walks those in limbo. The handles are copied because
  // each change may move a unit out of the list being walked.
  for (const ObjectHandle h : UnitHandlesOf(hide ? UnitManager::LiveUnits() : UnitManager::LimboUnits())) {
    Unit* u = GetUnitByHandle(h);
    // HideOrShowUnit still checks the limbo reason, so showing all leaves garrisoned units where
    // they are.
    if (u && !u->IsDeadOrDying()) HideOrShowUnit(*u, hide, fade);
  }
}

// ---- state ----

void UnitSetHealth(uint32_t handle, uint32_t unit, uint32_t percent) {
  ScriptArgs args("UnitSetHealth");
  // The percentage is taken of the unit's own maximum: 50 with a maximum of 240 sets 120. No upper
  // limit is applied to percent here.
  if (Unit* u = CalledUnit(args, handle, unit))
    u->SetHealth(static_cast<float>(u->GetMaxHealth()) * static_cast<float>(percent) * 0.01f, true);
}

void UnitGetHealth(uint32_t handle, uint32_t unit, uint32_t* percent) {
  ScriptArgs args("UnitGetHealth");
  if (!args.Caller(handle)) return;
  if (!percent) return args.Fault("no output");
  *percent = 0;
  Unit* u = args.LiveUnit(unit);
  // The 0 written above stands as the answer for a unit that is gone, dying or without a maximum
  // health.
  if (!u || u->GetMaxHealth() <= 0) return;
  const float fraction = u->GetHealthFraction() * 100.0f;
  // The cast cuts off the fraction: 99.9 reads as 99, and a unit with 0.4 percent left reads as 0.
  // The test before it matters because casting a NaN or a negative number of -1 or below to
  // unsigned is undefined.
  if (std::isfinite(fraction) && fraction > 0.0f) *percent = static_cast<uint32_t>(fraction);
}

void UnitAddHealth(uint32_t handle, uint32_t unit, float amount) {
  ScriptArgs args("UnitAddHealth");
  Unit* u = CalledUnit(args, handle, unit);
  // The global damage switch governs this export too: while damage is off, positive amounts are
  // ignored as well.
  if (u && args.Finite(amount, "health") && Unit::IsDamageEnabled()) u->AddHealth(amount);
}

void UnitGetMaxHealth(uint32_t handle, int32_t type, uint32_t* health) {
  ScriptArgs args("UnitGetMaxHealth");
  if (!args.Caller(handle) || !UnitTypeArg(args, type)) return;
  if (!health) return args.Fault("no output");
  // The figure comes from the type's record and not from a unit, so no unit of that type has to
  // exist.
  if (const UnitTypeRecord* r = GetUnitTypeRecord(type)) *health = static_cast<uint32_t>(r->maxHealth);
  else args.Fault("no record of unit type " + std::to_string(type));
}

void UnitSetInvincible(uint32_t handle, uint32_t unit, bool on) {
  ScriptArgs args("UnitSetInvincible");
  if (Unit* u = CalledUnit(args, handle, unit)) u->invincible = on ? 1 : 0;
}

void UnitEnableGlobalUnitDamage(uint32_t handle, bool on) {
  if (ScriptArgs("UnitEnableGlobalUnitDamage").Caller(handle)) Unit::SetDamageEnabled(on);
}

void UnitMorphUnit(uint32_t handle, uint32_t unit, int32_t type, int32_t player) {
  ScriptArgs args("UnitMorphUnit");
  Unit* u = CalledUnit(args, handle, unit);
  if (!u || !UnitTypeArg(args, type) || !args.Player(player)) return;
  // The type has already passed the range check, so a refusal here is reported as a missing
  // record.
  if (!UnitManager::ChangeUnitTypeOrOwner(u, type, player, -1, true))
    args.Fault("no record of unit type " + std::to_string(type));
}

void UnitChangePlayer(uint32_t handle, uint32_t unit, int32_t player) {
  ScriptArgs args("UnitChangePlayer");
  Unit* u = CalledUnit(args, handle, unit);
  if (u && args.Player(player)) UnitManager::ChangeUnitOwner(u, player);
}

void UnitGetType(uint32_t handle, uint32_t unit, uint32_t* type) {
  ScriptArgs args("UnitGetType");
  Unit* u = CalledUnit(args, handle, unit);
  if (!u) return;
  if (!type) return args.Fault("no output");
  *type = static_cast<uint32_t>(u->typeId);
}

void UnitSetTypeEnabled(uint32_t handle, int32_t type, bool enabled) {
  ScriptArgs args("UnitSetTypeEnabled");
  if (args.Caller(handle) && UnitTypeArg(args, type)) UnitManager::SetUnitTypeEnabledGlobally(type, enabled);
}

void UnitGetExperience(uint32_t handle, uint32_t unit, float* experience) {
  ScriptArgs args("UnitGetExperience");
  Unit* u = CalledUnit(args, handle, unit);
  if (!u) return;
  if (!experience) return args.Fault("no output");
  // For a unit that is not a hero, *experience is left as it was; a script should set its variable
  // before the call.
  if (u->IsHero()) *experience = u->experience;
}

void UnitAddExperience(uint32_t handle, uint32_t unit, float amount) {
  ScriptArgs args("UnitAddExperience");
  Unit* u = CalledUnit(args, handle, unit);
  if (u && args.Finite(amount, "experience") && u->IsHero()) u->GainExperience(amount);
}

void UnitFlash(uint32_t handle, uint32_t unit, float seconds, uint32_t argb, uint32_t count, float intensity) {
  ScriptArgs args("UnitFlash");
  Unit* u = CalledUnit(args, handle, unit);
  if (!u || !args.Finite(seconds, "time") || !args.Finite(intensity, "intensity")) return;
  // The upper limit keeps the conversion below in range: 4.0e6 seconds are 4.0e9 milliseconds,
  // which still fits the largest uint32_t, 4294967295.
  if (!(seconds >= 0.0f) || seconds > 4.0e6f) return args.Fault("bad flash time");
  // The time goes on in whole milliseconds: 1.5 seconds become 1500.
  u->Flash(Z_ColorFloat(argb), static_cast<uint32_t>(seconds * 1000.0f), static_cast<int32_t>(count), intensity);
}

void UnitPlayAnimationOnce(uint32_t handle, uint32_t unit, int32_t animation, int32_t variant) {
  ScriptArgs args("UnitPlayAnimationOnce");
  Unit* u = CalledUnit(args, handle, unit);
  if (!u || !args.InRange(animation, 100, "animation")) return;
  // Lets go of an idle animation held by an earlier UnitPlayAnimation, so that it no longer
  // applies once this one is played.
  u->scriptIdleAnimation = -1;
  u->orderController.PlayAnimationOnce(animation, variant);
}

void UnitPlayAnimationLooped(uint32_t handle, uint32_t unit, int32_t animation, int32_t variant) {
  ScriptArgs args("UnitPlayAnimationLooped");
  Unit* u = CalledUnit(args, handle, unit);
  if (!u || !args.InRange(animation, 100, "animation")) return;
  // As for the single play, the held idle animation is dropped before the loop begins.
  u->scriptIdleAnimation = -1;
  u->orderController.PlayAnimationLooped(animation, variant);
}

void UnitSetSummoning(uint32_t handle, uint32_t unit) {
  ScriptArgs args("UnitSetSummoning");
  if (Unit* u = CalledUnit(args, handle, unit)) u->orderController.BeginSummoning();
}

void UnitSetIdle(uint32_t handle, uint32_t unit) {
  ScriptArgs args("UnitSetIdle");
  Unit* u = CalledUnit(args, handle, unit);
  if (!u) return;
  // Clears the held animation before the idle order is issued, so the unit does not idle in a pose
  // a script once held.
  u->scriptIdleAnimation = -1;
  UnitOrderPool::IssueIdle(u);
  // No longer moving on the ground (the flag the group speed, the avoidance
  // and the region refresh read), from this tick on.
  u->splashSize = 0;
}

void UnitSetSpiderInTreeWaiting(uint32_t handle, uint32_t unit) {
  ScriptArgs args("UnitSetSpiderInTreeWaiting");
  if (Unit* u = CalledUnit(args, handle, unit)) u->orderController.EnterLyingInWait(true);
}

void UnitSetSpiderInTreeNotWaiting(uint32_t handle, uint32_t unit) {
  ScriptArgs args("UnitSetSpiderInTreeNotWaiting");
  if (Unit* u = CalledUnit(args, handle, unit)) u->orderController.EnterLyingInWait(false);
}

void UnitMakeSpiderDescendFromTree(uint32_t handle, uint32_t unit) {
  ScriptArgs args("UnitMakeSpiderDescendFromTree");
  Unit* u = CalledUnit(args, handle, unit);
  // Only a unit whose controller is in the lying-in-wait state descends; in another state the call
  // does nothing and is no fault.
  if (!u || u->orderController.state != UnitOrderController::kLyingInWait) return;
  u->orderController.BeginDescending();
}

void UnitSetSpiderInEggSac(uint32_t handle, uint32_t unit) {
  ScriptArgs args("UnitSetSpiderInEggSac");
  if (Unit* u = CalledUnit(args, handle, unit)) u->orderController.EnterEggSac();
}

void UnitStartSpiderGestating(uint32_t handle, uint32_t unit) {
  ScriptArgs args("UnitStartSpiderGestating");
  if (Unit* u = CalledUnit(args, handle, unit)) u->orderController.StartGestating();
}

bool UnitIsUnitInEggSac(uint32_t handle, uint32_t unit) {
  ScriptArgs args("UnitIsUnitInEggSac");
  Unit* u = CalledUnit(args, handle, unit);
  // Also answers false when the handle has no caller or the unit is gone or dying.
  return u && u->orderController.state == UnitOrderController::kEggSac;
}

void UnitSetRangerCaughtInWeb(uint32_t handle, uint32_t unit) {
  ScriptArgs args("UnitSetRangerCaughtInWeb");
  if (Unit* u = CalledUnit(args, handle, unit)) u->orderController.EnterWeb();
}

void UnitAddCarriedOre(uint32_t handle, uint32_t unit, float amount) {
  ScriptArgs args("UnitAddCarriedOre");
  Unit* u = CalledUnit(args, handle, unit);
  // The amount is added to what the unit carries; a negative one takes away, and no limit is
  // applied here.
  if (u && args.Finite(amount, "ore amount")) u->carriedSupplies += amount;
}

bool UnitIsUnitAlive(uint32_t handle, uint32_t unit) {
  ScriptArgs args("UnitIsUnitAlive");
  Unit* u = CalledUnit(args, handle, unit);
  // False covers each way of not being there: no caller, no such unit, a dying one or one with an
  // inactive handle.
  return u && LivingUnit(*u);
}

void UnitIsUnitInLOS(uint32_t handle, uint32_t unit, int32_t player, uint32_t* seen) {
  ScriptArgs args("UnitIsUnitInLOS");
  if (!args.Caller(handle) || !args.Player(player)) return;
  if (!seen) return args.Fault("no output");
  *seen = 0;
  // The nature player sees nothing.
  if (player == PlayerManager::kNature || !PlayerManager::IsPlayerActive(player)) return;
  // Reached only for an active player other than nature. If the unit is gone, the 0 written above
  // remains.
  if (Unit* u = args.LiveUnit(unit)) *seen = FogOfWar::Instance().IsUnitInLOS(player, u) ? 1u : 0u;
}

void UnitSetUnitVisible(uint32_t handle, uint32_t unit, bool visible) {
  ScriptArgs args("UnitSetUnitVisible");
  if (!args.Caller(handle)) return;
  Unit* u = args.LiveUnit(unit);
  if (!u) return;
  // Both flags are set together, so that they agree after each call.
  u->visible = u->techniqueVisible = visible ? 1 : 0;
  // A hidden unit the local player had selected first and is not allied with
  // leaves this machine's selection; no command goes out (nothing simulated
  // reads the local selection).
  const ObjectHandle hidden = ObjectHandle(u->GetHandle());
  // Only the first entry of the selection is compared. Showing a unit does not touch the
  // selection, and neither does hiding one that belongs to an ally.
  if (!visible && SelectionManager::SelectionCount() > 0 && SelectionManager::SelectedUnit(0) == hidden &&
      !PlayerManager::AreAllied(u->GetOwner(), PlayerManager::GetLocalPlayerIndex()))
    SelectionManager::DeselectUnit(hidden, true);
}

// Kept for old scripts: they resolve the unit and change nothing.
void UnitSetCollision(uint32_t handle, uint32_t unit, bool) {
  ScriptArgs args("UnitSetCollision");
  if (args.Caller(handle)) args.LiveUnit(unit);
}

void UnitClearTarget(uint32_t handle, uint32_t unit) {
  ScriptArgs args("UnitClearTarget");
  if (args.Caller(handle)) args.LiveUnit(unit);
}

void UnitEnableLOS(uint32_t handle, uint32_t unit) {
  ScriptArgs args("UnitEnableLOS");
  if (Unit* u = CalledUnit(args, handle, unit)) FogOfWar::Instance().UnitEnableLOS(u);
}

void UnitDisableLOS(uint32_t handle, uint32_t unit) {
  ScriptArgs args("UnitDisableLOS");
  if (Unit* u = CalledUnit(args, handle, unit)) FogOfWar::Instance().UnitDisableLOS(u);
}

void UnitSetExperienceLevel(uint32_t handle, uint32_t unit, uint32_t level) {
  ScriptArgs args("UnitSetExperienceLevel");
  Unit* u = CalledUnit(args, handle, unit);
  // A level above the unit's maximum is ignored without a fault; it is not lowered to the maximum.
  if (u && level <= static_cast<uint32_t>(u->GetMaxLevel())) u->SetLevel(static_cast<int32_t>(level));
}

void UnitGetUnitCost(uint32_t handle, int32_t type, uint32_t* first, uint32_t* second, uint32_t* third) {
  ScriptArgs args("UnitGetUnitCost");
  if (!args.Caller(handle) || !UnitTypeArg(args, type)) return;
  // All three outputs are required before the first is written, so a script does not get a partial
  // cost.
  if (!first || !second || !third) return args.Fault("no output");
  const UnitTypeRecord* r = GetUnitTypeRecord(type);
  if (!r) return args.Fault("no record of unit type " + std::to_string(type));
  *first = static_cast<uint32_t>(r->cost1);
  *second = static_cast<uint32_t>(r->cost2);
  *third = static_cast<uint32_t>(r->cost3);
}

void UnitGetTotalUnitsOnSide(uint32_t handle, int32_t player, uint32_t* count) {
  ScriptArgs args("UnitGetTotalUnitsOnSide");
  if (!args.Caller(handle) || !args.Player(player)) return;
  if (!count) return args.Fault("no output");
  // The answer is the population the player uses, read from the player record and not counted unit
  // by unit. A player without a record reads 0.
  const Player* p = PlayerManager::GetPlayer(player);
  *count = p ? p->populationUsed : 0u;
}

void UnitPlayAnimation(uint32_t handle, uint32_t unit, int32_t animation, int32_t variant, bool hold) {
  ScriptArgs args("UnitPlayAnimation");
  Unit* u = CalledUnit(args, handle, unit);
  if (!u || !args.InRange(animation, 100, "animation")) return;
  // The old hold is dropped first, then the order is issued and the animation started. The new
  // hold is stored last and only on request, so a call without hold also releases an earlier one.
  u->scriptIdleAnimation = -1;
  UnitOrderPool::IssuePlayAnimation(u);
  u->PlayAnimation(animation, variant, UnitServices::Now(), false);
  if (hold) u->scriptIdleAnimation = animation;
}

// The lock and unlock exports play the same animation. They differ in the hold flag alone:
// unlocking plays it once more and leaves nothing held.
void UnitGlobalLockIdle(uint32_t handle, uint32_t unit) { UnitPlayAnimation(handle, unit, 35, 0, true); }
void UnitGlobalUnlockIdle(uint32_t handle, uint32_t unit) { UnitPlayAnimation(handle, unit, 35, 0, false); }
void UnitGlobalLockReady(uint32_t handle, uint32_t unit) { UnitPlayAnimation(handle, unit, 22, 0, true); }
void UnitGlobalUnlockReady(uint32_t handle, uint32_t unit) { UnitPlayAnimation(handle, unit, 22, 0, false); }
void UnitSetReadyMelee(uint32_t handle, uint32_t unit) { UnitPlayAnimation(handle, unit, 25, 0, false); }

// ---- counting and finding ----

void UnitGetNumUnitsOfType(uint32_t handle, int32_t type, int32_t player, uint32_t* count) {
  ScriptArgs args("UnitGetNumUnitsOfType");
  if (!args.Caller(handle) || !UnitTypeArg(args, type) || !args.Player(player)) return;
  if (!count) return args.Fault("no output");
  const UnitTypeRecord* r = GetUnitTypeRecord(type);
  int32_t n = 0;
  // Workers are counted through their jobs: the counts of every job are added up, and the type
  // itself does not enter the sum. Other types are counted directly.
  if (r && r->workerFlag)
    for (int32_t job = 0; job < UnitManager::kJobCount; ++job) n += UnitManager::GetWorkerJobCount(player, job);
  else
    n = UnitManager::CountUnitsOfType(player, type);
  *count = static_cast<uint32_t>(n < 0 ? 0 : n);
}

void UnitGetFirstUnitOfType(uint32_t handle, int32_t player, int32_t type, uint32_t* id) {
  ScriptArgs args("UnitGetFirstUnitOfType");
  if (!args.Caller(handle) || !args.Player(player) || !UnitTypeArg(args, type)) return;
  if (!id) return args.Fault("no output");
  *id = kNoUnitId;
  const UnitTypeRecord* r = GetUnitTypeRecord(type);
  const UnitManager::ListHead* list = nullptr;
  if (r && r->workerFlag) {
    // Takes the first job list that has a unit in it; the list pointer in the loop condition ends
    // the search there.
    for (int32_t job = 0; job < UnitManager::kJobCount && !list; ++job) {
      const UnitManager::ListHead* l = UnitManager::JobList(player, job);
      if (l && l->first) list = l;
    }
  } else {
    list = UnitManager::TypeList(player, type);
  }
  // Units in the chain that are dying or inactive are passed over. If none is left, the kNoUnitId
  // written above is the answer.
  for (Unit* u = list ? list->first : nullptr; u; u = u->chainNext)
    if (LivingUnit(*u)) {
      *id = u->GetHandle();
      return;
    }
}

void UnitGetFirstUnitOfTypeNearWaypoint(uint32_t handle, int32_t type, uint32_t waypoint, int32_t player,
                                        float radius, uint32_t* id) {
  SearchNearWaypoint("UnitGetFirstUnitOfTypeNearWaypoint", handle, type, waypoint, player, radius, id, true);
}

void UnitGetFirstUnitNearWaypoint(uint32_t handle, uint32_t waypoint, int32_t player, float radius, uint32_t* id) {
  // Type -1 lets units of each type through; the player must still be a real one, because this is
  // a first search.
  SearchNearWaypoint("UnitGetFirstUnitNearWaypoint", handle, -1, waypoint, player, radius, id, true);
}

void UnitGetNumUnitsOfTypeNearWaypoint(uint32_t handle, int32_t type, uint32_t waypoint, int32_t player,
                                       float radius, uint32_t* count) {
  SearchNearWaypoint("UnitGetNumUnitsOfTypeNearWaypoint", handle, type, waypoint, player, radius, count, false);
}

// Here the player comes before the waypoint, the reverse of the three exports above. Both are
// plain integers, so swapped arguments would still compile.
void UnitGetNumUnitsNearWaypoint(uint32_t handle, int32_t player, uint32_t waypoint, float radius,
                                 uint32_t* count) {
  SearchNearWaypoint("UnitGetNumUnitsNearWaypoint", handle, -1, waypoint, player, radius, count, false);
}

// ---- celebration, spotlight, portraits, selection ----

void UnitCelebrateVictory(uint32_t handle, uint32_t unit) {
  ScriptArgs args("UnitCelebrateVictory");
  Unit* u = CalledUnit(args, handle, unit);
  if (!u) return;
  // The hold keeps the unit celebrating until another animation export or an idle order from a
  // script lets it go.
  UnitPlayAnimation(handle, unit, kCelebrateAnimation, 0, true);
  GameAudio::PlaySpeechEventAtPosition(kCheerSpeech, u->typeId, u->position, false, -1.0f);
}

void UnitCelebrateVictoryAll(uint32_t handle, int32_t player) {
  ScriptArgs args("UnitCelebrateVictoryAll");
  if (!args.Caller(handle) || !args.Player(player)) return;
  // Which units cheer depends on what the local player sees.
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  std::vector<Unit*> cheering;
  for (const ObjectHandle h : UnitHandlesOf(UnitManager::LiveUnits())) {
    Unit* u = GetUnitByHandle(h);
    // Each handle is resolved again and tested for owner, life and sight before the unit joins the
    // group.
    if (u && u->owner == player && LivingUnit(*u) && FogOfWar::Instance().IsUnitInLOS(local, u)) cheering.push_back(u);
  }
  for (Unit* u : cheering) UnitPlayAnimation(handle, u->GetHandle(), kCelebrateAnimation, 0, true);
  // The speeches are worked out for the group as a whole, so a large run of one type gives one
  // cheer and not one for each unit.
  for (const CelebrationSpeech& s : CelebrationSpeeches(cheering)) {
    if (s.positioned) GameAudio::PlaySpeechEventAtPosition(s.event, s.unitType, s.at, false, -1.0f);
    else GameAudio::PlaySpeechEvent(s.event, s.unitType, false, -1.0f);
  }
}

void UnitSpotlightUnit(uint32_t handle, uint32_t unit, bool, float r, float g, float b) {
  ScriptArgs args("UnitSpotlightUnit");
  // AnyUnit does the lookup here, where most exports ask for a live unit. The unnamed bool has no
  // effect.
  Unit* u = args.Caller(handle) ? args.AnyUnit(unit) : nullptr;
  if (!u || !args.Finite(r, g, b, "colour")) return;
  // A full pool lights nothing.
  const HZLIGHT light = Z_LightManager::CreateLight(Z_Light::kSpot);
  Z_Light* l = light ? Z_LightManager::GetLight(light) : nullptr;
  if (!l) return;
  // Recorded only after the light has been resolved; ReleaseSpotlights deletes exactly the handles
  // in this list.
  Spotlights().push_back(light);
  // The light hangs 10 above the unit and points straight down. The position is copied once, so
  // the light does not follow a unit that walks away.
  l->SetPosition(Z_Vector{u->position.x, u->position.y, u->position.z + 10.0f, 1.0f});
  // Brings each colour part into 0..1: 1.4 becomes 1 and -0.2 becomes 0. NaN would slip through,
  // but the Finite check above has refused it.
  const auto unit01 = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
  l->diffuse = Z_ColorFloat(unit01(r), unit01(g), unit01(b), 1.0f);
  l->SetDirection(Z_Vector{0.0f, 0.0f, -1.0f, 0.0f});
  l->SetRange(30.0f);
  l->SetAttenuation0(1.0f);
  l->SetAttenuation1(0.0f);
  l->SetAttenuation2(1.0f);
  l->SetInnerAngle(0.2443461f);
  l->SetOuterAngle(0.4886922f);
  l->SetIntensity(1.0f);
}

// Adding and removing each pass the unit's type to the interface's list of
// global hero portraits.
void UnitAddToGlobalHeroPortrait(uint32_t handle, uint32_t unit) {
  ScriptArgs args("UnitAddToGlobalHeroPortrait");
  if (Unit* u = CalledUnit(args, handle, unit)) InGameInterface::AddHeroPortrait(u->typeId);
}

void UnitRemoveFromGlobalHeroPortrait(uint32_t handle, uint32_t unit) {
  ScriptArgs args("UnitRemoveFromGlobalHeroPortrait");
  if (Unit* u = CalledUnit(args, handle, unit)) InGameInterface::RemoveHeroPortrait(u->typeId);
}

void UnitDeselectAll(uint32_t handle) {
  if (!ScriptArgs("UnitDeselectAll").Caller(handle)) return;
  for (const ObjectHandle h : UnitHandlesOf(UnitManager::LiveUnits())) {
    // Selection and hover are cleared only where the unit is in them, while the removal from the
    // players' stored selections is made for each live unit.
    if (SelectionManager::IsSelected(h)) SelectionManager::DeselectUnit(h, false);
    if (SelectionManager::IsHovered(h)) SelectionManager::RemoveHoveredUnit(h);
    SelectionManager::RemoveFromAllPlayerSelections(h);
  }
}

// Resolves both and only lets go of the held idle animation: no order.
void UnitMoveToGatherpoint(uint32_t handle, uint32_t unit, uint32_t building) {
  ScriptArgs args("UnitMoveToGatherpoint");
  Unit* u = CalledUnit(args, handle, unit);
  if (!u) return;
  u->scriptIdleAnimation = -1;
  // The building is looked up only for the check; its result is not used.
  args.LiveBuilding(building);
}

// Kept for old scripts: it changes nothing.
void UnitExtinguishFire(uint32_t handle, uint32_t, uint32_t) { ScriptArgs("UnitExtinguishFire").Caller(handle); }

void UnitGetPositionVector(uint32_t handle, uint32_t unit, float* x, float* y, float* z, float* w) {
  ScriptArgs args("UnitGetPositionVector");
  Unit* u = CalledUnit(args, handle, unit);
  if (!u) return;
  // All four outputs are required; with one missing none is written.
  if (!x || !y || !z || !w) return args.Fault("no output");
  *x = u->position.x;
  *y = u->position.y;
  *z = u->position.z;
  *w = u->position.w;
}

}  // namespace script_exports
