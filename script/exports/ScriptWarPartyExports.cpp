// The exports through which a mission script raises war parties of a
// computer player, fills them, sets what they attack, deploys them and gives
// them its own orders. Each checks the player and the party and hands the
// request to the computer player. Lockstep simulation.
#include <cstdint>
#include <cstdio>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "ai/WarPartyManager.h"
#include "ai/warparty/AttackFocusEntry.h"
#include "ai/warparty/WarParty.h"
#include "ai/warparty/WarPartyOrder.h"
#include "ai/warparty/WarPartyOrderPool.h"
#include "buildings/Building.h"
#include "foundation/Z_Vector.h"
#include "game/Object.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptAIControl.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"
#include "units/Unit.h"

namespace {

// The same 32 bits as an int32_t of -1. Create writes it to the script's output before it looks up
// the player, and PartyOf turns it away without raising a fault.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Goes into WarPartySpec::source for the parties that Create makes.
constexpr int32_t kScriptSource = 2;
// The focus types a party's attack focus list understands.
constexpr int32_t kFocusTypes = AI_FOCUS_OWNED_LAST + 1;

// -1 (any) or a type of the table.
bool AnyOrInRange(ScriptArgs& args, int32_t type, int32_t count, const char* what) {
  // The -1 is let through before the range check, so InRange is asked only about a type the script
  // really named.
  return type == -1 || args.InRange(type, count, what);
}

// Simulation time and not the machine's clock: in lockstep the machines must hand the same value
// to the party, or their battles would drift apart.
uint32_t Now() { return ScriptWorldServices::GameTime(); }

// The party of the usual checks; none for the id -1, an id no party has, or
// a party disbanded and not yet given back to the pool.
WarParty* PartyOf(ScriptArgs& args, int32_t player, uint32_t id) {
  // Leaves before the player is looked at, so a script can go on passing the id of a creation that
  // failed and its calls simply do nothing.
  if (id == kNone) return nullptr;
  AIPlayer* ai = script_exports::UsualAIPlayer(args, player);
  // The script holds the id unsigned; the cast undoes the conversion Create made when it handed
  // out party->id.
  WarParty* party = ai ? ai->warParties.FindWarParty(int32_t(id)) : nullptr;
  // A party flagged free counts as absent even when the search still finds it, so units and orders
  // cannot reach a disbanded party through this check.
  return party && !party->free ? party : nullptr;
}

// The calling script's interface goes to iface when given.
WarParty* CalledParty(ScriptArgs& args, uint32_t handle, int32_t player, uint32_t id,
                      BattleScriptInterface** iface = nullptr) {
  // The interface is stored before the null test, so iface is written even when no party is
  // returned. A returned party implies a caller that is not null, which is why the exports may
  // dereference iface once they have checked the party alone.
  BattleScriptInterface* caller = args.Caller(handle);
  if (iface) *iface = caller;
  return caller ? PartyOf(args, player, id) : nullptr;
}

// Deploying needs a party not yet deployed; orders need a deployed one.
WarParty* Undeployed(ScriptArgs& args, uint32_t handle, int32_t player, uint32_t id) {
  // A party that is already deployed gives null and no fault is raised for it here, so a second
  // deploy call does nothing.
  WarParty* party = CalledParty(args, handle, player, id);
  return party && !party->deployed ? party : nullptr;
}
// The counterpart of Undeployed: a party in use is returned by exactly one of the two. An order
// given before the deployment is therefore dropped and not kept for later, so a script has to
// create, deploy and then order. The interface may be set although null is returned; test the
// party.
WarParty* Deployed(ScriptArgs& args, uint32_t handle, int32_t player, uint32_t id,
                   BattleScriptInterface** iface = nullptr) {
  WarParty* party = CalledParty(args, handle, player, id, iface);
  return party && party->deployed ? party : nullptr;
}

// A queued order joins the end of the party's queue; any other replaces it.
uint32_t Mode(bool queue) { return queue ? 0u : 1u; }

// The trace lists the orders a script gives its parties.
void TraceOrder(const WarParty& party, int32_t type, bool a, bool b, bool queue) {
  // Even with the widest integers the line stays near 90 characters, and snprintf would cut a
  // longer one short instead of overrunning the buffer.
  char text[128];
  // A party without an owner is traced as player -1. The callers trace after issuing, so the count
  // shows the queue as the order left it, not as the order found it.
  std::snprintf(text, sizeof text, "player %d party %d order %d flags %d %d mode %u, %u queued",
                party.owner ? party.owner->playerIndex : -1, party.id, type, a ? 1 : 0, b ? 1 : 0, Mode(queue),
                party.queue.orders.Count());
  ScriptWorldServices::Trace("script war party", text);
}

// The fourth component is set to 1 whatever the waypoint carries, so waypoints, scene objects and
// raw script coordinates reach the party in the same form.
Z_Vector WaypointAt(ScriptArgs& args, BattleScriptInterface& iface, uint32_t waypoint) {
  const Z_Vector at = script_exports::UnitWaypoint(args, iface, waypoint);
  return Z_Vector{at.x, at.y, at.z, 1.0f};
}

// The result is a copy taken at the moment of the call: a target that moves afterwards does not
// change the point already handed over.
Z_Vector PositionOf(const SceneObject& target) {
  return Z_Vector{target.position.x, target.position.y, target.position.z, 1.0f};
}

// Targets of the guard and attack orders: living units, standing buildings,
// objects not destroyed.
Unit* LivingTarget(ScriptArgs& args, uint32_t unit) {
  // LiveUnit alone is not enough here, because the unit's handle is tested for being inactive as
  // well. An inactive unit gives null without a further fault.
  Unit* u = args.LiveUnit(unit);
  return u && !object_handle::IsInactive(u->GetHandle()) ? u : nullptr;
}
// A destroyed building can still come back from LiveBuilding, so it is tested separately. Unlike
// an inactive unit in LivingTarget it is reported, through Gone, before null is returned.
Building* StandingTarget(ScriptArgs& args, uint32_t building) {
  Building* b = args.LiveBuilding(building);
  if (b && b->IsDestroyed()) {
    args.Gone(building);
    return nullptr;
  }
  return b;
}

// The shared body of the creation exports; name is the export's own, so that faults carry it, and
// type goes unchanged into the party's spec. The id is set to none first and replaced only once a
// party exists, so a refused player or a failed Create leaves the script with an id that later
// calls ignore.
void Create(const char* name, uint32_t handle, int32_t player, uint32_t* id, int32_t type) {
  ScriptArgs args(name);
  if (!args.Caller(handle)) return;
  // Tested before the first write through id, which follows at once.
  if (!id) return args.Fault("no output");
  *id = kNone;
  AIPlayer* ai = script_exports::UsualAIPlayer(args, player);
  if (!ai) return;
  // The party is made on what the computer player knows this very moment.
  AIManager::ForceAIUpdate(player, Now());
  // The update above has to come before this call, since the party is built from the computer
  // player's current knowledge. When null comes back the script keeps the none id.
  WarParty* party = ai->warParties.Create();
  if (!party) return;
  *id = uint32_t(party->id);
  // Reset gives the spec's fields their starting values before two of them are set; without it the
  // others would depend on how a fresh WarPartySpec is constructed. SetSpec comes last because it
  // takes the finished spec.
  WarPartySpec spec;
  spec.Reset();
  spec.source = kScriptSource;
  spec.type = type;
  party->SetSpec(spec);
}

}  // namespace

namespace script_exports {

// ---- creation ----

void CreateAssaultWarParty(uint32_t handle, int32_t player, uint32_t* id) {
  Create("CreateAssaultWarParty", handle, player, id, 0);
}
void CreateAssaultFlankWarParty(uint32_t handle, int32_t player, uint32_t* id) {
  Create("CreateAssaultFlankWarParty", handle, player, id, 1);
}
void CreateChargeWarParty(uint32_t handle, int32_t player, uint32_t* id) {
  Create("CreateChargeWarParty", handle, player, id, 2);
}
void CreateRaidingWarParty(uint32_t handle, int32_t player, uint32_t* id) {
  Create("CreateRaidingWarParty", handle, player, id, 3);
}
void CreateRaidFlankWarParty(uint32_t handle, int32_t player, uint32_t* id) {
  Create("CreateRaidFlankWarParty", handle, player, id, 4);
}
void CreateAssaultDoubleFlankWarParty(uint32_t handle, int32_t player, uint32_t* id) {
  Create("CreateAssaultDoubleFlankWarParty", handle, player, id, 5);
}
// The type numbers jump from 5 to 10 here. They are handed on as they stand, so renumbering them
// to close the gap would change which kind of party is requested.
void CreateRaidFixWarParty(uint32_t handle, int32_t player, uint32_t* id) {
  Create("CreateRaidFixWarParty", handle, player, id, 10);
}
void CreateScoutWarParty(uint32_t handle, int32_t player, uint32_t* id) {
  Create("CreateScoutWarParty", handle, player, id, 11);
}

// There is no such party to make: the id always says none.
void CreateRaidDistractWarParty(uint32_t handle, int32_t, uint32_t* id) {
  // The caller and the output are checked as in Create, but the player is not looked at. Since the
  // id is none, calls that add units to this party or order it end quietly in PartyOf.
  ScriptArgs args("CreateRaidDistractWarParty");
  if (!args.Caller(handle)) return;
  if (!id) return args.Fault("no output");
  *id = kNone;
}

// ---- members and the attack focus ----

void AddUnitToWarParty(uint32_t handle, int32_t player, uint32_t id, uint32_t unit) {
  // The party is resolved before the unit, so a bad unit is looked at only when there is a party
  // to join. The deployed flag is not asked for: this export passes units on both before and after
  // the deployment.
  ScriptArgs args("AddUnitToWarParty");
  WarParty* party = CalledParty(args, handle, player, id);
  if (!party) return;
  if (Unit* u = LivingTarget(args, unit)) party->AddUnit(*u);
}

// The output is written only on success. For an id without a party *count keeps its old value, not
// 0, so a script should set it before the call.
void AIWarPartyGetNumUnits(uint32_t handle, int32_t player, uint32_t id, uint32_t* count) {
  ScriptArgs args("AIWarPartyGetNumUnits");
  WarParty* party = CalledParty(args, handle, player, id);
  if (!party) return;
  if (!count) return args.Fault("no output");
  *count = uint32_t(party->GetNumUnits());
}

// Accepts a deployed party as well as an undeployed one. Deleting an id that PartyOf no longer
// finds, or whose party is flagged free, does nothing.
void AIWarPartyDeleteWarParty(uint32_t handle, int32_t player, uint32_t id) {
  ScriptArgs args("AIWarPartyDeleteWarParty");
  if (WarParty* party = CalledParty(args, handle, player, id)) party->Delete();
}

// The deployed flag plays no part in the focus list exports; a party in use is enough.
void ClearWarPartyAttackFocusList(uint32_t handle, int32_t player, uint32_t id) {
  ScriptArgs args("ClearWarPartyAttackFocusList");
  if (WarParty* party = CalledParty(args, handle, player, id)) party->ClearAttackFocusList();
}

void ResetWarPartyAttackFocusList(uint32_t handle, int32_t player, uint32_t id) {
  ScriptArgs args("ResetWarPartyAttackFocusList");
  if (WarParty* party = CalledParty(args, handle, player, id)) party->ResetAttackFocusList();
}

// The value is the player an owned focus type (14..27) requires; a unit or
// building type of -1 stands for any.
void AddWarPartyAttackFocusType(uint32_t handle, int32_t player, uint32_t id, int32_t focus, uint32_t value,
                                int32_t unitType, int32_t buildingType) {
  ScriptArgs args("AddWarPartyAttackFocusType");
  // The caller and the three types are checked before the party is looked up, so they are checked
  // even when the id names no party. With the owned types ending at 27, kFocusTypes is 28.
  if (!args.Caller(handle) || !args.InRange(focus, kFocusTypes, "focus type") ||
      !AnyOrInRange(args, unitType, ScriptArgs::kUnitTypes, "unit type") ||
      !AnyOrInRange(args, buildingType, ScriptArgs::kBuildingTypes, "building type"))
    return;
  WarParty* party = PartyOf(args, player, id);
  if (!party) return;
  // The entry is built on the stack and filled completely from the arguments. The value is
  // converted to signed, so 0xFFFFFFFF is stored as player -1.
  AttackFocusEntry entry;
  entry.type = focus;
  entry.player = int32_t(value);
  entry.unitType = unitType;
  entry.buildingType = buildingType;
  party->AddAttackFocusType(entry);
}

// ---- deploying ----

// A point the party cannot stand on moves to the nearest free passable one
// within 35; with none, or without a region there, the party disbands.
void DeployWarPartyToPosition(uint32_t handle, int32_t player, uint32_t id, float x, float y, float z) {
  // The coordinates come straight from the script, so they are checked for NaN and infinity before
  // the party is looked up; either would spoil the search for a free point. This is why the
  // deployed test is written out here instead of going through Undeployed.
  ScriptArgs args("DeployWarPartyToPosition");
  if (!args.Caller(handle) || !args.Finite(x, y, z, "deploy point")) return;
  if (WarParty* party = PartyOf(args, player, id); party && !party->deployed)
    party->DeployToPosition(Z_Vector{x, y, z, 1.0f}, Now());
}

void DeployWarPartyToUnit(uint32_t handle, int32_t player, uint32_t id, uint32_t unit) {
  ScriptArgs args("DeployWarPartyToUnit");
  WarParty* party = Undeployed(args, handle, player, id);
  if (!party) return;
  // AnyUnit is used where the guard and attack orders ask for LivingTarget, because the unit
  // serves only as a place. The party is sent to where the unit is now and does not follow it.
  if (const Unit* u = args.AnyUnit(unit)) party->DeployToPosition(PositionOf(*u), Now());
}

void DeployWarPartyToBuilding(uint32_t handle, int32_t player, uint32_t id, uint32_t building) {
  ScriptArgs args("DeployWarPartyToBuilding");
  WarParty* party = Undeployed(args, handle, player, id);
  if (!party) return;
  // Only the position is read, so the IsDestroyed test of StandingTarget is not applied here.
  if (const Building* b = args.LiveBuilding(building)) party->DeployToPosition(PositionOf(*b), Now());
}

void DeployWarPartyToObject(uint32_t handle, int32_t player, uint32_t id, uint32_t object) {
  ScriptArgs args("DeployWarPartyToObject");
  WarParty* party = Undeployed(args, handle, player, id);
  if (!party) return;
  if (const Object* o = args.LiveObject(object)) party->DeployToPosition(PositionOf(*o), Now());
}

void DeployWarPartyToWayPoint(uint32_t handle, int32_t player, uint32_t id, uint32_t waypoint) {
  ScriptArgs args("DeployWarPartyToWayPoint");
  // The waypoint is looked up through the script's interface, which Undeployed does not hand out,
  // so its steps are written out here. The waypoint is resolved only once the party is known to be
  // undeployed.
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface) return;
  WarParty* party = PartyOf(args, player, id);
  if (party && !party->deployed) party->DeployToPosition(WaypointAt(args, *iface, waypoint), Now());
}

// The first target of the party's focus list near its leader; the third
// value is not used.
void DeployWarPartyToPlayerID(uint32_t handle, int32_t player, uint32_t id, uint32_t) {
  // No target is passed on, so the party's attack focus list has to be filled before this call if
  // it is to steer the choice.
  ScriptArgs args("DeployWarPartyToPlayerID");
  if (WarParty* party = Undeployed(args, handle, player, id)) party->DeployToNearestTarget(Now());
}

void DeployWarPartyToLargestThreat(uint32_t handle, int32_t player, uint32_t id) {
  // Only the time is handed over; the choice of the threat is left to the party.
  ScriptArgs args("DeployWarPartyToLargestThreat");
  if (WarParty* party = Undeployed(args, handle, player, id)) party->DeployToLargestThreat(Now());
}

// ---- orders to a deployed party (the script's own, scripted flag set) ----

void AIWarPartyConvergeWaypoint(uint32_t handle, int32_t player, uint32_t id, uint32_t waypoint, bool a, bool b,
                                bool queue) {
  // The pattern of the waypoint orders: find the deployed party, issue, then trace. The flags a
  // and b go through untouched, Mode turns queue into 0 (append) or 1 (replace), and the closing 1
  // is the scripted flag.
  ScriptArgs args("AIWarPartyConvergeWaypoint");
  BattleScriptInterface* iface = nullptr;
  WarParty* party = Deployed(args, handle, player, id, &iface);
  if (!party) return;
  WarPartyOrderPool::IssueConverge(*party, WaypointAt(args, *iface, waypoint), a, b, Mode(queue), 1);
  TraceOrder(*party, WarPartyOrder::kConverge, a, b, queue);
}

void AIWarPartyMoveToWaypoint(uint32_t handle, int32_t player, uint32_t id, uint32_t waypoint, bool a, bool b,
                              bool queue) {
  // With queue true this move waits behind the orders already queued; with false it takes their
  // place, so a route of several waypoints needs queue set from its second move on.
  ScriptArgs args("AIWarPartyMoveToWaypoint");
  BattleScriptInterface* iface = nullptr;
  WarParty* party = Deployed(args, handle, player, id, &iface);
  if (!party) return;
  WarPartyOrderPool::IssueMove(*party, WaypointAt(args, *iface, waypoint), a, b, Mode(queue), 1);
  TraceOrder(*party, WarPartyOrder::kMove, a, b, queue);
}

void AIWarPartyAttackWithFocus(uint32_t handle, int32_t player, uint32_t id, uint32_t waypoint, float radius, bool a,
                               bool b, bool queue) {
  ScriptArgs args("AIWarPartyAttackWithFocus");
  BattleScriptInterface* iface = args.Caller(handle);
  // The radius must be finite before its sign is tested: NaN < 0 is false, so NaN would pass the
  // next line. A radius of 0 is accepted. Both tests come before the party lookup, so a bad radius
  // is reported even for a party that is not deployed.
  if (!iface || !args.Finite(radius, "focus radius")) return;
  if (radius < 0.0f) return args.Fault("negative focus radius");
  WarParty* party = PartyOf(args, player, id);
  if (!party || !party->deployed) return;
  WarPartyOrderPool::IssueAttackWithFocus(*party, WaypointAt(args, *iface, waypoint), radius, a, b, Mode(queue), 1);
  TraceOrder(*party, WarPartyOrder::kAttackWithFocus, a, b, queue);
}

void AIWarPartyPatrol(uint32_t handle, int32_t player, uint32_t id, uint32_t waypoint, bool a, bool b, bool queue) {
  // One call carries one waypoint; further patrol points take further calls with queue set.
  ScriptArgs args("AIWarPartyPatrol");
  BattleScriptInterface* iface = nullptr;
  WarParty* party = Deployed(args, handle, player, id, &iface);
  if (!party) return;
  WarPartyOrderPool::IssuePatrol(*party, WaypointAt(args, *iface, waypoint), a, b, Mode(queue), 1);
  TraceOrder(*party, WarPartyOrder::kPatrol, a, b, queue);
}

void AIWarPartyGuardUnit(uint32_t handle, int32_t player, uint32_t id, uint32_t unit, bool a, bool b, bool queue) {
  ScriptArgs args("AIWarPartyGuardUnit");
  WarParty* party = Deployed(args, handle, player, id);
  if (!party) return;
  // The order receives the unit itself, not a copied position. If the unit is refused, nothing is
  // issued or traced, and the orders already queued stay, even with queue false.
  if (const Unit* u = LivingTarget(args, unit)) {
    WarPartyOrderPool::IssueGuardTarget(*party, *u, a, b, Mode(queue), 1);
    TraceOrder(*party, WarPartyOrder::kGuardTarget, a, b, queue);
  }
}

void AIWarPartyGuardBuilding(uint32_t handle, int32_t player, uint32_t id, uint32_t building, bool a, bool b,
                             bool queue) {
  ScriptArgs args("AIWarPartyGuardBuilding");
  WarParty* party = Deployed(args, handle, player, id);
  if (!party) return;
  // Shares IssueGuardTarget and the kGuardTarget trace with the unit form, so the trace alone does
  // not tell a guarded building from a guarded unit.
  if (const Building* t = StandingTarget(args, building)) {
    WarPartyOrderPool::IssueGuardTarget(*party, *t, a, b, Mode(queue), 1);
    TraceOrder(*party, WarPartyOrder::kGuardTarget, a, b, queue);
  }
}

void AIWarPartyGuardObject(uint32_t handle, int32_t player, uint32_t id, uint32_t object, bool a, bool b,
                           bool queue) {
  ScriptArgs args("AIWarPartyGuardObject");
  WarParty* party = Deployed(args, handle, player, id);
  if (!party) return;
  // Unlike units and buildings, an object is guarded by its position: the order holds the point
  // where the object was at the call and keeps no tie to the object.
  if (const Object* o = args.LiveObject(object)) {
    WarPartyOrderPool::IssueGuardPosition(*party, PositionOf(*o), a, b, Mode(queue), 1);
    TraceOrder(*party, WarPartyOrder::kGuardPosition, a, b, queue);
  }
}

void AIWarPartyGuardWaypoint(uint32_t handle, int32_t player, uint32_t id, uint32_t waypoint, bool a, bool b,
                             bool queue) {
  // Issues the same order kind as AIWarPartyGuardObject, with the waypoint's position as the
  // point.
  ScriptArgs args("AIWarPartyGuardWaypoint");
  BattleScriptInterface* iface = nullptr;
  WarParty* party = Deployed(args, handle, player, id, &iface);
  if (!party) return;
  WarPartyOrderPool::IssueGuardPosition(*party, WaypointAt(args, *iface, waypoint), a, b, Mode(queue),
                                        1);
  TraceOrder(*party, WarPartyOrder::kGuardPosition, a, b, queue);
}

void AIWarPartyAttackUnit(uint32_t handle, int32_t player, uint32_t id, uint32_t unit, bool a, bool b, bool queue) {
  ScriptArgs args("AIWarPartyAttackUnit");
  WarParty* party = Deployed(args, handle, player, id);
  if (!party) return;
  // The target is checked only at the time of issue. A queued attack may start much later, so this
  // check says nothing about the unit's state by then.
  if (const Unit* u = LivingTarget(args, unit)) {
    WarPartyOrderPool::IssueAttackUnit(*party, *u, a, b, Mode(queue), 1);
    TraceOrder(*party, WarPartyOrder::kAttackUnit, a, b, queue);
  }
}

void AIWarPartyAttackBuilding(uint32_t handle, int32_t player, uint32_t id, uint32_t building, bool a, bool b,
                              bool queue) {
  ScriptArgs args("AIWarPartyAttackBuilding");
  WarParty* party = Deployed(args, handle, player, id);
  if (!party) return;
  // A destroyed building is reported by StandingTarget and the party's queue is left as it was.
  if (const Building* t = StandingTarget(args, building)) {
    WarPartyOrderPool::IssueAttackBuilding(*party, *t, a, b, Mode(queue), 1);
    TraceOrder(*party, WarPartyOrder::kAttackBuilding, a, b, queue);
  }
}

void AIWarPartyAttackObject(uint32_t handle, int32_t player, uint32_t id, uint32_t object, bool a, bool b,
                            bool queue) {
  ScriptArgs args("AIWarPartyAttackObject");
  WarParty* party = Deployed(args, handle, player, id);
  if (!party) return;
  // Here the object itself goes into the order, whereas guarding an object passes only its
  // position.
  if (const Object* o = args.LiveObject(object)) {
    WarPartyOrderPool::IssueAttackObject(*party, *o, a, b, Mode(queue), 1);
    TraceOrder(*party, WarPartyOrder::kAttackObject, a, b, queue);
  }
}

void AIWarPartyWaitForOrders(uint32_t handle, int32_t player, uint32_t id, bool queue) {
  // This order takes no target and no flags, so both flags are traced as 0. With queue false it
  // replaces what the party was told before; with true it comes after it.
  ScriptArgs args("AIWarPartyWaitForOrders");
  WarParty* party = Deployed(args, handle, player, id);
  if (!party) return;
  WarPartyOrderPool::IssueWaitForOrders(*party, Mode(queue), 1);
  TraceOrder(*party, WarPartyOrder::kWaitForOrders, false, false, queue);
}

// Takes neither a mode nor the scripted flag. The trace shows it as kWait with mode 1, so a kWait
// line from this file means a clear. An undeployed party is passed over, as with the orders.
void AIWarPartyClearOrders(uint32_t handle, int32_t player, uint32_t id) {
  ScriptArgs args("AIWarPartyClearOrders");
  WarParty* party = Deployed(args, handle, player, id);
  if (!party) return;
  WarPartyOrderPool::IssueClear(*party);
  TraceOrder(*party, WarPartyOrder::kWait, false, false, false);
}

}  // namespace script_exports
