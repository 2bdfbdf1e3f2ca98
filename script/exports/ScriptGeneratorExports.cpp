// The exports that create, start, stop, configure and delete unit
// generators, and the script's unit group moved as one formation. All
// lockstep simulation.
#include <cstdint>
#include <string>
#include <vector>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_List.h"
#include "foundation/Z_Vector.h"
#include "pathing/UnitGroup.h"
#include "scene/HandleLookups.h"
#include "script/BattleScriptInterface.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"
#include "script/exports/ScriptOrderWait.h"
#include "units/Unit.h"
#include "units/UnitGenerator.h"
#include "units/UnitGeneratorPool.h"
#include "units/UnitServices.h"

using script_exports::SurfaceBelow;
using script_exports::UnitWaypoint;

namespace {

uint8_t GeneratorFlag(bool flag) { return flag ? 1 : 0; }

// A generator id UnitGeneratorCreate gave and no delete has taken back.
bool GeneratorArg(ScriptArgs& args, int32_t id) {
  // The range is tested before the pool is asked, so Get sees only ids below kCount. An id such as
  // 3 whose generator was deleted passes this test and is caught by the next one, with the fault
  // "generator 3 is not in use".
  if (!args.InRange(id, UnitGeneratorPool::kCount, "generator id")) return false;
  if (UnitGeneratorPool::Get(id)) return true;
  args.Fault("generator " + std::to_string(id) + " is not in use");
  return false;
}

// The generator id inside its script's call.
bool CalledGenerator(ScriptArgs& args, uint32_t handle, int32_t id) { return args.Caller(handle) && GeneratorArg(args, id); }

// Shared body of the three attack exports, which differ only in the pool setter passed as set. The
// export passes its own name, so ScriptArgs is built with the name the script called and not with
// this helper's.
void SetModeAttack(const char* name, uint32_t handle, int32_t id, int32_t player, bool run, bool plainMove,
                   void (*set)(int32_t, int32_t, uint8_t, uint8_t)) {
  ScriptArgs args(name);
  // Caller, generator and player must all pass before set runs, so a refused call leaves the
  // generator's mode as it was.
  if (CalledGenerator(args, handle, id) && args.Player(player)) set(id, player, GeneratorFlag(run), GeneratorFlag(plainMove));
}

void SetModeMoveWaypoint(const char* name, uint32_t handle, int32_t id, uint32_t waypoint, bool run, bool plainMove,
                         bool append) {
  ScriptArgs args(name);
  // The interface is kept, not just tested as in CalledGenerator, because UnitWaypoint needs it to
  // resolve the waypoint.
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface || !GeneratorArg(args, id)) return;
  UnitGeneratorPool::SetModeMoveWaypoint(id, UnitWaypoint(args, *iface, waypoint), GeneratorFlag(run), GeneratorFlag(plainMove),
                                         append);
}

void SetModeDefendWaypoint(const char* name, uint32_t handle, int32_t id, uint32_t waypoint, float radius, bool run,
                           bool plainMove) {
  ScriptArgs args(name);
  BattleScriptInterface* iface = args.Caller(handle);
  // A NaN or infinite radius ends the call before the waypoint is resolved, and the generator
  // keeps its former mode.
  if (!iface || !GeneratorArg(args, id) || !args.Finite(radius, "defend radius")) return;
  UnitGeneratorPool::SetModeDefendWaypoint(id, UnitWaypoint(args, *iface, waypoint), radius, GeneratorFlag(run),
                                           GeneratorFlag(plainMove));
}

// Accepts null, so the result of a handle lookup can be passed straight in: a handle that no
// longer finds a unit counts as not living.
bool LivingMember(const Unit* u) { return u && !u->IsDeadOrDying(); }

// The group move: the mover gets every living unit of the script's group,
// prepares it and sends it as the script's order; with wait the script
// waits for the first of them at the target.
void MoveScriptGroup(ScriptArgs& args, BattleScriptInterface& iface, const Z_Vector& at, bool run, bool wait, uint32_t mode,
               bool plainMove) {
  // This is the mover's own list, taken by reference, so what is added here is what FormFromUnits
  // works on. It is emptied first so that no unit from elsewhere joins the formation.
  Z_List<Unit>& units = UnitGroup::Units();
  units.RemoveAll();
  Unit* first = nullptr;
  for (const uint32_t h : iface.GroupUnits()) {
    // The group stores handles, so each one is looked up again at the time of the move, and
    // members that died since they joined are passed over.
    Unit* u = GetUnitByHandle(h);
    if (!LivingMember(u)) continue;
    // The first living unit in joining order stands for the group in the wait. With members A, B
    // and C and A dead, B is the one watched.
    if (!first) first = u;
    units.Add(u);
  }
  // An empty group, or one with no living member, ends here: no formation, no order and no wait,
  // even if wait was asked for. The shared list is still empty at this point, so it needs no
  // clearing.
  if (!first) return;
  // The watch must be set up before MoveTo issues the orders; built afterwards, it would start
  // with the new order already given.
  const script_order_wait::QueueWatch watch(*first);
  UnitGroup::FormFromUnits();
  // The mover takes the script mark as its inverted flag: 0 marks the orders
  // as the script's.
  UnitGroup::MoveTo(at, mode, GeneratorFlag(plainMove), 0, GeneratorFlag(run));
  // Nothing of the request is kept: its units may be gone by the next one.
  units.RemoveAll();
  // The wait comes last, after the shared list is emptied, because other script handlers can run
  // while a move waits and may start a group move of their own. Only the first unit is watched, so
  // the others may still be on their way when the script goes on.
  if (wait) script_order_wait::WaitAtPosition(args, watch, *first, at.x, at.y);
}

}  // namespace

namespace script_exports {

// ---- generators ----

int32_t UnitGeneratorCreate(uint32_t handle, uint32_t waypoint, int32_t player, int32_t type, uint32_t extra,
                            float seconds, uint32_t threshold, uint32_t count) {
  ScriptArgs args("UnitGeneratorCreate");
  BattleScriptInterface* iface = args.Caller(handle);
  // Every refusal returns -1, the one value a script has to test for.
  if (!iface || !args.Player(player) || !args.InRange(type, ScriptArgs::kUnitTypes, "unit type")) return -1;
  const UnitTypeRecord* record = GetUnitTypeRecord(type);
  // Having a record isn't enough: one whose present flag is clear is refused as well.
  if (!record || !record->present) {
    args.Fault("no record of unit type " + std::to_string(type));
    return -1;
  }
  // This only creates the generator. Starting it and giving it a mode are separate exports that
  // take the id returned here.
  const uint32_t id = UnitGeneratorPool::Create(UnitWaypoint(args, *iface, waypoint), static_cast<uint32_t>(player),
                                                static_cast<uint32_t>(type), extra, seconds, threshold, count);
  // The pool's own value for failure is turned into -1, so the script never sees kNone and can
  // treat it like a refused argument.
  return id == UnitGeneratorPool::kNone ? -1 : static_cast<int32_t>(id);
}

void UnitGeneratorStart(uint32_t handle, int32_t id) {
  ScriptArgs args("UnitGeneratorStart");
  if (CalledGenerator(args, handle, id)) UnitGeneratorPool::Start(id);
}

void UnitGeneratorStop(uint32_t handle, int32_t id) {
  ScriptArgs args("UnitGeneratorStop");
  if (CalledGenerator(args, handle, id)) UnitGeneratorPool::Stop(id);
}

void UnitGeneratorDelete(uint32_t handle, int32_t id) {
  ScriptArgs args("UnitGeneratorDelete");
  // Once deleted, the id is refused by GeneratorArg in the other generator exports until a create
  // hands it out again.
  if (CalledGenerator(args, handle, id)) UnitGeneratorPool::Delete(id);
}

void UnitGeneratorDeleteAll(uint32_t handle) {
  // There is no id to check, so a valid caller is the only condition. The call isn't limited to
  // generators this script created.
  if (ScriptArgs("UnitGeneratorDeleteAll").Caller(handle)) UnitGeneratorPool::DeleteAll();
}

void UnitGeneratorSetModeMoveWaypoint(uint32_t handle, int32_t id, uint32_t waypoint, bool run, bool plainMove,
                                      bool append) {
  SetModeMoveWaypoint("UnitGeneratorSetModeMoveWaypoint", handle, id, waypoint, run, plainMove, append);
}

// The waypoint's own point, as the plain form: the generator's units find
// their footing where they spawn.
void UnitGeneratorSetModeMoveWaypointOnBuilding(uint32_t handle, int32_t id, uint32_t waypoint, bool run,
                                                bool plainMove, bool append) {
  SetModeMoveWaypoint("UnitGeneratorSetModeMoveWaypointOnBuilding", handle, id, waypoint, run, plainMove, append);
}

void UnitGeneratorSetModeAttackPlayerUnit(uint32_t handle, int32_t id, int32_t player, bool run, bool plainMove) {
  // The run and plainMove flags reach the setter as 0 or 1, in that order; the gear orders take
  // them the other way round.
  SetModeAttack("UnitGeneratorSetModeAttackPlayerUnit", handle, id, player, run, plainMove,
                &UnitGeneratorPool::SetModeAttackPlayerUnit);
}

void UnitGeneratorSetModeAttackPlayerBuilding(uint32_t handle, int32_t id, int32_t player, bool run, bool plainMove) {
  SetModeAttack("UnitGeneratorSetModeAttackPlayerBuilding", handle, id, player, run, plainMove,
                &UnitGeneratorPool::SetModeAttackPlayerBuilding);
}

void UnitGeneratorSetModeAttackPlayer(uint32_t handle, int32_t id, int32_t player, bool run, bool plainMove) {
  SetModeAttack("UnitGeneratorSetModeAttackPlayer", handle, id, player, run, plainMove,
                &UnitGeneratorPool::SetModeAttackPlayer);
}

void UnitGeneratorSetModeDefendWaypoint(uint32_t handle, int32_t id, uint32_t waypoint, float radius, bool run,
                                        bool plainMove) {
  SetModeDefendWaypoint("UnitGeneratorSetModeDefendWaypoint", handle, id, waypoint, radius, run, plainMove);
}

void UnitGeneratorSetModeDefendWaypointOnBuilding(uint32_t handle, int32_t id, uint32_t waypoint, float radius,
                                                  bool run, bool plainMove) {
  SetModeDefendWaypoint("UnitGeneratorSetModeDefendWaypointOnBuilding", handle, id, waypoint, radius, run,
                        plainMove);
}

void UnitGeneratorClearMode(uint32_t handle, int32_t id) {
  ScriptArgs args("UnitGeneratorClearMode");
  // The mode is cleared on a generator that stays in use: its id remains valid for a new mode, a
  // start or a delete.
  if (CalledGenerator(args, handle, id)) UnitGeneratorPool::ClearMode(id);
}

// ---- the script's unit group ----

void UnitGroupClear(uint32_t handle) {
  // Only the list of handles is emptied. The units themselves get no order and carry on with what
  // they were doing.
  if (BattleScriptInterface* iface = ScriptArgs("UnitGroupClear").Caller(handle)) iface->GroupUnits().clear();
}

void UnitGroupAddUnit(uint32_t handle, uint32_t unit) {
  ScriptArgs args("UnitGroupAddUnit");
  BattleScriptInterface* iface = args.Caller(handle);
  // Without an interface u is null as well, so the single test below covers a bad handle and a
  // unit that isn't alive.
  Unit* u = iface ? args.LiveUnit(unit) : nullptr;
  if (!u) return;
  // Taken by reference: the clean-up and the new member must land in the script's own group, not
  // in a copy.
  std::vector<uint32_t>& group = iface->GroupUnits();
  // The handles of units gone since they joined go first: nothing reads them,
  // and a group added to over a long mission would only grow.
  std::erase_if(group, [](uint32_t h) { return !LivingMember(GetUnitByHandle(h)); });
  // The handle is read from the unit found, so the stored value is the kind GetUnitByHandle looks
  // up, and the comparison below sets like against like.
  const uint32_t joining = static_cast<uint32_t>(u->GetHandle());
  // A unit joins once; a second entry would put it into the mover's list twice. With the group at
  // 5, 9, adding 9 changes nothing and adding 7 gives 5, 9, 7. Joining order counts, since it
  // decides which unit a waiting move watches.
  for (const uint32_t h : group)
    if (h == joining) return;
  group.push_back(joining);
}

void UnitGroupMovePosition(uint32_t handle, float x, float y, bool run, bool wait, bool queue, bool plainMove) {
  ScriptArgs args("UnitGroupMovePosition");
  BattleScriptInterface* iface = args.Caller(handle);
  // Checked before the terrain height is read, so that lookup gets only finite coordinates.
  if (!iface || !args.Finite(x, y, 0.0f, "position")) return;
  const Z_Vector at{x, y, UnitServices::TerrainHeight(x, y), 1.0f};
  MoveScriptGroup(args, *iface, at, run, wait, queue ? script_order_wait::kQueueBehind : script_order_wait::kReplace,
            plainMove);
}

// Here the third flag names the mode itself: set replaces, clear queues.
void UnitGroupMoveWaypoint(uint32_t handle, uint32_t waypoint, bool run, bool wait, bool replace, bool plainMove) {
  ScriptArgs args("UnitGroupMoveWaypoint");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface) return;
  // The waypoint's point is used with its own height. Passing true for this flag gives kReplace,
  // while true for the same argument in the position form gives kQueueBehind, so the two calls
  // can't share one expression.
  MoveScriptGroup(args, *iface, UnitWaypoint(args, *iface, waypoint), run, wait,
            replace ? script_order_wait::kReplace : script_order_wait::kQueueBehind, plainMove);
}

void UnitGroupMoveWaypointOnBuilding(uint32_t handle, uint32_t waypoint, bool run, bool wait, bool queue,
                                     bool plainMove) {
  ScriptArgs args("UnitGroupMoveWaypointOnBuilding");
  BattleScriptInterface* iface = args.Caller(handle);
  Z_Vector hit;
  // The interface is tested first because resolving the waypoint dereferences it. If no surface is
  // found below the waypoint, the group gets no order and the script doesn't wait.
  if (!iface || !SurfaceBelow(UnitWaypoint(args, *iface, waypoint), hit)) return;
  // The group is sent to hit, the point SurfaceBelow found, and not to the waypoint itself.
  MoveScriptGroup(args, *iface, hit, run, wait, queue ? script_order_wait::kQueueBehind : script_order_wait::kReplace,
            plainMove);
}

}  // namespace script_exports
