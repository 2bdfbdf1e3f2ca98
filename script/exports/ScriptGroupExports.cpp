// The script-group exports: the table's own operations, and the commands that
// order each member of a group in turn through the unit exports.
#include "script/BattleScriptInterface.h"
#include "script/ScriptGroupTable.h"
#include "script/ScriptHostTable.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"
#include "script/exports/ScriptExports.h"

namespace {

ScriptGroupTable& Groups() { return ScriptGroupTable::Instance(); }

// Calls fn(unit) for each member the group has now, in slot order. The
// members are copied first: a member's death reported meanwhile (a delete, or
// a handler that runs while a move waits) changes the table under the loop,
// and the loop must still reach exactly the group's own members.
template <typename Fn>
void ForEachMember(const char* name, uint32_t handle, uint32_t group, Fn fn) {
  if (!ScriptArgs(name).Caller(handle)) return;
  uint32_t units[ScriptGroupTable::kMaxUnits];
  const uint32_t count = Groups().CopyMembers(group, units);
  for (uint32_t i = 0; i < count; ++i) fn(units[i]);
}

bool Called(const char* name, uint32_t handle) { return ScriptArgs(name).Caller(handle) != nullptr; }

}  // namespace

namespace script_exports {

void ScriptGroupInitialize(uint32_t handle) {
  if (Called("ScriptGroupInitialize", handle)) Groups().Initialize();
}

bool ScriptGroupCreateGroup(uint32_t handle, uint32_t* group) {
  return Called("ScriptGroupCreateGroup", handle) && group && Groups().CreateGroup(*group);
}

bool ScriptGroupAddUnit(uint32_t handle, uint32_t unit, uint32_t group) {
  return Called("ScriptGroupAddUnit", handle) && Groups().AddUnit(unit, group);
}

bool ScriptGroupFindGroup(uint32_t handle, uint32_t group, uint32_t* position) {
  return Called("ScriptGroupFindGroup", handle) && position && Groups().FindGroup(group, *position);
}

bool ScriptGroupFindUnit(uint32_t handle, uint32_t unit, uint32_t* position, uint32_t* slot) {
  return Called("ScriptGroupFindUnit", handle) && position && slot && Groups().FindUnit(unit, *position, *slot);
}

bool ScriptGroupFindUnitGroup(uint32_t handle, uint32_t unit, uint32_t* group) {
  return Called("ScriptGroupFindUnitGroup", handle) && group && Groups().FindUnitGroup(unit, *group);
}

uint32_t ScriptGroupGetTotalUnits(uint32_t handle, uint32_t group) {
  return Called("ScriptGroupGetTotalUnits", handle) ? Groups().TotalUnits(group) : 0;
}

bool ScriptGroupIsGroupKilled(uint32_t handle, uint32_t group) {
  return Called("ScriptGroupIsGroupKilled", handle) && Groups().IsGroupKilled(group);
}

void ScriptGroupUnitKilled(uint32_t handle, uint32_t unit) {
  if (Called("ScriptGroupUnitKilled", handle)) Groups().UnitKilled(unit);
}

void ScriptGroupRemove(uint32_t handle, uint32_t position) {
  if (Called("ScriptGroupRemove", handle)) Groups().Remove(position);
}

void ScriptGroupRemoveGroup(uint32_t handle, uint32_t group) {
  if (Called("ScriptGroupRemoveGroup", handle)) Groups().RemoveGroup(group);
}

void ScriptGroupDeleteAllUnitsInGroup(uint32_t handle, uint32_t group) {
  ForEachMember("ScriptGroupDeleteAllUnitsInGroup", handle, group, [handle](uint32_t unit) {
    UnitDelete(handle, unit);
    Groups().UnitKilled(unit);
  });
}

void ScriptGroupAttackPlayer(uint32_t handle, uint32_t group, int32_t player) {
  ForEachMember("ScriptGroupAttackPlayer", handle, group,
                [=](uint32_t unit) { UnitAttackPlayerUnit(handle, unit, player, false); });
}

void ScriptGroupAttackBuilding(uint32_t handle, uint32_t group, uint32_t building) {
  ForEachMember("ScriptGroupAttackBuilding", handle, group,
                [=](uint32_t unit) { UnitAttackBuilding(handle, unit, building, false); });
}

void ScriptGroupMoveToWaypoint(uint32_t handle, uint32_t group, uint32_t waypoint, bool run, bool wait, bool queue,
                               bool plainMove) {
  // With wait, each member's move returns when it has arrived: the members
  // set off one after another.
  ForEachMember("ScriptGroupMoveToWaypoint", handle, group,
                [=](uint32_t unit) { UnitMoveWaypoint(handle, unit, waypoint, run, wait, queue, plainMove); });
}

void ScriptGroupGuard(uint32_t handle, uint32_t group) {
  ForEachMember("ScriptGroupGuard", handle, group, [=](uint32_t unit) { UnitStandGuard(handle, unit, false, false); });
}

void ScriptGroupGuardBuilding(uint32_t handle, uint32_t group, uint32_t building) {
  ForEachMember("ScriptGroupGuardBuilding", handle, group,
                [=](uint32_t unit) { UnitGuardBuilding(handle, unit, building, false, false); });
}

void ScriptGroupHideUnits(uint32_t handle, uint32_t group, bool hide) {
  ForEachMember("ScriptGroupHideUnits", handle, group, [=](uint32_t unit) { UnitHide(handle, unit, hide, false); });
}

void ScriptGroupRegisterGroupNearWaypoint(uint32_t handle, uint32_t group, uint32_t waypoint, uint32_t radius) {
  const ScriptHostTable& table = ScriptExports::Table();
  ForEachMember("ScriptGroupRegisterGroupNearWaypoint", handle, group,
                [&](uint32_t unit) { table.RegisterUnitNearWaypoint(handle, unit, waypoint, radius); });
}

}  // namespace script_exports
