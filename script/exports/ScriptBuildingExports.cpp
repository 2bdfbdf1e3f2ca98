// The exports that create, remove, change and count buildings and edit what a
// building type offers. Lockstep simulation apart from the flash and the
// animations' looks: each runs inside a script's call on the main thread.
#include <cmath>
#include <cstdint>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingCommandTable.h"
#include "buildings/BuildingManager.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "buildings/CorruptionManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/VisualBuilding.h"
#include "control/SelectionManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Rect.h"
#include "foundation/Z_Vector.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/Object.h"
#include "render/Z_Animation.h"
#include "render/Z_ModelData.h"
#include "render/Z_ModelInstance.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"
#include "script/exports/ScriptWorldExports.h"
#include "units/UnitServices.h"

namespace {

using script_exports::UnitWaypoint;

// Answers for a missing building, a missing linked resource or an owner that cannot be told; a
// script that reads it as signed sees -1.
constexpr uint32_t kNoBuildingId = 0xFFFFFFFFu;
// Sets 0 to 32 pass the bound in PlayModelAnimation; other numbers are ignored there.
constexpr int32_t kAnimationSets = 33;
// The battle's switch for damage to every building; on at each battle's start.

// The building of the handle inside its script's call; with live, only one
// that is not destroyed.
Building* CalledBuilding(ScriptArgs& args, uint32_t handle, uint32_t building, bool live = true) {
  // The caller is checked before the building, so a call from outside the running script reports
  // nothing. An export that uses this helper needs no Caller of its own unless it wants the
  // interface.
  if (!args.Caller(handle)) return nullptr;
  Building* b = args.LiveBuilding(building);
  // LiveBuilding has already reported a handle without a building; only the destroyed case is
  // reported here, so each refusal gives one report. Exports that must still reach a destroyed
  // building pass false for live.
  if (b && live && b->IsDestroyed()) {
    args.Gone(building);
    return nullptr;
  }
  return b;
}

bool BuildingType(ScriptArgs& args, int32_t type) {
  // The range comes first because the record is looked up by this number. A number in range may
  // still have no present record, which is the second refusal; exports that only count or edit the
  // command table check the range alone.
  if (!args.InRange(type, ScriptArgs::kBuildingTypes, "building type")) return false;
  const BuildingTypeRecord* r = GetBuildingTypeRecord(type);
  if (r && r->present) return true;
  args.Fault("bad building type " + std::to_string(type));
  return false;
}

// Each building of the player, taken before any of them changes: removing,
// killing or handing one over edits the very list being walked.
std::vector<ObjectHandle> BuildingsOf(int32_t player) {
  std::vector<ObjectHandle> handles;
  BuildingManager::Cursor cursor = nullptr;
  // The cursor starts null and belongs to this walk; FirstBuildingOfPlayer and
  // NextBuildingOfPlayer carry the position in it. Handles are stored rather than pointers, so a
  // caller can look each one up again and notice a building that has gone since.
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, cursor); b;
       b = BuildingManager::NextBuildingOfPlayer(player, cursor))
    handles.push_back(b->GetHandle());
  return handles;
}

uint32_t CreateBuildingAt(ScriptArgs& args, int32_t type, int32_t player, float x, float y, float angle, bool complete,
                  bool revealed) {
  // Everything is checked before anything is created, so a refused call leaves the world as it
  // was. The angle takes the third place of the three-float check, as the height is not an
  // argument.
  if (!BuildingType(args, type) || !args.Player(player) || !args.Finite(x, y, angle, "placement")) return kNoBuildingId;
  Z_Quaternion rotation;
  // The axis is negative z, so an angle of 90 is the same turn as -90 about positive z.
  Z_Quaternion::FromAxisAngleDegrees(0.0f, 0.0f, -1.0f, rotation, angle);
  // Scripts give only x and y; the building is set on the terrain's height at that point.
  const Z_Vector at{x, y, UnitServices::TerrainHeight(x, y), 1.0f};
  Building* b = BuildingManager::CreateBuilding(type, player, at, rotation, complete);
  // The manager may decline to create the building; housing and health are given only after this
  // test.
  if (!b) return kNoBuildingId;
  // An unfinished building gets its housing when its construction completes;
  // one created complete never passes that step, so it is given here.
  if (complete) {
    const int32_t housing = b->GetTypeRecord()->housing;
    // The cap grows only when the player exists and the type has housing, so the cast to unsigned
    // never sees a negative number.
    if (Player* p = PlayerManager::GetPlayer(player); p && housing > 0) p->AddPopulationCap(uint32_t(housing));
    b->AddHealth(float(b->GetMaxHitPoints()), false);
  }
  // Applied for false as well, so the shown mark is set or cleared explicitly for each new
  // building.
  script_exports::SetBuildingRevealed(*b, revealed);
  return b->GetHandle();
}

// The animation procedure buildings and objects share: an explicit variant
// of the set, else the set's chosen one, and never a restart of what plays.
void PlayModelAnimation(Z_ModelInstance& model, int32_t set, int32_t variant, int32_t setCount) {
  // The range is tested before the model is asked about the set, and the model data before it is
  // read. A set the model lacks is ignored without a report.
  if (set < 0 || set >= setCount || !model.HasAnimationSet(set) || !model.GetModelData()) return;
  const Z_AnimationSet* s = model.GetModelData()->GetAnimationSet(uint32_t(set));
  if (!s) return;
  const uint32_t now = ScriptWorldServices::GameTime();
  // A variant outside the list is not refused: with three variants, 5 falls through to the set's
  // own choice just as -1 does. The sign is tested before the cast to size_t, which would turn a
  // negative number into a huge one.
  if (variant != -1 && variant >= 0 && size_t(variant) < s->variants.size()) {
    // Set and variant must both match to count as already playing, so asking for another variant
    // of the running set does start it.
    if (model.GetAnimationSet() == set && model.GetAnimationVariant() == variant) return;
    model.PlayAnimation(set, variant, now, false, false, false, false);
    return;
  }
  // With no usable variant given, whichever variant of this set is playing is left to run on.
  if (model.GetAnimationSet() == set) return;
  int32_t chosen = 0;
  // Variant 0 is the default; a random one is drawn only when the set carries this flag and has
  // more than one variant. A negative draw means there is nothing to play.
  if ((s->flags & 2u) && s->variants.size() > 1) chosen = model.ChooseRandomAnimation(s);
  if (chosen < 0) return;
  model.PlayAnimation(set, chosen, now, false, false, false, false);
}

// The radius searches over the building index.
struct BuildingRadiusSearch {
  // The squared radius is stored so that the visitor can compare squared distances without a
  // square root. It must come from the same radius that is handed to SearchBuildings.
  float x = 0.0f, y = 0.0f, radiusSquared = 0.0f;
  // The type is read only in first mode. A player of -1 stands for every owner, but only in
  // counting mode.
  int32_t type = -1, player = -1;
  // Chooses between the two searches: false counts all matches, true stops at the first one.
  bool first = false;
  // A count that starts at 0, or in first mode a handle. A first-mode caller must set it to
  // kNoBuildingId beforehand, or a search without a match would answer 0.
  uint32_t result = 0;
};

// Called by the spatial index for each entry in the rectangle; user is the BuildingRadiusSearch
// that SearchBuildings passed. Returning true goes on to the next entry, false ends the search.
bool BuildingRadiusVisit(uint32_t value, void* user) {
  BuildingRadiusSearch& s = *static_cast<BuildingRadiusSearch*>(user);
  // The index value is masked down to its pool slot, and the slot may be empty.
  const Building* b = BuildingManager::Slot(value & object_handle::kSlotMask);
  if (!b || b->IsInactive() || b->IsDestroyed()) return true;
  // First mode needs both type and owner to match exactly; counting mode ignores the type and
  // compares the owner only when one was given.
  if (s.first ? (b->GetType() != s.type || b->GetOwner() != s.player)
              : (s.player != -1 && b->GetOwner() != s.player))
    return true;
  // The rectangle takes in corners that lie outside the circle: with radius 10 a building at
  // offset 8, 8 is in the square, but 64 + 64 = 128 exceeds 100 and it is passed over. Height
  // plays no part, and a building exactly on the radius counts.
  const float dx = b->position.x - s.x, dy = b->position.y - s.y;
  if (dx * dx + dy * dy > s.radiusSquared) return true;
  if (s.first) {
    s.result = b->GetHandle();
    return false;
  }
  ++s.result;
  return true;
}

uint32_t SearchBuildings(BuildingRadiusSearch& s, float radius) {
  // The sign must be tested on the radius itself, since -5 squares to 25 and would look valid to
  // the visitor. A negative radius leaves the result at its starting value: 0 for a count, or
  // whatever first mode preset.
  if (radius >= 0.0f) {
    const Z_Rect rect{s.x - radius, s.y - radius, s.x + radius, s.y + radius};
    SpatialIndexes::Get(SpatialIndexes::kBuildings).ForEachInRect(&BuildingRadiusVisit, &s, rect, s.first);
  }
  return s.result;
}

bool CommandTableArgs(ScriptArgs& args, int32_t type, int32_t unitType) {
  // Ranges only: a type whose record is not present passes here, unlike in BuildingType. The
  // second check is skipped when the first fails, so only one fault is reported.
  return args.InRange(type, ScriptArgs::kBuildingTypes, "building type") &&
         args.InRange(unitType, ScriptArgs::kUnitTypes, "unit type");
}

}  // namespace

namespace script_exports {

// The caller supplies the bound for its own kind of model; the building export passes
// kAnimationSets.
void PlayAnimationOf(Z_ModelInstance& model, int32_t set, int32_t variant, int32_t setCount) {
  PlayModelAnimation(model, set, variant, setCount);
}

// The list is a snapshot, so a handle in it can go stale while the caller works through it; look
// each one up before use.
std::vector<ObjectHandle> BuildingHandlesOf(int32_t player) { return BuildingsOf(player); }

void SetBuildingRevealed(Building& building, bool revealed) {
  // The mark lives on the visual building, not in the simulation's Building. A building without a
  // visual is left alone and nothing is reported.
  VisualBuilding* v = GetVisualBuildingByHandle(building.visual);
  if (!v) return;
  if (revealed) v->MarkShown();
  else v->ForgetShown();
}

uint32_t BuildingCreateBuilding(uint32_t handle, int32_t type, int32_t player, float x, float y, float angle,
                                bool complete, bool revealed) {
  ScriptArgs args("BuildingCreateBuilding");
  // A refused argument and a building the manager declined give the script the same answer; only
  // the reports tell them apart.
  return args.Caller(handle) ? CreateBuildingAt(args, type, player, x, y, angle, complete, revealed) : kNoBuildingId;
}

uint32_t BuildingCreateBuildingAtWaypoint(uint32_t handle, int32_t type, int32_t player, uint32_t waypoint,
                                          float angle, bool complete, bool revealed) {
  ScriptArgs args("BuildingCreateBuildingAtWaypoint");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface) return kNoBuildingId;
  // Only the waypoint's x and y are taken; the height is read from the terrain in
  // CreateBuildingAt.
  const Z_Vector at = UnitWaypoint(args, *iface, waypoint);
  return CreateBuildingAt(args, type, player, at.x, at.y, angle, complete, revealed);
}

void BuildingDeleteBuilding(uint32_t handle, uint32_t building) {
  ScriptArgs args("BuildingDeleteBuilding");
  // The destroyed test is switched off, so a building that is destroyed but still holds its handle
  // can be removed too.
  Building* b = CalledBuilding(args, handle, building, false);
  if (!b) return;
  b->ChangeHitPoints(-b->GetHitPoints(), false);
  BuildingManager::DeleteBuilding(b);
}

void BuildingDeleteAll(uint32_t handle, int32_t player) {
  ScriptArgs args("BuildingDeleteAll");
  if (!args.Caller(handle) || !args.Player(player)) return;
  for (const ObjectHandle h : BuildingsOf(player)) {
    // Looked up anew on each pass, because an earlier pass may have freed this building.
    if (Building* b = GetBuildingByHandle(h)) {
      b->ChangeHitPoints(-b->GetHitPoints(), false);
      // Taking the last hit points may already have freed the building, which would leave b
      // dangling; the handle is asked again before the pointer is used.
      if (GetBuildingByHandle(h)) BuildingManager::DeleteBuilding(b);
    }
  }
}

void BuildingChangePlayer(uint32_t handle, uint32_t building, int32_t player) {
  ScriptArgs args("BuildingChangePlayer");
  Building* b = CalledBuilding(args, handle, building);
  // A change of owner is a morph to the building's own type under the new player.
  if (b && args.Player(player)) BuildingManager::MorphBuilding(b, b->GetType(), player, false);
}

void BuildingMorphBuilding(uint32_t handle, uint32_t* building, int32_t type, int32_t player) {
  ScriptArgs args("BuildingMorphBuilding");
  // The caller is asked first even for a null pointer, so the fault is reported only inside the
  // script's own call.
  if (!building) return args.Caller(handle) ? args.Fault("no building") : void();
  Building* b = CalledBuilding(args, handle, *building);
  if (!b || !BuildingType(args, type) || !args.Player(player)) return;
  // The morph may answer with a different building, so the script's variable is rewritten with
  // that one's handle. When the call is refused or the morph gives nothing, the variable keeps its
  // old value.
  if (Building* morphed = BuildingManager::MorphBuilding(b, type, player, false)) *building = morphed->GetHandle();
}

void BuildingAddUnit(uint32_t handle, int32_t type, int32_t unitType) {
  ScriptArgs args("BuildingAddUnit");
  // The table is edited by building type, with no building or player named, so the change is not
  // limited to one building.
  if (args.Caller(handle) && CommandTableArgs(args, type, unitType))
    BuildingCommandTable::Global().AddToFirstFree(type, BuildingCommandTable::kTrain, unitType);
}

void BuildingAddUnitToIndex(uint32_t handle, int32_t type, int32_t unitType, int32_t slot) {
  ScriptArgs args("BuildingAddUnitToIndex");
  // Here the script picks the slot, from 0 to kSlotCount - 1, where BuildingAddUnit leaves the
  // choice to the table.
  if (args.Caller(handle) && CommandTableArgs(args, type, unitType) &&
      args.InRange(slot, BuildingCommandTable::kSlotCount, "command slot"))
    BuildingCommandTable::Global().SetIfFree(type, slot, BuildingCommandTable::kTrain, unitType);
}

void BuildingRemoveUnit(uint32_t handle, int32_t type, int32_t unitType) {
  ScriptArgs args("BuildingRemoveUnit");
  // The entry is found by its kind and unit type, so the script need not know which slot holds it.
  if (args.Caller(handle) && CommandTableArgs(args, type, unitType))
    BuildingCommandTable::Global().RemoveCommand(type, BuildingCommandTable::kTrain, unitType);
}

void BuildingEnableTechnique(uint32_t handle, int32_t type, int32_t technique, bool enable) {
  ScriptArgs args("BuildingEnableTechnique");
  if (!args.Caller(handle) || !args.InRange(type, ScriptArgs::kBuildingTypes, "building type") ||
      !args.InRange(technique, ScriptArgs::kTechniques, "technique"))
    return;
  BuildingCommandTable& table = BuildingCommandTable::Global();
  // Units and techniques share one table. The command kind goes with each number, which keeps
  // technique 5 apart from unit type 5.
  if (enable) table.AddToFirstFree(type, BuildingCommandTable::kResearch, technique);
  else table.RemoveCommand(type, BuildingCommandTable::kResearch, technique);
}

void BuildingSetHealthPct(uint32_t handle, uint32_t building, uint32_t percent) {
  ScriptArgs args("BuildingSetHealthPct");
  // The percentage is unsigned and capped at 100: 250 becomes 100, and so does a script's -1,
  // which arrives as 4294967295. Zero is passed on as it is.
  if (Building* b = CalledBuilding(args, handle, building)) b->SetHitPointPercent(float(percent > 100 ? 100 : percent));
}

void BuildingApplyHitPointsOverride(uint32_t handle, uint32_t building, float multiplier) {
  ScriptArgs args("BuildingApplyHitPointsOverride");
  Building* b = CalledBuilding(args, handle, building);
  if (!b || !args.Finite(multiplier, "hit point multiplier")) return;
  // Zero and negative factors are faults here; NaN and infinity were refused by Finite just
  // before.
  if (!(multiplier > 0.0f)) return args.Fault("bad hit point multiplier");
  // The old maximum has to be read before the scaling, since the difference is what the building's
  // health is changed by. If the maximum goes from 1000 to 1500, AddHealth gets 500; if it drops
  // from 1000 to 600, it gets -400.
  const float oldMaximum = float(b->GetMaxHitPoints());
  b->ScaleHitPointMultiplier(multiplier);
  const float change = float(b->GetMaxHitPoints()) - oldMaximum;
  if (change != 0.0f) b->AddHealth(change, false);
}

void BuildingSetFireValue(uint32_t handle, uint32_t building, float value, int32_t player) {
  ScriptArgs args("BuildingSetFireValue");
  Building* b = CalledBuilding(args, handle, building);
  // A player of -1 is let through as no player; any other number must be a valid one.
  if (!b || !args.Finite(value, "fire value") || (player != -1 && !args.Player(player))) return;
  b->SetFireValue(value, player);
}

void BuildingFlash(uint32_t handle, uint32_t building, float seconds, uint32_t colour, uint32_t count,
                   float intensity) {
  ScriptArgs args("BuildingFlash");
  Building* b = CalledBuilding(args, handle, building, false);
  if (!b || !args.Finite(seconds, "time") || !args.Finite(intensity, "intensity")) return;
  // The bound keeps the milliseconds within 32 bits: 4.0e6 seconds make 4.0e9, below the limit of
  // 4294967295. A negative time must not reach the cast to unsigned, whose result would be
  // undefined.
  if (!(seconds >= 0.0f) || seconds > 4.0e6f) return args.Fault("bad flash time");
  // The flash is timed by the render clock, not by the game time that the simulation exports use.
  // A building without a visual is skipped without a report.
  if (VisualBuilding* v = GetVisualBuildingByHandle(b->visual))
    v->Flash(Z_Color(colour), uint32_t(seconds * 1000.0f), int32_t(count), intensity,
             GameClock::Instance().renderTime.current);
}

void BuildingPlayAnimation(uint32_t handle, uint32_t building, int32_t set, int32_t variant) {
  ScriptArgs args("BuildingPlayAnimation");
  // An unknown set is ignored and an unknown variant falls back to the set's own choice, as
  // PlayModelAnimation decides; neither is a fault.
  if (Building* b = CalledBuilding(args, handle, building, false))
    PlayModelAnimation(*b->GetModelInstance(), set, variant, kAnimationSets);
}

void BuildingSetInvincible(uint32_t handle, uint32_t building, bool on) {
  ScriptArgs args("BuildingSetInvincible");
  if (Building* b = CalledBuilding(args, handle, building, false)) b->SetInvulnerable(on);
}

void BuildingSetRevealed(uint32_t handle, uint32_t building, bool on) {
  ScriptArgs args("BuildingSetRevealed");
  // Works on a destroyed building too, as long as its handle still resolves.
  if (Building* b = CalledBuilding(args, handle, building, false)) SetBuildingRevealed(*b, on);
}

void BuildingEnableGlobalBuildingDamage(uint32_t handle, bool on) {
  // There is no other argument to report on, so a temporary ScriptArgs is enough. The switch is
  // not tied to a building or player and stays until it is set again or ResetBuildingExports turns
  // it on.
  if (!ScriptArgs("BuildingEnableGlobalBuildingDamage").Caller(handle)) return;
  BuildingManager::SetDamageEnabled(on);
}

// Every construction of the battle takes this factor of its type's time; a
// negative factor leaves it as it is.
void BuildingApplyBuildTimeMultiplier(uint32_t handle, float multiplier) {
  ScriptArgs args("BuildingApplyBuildTimeMultiplier");
  if (!args.Caller(handle) || !args.Finite(multiplier, "build time multiplier")) return;
  // A negative factor is passed over in silence, whereas NaN and infinity are faults. Zero is
  // accepted.
  if (multiplier >= 0.0f) Building::SetConstructionTimeMultiplier(multiplier);
}

// A mission's switches end with its battle.
void ResetBuildingExports() {
  // Both settings are static and outlive the script that made them; without this reset the next
  // battle would start with the last mission's values.
  BuildingManager::SetDamageEnabled(true);
  Building::SetConstructionTimeMultiplier(1.0f);
}

void BuildingSetContainedResource(uint32_t handle, uint32_t building, float amount) {
  ScriptArgs args("BuildingSetContainedResource");
  Building* b = CalledBuilding(args, handle, building, false);
  if (!b || !args.Finite(amount, "resource amount")) return;
  // The amount belongs to the map object the building is linked to, not to the building. Without
  // such an object the call does nothing and reports nothing.
  if (Object* o = GetObjectByHandle(b->GetLinkedObject())) o->SetContainedResource(amount);
}

void BuildingGetAttachedResourceID(uint32_t handle, uint32_t building, uint32_t* id) {
  ScriptArgs args("BuildingGetAttachedResourceID");
  Building* b = CalledBuilding(args, handle, building, false);
  if (!b) return;
  if (!id) return args.Fault("no output");
  *id = kNoBuildingId;
  // The link is looked up before it is handed out, so a script never receives the handle of an
  // object that has gone. In that case it reads kNoBuildingId, written just before; after a
  // refused call the output is untouched.
  if (GetObjectByHandle(b->GetLinkedObject())) *id = b->GetLinkedObject();
}

void BuildingSetCorruptionEpicenter(uint32_t handle, uint32_t waypoint, bool) {
  ScriptArgs args("BuildingSetCorruptionEpicenter");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface) return;
  const Z_Vector at = UnitWaypoint(args, *iface, waypoint);
  // The epicentre is placed by x and y alone and no building is passed, unlike in
  // BuildingSetBuildingCorruption.
  CorruptionManager::CreateEpicentre(at.x, at.y, false, ScriptWorldServices::GameTime());
}

void BuildingSetBuildingCorruption(uint32_t handle, uint32_t building, bool on) {
  ScriptArgs args("BuildingSetBuildingCorruption");
  Building* b = CalledBuilding(args, handle, building);
  if (!b) return;
  const uint32_t now = ScriptWorldServices::GameTime();
  // The two directions are not mirror images: switching on acts on the building itself, switching
  // off shrinks the epicentres kept under its handle. Both are stamped with the game time.
  if (on) CorruptionManager::SetBuildingCorruption(*b, false, now);
  else CorruptionManager::ShrinkEpicentresOfBuilding(b->GetHandle(), now);
}

void BuildingFireCatapult(uint32_t handle, uint32_t building, uint32_t waypoint, bool force) {
  ScriptArgs args("BuildingFireCatapult");
  BattleScriptInterface* iface = args.Caller(handle);
  // The interface is fetched separately because the waypoint lookup needs it and CalledBuilding
  // does not hand it out.
  Building* b = CalledBuilding(args, handle, building);
  if (!iface || !b) return;
  Catapult* c = CatapultManager::ForBuilding(b->GetHandle());
  if (!c) return args.Fault("not a catapult");
  // A catapult that is not ready is a normal case and ends the call without a report, while a
  // building that is no catapult is a fault. With force the readiness is not asked for.
  if (!c->IsReadyToFire() && !force) return;
  const Z_Vector at = UnitWaypoint(args, *iface, waypoint);
  // The target must be set before Fire, which is given only the owner and the force flag.
  c->target = Z_Vector{at.x, at.y, at.z, 1.0f};
  c->Fire(b->GetOwner(), force);
}

void BuildingSetCatapultInCinematicMode(uint32_t handle, bool on) {
  // The mode is set on the manager, not on one catapult, so no building is asked for; the no-wait
  // mode works the same way.
  if (ScriptArgs("BuildingSetCatapultInCinematicMode").Caller(handle)) CatapultManager::SetCinematicMode(on);
}

void BuildingSetCatapultInNoWaitMode(uint32_t handle, bool on) {
  if (ScriptArgs("BuildingSetCatapultInNoWaitMode").Caller(handle)) CatapultManager::SetNoWaitMode(on);
}

void BuildingEnableLOS(uint32_t handle, uint32_t building) {
  ScriptArgs args("BuildingEnableLOS");
  // Neither line-of-sight export tests for destruction, so both still reach a destroyed building
  // that holds its handle.
  if (Building* b = CalledBuilding(args, handle, building, false)) FogOfWar::Instance().BuildingEnableLOS(b);
}

void BuildingDisableLOS(uint32_t handle, uint32_t building) {
  ScriptArgs args("BuildingDisableLOS");
  if (Building* b = CalledBuilding(args, handle, building, false)) FogOfWar::Instance().BuildingDisableLOS(b);
}

void BuildingDeselectAll(uint32_t handle) {
  if (!ScriptArgs("BuildingDeselectAll").Caller(handle)) return;
  // Selection and hover are separate and are cleared separately. Each handle is looked up first,
  // so one that no longer resolves leaves its part alone.
  if (GetBuildingByHandle(SelectionManager::SelectedBuilding())) SelectionManager::DeselectBuilding(false);
  if (GetBuildingByHandle(SelectionManager::HoveredBuilding())) SelectionManager::ClearHoveredBuilding();
}

uint32_t BuildingGetPlayerID(uint32_t handle, uint32_t building) {
  ScriptArgs args("BuildingGetPlayerID");
  Building* b = CalledBuilding(args, handle, building, false);
  // The owner is still told for a destroyed building as long as its handle resolves.
  return b ? uint32_t(b->GetOwner()) : kNoBuildingId;
}

bool BuildingIsBuildingKilled(uint32_t handle, uint32_t building) {
  ScriptArgs args("BuildingIsBuildingKilled");
  if (!args.Caller(handle)) return false;
  // The lookup is made directly because a dead building is an expected answer here: going through
  // CalledBuilding would report it as gone. A handle that resolves to nothing therefore counts as
  // killed, while a call from outside the running script gets false.
  const Building* b = GetBuildingByHandle(building);
  return !b || b->IsDestroyed() || b->IsInactive();
}

void BuildingGetBuildingCost(uint32_t handle, int32_t type, uint32_t* first, uint32_t* second) {
  ScriptArgs args("BuildingGetBuildingCost");
  if (!args.Caller(handle) || !BuildingType(args, type)) return;
  // Both outputs are required, and neither is written when one of them is null.
  if (!first || !second) return args.Fault("no output");
  // BuildingType has already proved that the record exists, so it is read without a null test.
  const BuildingTypeRecord* r = GetBuildingTypeRecord(type);
  *first = uint32_t(r->cost1);
  *second = uint32_t(r->cost2);
}

void BuildingGetNumBuildingsOfType(uint32_t handle, int32_t player, int32_t type, uint32_t* count) {
  ScriptArgs args("BuildingGetNumBuildingsOfType");
  if (!args.Caller(handle) || !args.Player(player) || !args.InRange(type, ScriptArgs::kBuildingTypes, "building type"))
    return;
  // A refused call leaves the script's variable as it was, so the script cannot read a count of 0
  // as a sign of failure.
  if (!count) return args.Fault("no output");
  *count = BuildingManager::BucketCount(player, type);
}

void BuildingGetFirstBuildingOfType(uint32_t handle, int32_t player, int32_t type, uint32_t* id) {
  ScriptArgs args("BuildingGetFirstBuildingOfType");
  if (!args.Caller(handle) || !args.Player(player) || !args.InRange(type, ScriptArgs::kBuildingTypes, "building type"))
    return;
  if (!id) return args.Fault("no output");
  // An empty bucket answers kNoBuildingId rather than a fault.
  const Building* b = BuildingManager::BucketFirst(player, type);
  *id = b ? b->GetHandle() : kNoBuildingId;
}

void BuildingGetNumBuildingsOfTypeConstructing(uint32_t handle, int32_t player, int32_t type, uint32_t* count) {
  ScriptArgs args("BuildingGetNumBuildingsOfTypeConstructing");
  if (!args.Caller(handle) || !args.Player(player) || !args.InRange(type, ScriptArgs::kBuildingTypes, "building type"))
    return;
  if (!count) return args.Fault("no output");
  uint32_t n = 0;
  // The buckets do not tell a building's state, so the player's buildings are walked one by one.
  // New constructions and upgrades both count, an upgrade under the type GetType gives while it
  // runs.
  for (const ObjectHandle h : BuildingsOf(player)) {
    const Building* b = GetBuildingByHandle(h);
    if (b && b->GetType() == type && (b->GetState() == Building::kUnderConstruction || b->IsUpgrading())) ++n;
  }
  *count = n;
}

void BuildingGetNumUnitsOfTypeTraining(uint32_t handle, int32_t player, int32_t unitType, uint32_t* count) {
  ScriptArgs args("BuildingGetNumUnitsOfTypeTraining");
  if (!args.Caller(handle) || !args.Player(player) || !args.InRange(unitType, ScriptArgs::kUnitTypes, "unit type"))
    return;
  // The manager's call below takes the unit type before the player, the reverse of this export.
  // Both are int32_t, so the compiler would not notice a swap.
  if (!count) return args.Fault("no output");
  *count = BuildingManager::CountUnitsInTraining(unitType, player);
}

void BuildingGetNumFoodDropOffBuildings(uint32_t handle, int32_t player, uint32_t* count) {
  ScriptArgs args("BuildingGetNumFoodDropOffBuildings");
  if (!args.Caller(handle) || !args.Player(player)) return;
  if (!count) return args.Fault("no output");
  *count = 0;
  const Player* p = PlayerManager::GetPlayer(player);
  // The output is already 0 at this point, which is the answer for a missing player and for a side
  // other than 1 or 2.
  if (!p || (p->side != 1 && p->side != 2)) return;
  for (int32_t t = 0; t < ScriptArgs::kBuildingTypes; ++t) {
    const BuildingTypeRecord* r = GetBuildingTypeRecord(t);
    // Sums the player's buckets over the drop-off types of the player's own side: 1 building of
    // one such type and 3 of another give 4. A captured building of another side's type adds
    // nothing.
    if (r && r->present && r->dropOffFlag && r->side == p->side) *count += BuildingManager::BucketCount(player, t);
  }
}

void BuildingGetNumBuildingsNearWaypoint(uint32_t handle, int32_t player, uint32_t waypoint, float radius,
                                         uint32_t* count) {
  ScriptArgs args("BuildingGetNumBuildingsNearWaypoint");
  BattleScriptInterface* iface = args.Caller(handle);
  // A player of -1 counts the buildings of every owner.
  if (!iface || (player != -1 && !args.Player(player)) || !args.Finite(radius, "radius")) return;
  if (!count) return args.Fault("no output");
  const Z_Vector at = UnitWaypoint(args, *iface, waypoint);
  // The first flag stays false, so the result is a count from 0, and a negative radius answers 0.
  BuildingRadiusSearch s;
  s.x = at.x;
  s.y = at.y;
  s.radiusSquared = radius * radius;
  s.player = player;
  *count = SearchBuildings(s, radius);
}

void BuildingGetFirstBuildingOfTypeNearWaypoint(uint32_t handle, int32_t type, uint32_t waypoint, int32_t player,
                                                float radius, uint32_t* id) {
  ScriptArgs args("BuildingGetFirstBuildingOfTypeNearWaypoint");
  BattleScriptInterface* iface = args.Caller(handle);
  // Unlike the count, this search needs a definite player; -1 is a fault, because first mode
  // compares the owner exactly.
  if (!iface || !args.InRange(type, ScriptArgs::kBuildingTypes, "building type") || !args.Player(player) ||
      !args.Finite(radius, "radius"))
    return;
  if (!id) return args.Fault("no output");
  const Z_Vector at = UnitWaypoint(args, *iface, waypoint);
  BuildingRadiusSearch s;
  s.x = at.x;
  s.y = at.y;
  s.radiusSquared = radius * radius;
  s.type = type;
  s.player = player;
  // The answer is the first match the index yields, which need not be the nearest to the waypoint.
  s.first = true;
  // Preset so that a search without a match, or with a negative radius, answers no building
  // instead of 0.
  s.result = kNoBuildingId;
  *id = SearchBuildings(s, radius);
}

}  // namespace script_exports
