/*
 * Ties the mission scripts to the battle: Init gives them services that read the clock, players,
 * fog, objects and map, lets named units and objects register with the script manager, and
 * connects the script keys. A cinematic skip takes two steps, since the key only issues a game
 * command and RunSkipCommand does the skipping when that command runs. Shutdown unhooks the
 * callers before it stops the manager and the scheduler, while EndBattle resets those two and
 * leaves the hooks in place for the next battle.
 */
#include "game/ScriptGameHooks.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "audio/DialogueSpeech.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/PlayerStatistics.h"
#include "control/KeyActions.h"
#include "database/DatabaseRecords.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/Object.h"
#include "game/ObjectServices.h"
#include "game/World.h"
#include "game/StartUp.h"
#include "game/Trace.h"
#include "net/GameCommandExecutor.h"
#include "net/GameCommands.h"
#include "pathing/RegionMap.h"
#include "scene/HandleLookups.h"
#include "script/ScriptManager.h"
#include "script/ScriptScheduler.h"
#include "script/ScriptWorldServices.h"
#include "units/UnitManagerServices.h"

namespace {

// Has to be the opcode of the command SkipKey issues, or that command never reaches
// RunSkipCommand.
constexpr uint16_t kSkipOpcode = 73;

void SkipKey() {
  // Only a skip that can be carried out travels; every machine checks again
  // when the command runs.
  if (StartUpState::userSkip && ScriptScheduler::IsEventCallSuspended()) GameCommands::AddSkipCinematicCommand();
}

// A player's total gathered so far; 0 for a slot without a player.
uint32_t Gathered(uint32_t player, uint32_t counter) {
  // The range is tested while the number is unsigned, so a script's -1 arrives as 4294967295 and
  // gives 0 instead of a lookup with a negative slot.
  const Player* p = player < 10 ? PlayerManager::GetPlayer(static_cast<int32_t>(player)) : nullptr;
  return p ? p->statistics.Get(counter) : 0;
}

bool ObjectResourceAmount(uint32_t handle, float& amount) {
  const Object* o = GetObjectByHandle(handle);
  // A dead object counts as missing here and amount stays as it was, unlike in ObjectState.
  if (!o || o->IsDead()) return false;
  amount = o->GetContainedResource();
  return true;
}

// False means the handle finds no object at all. One that is dead but still found answers true
// with destroyed set, so callers have to tell the two cases apart.
bool ObjectState(uint32_t handle, ScriptObjectState& out) {
  const Object* o = GetObjectByHandle(handle);
  if (!o) return false;
  out.destroyed = o->IsDead();
  out.healthFraction = o->GetHealthFraction();
  return true;
}

// The answer says whether the object exists, and seen carries the result: an object hidden from
// the player gives true with seen false.
bool ObjectSeenBy(uint32_t handle, uint32_t player, bool& seen) {
  const Object* o = GetObjectByHandle(handle);
  if (!o) return false;
  const int32_t p = static_cast<int32_t>(player), owner = o->GetOwner();
  seen = FogOfWar::Instance().IsObjectInLOS(p, o);
  if (seen && !PlayerManager::AreAllied(owner, p) && o->GetType() && o->GetType()->knowledgeGated != 0)
    seen = o->IsKnownToPlayer(owner);
  return true;
}

bool OnMapRegion(float x, float y) {
  const RegionMap* regions = RegionMap::Global(0);
  // A region id of 0xFFFF means the point lies in no region. Without a built region map no point
  // counts as on the map.
  return regions && regions->IsBuilt() && regions->RegionIdAt(x, y) != 0xFFFF;
}

void SetCameraBoundary(const uint16_t* mask, uint32_t words, const float edges[4]) {
  World& world = World::Battle();
  world.cameraBoundaryMask.assign(mask, mask + words);
  world.SetCameraBoundaryLowX(edges[0]);
  world.SetCameraBoundaryHighY(edges[1]);
  world.SetCameraBoundaryHighX(edges[2]);
  world.SetCameraBoundaryLowY(edges[3]);
}

void RegisterName(const Z_String& name, uint32_t handle) { ScriptManager::RegisterObjectID(name, handle); }

}  // namespace

bool ScriptGameHooks::Init() {
  ScriptWorldServices services;
  services.gameTime = [] { return GameClock::Instance().gameTime; };
  services.trace = [](const char* kind, const char* text) { trace::Line(kind, text); };
  services.setDialogueSpeech = [](bool on) { DialogueSpeech::EnableSpeech(on); };
  services.setDialogueSubtitles = [](bool on) { DialogueSpeech::EnableSubtitles(on); };
  services.foodCollected = [](uint32_t player) { return Gathered(player, PlayerStatistics::kFoodGathered); };
  services.oreCollected = [](uint32_t player) { return Gathered(player, PlayerStatistics::kOreGathered); };
  services.inLineOfSight = [](uint32_t player, float x, float y) {
    return FogOfWar::Instance().IsPositionInLOS(static_cast<int32_t>(player), x, y);
  };
  services.objectResourceAmount = &ObjectResourceAmount;
  services.objectState = &ObjectState;
  services.objectSeenBy = &ObjectSeenBy;
  services.onMapRegion = &OnMapRegion;
  services.splashWater = [](float x, float y, float radius, float strength) {
    World::Battle().SplashWater(x, y, radius, strength, false);
  };
  services.setCameraBoundary = &SetCameraBoundary;
  ScriptWorldServices::Install(services);
  // Units, objects and level buildings placed with a name are found by it.
  UnitManagerServices::Get().registerScriptName = &RegisterName;
  ObjectServices::Installed().registerName = [](const Z_String& name, ObjectHandle h) { RegisterName(name, h); };
  // The services are installed before the manager and the scheduler start, so both can use them
  // from their first call. The keys and the command handler follow only when both have started, so
  // no key press reaches a part that failed to.
  if (!ScriptManager::Init() || !ScriptScheduler::Init()) return false;
  KeyActions::hooks.cinematicSkip = &SkipKey;
  KeyActions::hooks.scriptNextKey = [] { ScriptManager::SetNextKey(true); };
  KeyActions::hooks.scriptPreviousKey = [] { ScriptManager::SetPreviousKey(true); };
  GameCommandExecutor::SetHandler(kSkipOpcode, &RunSkipCommand);
  return true;
}

// The name, key and command hooks are cleared before the manager and the scheduler shut down, so
// nothing calls into them afterwards. The services go last, which keeps them available while those
// two close.
void ScriptGameHooks::Shutdown() {
  UnitManagerServices::Get().registerScriptName = nullptr;
  ObjectServices::Installed().registerName = nullptr;
  ScriptManager::ClearLevelData();
  GameCommandExecutor::SetHandler(kSkipOpcode, nullptr);
  KeyActions::hooks.cinematicSkip = nullptr;
  KeyActions::hooks.scriptNextKey = nullptr;
  KeyActions::hooks.scriptPreviousKey = nullptr;
  ScriptManager::Shutdown();
  ScriptScheduler::Shutdown();
  ScriptWorldServices::Uninstall();
}

void ScriptGameHooks::EndBattle() {
  ScriptManager::Reset();
  ScriptScheduler::Reset();
}

// Tests again what SkipKey tested, since the scene may have ended between the key press and the
// command. It answers true even when nothing is skipped, as when a second skip command arrives
// after the first has done the work.
bool ScriptGameHooks::RunSkipCommand(const uint8_t*, uint32_t, int32_t) {
  if (StartUpState::userSkip && ScriptScheduler::RunSkip()) trace::Line("script", "cinematic skipped");
  return true;
}

// Cuts the level's name at its last dot and answers true only if a script of that name exists:
// "harbor.v2.lvl" looks for "harbor.v2", while ".lvl" leaves nothing and is refused. On false, out
// is not written.
bool ScriptGameHooks::LevelScriptName(const char* levelName, char* out, unsigned capacity) {
  if (!levelName || !out || capacity == 0) return false;
  std::string base(levelName);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  // A length equal to the capacity is refused because the closing zero needs a byte too: 15
  // characters fit a buffer of 16, and 16 do not.
  if (base.empty() || base.size() >= capacity || !ScriptManager::HasScript(base)) return false;
  std::memcpy(out, base.c_str(), base.size() + 1);
  return true;
}
