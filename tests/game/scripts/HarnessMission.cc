// The lockstep harness's mission: a delivery every 2 s of game time; at 0.5 s
// a control scene (user control off, a fade, fog and shroud switched, both
// HUD timers) that waits 0.5 s of system time and 0.5 s of game time, and a
// system-time countdown at 2.25 s, all of which must resume on the same ticks
// on both machines however their frames are paced; at 5 s a cinematic handler that waits 60 s unless the player skips it. Setup
// also registers an event of every type that reads only the simulation, on
// the first unit and building slots and players 0 and 1, printing each
// delivery with its values, so the two machines' deliveries can be compared.
#include "script/ScriptApi.h"

#include <cstdio>

// C linkage keeps the entry names unmangled and default visibility exports them even from a build
// that hides its symbols, so they can be looked up by name in the loaded module.
#define MISSION_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

// Raised in Event each time timer 1 fires and read again by Abort. Setup doesn't reset it, so the
// count runs for as long as the module stays loaded.
uint32_t g_deliveries = 0;

// Puts a label, one number and the game time in milliseconds on one line, so a first delivery at 2
// s reads "delivery 1 at 2000". Text beyond 95 characters is cut off, still terminated.
void Print(const BattleScriptInterface* s, const char* what, uint32_t value) {
  char text[96];
  std::snprintf(text, sizeof text, "%s %u at %u", what, value, s->GetGameTime());
  s->Print(text);
}

void RegisterEveryType(const BattleScriptInterface* s) {
  // The kind of thing sits above bit 20 and the slot below it: slot 0 is 0 as a unit, 2097152 as a
  // building and 4194304 as an object.
  const uint32_t unit = 0, other = 1, building = 1u << 21, object = 2u << 21;
  const uint32_t greater = 3, atLeast = 4;
  // These registrations are made once per player, so nearly every one passes p on.
  for (uint32_t p = 0; p < 2; ++p) {
    s->RegisterUnitTypeSelected(1, p);
    s->RegisterBuildingTypeSelected(1, p);
    s->RegisterAllBuildingsDead(p);
    s->RegisterAllUnitsDead(p);
    s->RegisterEverythingDead(p);
    s->RegisterUnitInLOS(unit, p);
    s->RegisterBuildingInLOS(building, p);
    s->RegisterNumBuildingsBuilt(p, 1, -1);
    s->RegisterPlayerNearWaypoint(p, 0, 10);
    s->RegisterNumUnitsLost(p, 0, greater, -1);
    s->RegisterNumBuildingsLost(p, 0, greater, -1);
    s->RegisterTotalFoodStored(p, 1);
    s->RegisterTotalOreStored(p, 1);
    s->RegisterFoodCollected(p, 1);
    s->RegisterOreCollected(p, 1);
    s->RegisterNumUnitsNearWaypoint(1, p, 0, 10.0f, 7, atLeast, -1);
    s->RegisterNumBuildingsNearWaypoint(1, p, 0, 10.0f, atLeast, 0);
    s->RegisterNumUnitsOnSide(p, 1, 8, atLeast, -1);
    s->RegisterTechniqueLearned(p, 0);
    s->RegisterBuildingPlacement(p, 1);
    s->RegisterBuildingTypeIsConstructing(p, 1);
    s->RegisterPlayerDisabled(p);
    s->RegisterUnitNearPlayerUnit(unit, p, 20.0f);
    s->RegisterProductionHalted(p, 1, 1);
    s->RegisterPlayerGainedPlaceOfPowerAtObject(p, object);
    s->RegisterPlayerGainedPlaceOfPowerAtBuilding(p, building);
    s->RegisterPlayerLostPlaceOfPowerAtObject(p, object);
    s->RegisterPlayerLostPlaceOfPowerAtBuilding(p, building);
    s->RegisterObjectInLOS(object, p);
    s->RegisterBattleGearLearned(p, 0);
    s->RegisterAIWarPartyDisbanded(p, 0);
    s->RegisterPopulationReached(p, 1, atLeast);
    s->RegisterTotalFatePoints(p, 0, greater);
    // 1 - p names the other player: 1 for player 0, 0 for player 1. It holds only while the loop
    // stops at two players, since p = 2 would wrap to 4294967295.
    s->RegisterPlayerVisibleNearWaypoint(p, 0, 10.0f, 1 - p);
    s->RegisterAIWarPartyHasCompletedOrder(p, 0, 1);
    s->RegisterAIWarPartyAverageHealthReached(p, 0, 1, 0.5f, atLeast);
    s->RegisterUnitTrainingStartedForType(p, 1);
    s->RegisterTotalWorkersHired(p, 0, greater);
    s->RegisterTotalSoldiersTrained(p, 0, greater);
    s->RegisterPlayerMiningOre(p);
    s->RegisterPlayerHarvestingFood(p);
  }
  // From here on the registrations hang on a fixed unit, building, object or player, or on nothing
  // at all, so once is enough.
  s->RegisterUnitSelected(unit);
  s->RegisterUnitDeselected(unit);
  s->RegisterUnitKilled(unit);
  s->RegisterUnitHealthAbove(unit, 1);
  s->RegisterUnitHealthBelow(unit, 50);
  s->RegisterUnitHealthAbovePercentage(unit, 50.0f);
  s->RegisterUnitHealthBelowPercentage(unit, 50.0f);
  s->RegisterUnitIdle(unit);
  s->RegisterBuildingSelected(building);
  s->RegisterBuildingDeselected(building);
  s->RegisterBuildingKilled(building);
  s->RegisterBuildingHealthAbove(building, 1);
  s->RegisterBuildingHealthBelow(building, 100);
  s->RegisterBuildingHealthAbovePercentage(building, 50.0f);
  s->RegisterBuildingHealthBelowPercentage(building, 50.0f);
  s->RegisterBuildingDoneTraining(building);
  s->RegisterUnitEnteredBuilding(unit, building);
  s->RegisterBuildingIsEmpty(building);
  s->RegisterAnimationComplete(unit, 1);
  s->RegisterUnitNearWaypoint(unit, 0, 10);
  s->RegisterUnitTypeNearWaypoint(1, 1, 0, 10);
  s->RegisterUnitTypeEnteredBuildingType(1, 1, 1);
  s->RegisterObjectDestroyed(object);
  s->RegisterBuildingFireAboveValue(building, 0.5f);
  s->RegisterBuildingFireBelowValue(building, 0.5f);
  s->RegisterTechniqueStarted(0, 0);
  s->RegisterUnitMounted(unit);
  s->RegisterCameraPathCompleted();
  s->RegisterForestAlertTriggered(object);
  s->RegisterUnitNearUnit(unit, other, 5.0f);
  s->RegisterUnitLevelsUp(unit, 1);
  s->RegisterWeatherIsTimeOfDay(0.5f);
  s->RegisterPowerStored(0, 1);
  s->RegisterRangerFreedFromWeb(unit);
  s->RegisterGiantCatapultReadyToFire(building);
  s->RegisterBuildingHasBeenFullyConstructed(building);
  s->RegisterObjectHealthBelowPercentage(object, 50.0f);
  s->RegisterObjectHealthAbovePercentage(object, 50.0f);
  s->RegisterBattleGearReady(unit, 0);
  s->RegisterScriptTimerCompleted();
  s->RegisterObjectMoving(object);
  s->RegisterUnitHasOrderType(unit, 1);
  s->RegisterUnitHasRunOrder(unit);
  s->RegisterUnitHasAttackMoveOrder(unit);
  s->RegisterBattleGearActivated(unit, 0);
  s->RegisterBattleGearDeactivated(unit, 0);
  s->RegisterUnitAffectedBySpellType(unit, 0);
  s->RegisterFatePowersActivated();
  s->RegisterBuildingDestroyed(building);
  s->RegisterNumResourcesReached(object, 9, 1.0f, atLeast);
  s->RegisterScriptTimerHasSpecificTimeRemaining(0);
  s->RegisterUnitBurstFromEggSac(unit);
  s->RegisterUnitDoesNotHaveOrderType(unit, 1);
}

}  // namespace

// Runs inside Event when timer 3 fires. What it switches before the waits it switches back after
// them, ending with user control, so a new switch here needs its counterpart below.
void ControlScene(BattleScriptInterface* s) {
  Print(s, "control scene start", 3);
  s->DisableUserControl();
  s->TimerStartVisualCountdown(30.0f, u"Hold", 4);
  s->TimerStartScriptTimer(2);
  s->FadeScreen(0.0f, 0.0f, 0.0f, 0.75f, 0.25f);
  s->DisableFogOfWar(false);
  s->EnableShroud(true);
  // The wait holds up this handler, and the print after it records the game time at which system
  // time let it go on. A difference in pacing would show there, before the game-time wait starts.
  s->WaitSystemTime(0.5f);
  Print(s, "control scene system wait over", 3);
  s->WaitGameTime(0.5f);
  s->FadeScreen(0.0f, 0.0f, 0.0f, 0.0f, 0.25f);
  s->EnableFogOfWar();
  s->EnableShroud(false);
  s->TimerKillVisualCountdown();
  s->TimerStopScriptTimer();
  s->EnableUserControl();
  Print(s, "control scene done", 3);
}

// The first argument of each timer is the id that Event gets back as a, so ids and branches must
// change together.
MISSION_ENTRY void Setup(BattleScriptInterface* s) {
  s->RegisterCountdownGameTimer(1, 2.0f);
  s->RegisterCountdownGameTimer(2, 5.0f);
  s->RegisterCountdownGameTimer(3, 0.5f);
  s->RegisterCountdownSystemTimer(4, 2.25f);
  RegisterEveryType(s);
  Print(s, "setup", 0);
}

// The order of the tests matters. Timer 4 comes as type 1 and is caught before the general print,
// which takes every other nonzero type. Past that only type 0 is left, and any id other than 1 or
// 3 falls through to the 60 s wait.
MISSION_ENTRY void Event(BattleScriptInterface* s, uint32_t type, uint32_t a, uint32_t b) {
  if (type == 1 && a == 4) {
    Print(s, "system timer", a);
    return;
  }
  if (type == 0 && a == 3) {
    ControlScene(s);
    return;
  }
  if (type != 0) {
    char text[96];
    std::snprintf(text, sizeof text, "event %u (%u, %u) at %u", type, a, b, s->GetGameTime());
    s->Print(text);
    return;
  }
  if (a == 1) {
    Print(s, "delivery", ++g_deliveries);
    // A countdown is set again by hand for the next delivery, which keeps them coming at about 2,
    // 4 and 6 s.
    s->RegisterCountdownGameTimer(1, 2.0f);
    return;
  }
  // Of the timers set in Setup, only id 2 gets here.
  Print(s, "cinematic start", a);
  s->WaitGameTime(60.0f);
  // After a full wait this prints at about 65 s, the 5 s countdown plus 60 s, so an earlier time
  // shows that the wait was cut short.
  Print(s, "cinematic end", a);
}

MISSION_ENTRY void Skip(BattleScriptInterface* s) { Print(s, "skip", 0); }
// Prints the final count, so runs that made a different number of deliveries differ here too.
MISSION_ENTRY void Abort(BattleScriptInterface* s) { Print(s, "abort after deliveries", g_deliveries); }
