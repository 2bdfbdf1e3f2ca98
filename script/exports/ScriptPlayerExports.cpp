// The exports that read and change players: their records, resources, sight,
// forces and alliances, and the neutrality a cinematic imposes and lifts.
// Lockstep simulation apart from the name and the colour.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ai/AIManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/TechniqueManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "foundation/Z_Vector.h"
#include "game/FogOfWar.h"
#include "game/Object.h"
#include "save/ProfileManager.h"
#include "scene/HandleLookups.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"
#include "script/exports/ScriptWorldExports.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrderController.h"

namespace {

constexpr uint32_t kInterfaceTextTable = 23;
// The size of the interface's saved arrays per player. Loops over saved state stop here, and
// SetSavedBit tests against it before it writes.
constexpr uint32_t kSavedSlots = BattleScriptInterface::MAX_CINEMATIC_PLAYERS;
constexpr uint32_t kMaxRevealRadius = 65535;
// The computer players' switches the interface keeps, in its saved order.
constexpr AIPlayer::Switch kSavedSwitches[5] = {AIPlayer::kBuilding, AIPlayer::kFighting, AIPlayer::kTraining,
                                                AIPlayer::kHarvesting, AIPlayer::kWorkerFighting};

// The record of an active player.
Player* ActivePlayer(ScriptArgs& args, int32_t player) {
  if (!args.Player(player)) return nullptr;
  // An inactive player gives null with no report from this function, so the exports built on it
  // then quietly do nothing.
  return PlayerManager::IsPlayerActive(player) ? PlayerManager::GetPlayer(player) : nullptr;
}

// The record of a player slot that holds one, active or not.
Player* RecordOf(ScriptArgs& args, int32_t player) {
  if (!args.Player(player)) return nullptr;
  Player* p = PlayerManager::GetPlayer(player);
  // A record whose index is -1 counts as an empty slot. Activity is not asked for, so a player no
  // longer active can still be read and changed through this path.
  return p && p->index != -1 ? p : nullptr;
}

// The common opening of the record exports: the caller is resolved first, then the slot. Null
// means stop, with nothing changed.
Player* CalledRecord(ScriptArgs& args, uint32_t handle, int32_t player) {
  return args.Caller(handle) ? RecordOf(args, player) : nullptr;
}

// Collects handles, not pointers, and finishes the walk before returning. Callers go on to kill,
// remove or hand over these units, which would disturb a cursor still moving through the player's
// list; a handle can be resolved afresh and skipped if its unit has gone.
std::vector<ObjectHandle> UnitsOf(int32_t player) {
  std::vector<ObjectHandle> handles;
  UnitManager::Cursor cursor = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(player, cursor); u; u = UnitManager::GetNextPlayerUnit(player, cursor))
    handles.push_back(u->GetHandle());
  return handles;
}

// Every unit of the player dies. Killing a unit may destroy it at once (a
// gibbed body leaves nothing behind), so each handle is resolved again
// before the dead state is written.
void KillUnitsOf(int32_t player) {
  // Read once, so that every unit killed by this call carries the same state time.
  const uint32_t now = ScriptWorldServices::GameTime();
  for (const ObjectHandle h : UnitsOf(player)) {
    Unit* u = GetUnitByHandle(h);
    if (!u) continue;
    // A unit already dead or dying is not killed a second time, but it still goes on to have its
    // order state written below.
    if (!u->IsDeadOrDying()) u->Kill(false);
    u = GetUnitByHandle(h);
    if (!u || object_handle::IsInactive(u->GetHandle())) continue;
    u->orderController.state = UnitOrderController::kDying;
    u->orderController.subState = 5;
    u->orderController.stateTime = now;
  }
}

void KillBuildingsOf(int32_t player) {
  // Each building is changed by minus its own hit points, so one with 800 left receives -800
  // whatever its type. The handles are resolved one by one, so a building that went while an
  // earlier one fell is passed over.
  for (const ObjectHandle h : script_exports::BuildingHandlesOf(player))
    if (Building* b = GetBuildingByHandle(h)) b->ChangeHitPoints(-b->GetHitPoints(), false);
}

// Returns whether the pointer is usable, so it can end a chain of conditions. Placed last, it
// reports a missing output only once the player has been found.
bool OutputOrFault(ScriptArgs& args, const void* out) {
  if (!out) args.Fault("no output");
  return out != nullptr;
}

// A reveal radius the fog keeps in 16 bits: larger ones stop at its largest.
float RevealRadius(uint32_t radius) { return float(radius < kMaxRevealRadius ? radius : kMaxRevealRadius); }

void RevealAt(int32_t player, float x, float y, uint32_t radius, bool reveal) {
  FogOfWar& fog = FogOfWar::Instance();
  // Adding and removing cut the radius in the same way. An area added with radius 70000 is stored
  // with 65535, and removing it with 70000 asks for 65535 again, so the two calls still agree.
  if (reveal) fog.AddRevealArea(player, x, y, RevealRadius(radius));
  else fog.RemoveRevealArea(player, x, y, RevealRadius(radius));
}

// The alliance exports' two players: the game's masks take any slot 0..9,
// the interface's saved masks only 0..8.
Player* AlliancePair(ScriptArgs& args, uint32_t handle, int32_t player, int32_t other) {
  // Checks the caller and both slots but not whether either player is active. A result that is not
  // null also proves the caller resolves, which the exports below rely on when they dereference
  // Caller(handle) without a test.
  if (!args.Caller(handle) || !args.Player(player) || !args.Player(other)) return nullptr;
  return PlayerManager::GetPlayer(player);
}

void SetSavedBit(uint32_t* masks, int32_t player, int32_t other, bool on) {
  // Slot 9 has no saved mask, so a change by that player reaches the live record alone. As the
  // other player it needs no such test, since it is just bit 9 of a 32-bit mask.
  if (uint32_t(player) >= kSavedSlots) return;
  // Each player has one mask with a bit for each other slot: player 2 and other 5 touches bit 5,
  // value 32, of masks[2]. The entry of player 5 is not changed.
  if (on) masks[player] |= 1u << other;
  else masks[player] &= ~(1u << other);
}

}  // namespace

namespace script_exports {

// ---- the record ----

void PlayerSetTeamColor(uint32_t handle, int32_t player, uint32_t colour) {
  ScriptArgs args("PlayerSetTeamColor");
  if (!args.Caller(handle)) return;
  // The colour is written straight to the record, and only for an active player; another slot is
  // left as it was.
  if (Player* p = ActivePlayer(args, player)) p->colour = colour;
}

void PlayerGetTeamColor(uint32_t handle, int32_t player, uint32_t* colour) {
  ScriptArgs args("PlayerGetTeamColor");
  if (!args.Caller(handle)) return;
  Player* p = ActivePlayer(args, player);
  // When the player is refused the output is not written, so the script keeps whatever its
  // variable held.
  if (p && OutputOrFault(args, colour)) *colour = p->colour;
}

void PlayerSetPopulationCapacity(uint32_t handle, int32_t player, uint32_t cap) {
  ScriptArgs args("PlayerSetPopulationCapacity");
  if (!args.Caller(handle)) return;
  if (Player* p = ActivePlayer(args, player)) p->SetPopulationCap(cap);
}

void PlayerGetCurrentPopulation(uint32_t handle, int32_t player, uint32_t* population) {
  ScriptArgs args("PlayerGetCurrentPopulation");
  Player* p = CalledRecord(args, handle, player);
  if (p && OutputOrFault(args, population)) *population = p->populationUsed;
}

void PlayerAddTechnique(uint32_t handle, int32_t player, int32_t technique) {
  ScriptArgs args("PlayerAddTechnique");
  if (!args.Caller(handle)) return;
  Player* p = ActivePlayer(args, player);
  if (p && args.InRange(technique, ScriptArgs::kTechniques, "technique")) TechniqueManager::Grant(technique, player);
}

// Only looks the two up, as the scripts that call it expect.
void GainTechnique(uint32_t handle, int32_t player, int32_t technique) {
  ScriptArgs args("GainTechnique");
  // The result of the range check is dropped: a bad technique can be reported, but nothing is
  // granted. PlayerAddTechnique is the export that grants one.
  if (CalledRecord(args, handle, player)) args.InRange(technique, ScriptArgs::kTechniques, "technique");
}

void SetPlayerTechLevel(uint32_t handle, int32_t player, uint32_t level) {
  ScriptArgs args("SetPlayerTechLevel");
  if (Player* p = CalledRecord(args, handle, player)) p->techniqueLevel = int32_t(level);
}

// The name is the interface text itself, copied as it is: never read as a
// format.
void PlayerSetName(uint32_t handle, int32_t player, int32_t text) {
  ScriptArgs args("PlayerSetName");
  Player* p = CalledRecord(args, handle, player);
  // A text of -1 leaves the name as it is and is not reported, while other negative numbers find
  // no record and end in the fault below.
  if (!p || text == -1) return;
  const ValueRecord* record = text >= 0 ? GetInterfaceTextRecord(text) : nullptr;
  if (!record || !record->present) return args.Fault("bad interface text " + std::to_string(text));
  Z_TextTable* table = Z_TextTable::Acquire(kInterfaceTextTable);
  Z_String name;
  // The database record does not hold the words: its first value is the id under which the text
  // table keeps them. The name is replaced only when that lookup succeeds, so a missing text
  // leaves the old name standing.
  if (Z_TextTable::GetText(table, uint32_t(record->value1.Int()), name)) p->name = name;
  // Every path after the acquire comes through here, so the table is released whether or not the
  // text was found. A return added in between would have to release it too.
  if (table) Z_TextTable::Release(table);
}

void PlayerSetNameAsProfileName(uint32_t handle, int32_t player) {
  ScriptArgs args("PlayerSetNameAsProfileName");
  Player* p = CalledRecord(args, handle, player);
  if (!p) return;
  Z_String name;
  ProfileManager::LoadCurrentProfileName(name);
  // The name comes from the profile current on this machine, so it may differ from one machine to
  // the next and must not steer the simulation.
  p->name = name;
}

// The record's copy of its index names the player its score counts for.
void PlayerContributeScoreToAnotherPlayer(uint32_t handle, int32_t player, int32_t other) {
  ScriptArgs args("PlayerContributeScoreToAnotherPlayer");
  Player* p = CalledRecord(args, handle, player);
  // Only the copy changes. The record's own index stays, so the player is still found in its slot
  // and goes on playing as itself.
  if (p && args.Player(other)) p->indexCopy = other;
}

void PlayerOmitPlayerFromScoreReport(uint32_t handle, int32_t player) {
  ScriptArgs args("PlayerOmitPlayerFromScoreReport");
  // The value -1 goes into the copy and not into index: RecordOf takes an index of -1 for an empty
  // slot and would then refuse this player in later calls.
  if (Player* p = CalledRecord(args, handle, player)) p->indexCopy = -1;
}

void PlayerGetNumUnitsLostByPlayer(uint32_t handle, int32_t player, int32_t index, uint32_t* count) {
  ScriptArgs args("PlayerGetNumUnitsLostByPlayer");
  Player* p = CalledRecord(args, handle, player);
  // The index is checked like any other player slot before the statistics are asked for it.
  if (p && args.Player(index) && OutputOrFault(args, count)) *count = p->statistics.GetUnitsLostTo(index);
}

void SetPlayerDead(uint32_t handle, int32_t player, bool dead) {
  ScriptArgs args("SetPlayerDead");
  // Sets or clears the flag and nothing else; units and buildings stay. KillPlayer is the export
  // that destroys them too.
  if (Player* p = CalledRecord(args, handle, player)) p->defeated = dead ? 1 : 0;
}

void KillPlayer(uint32_t handle, int32_t player) {
  ScriptArgs args("KillPlayer");
  Player* p = CalledRecord(args, handle, player);
  if (!p) return;
  // The units are listed inside KillUnitsOf, after the buildings have been dealt with, so the list
  // holds what the player owns at that point and not what it owned when the export was called.
  KillBuildingsOf(player);
  KillUnitsOf(player);
  p->defeated = 1;
}

void KillAllUnitsForPlayer(uint32_t handle, int32_t player) {
  ScriptArgs args("KillAllUnitsForPlayer");
  // Works from the slot number without asking for a record, and does not mark the player defeated.
  if (args.Caller(handle) && args.Player(player)) KillUnitsOf(player);
}

void DeleteAllUnitsForPlayer(uint32_t handle, int32_t player) {
  ScriptArgs args("DeleteAllUnitsForPlayer");
  if (!args.Caller(handle) || !args.Player(player)) return;
  // Units are removed outright here, without the Kill call and dying state that KillUnitsOf uses.
  for (const ObjectHandle h : UnitsOf(player))
    if (Unit* u = GetUnitByHandle(h)) RemoveUnitNow(u);
}

void ConvertPlayer(uint32_t handle, int32_t from, int32_t to) {
  ScriptArgs args("ConvertPlayer");
  // Converting a player to itself is dropped before any work, since every building would otherwise
  // be morphed for nothing.
  if (!args.Caller(handle) || !args.Player(from) || !args.Player(to) || from == to) return;
  for (const ObjectHandle h : UnitsOf(from))
    if (Unit* u = GetUnitByHandle(h)) UnitManager::ChangeUnitOwner(u, to);
  // A building changes hands by being morphed into its own type under the new owner. Handles are
  // gathered first and resolved one at a time, because the owner's set of buildings changes during
  // the loop.
  for (const ObjectHandle h : BuildingHandlesOf(from))
    if (Building* b = GetBuildingByHandle(h)) BuildingManager::MorphBuilding(b, b->GetType(), to, false);
  FogOfWar& fog = FogOfWar::Instance();
  // Both players' sight is marked stale, for units and for buildings: one has lost what it saw
  // with them and the other has gained it.
  for (const int32_t p : {from, to}) {
    fog.InvalidatePlayerUnitLOS(p);
    fog.InvalidatePlayerBuildingLOS(p);
  }
}

// ---- resources ----

void ResourceSetFood(uint32_t handle, int32_t player, uint32_t amount) {
  ScriptArgs args("ResourceSetFood");
  if (Player* p = CalledRecord(args, handle, player)) p->SetFood(amount);
}

void ResourceSetOre(uint32_t handle, int32_t player, uint32_t amount) {
  ScriptArgs args("ResourceSetOre");
  if (Player* p = CalledRecord(args, handle, player)) p->SetOre(amount);
}

void ResourceGetFood(uint32_t handle, int32_t player, uint32_t* amount) {
  ScriptArgs args("ResourceGetFood");
  Player* p = CalledRecord(args, handle, player);
  // The stock is read straight from the record, while setting and adding go through the player's
  // own methods.
  if (p && OutputOrFault(args, amount)) *amount = p->food;
}

void ResourceGetOre(uint32_t handle, int32_t player, uint32_t* amount) {
  ScriptArgs args("ResourceGetOre");
  Player* p = CalledRecord(args, handle, player);
  if (p && OutputOrFault(args, amount)) *amount = p->ore;
}

void ResourceAddFood(uint32_t handle, int32_t player, uint32_t amount) {
  ScriptArgs args("ResourceAddFood");
  if (Player* p = CalledRecord(args, handle, player)) p->AddFood(amount, true);
}

void ResourceAddOre(uint32_t handle, int32_t player, uint32_t amount) {
  ScriptArgs args("ResourceAddOre");
  if (Player* p = CalledRecord(args, handle, player)) p->AddOre(amount, true);
}

void ResourceSetFoodCapacity(uint32_t handle, int32_t player, uint32_t cap) {
  ScriptArgs args("ResourceSetFoodCapacity");
  // Writes the limit alone. Food already held above the new limit is not trimmed by this export.
  if (Player* p = CalledRecord(args, handle, player)) p->foodCap = cap;
}

void ResourceSetOreCapacity(uint32_t handle, int32_t player, uint32_t cap) {
  ScriptArgs args("ResourceSetOreCapacity");
  if (Player* p = CalledRecord(args, handle, player)) p->oreCap = cap;
}

void ResourceAddPower(uint32_t handle, int32_t player, uint32_t amount) {
  ScriptArgs args("ResourceAddPower");
  if (Player* p = CalledRecord(args, handle, player)) p->AddPower(amount);
}

void ResourceGetPower(uint32_t handle, int32_t player, uint32_t* amount) {
  ScriptArgs args("ResourceGetPower");
  Player* p = CalledRecord(args, handle, player);
  if (p && OutputOrFault(args, amount)) *amount = p->powerUnits;
}

// ---- line of sight ----

bool PlayerIsUnitInLOS(uint32_t handle, int32_t player, uint32_t unit) {
  ScriptArgs args("PlayerIsUnitInLOS");
  if (!args.Caller(handle) || !args.Player(player)) return false;
  const Unit* u = GetUnitByHandle(unit);
  // A handle that no longer resolves gives false, so false means either out of sight or gone. The
  // building and object versions below answer in the same way.
  return u && FogOfWar::Instance().IsUnitInLOS(player, u);
}

bool PlayerIsBuildingInLOS(uint32_t handle, int32_t player, uint32_t building) {
  ScriptArgs args("PlayerIsBuildingInLOS");
  if (!args.Caller(handle) || !args.Player(player)) return false;
  const Building* b = GetBuildingByHandle(building);
  return b && FogOfWar::Instance().IsBuildingInLOS(player, b);
}

bool PlayerIsObjectInLOS(uint32_t handle, int32_t player, uint32_t object) {
  ScriptArgs args("PlayerIsObjectInLOS");
  if (!args.Caller(handle) || !args.Player(player)) return false;
  const Object* o = GetObjectByHandle(object);
  return o && FogOfWar::Instance().IsObjectInLOS(player, o);
}

bool PlayerIsPositionInLOS(uint32_t handle, int32_t player, float x, float y, float) {
  ScriptArgs args("PlayerIsPositionInLOS");
  // Sight is tested on the ground plane. The height argument has no name and is not used; a zero
  // stands in its place in the check, so a height that is not finite does not cause a refusal.
  if (!args.Caller(handle) || !args.Player(player) || !args.Finite(x, y, 0.0f, "position")) return false;
  return FogOfWar::Instance().IsPositionInLOS(player, x, y);
}

bool PlayerIsWaypointInLOS(uint32_t handle, int32_t player, uint32_t waypoint) {
  ScriptArgs args("PlayerIsWaypointInLOS");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface || !args.Player(player)) return false;
  // The waypoint is an index into the calling script's own list, which is why the interface has to
  // be resolved first.
  const Z_Vector at = UnitWaypoint(args, *iface, waypoint);
  return FogOfWar::Instance().IsPositionInLOS(player, at.x, at.y);
}

void PlayerRevealLOSAtPosition(uint32_t handle, int32_t player, float x, float y, float, uint32_t radius,
                               bool reveal) {
  ScriptArgs args("PlayerRevealLOSAtPosition");
  // As in PlayerIsPositionInLOS the height is ignored, and only x and y can cause a refusal.
  if (args.Caller(handle) && args.Player(player) && args.Finite(x, y, 0.0f, "position"))
    RevealAt(player, x, y, radius, reveal);
}

void PlayerRevealLOSAtWaypoint(uint32_t handle, int32_t player, uint32_t waypoint, uint32_t radius, bool reveal) {
  ScriptArgs args("PlayerRevealLOSAtWaypoint");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface || !args.Player(player)) return;
  const Z_Vector at = UnitWaypoint(args, *iface, waypoint);
  // The same path as the position export once the waypoint has been turned into a point, including
  // the cut to the largest radius.
  RevealAt(player, at.x, at.y, radius, reveal);
}

void ShareLOS(uint32_t handle, int32_t a, int32_t b, bool share) {
  ScriptArgs args("ShareLOS");
  if (args.Caller(handle) && args.Player(a) && args.Player(b)) FogOfWar::Instance().ShareLOS(a, b, share);
}

// ---- alliances ----

void SetAllianceOn(uint32_t handle, int32_t player, int32_t other) {
  ScriptArgs args("SetAllianceOn");
  Player* p = AlliancePair(args, handle, player, other);
  if (!p) return;
  p->SetAlliedWith(other);
  // The saved mask is changed along with the live one. While a cinematic's neutrality is in force,
  // RestoreAlliances will write the saved masks back over the live ones, so a change made
  // meanwhile would be lost without this.
  SetSavedBit(args.Caller(handle)->SavedAllianceMasks(), player, other, true);
}

void SetAllianceOff(uint32_t handle, int32_t player, int32_t other) {
  ScriptArgs args("SetAllianceOff");
  Player* p = AlliancePair(args, handle, player, other);
  if (!p) return;
  p->SetNotAlliedWith(other);
  p->SetNotNeutralWith(other);
  SetSavedBit(args.Caller(handle)->SavedAllianceMasks(), player, other, false);
}

void SetPlayerNeutralOn(uint32_t handle, int32_t player, int32_t other) {
  ScriptArgs args("SetPlayerNeutralOn");
  Player* p = AlliancePair(args, handle, player, other);
  if (!p) return;
  // Neutrality has a mask of its own, live and saved; this export does not touch the alliance bit.
  p->SetNeutralWith(other);
  SetSavedBit(args.Caller(handle)->SavedNeutralMasks(), player, other, true);
}

void SetPlayerNeutralOff(uint32_t handle, int32_t player, int32_t other) {
  ScriptArgs args("SetPlayerNeutralOff");
  Player* p = AlliancePair(args, handle, player, other);
  if (!p) return;
  // Clears neutrality and leaves any alliance between the two standing.
  p->SetNotNeutralWith(other);
  SetSavedBit(args.Caller(handle)->SavedNeutralMasks(), player, other, false);
}

// Saves the computer players' switches and the players' masks into the interface, then turns the
// switches off and makes the active players allied and neutral to one another. RestoreAlliances
// undoes it from the same arrays. Both cover the slots that have saved entries, so slot 9 takes no
// part.
void MakeEveryoneNeutral(uint32_t handle) {
  ScriptArgs args("MakeEveryoneNeutral");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface) return;
  iface->AlliancesSuspended() = 1;
  DisengageAllUnits(handle);
  ClearAllUnitOrders(handle);
  // This pass finishes before the next one changes anything, so no saved mask can hold a relation
  // imposed by this export.
  for (uint32_t i = 0; i < kSavedSlots; ++i) {
    // Defaults for a slot that is inactive or not a computer player: switches on, masks empty.
    // They overwrite what an earlier cinematic may have left in the arrays.
    for (uint32_t s = 0; s < 5; ++s) iface->SavedAISwitches(s)[i] = 1;
    iface->SavedAllianceMasks()[i] = iface->SavedNeutralMasks()[i] = 0;
    if (!PlayerManager::IsPlayerActive(int32_t(i))) continue;
    const Player* p = PlayerManager::GetPlayer(int32_t(i));
    if (PlayerManager::IsComputerPlayer(int32_t(i)))
      for (uint32_t s = 0; s < 5; ++s) iface->SavedAISwitches(s)[i] = AIManager::IsAISwitchOn(int32_t(i), kSavedSwitches[s]);
    // The masks are copied whole, so a bit for slot 9 is kept even though that slot has no saved
    // entry of its own.
    iface->SavedAllianceMasks()[i] = p->allianceMask;
    iface->SavedNeutralMasks()[i] = p->neutralMask;
  }
  for (int32_t i = 0; i < int32_t(kSavedSlots); ++i) {
    if (!PlayerManager::IsPlayerActive(i)) continue;
    // Switched off through the AI manager directly. The EnableAI exports used for restoring also
    // write the interface's mirror, which this step leaves alone.
    for (const AIPlayer::Switch s : kSavedSwitches) AIManager::EnableAISwitch(i, s, false);
    Player* p = PlayerManager::GetPlayer(i);
    for (int32_t j = 0; j < int32_t(kSavedSlots); ++j) {
      // Pairs are visited from both sides, skipping the player itself and inactive slots. With 0,
      // 1 and 3 active, player 0 is set towards 1 and 3, and later each of those is set towards 0.
      if (j == i || !PlayerManager::IsPlayerActive(j)) continue;
      p->SetAlliedWith(j);
      p->SetNeutralWith(j);
    }
  }
}

void RestoreAlliances(uint32_t handle) {
  ScriptArgs args("RestoreAlliances");
  BattleScriptInterface* iface = args.Caller(handle);
  // The flag set by MakeEveryoneNeutral guards the arrays: without it, a stray call would load
  // masks that no snapshot had filled and wipe out the current alliances.
  if (!iface || !iface->AlliancesSuspended()) return;
  for (int32_t i = 0; i < int32_t(kSavedSlots); ++i) {
    if (!PlayerManager::IsPlayerActive(i)) continue;
    // Through the switch exports, which keep the interface's mirror too.
    if (PlayerManager::IsComputerPlayer(i)) {
      // The rows follow the order of kSavedSwitches: building, fighting, training, harvesting,
      // worker fighting. The five calls below depend on it, so a change to that list must be
      // matched here.
      const uint8_t* const saved[5] = {iface->SavedAISwitches(0), iface->SavedAISwitches(1), iface->SavedAISwitches(2),
                                       iface->SavedAISwitches(3), iface->SavedAISwitches(4)};
      EnableAIBuilding(handle, i, saved[0][i] != 0);
      EnableAIFighting(handle, i, saved[1][i] != 0);
      EnableAITraining(handle, i, saved[2][i] != 0);
      EnableAIHarvesting(handle, i, saved[3][i] != 0);
      EnableAIWorkerFighting(handle, i, saved[4][i] != 0);
    }
    Player* p = PlayerManager::GetPlayer(i);
    // The whole mask is replaced, which drops the imposed bits and brings back the earlier ones in
    // one step, with any change the alliance exports saved in the meantime. A player who was
    // inactive at the snapshot and is active now gets the default of 0, plus such changes.
    p->allianceMask = iface->SavedAllianceMasks()[i];
    p->neutralMask = iface->SavedNeutralMasks()[i];
  }
  // Cleared last, once the live records are back, so that a second restore returns at the top and
  // does not undo later changes.
  iface->AlliancesSuspended() = 0;
}

}  // namespace script_exports
