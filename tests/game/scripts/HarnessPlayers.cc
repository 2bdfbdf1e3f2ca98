// The lockstep harness's player scene: at 1 s two barracks of player 0 (one
// unfinished, one at half health), a catapult of player 0 fired at the
// origin, a tree felled, a rock made a place of power of player 1, everybody
// neutral and back, player 1's stocks raised, a spot revealed to player 0 and
// player 1 converted into player 0's forces at 3 s. Each step prints with its
// game time, so the two machines' prints compare.
#include "script/ScriptApi.h"

#include <cstdio>

#define MISSION_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

// The demo database's barracks.
constexpr uint32_t kBarracks = 18;

void Print(const BattleScriptInterface* s, const char* what, uint32_t a, uint32_t b) {
  char text[128];
  std::snprintf(text, sizeof text, "%s %u %u at %u", what, a, b, s->GetGameTime());
  s->Print(text);
}

void PlayerScene(BattleScriptInterface* s) {
  const uint32_t built = s->BuildingCreateBuilding(kBarracks, 0, 30.0f, 56.0f, 0.0f, true, true);
  const uint32_t site = s->BuildingCreateBuilding(kBarracks, 0, 38.0f, 56.0f, 90.0f, false, true);
  s->BuildingSetHealthPct(built, 50);
  uint32_t barracks = 0, constructing = 0;
  s->BuildingGetNumBuildingsOfType(0, kBarracks, &barracks);
  s->BuildingGetNumBuildingsOfTypeConstructing(0, kBarracks, &constructing);
  Print(s, "player scene: barracks", barracks, constructing);
  Print(s, "player scene: site", s->BuildingGetPlayerID(site), s->BuildingIsBuildingKilled(site) ? 1u : 0u);
  const uint32_t catapult = s->BuildingCreateBuilding(39, 0, 44.0f, 58.0f, 0.0f, true, true);
  // The map has no named waypoints: an unknown name is the origin.
  const uint32_t origin = s->GetMapWaypointID(u"Origin", 6);
  s->BuildingFireCatapult(catapult, origin, true);
  const uint32_t tree = s->ObjectCreateObject(0, 9, 26.0f, 58.0f, 30.0f);
  s->ObjectAddHealth(tree, -10.0f);
  float health = 0.0f;
  s->ObjectGetHealthPercent(tree, &health);
  Print(s, "player scene: tree health", uint32_t(health * 1000.0f), 0);
  s->ObjectKillObject(tree);
  const uint32_t rock = s->ObjectCreateObject(1, 9, 36.0f, 60.0f, 0.0f);
  s->PlaceOfPowerCreateAtObject(0, rock);
  s->PlaceOfPowerSetPlayerIDAtObject(rock, 1);
  s->MakeEveryoneNeutral();
  s->SetAllianceOn(0, 1);
  s->RestoreAlliances();
  s->ResourceAddFood(1, 120);
  s->ResourceAddOre(1, 80);
  s->ResourceAddPower(1, 25);
  uint32_t food = 0, ore = 0;
  s->ResourceGetFood(1, &food);
  s->ResourceGetOre(1, &ore);
  Print(s, "player scene: stocks", food, ore);
  s->PlayerRevealLOSAtPosition(0, 56.0f, 58.0f, 0.0f, 12, true);
  Print(s, "player scene done", 0, 0);
}

void Conversion(BattleScriptInterface* s) {
  s->ConvertPlayer(1, 0);
  uint32_t barracks = 0;
  s->BuildingGetNumBuildingsOfType(0, kBarracks, &barracks);
  Print(s, "player scene: converted, barracks", barracks, 0);
}

}  // namespace

MISSION_ENTRY void Setup(BattleScriptInterface* s) {
  s->RegisterCountdownGameTimer(1, 1.0f);
  s->RegisterCountdownGameTimer(2, 3.0f);
  Print(s, "setup", 0, 0);
}

MISSION_ENTRY void Event(BattleScriptInterface* s, uint32_t type, uint32_t a, uint32_t) {
  if (type == 0 && a == 1) PlayerScene(s);
  if (type == 0 && a == 2) Conversion(s);
}
