#include "game/GameBuildingCommands.h"

#include <cstdio>

#include "audio/GameAudio.h"
#include "buildings/Building.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "buildings/ConstructionRules.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "foundation/Z_Vector.h"
#include "game/FogOfWar.h"
#include "game/GameLobby.h"
#include "game/Trace.h"
#include "hud/HudAlerts.h"
#include "net/BuildingCommandHandlers.h"
#include "net/GameCommandExecutor.h"
#include "net/GamePause.h"
#include "net/PowerCommandHandlers.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearPurchase.h"
#include "powers/GlobalSpellManager.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "units/BattleGearOperations.h"

namespace {

std::vector<GameBuildingCommands::RecordedCall> g_calls;

void Record(const GameBuildingCommands::RecordedCall& call, const char* what) {
  if (g_calls.size() >= GameBuildingCommands::kMaxRecordedCalls) g_calls.erase(g_calls.begin());
  g_calls.push_back(call);
  if (trace::Enabled()) {
    char line[96];
    std::snprintf(line, sizeof line, "%s %d %d (%.1f, %.1f)", what, call.a, call.b, double(call.x), double(call.y));
    trace::Line("command", line);
  }
}

using Call = GameBuildingCommands::RecordedCall;

bool GearRules(int32_t type, PowerCommandHandlers::GearRules& out) {
  int32_t food = 0, ore = 0, power = 0;
  out = PowerCommandHandlers::GearRules{};
  out.hasUseCost = BattleGearOperations::GetUseCost(type, food, ore, power);
  // The gear manager names which types act on each unit and which are
  // instant; until it does, a type acts through its lead unit by order.
  return true;
}

float ProfileMusicVolume() {
  const PlayerProfile* profile = ProfileManager::GetCurrentProfile();
  return profile ? float(profile->audio.values[ProfileAudioSettings::kMusicVolume]) / 255.0f : 1.0f;
}

}  // namespace

const std::vector<GameBuildingCommands::RecordedCall>& GameBuildingCommands::RecordedCalls() { return g_calls; }
void GameBuildingCommands::ClearRecordedCalls() { g_calls.clear(); }

void GameBuildingCommands::Install() {
  BuildingCommandHandlers::Services& b = BuildingCommandHandlers::Get();
  b.allyAlert = [](int32_t player, int32_t side, int32_t type) {
    if (type < kFirstAllyAlert || type > kLastAllyAlert) return false;
    Call c;
    c.kind = Call::kAllyAlert;
    c.a = side;
    c.b = type;
    Record(c, "ally alert");
    HudAlerts::Global().ShowAllyMessage(player, type);
    return true;
  };
  // An ally's signal is shown here without being sent again.
  b.minimapSignal = [](int32_t kind, float x, float y) {
    Call c;
    c.kind = Call::kMinimapSignal;
    c.b = kind;
    c.x = x;
    c.y = y;
    Record(c, "minimap signal");
    if (kind == 6) HudAlerts::Global().SendAllySignal6(x, y, false);
    else HudAlerts::Global().SendAllySignal5(x, y, false);
  };
  BuildingCommandHandlers::Install();

  PowerCommandHandlers::Services& p = PowerCommandHandlers::Get();
  p.gearRules = GearRules;
  // Gear costs are the gear manager's, under the same costs switch as buildings.
  BattleGearManager::SetCostSwitch([] { return ConstructionRules::CostsEnabled(); });
  p.canAffordUse = [](int32_t player, int32_t type) { return BattleGearManager::CanAffordUse(type, player); };
  p.chargeUseCost = [](int32_t player, int32_t type) {
    if (ConstructionRules::CostsEnabled()) BattleGearManager::PayUse(type, player);
  };
  p.purchase = BattleGearPurchase::Buy;
  p.inLineOfSight = [](int32_t player, float x, float y) { return FogOfWar::Instance().IsPositionInLOS(player, x, y); };
  // The spell manager checks the type, the player and the target again: they come from a peer.
  p.castSpell = [](int32_t spell, int32_t player, const Z_Vector& at, ObjectHandle target) {
    GlobalSpellManager::CastSpell(spell, player, at, target);
  };
  p.canCast = [](int32_t spell, int32_t player) { return GlobalSpellManager::CanCast(spell, player); };
  p.catapultReady = [](Building& building) {
    const Catapult* c = CatapultManager::ForBuilding(building.GetHandle());
    return c && c->IsReadyToFire();
  };
  p.catapultFire = [](Building& building, const Z_Vector& at, uint16_t forceLoad) {
    Catapult* c = CatapultManager::ForBuilding(building.GetHandle());
    if (!c) return;
    c->target = Z_Vector{at.x, at.y, at.z, 1.0f};
    c->Fire(building.GetOwner(), forceLoad != 0);
  };
  p.objectGearAt = [](ObjectHandle object, int32_t type, const Z_Vector& at) {
    Call c;
    c.kind = Call::kObjectGearAt;
    c.handle = object;
    c.b = type;
    c.x = at.x;
    c.y = at.y;
    c.z = at.z;
    Record(c, "object gear");
  };
  p.startObjectGear = [](ObjectHandle object) {
    Call c;
    c.kind = Call::kStartObjectGear;
    c.handle = object;
    Record(c, "object gear start");
  };
  PowerCommandHandlers::Install();

  GamePause::Services& g = GamePause::Get();
  g.pauseSounds = GameAudio::PauseAllSounds;
  g.resumeSounds = GameAudio::ResumeAllSounds;
  g.setMusicVolume = GameAudio::SetMusicVolume;
  g.profileMusicVolume = ProfileMusicVolume;
  // The pause message's context is popped at the resume (the key actions install it).
  GamePause::Install();
  // The reveal command lifts the fog of war for everyone (the sight stays
  // computed, so switching it back shows the fog as it stands).
  GameCommandExecutor::SetRevealHook([](bool on) {
    FogOfWar& fog = FogOfWar::Instance();
    if (on) {
      fog.DisableFogOfWar(true);
    } else {
      fog.EnableFogOfWar();
    }
    trace::Line("commands", on ? "fog of war revealed" : "fog of war back");
  });
  // The lobby's resume message lifts the pause the resume command would.
  GameLobby::resumeHook = [](int32_t, uint32_t) { GamePause::Resume(); };
}
