// The exports that steer a computer player: its behaviour switches (five of
// them mirrored in the interface, so that a cinematic's neutrality can hand
// them back), what it may train and build, and its profile. Lockstep
// simulation: every machine runs the script's calls alike.
#include <cstdint>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "ai/AIProfile.h"
#include "ai/AIProfileList.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "foundation/Z_Formatter.h"
#include "foundation/Z_String.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptAIControl.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"

namespace {

// A mirrored switch: its place among the interface's five arrays.
constexpr uint32_t kMirrorBuilding = 0, kMirrorFighting = 1, kMirrorTraining = 2, kMirrorHarvesting = 3,
                   kMirrorWorkerFighting = 4;

// The switch through the AI manager (which does nothing for a slot without
// an AI player), the mirror written for every slot 0..8.
void Switch(const char* name, uint32_t handle, int32_t player, AIPlayer::Switch which, int32_t mirror, bool on) {
  ScriptArgs args(name);
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface || !script_exports::AISlot(args, player)) return;
  AIManager::EnableAISwitch(player, which, on);
  if (mirror >= 0) iface->SavedAISwitches(uint32_t(mirror))[player] = on ? 1 : 0;
}

bool Query(const char* name, uint32_t handle, int32_t player, AIPlayer::Switch which) {
  ScriptArgs args(name);
  if (!args.Caller(handle) || !script_exports::AISlot(args, player)) return false;
  const AIPlayer* ai = AIManager::GetAIPlayer(player);
  return ai && ai->IsSwitchOn(which);
}

// The AI player's current profile when a script may change it: profile 0,
// the built-in one, stays as it is.
AIProfile* EditableProfile(ScriptArgs& args, int32_t player) {
  AIPlayer* ai = script_exports::UsualAIPlayer(args, player);
  if (!ai) return nullptr;
  AIProfile* profile = ai->GetProfile();
  return profile && profile != AIProfileList::Instance().GetProfile(0u) ? profile : nullptr;
}

// An alpha of the current profile: one that is not finite is refused, any
// other kept within 0..1.
void SetAlpha(const char* name, uint32_t handle, int32_t player, float alpha, float AIProfile::*field) {
  ScriptArgs args(name);
  if (!args.Caller(handle) || !args.Finite(alpha, "alpha")) return;
  if (AIProfile* profile = EditableProfile(args, player))
    profile->*field = alpha < 0.0f ? 0.0f : alpha > 1.0f ? 1.0f : alpha;
}

}  // namespace

namespace script_exports {

bool AISlot(ScriptArgs& args, int32_t player) {
  // Nature (9) is a player but never a computer player: nothing to report.
  if (player == PlayerManager::kNature) return false;
  return args.InRange(player, AIManager::kSlotCount, "computer player slot");
}

AIPlayer* UsualAIPlayer(ScriptArgs& args, int32_t player) {
  if (!AISlot(args, player)) return nullptr;
  if (!PlayerManager::IsPlayerActive(player) || !PlayerManager::IsComputerPlayer(player)) return nullptr;
  return AIManager::GetAIPlayer(player);
}

// ---- switches ----

void EnableAIBuilding(uint32_t handle, int32_t player, bool on) {
  Switch("EnableAIBuilding", handle, player, AIPlayer::kBuilding, kMirrorBuilding, on);
}
void EnableAITraining(uint32_t handle, int32_t player, bool on) {
  Switch("EnableAITraining", handle, player, AIPlayer::kTraining, kMirrorTraining, on);
}
void EnableAIHarvesting(uint32_t handle, int32_t player, bool on) {
  Switch("EnableAIHarvesting", handle, player, AIPlayer::kHarvesting, kMirrorHarvesting, on);
}
void EnableAIFighting(uint32_t handle, int32_t player, bool on) {
  Switch("EnableAIFighting", handle, player, AIPlayer::kFighting, kMirrorFighting, on);
}
void EnableAIWorkerFighting(uint32_t handle, int32_t player, bool on) {
  Switch("EnableAIWorkerFighting", handle, player, AIPlayer::kWorkerFighting, kMirrorWorkerFighting, on);
}
void EnableAIFreeUnitDefense(uint32_t handle, int32_t player, bool on) {
  Switch("EnableAIFreeUnitDefense", handle, player, AIPlayer::kFreeUnitDefense, -1, on);
}
void EnableAIBattleGearUsage(uint32_t handle, int32_t player, bool on) {
  Switch("EnableAIBattleGearUsage", handle, player, AIPlayer::kBattleGearUsage, -1, on);
}
void EnableAIExpansion(uint32_t handle, int32_t player, bool on) {
  Switch("EnableAIExpansion", handle, player, AIPlayer::kExpansion, -1, on);
}
void EnableAIArmageddon(uint32_t handle, int32_t player, bool on) {
  Switch("EnableAIArmageddon", handle, player, AIPlayer::kArmageddon, -1, on);
}

// Written into the slot's AI player itself; a slot without one does nothing.
void EnableAIFreeTraining(uint32_t handle, int32_t player, bool on) {
  ScriptArgs args("EnableAIFreeTraining");
  if (!args.Caller(handle) || !AISlot(args, player)) return;
  if (AIPlayer* ai = AIManager::GetAIPlayer(player)) ai->SetSwitch(AIPlayer::kFreeTraining, on);
}

bool IsAIFightingEnabled(uint32_t handle, int32_t player) {
  return Query("IsAIFightingEnabled", handle, player, AIPlayer::kFighting);
}
bool IsAIBuildingEnabled(uint32_t handle, int32_t player) {
  return Query("IsAIBuildingEnabled", handle, player, AIPlayer::kBuilding);
}
bool IsAITrainingEnabled(uint32_t handle, int32_t player) {
  return Query("IsAITrainingEnabled", handle, player, AIPlayer::kTraining);
}
bool IsAIHarvestingEnabled(uint32_t handle, int32_t player) {
  return Query("IsAIHarvestingEnabled", handle, player, AIPlayer::kHarvesting);
}
bool IsAIFreeUnitDefenseEnabled(uint32_t handle, int32_t player) {
  return Query("IsAIFreeUnitDefenseEnabled", handle, player, AIPlayer::kFreeUnitDefense);
}
bool IsAIBattleGearUsageEnabled(uint32_t handle, int32_t player) {
  return Query("IsAIBattleGearUsageEnabled", handle, player, AIPlayer::kBattleGearUsage);
}
bool IsAIExpansionEnabled(uint32_t handle, int32_t player) {
  return Query("IsAIExpansionEnabled", handle, player, AIPlayer::kExpansion);
}
bool IsAIArmageddonEnabled(uint32_t handle, int32_t player) {
  return Query("IsAIArmageddonEnabled", handle, player, AIPlayer::kArmageddon);
}
bool IsAIWorkerFightingEnabled(uint32_t handle, int32_t player) {
  return Query("IsAIWorkerFightingEnabled", handle, player, AIPlayer::kWorkerFighting);
}

// ---- what the computer player trains and builds ----

// Player -1: every slot 0..8 that passes the usual checks.
void EnableAIUnitTraining(uint32_t handle, int32_t player, int32_t unitType, bool on) {
  ScriptArgs args("EnableAIUnitTraining");
  if (!args.Caller(handle) || !args.InRange(unitType, ScriptArgs::kUnitTypes, "unit type")) return;
  if (player != -1) {
    if (UsualAIPlayer(args, player)) AIManager::EnableAIUnitTraining(player, unitType, on);
    return;
  }
  for (int32_t p = 0; p < AIManager::kSlotCount; ++p)
    if (UsualAIPlayer(args, p)) AIManager::EnableAIUnitTraining(p, unitType, on);
}

// The building manager's row holds 41 types per player.
void LimitAIBuildings(uint32_t handle, int32_t player, int32_t buildingType, int32_t count) {
  ScriptArgs args("LimitAIBuildings");
  if (!args.Caller(handle) || !AISlot(args, player) ||
      !args.InRange(buildingType, ScriptArgs::kBuildingTypes, "building type"))
    return;
  BuildingManager::SetBuildingLimit(player, buildingType, count);
}

void ResetAIBuildingsDefault(uint32_t handle, int32_t player) {
  ScriptArgs args("ResetAIBuildingsDefault");
  if (args.Caller(handle) && AISlot(args, player)) BuildingManager::ResetBuildingLimits(player);
}

void ForceAIUpdate(uint32_t handle, int32_t player) {
  ScriptArgs args("ForceAIUpdate");
  if (args.Caller(handle) && AISlot(args, player)) AIManager::ForceAIUpdate(player, ScriptWorldServices::GameTime());
}

void AISetMaxNumUnitsOfTypePerParty(uint32_t handle, int32_t player, int32_t unitType, uint32_t count) {
  ScriptArgs args("AISetMaxNumUnitsOfTypePerParty");
  if (!args.Caller(handle) || !AISlot(args, player) || !args.InRange(unitType, ScriptArgs::kUnitTypes, "unit type"))
    return;
  if (AIPlayer* ai = AIManager::GetAIPlayer(player)) ai->warParties.SetMaxUnitsPerParty(unitType, count);
}

void AIResetMaxNumUnitsOfTypePerParty(uint32_t handle, int32_t player) {
  ScriptArgs args("AIResetMaxNumUnitsOfTypePerParty");
  if (!args.Caller(handle) || !AISlot(args, player)) return;
  if (AIPlayer* ai = AIManager::GetAIPlayer(player)) ai->ResetMaxUnitsPerParty();
}

// ---- the profile ----

void AIUseDefaultProfile(uint32_t handle, int32_t player) {
  ScriptArgs args("AIUseDefaultProfile");
  if (!args.Caller(handle)) return;
  AIPlayer* ai = UsualAIPlayer(args, player);
  if (!ai) return;
  ai->SetProfileIndex(0);
  ai->ResetMaxUnitsPerParty();
}

// A copy of the built-in profile under a new name, which the player then
// uses: the list is the one saved games and replays store, so every machine
// and every reload finds it at the same index.
void AIUseCustomProfile(uint32_t handle, int32_t player) {
  ScriptArgs args("AIUseCustomProfile");
  if (!args.Caller(handle)) return;
  AIPlayer* ai = UsualAIPlayer(args, player);
  AIProfileList& list = AIProfileList::Instance();
  const AIProfile* base = list.GetProfile(0u);
  if (!ai || !base) return;
  char16_t text[32];
  const Z_FormatArg count[] = {Z_FormatArg(list.Count())};
  Z_Formatter::Print(text, 31, "UnNamed(%d)", count, 1);
  const AIProfile copy = *base;
  const uint32_t index = list.AddProfile(Z_String(text), copy.difficulty, copy.aggressiveness, copy.tactics,
                                         copy.scouting, copy.harassment, copy.usesBattleGear != 0,
                                         copy.usesHeroes != 0);
  ai->SetProfileIndex(int32_t(index));
  ai->ResetMaxUnitsPerParty();
}

// The difficulty indexes the computer players' cost and resource tables.
void AIProfileSetDifficulty(uint32_t handle, int32_t player, int32_t difficulty) {
  ScriptArgs args("AIProfileSetDifficulty");
  if (!args.Caller(handle) || !args.InRange(difficulty, 4, "difficulty")) return;
  AIProfile* profile = EditableProfile(args, player);
  if (!profile) return;
  profile->difficulty = difficulty;
  AIManager::GetAIPlayer(player)->ResetMaxUnitsPerParty();
}

void AIProfileSetAggressivenessAlpha(uint32_t handle, int32_t player, float alpha) {
  SetAlpha("AIProfileSetAggressivenessAlpha", handle, player, alpha, &AIProfile::aggressiveness);
}
void AIProfileSetTacticsAlpha(uint32_t handle, int32_t player, float alpha) {
  SetAlpha("AIProfileSetTacticsAlpha", handle, player, alpha, &AIProfile::tactics);
}
void AIProfileSetScoutingAlpha(uint32_t handle, int32_t player, float alpha) {
  SetAlpha("AIProfileSetScoutingAlpha", handle, player, alpha, &AIProfile::scouting);
}
void AIProfileSetHarassmentAlpha(uint32_t handle, int32_t player, float alpha) {
  SetAlpha("AIProfileSetHarassmentAlpha", handle, player, alpha, &AIProfile::harassment);
}

void AIProfileSetUsesBattleGear(uint32_t handle, int32_t player, bool on) {
  ScriptArgs args("AIProfileSetUsesBattleGear");
  if (!args.Caller(handle)) return;
  if (AIProfile* profile = EditableProfile(args, player)) profile->usesBattleGear = on ? 1 : 0;
}

void AIProfileSetUsesHeroes(uint32_t handle, int32_t player, bool on) {
  ScriptArgs args("AIProfileSetUsesHeroes");
  if (!args.Caller(handle)) return;
  if (AIProfile* profile = EditableProfile(args, player)) profile->usesHeroes = on ? 1 : 0;
}

}  // namespace script_exports
