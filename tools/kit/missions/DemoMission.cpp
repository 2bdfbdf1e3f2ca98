// The demo mission's script: Setup starts a 2 s game timer; each delivery
// prints itself and starts the next. It also watches player 0's population,
// food, losses and first technique, printing each delivery with its two
// values. Save and Load keep the delivery count. At 5 s its control scene
// runs once: it looks up the map's named waypoint twice, starts both HUD
// timers, takes the player's control, fades the screen down and the fog off,
// waits 2 s of game time, and gives everything back. At 3 s its unit scene
// creates a soldier of player 0 at the waypoint, reads it back, counts the
// units near the waypoint, flashes it and hides it with a fade. At 8 s its
// order scene runs once: a soldier walks to the bridge's west end, faces an
// enemy there and attacks it (waiting for each), then garrisons the tower; a
// soldier bombards a point, a war post builder places a post, the units by
// the lake stand their ground; a defending and an attacking generator start;
// six soldiers gathered as the script's group cross the bridge together, and
// the script looks every half second until each has come to the far bank
// (or 40 s have passed). The six are then its named
// script group: they stand guard at the far end and each reports when it
// comes near the lake; when the group's last member is reported killed, the
// script traces the group's removal. Save and Load keep its counters. Five
// seconds after the order scene its player scene runs on the east bank's
// southern field: two barracks of player 0 (one unfinished), one at half
// health and flashing; a catapult fired at the Outfield; a tree created,
// damaged and felled; a rock made a place of power and given to player 1;
// everybody neutral and back; player 1's stocks raised and printed, and the
// Outfield revealed to player 0. At 10 s its dialogue scene runs: a matte
// wall rises past the world's edge; the two
// demo actors speak three lines with waits, the unit scene's soldier talking
// to the first; a main and a child objective (with a waypoint) are added and
// the child completed; a unit hint, a marker, a red message; a two-piece
// playlist, a locked theme, the hint sound and the master volume lowered.
// At 12 s its world scene plays a fountain at
// Lakeside (killed 5 s later), splashes the lake, shoots a harmless arrow
// along the bridge, knocks three soldiers of player 1 back from the Outfield with a
// band of player 0, brings rain over 10 s, turns the wind, flashes lightning, moves the sun to
// dusk over 10 s and colours the sky. At 20 s its cinematic scene takes the
// view: a knight (the scene's hero) by the lake, the bars and the fade in
// over a second, the camera moved to the FordView waypoint and turned to its
// point, then locked on the hero while it flies the Ridge path; a title, two
// text lines and a line of dialogue under a quieter mix; then the end, the
// fade back in, the player's camera kept to the Riverbank boundary and
// scrolled to the BankView waypoint; then the unit scene ends: a knight made
// on the bridge's deck becomes a paladin, a thrall made by the lake changes
// sides, the hero throws the javelin it is given at another, and player 0's
// units celebrate.
// At 1 s its AI scene steers the computer player (player 1): its building
// switched off, a custom profile with aggressiveness 0.9, an assault party of
// the two thralls the map names, aimed at buildings, deployed to the Muster
// point, moved there, told to attack around it and hold it; the script hears
// when the party completes its attack or disbands, and looks 29 s later how
// many of player 1's units hold the Muster.
#include "script/ScriptApi.h"

#include <cstdio>
#include <initializer_list>

#define MISSION_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

uint32_t g_deliveries = 0;
uint32_t g_group = 0, g_groupLosses = 0;
uint32_t g_speaker = 0xFFFFFFFFu;
constexpr uint32_t kTimer = 1, kSceneTimer = 2, kUnitSceneTimer = 3, kOrderSceneTimer = 4, kPlayerSceneTimer = 5,
                   kDialogueSceneTimer = 6;
constexpr uint32_t kWorldSceneTimer = 12, kWorldEffectTimer = 13, kAISceneTimer = 14, kAICheckTimer = 15,
                   kCinematicSceneTimer = 20;
// The AI scene's muster point, for the look 29 s later.
uint32_t g_muster = 0;
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The world scene's looping effect, kept only to kill it: an effect's id is
// local presentation (none at a low effect detail), so nothing depends on it.
uint32_t g_worldEffect = kNone;
constexpr uint32_t kPartyDisbanded = 77, kPartyCompletedOrder = 84;
constexpr uint32_t kTimerEvent = 0, kUnitKilled = 5, kUnitNearWaypoint = 38, kUnitsLost = 29, kFoodStored = 31, kTechnique = 50, kPopulation = 78;
constexpr uint32_t kGreater = 3, kGreaterOrEqual = 4;

void Print(const BattleScriptInterface* s, const char* format, uint32_t a, uint32_t b) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b);
  s->Print(text);
}

void ControlScene(BattleScriptInterface* s) {
  static const char16_t kPlace[] = u"Lakeside";
  const uint32_t first = s->GetMapWaypointID(kPlace, 8);
  uint32_t second = 0;
  s->GetMapWaypointID(kPlace, 8, second);
  float x = 0, y = 0, z = 0;
  s->GetWaypoint(second, &x, &y, &z);
  Print(s, "DemoMission: control scene: waypoints %u and %u", first, second);
  Print(s, "DemoMission: control scene: Lakeside at (%u, %u)", uint32_t(x), uint32_t(y));
  s->TimerStartVisualCountdown(30.0f, u"Hold", 4);
  s->TimerStartScriptTimer(2);
  s->DisableUserControl();
  s->FadeScreen(0.0f, 0.0f, 0.0f, 0.75f, 1.0f);
  s->DisableFogOfWar(false);
  s->EnableShroud(true);
  const uint32_t start = s->GetGameTime();
  s->WaitGameTime(2.0f);
  Print(s, "DemoMission: control scene waited from %u to %u ms", start, s->GetGameTime());
  Print(s, "DemoMission: control scene: countdown %u ms", uint32_t(s->TimerGetVisualCountdownLength() * 1000.0f + 0.5f), 0);
  s->FadeScreen(0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
  s->EnableFogOfWar();
  s->EnableShroud(false);
  s->EnableUserControl();
  s->TimerKillVisualCountdown();
  s->TimerStopScriptTimer();
  Print(s, "DemoMission: control scene done at %u ms", s->GetGameTime(), 0);
}

void UnitScene(BattleScriptInterface* s) {
  static const char16_t kPlace[] = u"Lakeside";
  const uint32_t place = s->GetMapWaypointID(kPlace, 8);
  uint32_t unit = 0xFFFFFFFFu;
  s->UnitCreate(0, 0, &unit, place, true, false);
  if (unit == 0xFFFFFFFFu) return s->Print("DemoMission: unit scene: no unit created");
  uint32_t type = 99, near = 0;
  s->UnitGetType(unit, &type);
  s->UnitGetNumUnitsNearWaypoint(0, place, 20.0f, &near);
  Print(s, "DemoMission: unit scene: created type %u, alive %u", type, s->UnitIsUnitAlive(unit) ? 1u : 0u);
  Print(s, "DemoMission: unit scene: %u units near Lakeside", near, 0);
  g_speaker = unit;
  s->UnitFlash(unit, 0.5f, 0xFFFFFF00u, 6, 0.8f);
  s->UnitHide(unit, true, true);
  s->UnitHide(unit, false, false);
}

void DialogueScene(BattleScriptInterface* s) {
  constexpr int32_t kGold = 0, kBlue = 1, kTalk = 5, kMainObjective = 1203, kChildObjective = 1204;
  constexpr int32_t kKnight = 1, kObjectiveMarker = 1, kHintSound = 284;
  // The demo's cloudy sky picture painted on a wall 4 past the world's edge,
  // from just under the ground to 12 up: the void beyond the far edge the
  // player's view looks into turns to a backdrop.
  constexpr int32_t kBackdrop = 1579;
  const uint32_t lakeside = s->GetMapWaypointID(u"Lakeside", 8);
  s->AddMatteBox(kBackdrop, 16.0f, 4.0f, 12.0f, -1.0f);
  s->DialogueEnableSpeech();
  s->DialogueEnableSubtitles();
  s->DialogueLoadActor(kGold);
  s->DialogueLoadActor(kBlue);
  // The speaker's face on the right, the other actor's name plate on the left.
  s->DialogueEnableRightPortrait(true);
  s->DialogueSetRightPortraitActor(kGold, g_speaker);
  s->DialogueSetRightPortraitUnitAlpha(1.0f);
  s->DialogueEnableLeftPortrait(true);
  s->DialogueSetLeftPortraitActor(kBlue, kNone);
  const uint32_t start = s->GetGameTime();
  const uint32_t first = s->DialoguePlayLine(kGold, 1, true, 500, g_speaker, kTalk, 0, true);
  const uint32_t second = s->DialoguePlayLine(kBlue, 1, true, 500, kNone, -1, 0, true);
  s->DialoguePlayLine(kGold, 2, true, 0, kNone, -1, 0, true);
  Print(s, "DemoMission: dialogue scene: lines of %u and %u ms", first, second);
  Print(s, "DemoMission: dialogue scene: waited %u ms", s->GetGameTime() - start, 0);
  const uint32_t fadeStart = s->GetGameTime();
  s->DialogueFadeLeftPortraitBackgroundToAlpha(1000, 0.5f, true, 1000);
  Print(s, "DemoMission: dialogue scene: the portrait fade waited %u ms", s->GetGameTime() - fadeStart, 0);
  s->AddNewMainObjective(kMainObjective, true);
  s->AddNewChildObjective(kMainObjective, kChildObjective, false);
  s->SetObjectiveType(kChildObjective, kObjectiveMarker);
  s->SetObjectiveWaypoint(kChildObjective, lakeside);
  s->SetCurrentHighlightedObjective(kMainObjective);
  s->MarkObjectiveAsComplete(kChildObjective);
  s->AddNewUnitHint(kKnight);
  s->AddMinimapMarkerAtWaypoint(lakeside, 3);
  s->TextMessage(u"The bridge must hold!", 21);
  s->MusicSetMusicPlayList(false, 0, -1, 1, -1, -1, -1, -1, -1, -1, -1);
  s->MusicLockToTheme(1, false);
  s->SoundPlaySound(kHintSound, 1.0f, 0.0f);
  s->SoundSetMasterSystemVolume(0.8f, 2.0f);
  s->DialogueUnloadAllActors();
  Print(s, "DemoMission: dialogue scene done at %u ms", s->GetGameTime(), 0);
}

void OrderScene(BattleScriptInterface* s) {
  const uint32_t lakeside = s->GetMapWaypointID(u"Lakeside", 8);
  const uint32_t west = s->GetMapWaypointID(u"BridgeWest", 10);
  const uint32_t east = s->GetMapWaypointID(u"BridgeEast", 10);
  uint32_t tower = kNone, walker = kNone, foe = kNone;
  s->GetObjectID(u"WatchTower", 10, &tower);
  s->UnitCreate(0, 0, &walker, lakeside, true, false);
  s->UnitCreate(3, 1, &foe, west, true, false);
  if (walker == kNone || foe == kNone) return s->Print("DemoMission: order scene: no units created");
  // Run there, waiting, and face the enemy met there.
  s->UnitMoveWaypoint(walker, west, true, true, false, true);
  Print(s, "DemoMission: order scene: the walker arrived at %u ms", s->GetGameTime(), 0);
  s->UnitFaceUnit(walker, foe, true);
  Print(s, "DemoMission: order scene: the walker faced its foe at %u ms", s->GetGameTime(), 0);
  s->UnitSetHealth(foe, 5);
  s->UnitAttackUnit(walker, foe, true);
  Print(s, "DemoMission: order scene: the attack ended at %u ms, foe alive %u", s->GetGameTime(),
        s->UnitIsUnitAlive(foe) ? 1u : 0u);
  s->UnitGarrisonBuilding(walker, tower, true, false);
  uint32_t thrower = kNone, builder = kNone;
  s->UnitCreate(0, 0, &thrower, lakeside, true, false);
  s->UnitBombardLocation(thrower, 30.0f, 36.0f, 2.0f, false, false);
  s->UnitCreate(50, 0, &builder, lakeside, true, false);
  s->UnitPlaceWarpost(builder, 18.0f, 40.0f, 45.0f, false, false, false);
  s->UnitStandGroundAllUnitsInRadiusWaypoint(0, lakeside, 4.0f);
  // Two units defend the lake, two of player 1's raid player 0's.
  const int32_t defend = s->UnitGeneratorCreate(lakeside, 0, 0, 0, 1.0f, 2, 2);
  s->UnitGeneratorSetModeDefendWaypoint(defend, lakeside, 6.0f, false, false);
  s->UnitGeneratorStart(defend);
  const int32_t raid = s->UnitGeneratorCreate(east, 1, 3, 0, 1.0f, 1, 2);
  s->UnitGeneratorSetModeAttackPlayer(raid, 0, true, false);
  s->UnitGeneratorStart(raid);
  Print(s, "DemoMission: order scene: generators %d and %d", uint32_t(defend), uint32_t(raid));
  // Six soldiers at the west end cross as one group, the first twice added.
  s->UnitGroupClear();
  uint32_t first = kNone;
  uint32_t soldiers[6];
  for (int i = 0; i < 6; ++i) {
    uint32_t id = kNone;
    s->UnitCreate(0, 0, &id, west, true, false);
    s->UnitGroupAddUnit(id);
    soldiers[i] = id;
    if (first == kNone) first = id;
  }
  s->UnitGroupAddUnit(first);
  // The scene looks for the crossing rather than wait on the first soldier
  // standing idle at the target: one that arrives within reach of player 1's
  // hut engages it and, with the hut repaired as fast as it is struck, might
  // never stand idle. A soldier counts as across once it has come near the
  // far end; the look gives up after a bound, so the scene ends with any seed.
  s->UnitGroupMoveWaypoint(east, false, false, true, true);
  constexpr float kLookEvery = 0.5f, kNear = 6.0f;
  constexpr uint32_t kLooks = 80;  // 40 s of game time
  bool came[6] = {};
  for (uint32_t look = 0; look < kLooks; ++look) {
    s->WaitGameTime(kLookEvery);
    bool all = true;
    for (int i = 0; i < 6; ++i) {
      if (came[i] || soldiers[i] == kNone || !s->UnitIsUnitAlive(soldiers[i])) continue;
      float distance = kNear + 1.0f;
      s->UnitGetDistanceToWaypoint(soldiers[i], east, &distance);
      came[i] = distance <= kNear;
      all = all && came[i];
    }
    if (all) break;
  }
  uint32_t across = 0;
  s->UnitGetNumUnitsNearWaypoint(0, east, 8.0f, &across);
  Print(s, "DemoMission: order scene: the group crossed at %u ms, %u near the east end", s->GetGameTime(), across);
  if (s->ScriptGroupCreateGroup(g_group)) {
    for (uint32_t id : soldiers)
      if (id != kNone && s->ScriptGroupAddUnit(id, g_group)) s->RegisterUnitKilled(id);
    s->ScriptGroupGuard(g_group);
    s->ScriptGroupRegisterGroupNearWaypoint(g_group, lakeside, 6);
    Print(s, "DemoMission: order scene: group %u of %u soldiers guards the east end", g_group,
          s->ScriptGroupGetTotalUnits(g_group));
  }
  s->UnitGeneratorStop(raid);
  s->UnitGeneratorDelete(raid);
  Print(s, "DemoMission: order scene done at %u ms", s->GetGameTime(), 0);
  s->RegisterCountdownGameTimer(kPlayerSceneTimer, 5.0f);
}

// Demo database types: the barracks (18) and the good side's catapult (39);
// the tree (object 0) and the rock (object 1); place of power type 0.
constexpr uint32_t kBarracks = 18;

void PlayerScene(BattleScriptInterface* s) {
  const uint32_t outfield = s->GetMapWaypointID(u"Outfield", 8);
  const uint32_t built = s->BuildingCreateBuilding(kBarracks, 0, 42.0f, 57.0f, 0.0f, true, true);
  const uint32_t site = s->BuildingCreateBuilding(kBarracks, 0, 49.0f, 57.0f, 90.0f, false, true);
  s->BuildingSetHealthPct(built, 50);
  s->BuildingFlash(built, 0.5f, 0xFFFF2020u, 6, 0.8f);
  uint32_t barracks = 0, constructing = 0;
  s->BuildingGetNumBuildingsOfType(0, kBarracks, &barracks);
  s->BuildingGetNumBuildingsOfTypeConstructing(0, kBarracks, &constructing);
  Print(s, "DemoMission: player scene: barracks %u, %u under construction", barracks, constructing);
  Print(s, "DemoMission: player scene: site of player %u, killed %u", s->BuildingGetPlayerID(site),
        s->BuildingIsBuildingKilled(site) ? 1u : 0u);
  const uint32_t catapult = s->BuildingCreateBuilding(39, 0, 44.0f, 50.0f, 0.0f, true, true);
  s->BuildingFireCatapult(catapult, outfield, true);
  const uint32_t tree = s->ObjectCreateObject(0, 9, 40.0f, 62.0f, 30.0f);
  s->ObjectAddHealth(tree, -10.0f);
  float health = 0.0f;
  s->ObjectGetHealthPercent(tree, &health);
  Print(s, "DemoMission: player scene: the tree at %u%% health", uint32_t(health * 100.0f + 0.5f), 0);
  s->ObjectKillObject(tree);
  const uint32_t rock = s->ObjectCreateObject(1, 9, 47.0f, 62.0f, 0.0f);
  s->PlaceOfPowerCreateAtObject(0, rock);
  s->PlaceOfPowerSetPlayerIDAtObject(rock, 1);
  s->MakeEveryoneNeutral();
  s->RestoreAlliances();
  s->ResourceAddFood(1, 120);
  s->ResourceAddOre(1, 80);
  s->ResourceAddPower(1, 25);
  uint32_t food = 0, ore = 0, power = 0;
  s->ResourceGetFood(1, &food);
  s->ResourceGetOre(1, &ore);
  s->ResourceGetPower(1, &power);
  char text[128];
  std::snprintf(text, sizeof text, "DemoMission: player scene: player 1 stocks food %u ore %u power %u", food, ore,
                power);
  s->Print(text);
  s->PlayerRevealLOSAtWaypoint(0, outfield, 12, true);
  Print(s, "DemoMission: player scene done at %u ms, Outfield seen %u", s->GetGameTime(),
        s->PlayerIsWaypointInLOS(0, outfield) ? 1u : 0u);
}

// Demo types: the fountain effect (6), the bow (weapon 2, firing arrows).
void WorldScene(BattleScriptInterface* s) {
  const uint32_t lakeside = s->GetMapWaypointID(u"Lakeside", 8);
  const uint32_t west = s->GetMapWaypointID(u"BridgeWest", 10);
  const uint32_t east = s->GetMapWaypointID(u"BridgeEast", 10);
  const uint32_t outfield = s->GetMapWaypointID(u"Outfield", 8);
  s->EffectPlayWayPoint(6, lakeside, 0.0f, &g_worldEffect);
  s->RegisterCountdownGameTimer(kWorldEffectTimer, 5.0f);
  s->EffectSplashWater(32.0f, 34.0f, 1.5f);  // the lake's splash point
  // Away from the other scenes' soldiers: the arrow does no damage, the band
  // meets only the enemies made for it.
  s->ProjectileLaunchProjectile(2, west, east, 0, 0.0f, 0.0f);
  for (int i = 0; i < 3; ++i) {
    uint32_t enemy = kNone;
    s->UnitCreate(3, 1, &enemy, outfield, true, false);
  }
  s->GrowingMagicRadiusCreateKnockbackUnits(0, outfield, 8.0f, 2.0f, 0.0f, 6.0f, true);
  s->WeatherSetMaxHumidity(100);
  s->WeatherSetDesiredHumidity(100, 10.0f);
  s->WeatherSetWindSpeed(70);
  s->WeatherSetWindDirection(-1.0f, 0.5f);
  s->WeatherFlashLightning();
  s->TimeOfDayChangeSunLightOverTime(0.3f, 0.35f, 0.3f, 0.5f, 0.45f, 1.0f, 0.5f, 0.25f, 10000);
  s->SetSkyColor(1.0f, 0.6f, 0.4f);
  Print(s, "DemoMission: world scene at %u ms", s->GetGameTime(), 0);
}

// The unit scene's end, once the cinematic is over (nothing in it waits): a
// knight made on the bridge's deck and morphed into a paladin, a thrall of
// player 1 made by the lake and converted to player 0, the cinematic's hero
// given the javelin and throwing it at another thrall of player 1 made there,
// and player 0's units celebrating.
// Demo types: knight 1, paladin 2, thrall 3; the javelin gear 18.
void UnitSceneEnd(BattleScriptInterface* s, uint32_t hero) {
  constexpr int32_t kKnight = 1, kPaladin = 2, kThrall = 3, kJavelin = 18;
  const uint32_t lakeside = s->GetMapWaypointID(u"Lakeside", 8);
  float wx = 0, wy = 0, wz = 0, ex = 0, ey = 0, ez = 0;
  s->GetWaypoint(s->GetMapWaypointID(u"BridgeWest", 10), &wx, &wy, &wz);
  s->GetWaypoint(s->GetMapWaypointID(u"BridgeEast", 10), &ex, &ey, &ez);
  uint32_t knight = kNone, convert = kNone, foe = kNone;
  s->UnitCreateAtLocationOnBuilding(kKnight, 0, &knight, (wx + ex) * 0.5f, (wy + ey) * 0.5f, 0.0f, true);
  s->UnitMorphUnit(knight, kPaladin, 0);
  s->UnitCreate(kThrall, 1, &convert, lakeside, true, false);
  s->UnitChangePlayer(convert, 0);
  s->UnitCreate(kThrall, 1, &foe, lakeside, true, false);
  s->UnitBattleGearGiveBattleGear(hero, kJavelin);
  s->UnitBattleGearActivateTargetUnit(hero, kJavelin, foe, false, false, false);
  uint32_t type = 99, thralls = 0;
  s->UnitGetType(knight, &type);
  s->UnitGetNumUnitsOfType(kThrall, 0, &thralls);
  Print(s, "DemoMission: unit scene end: bridge unit type %u, player 0 thralls %u", type, thralls);
  s->UnitCelebrateVictoryAll(0);
}

void CinematicScene(BattleScriptInterface* s) {
  constexpr int32_t kKnight = 1, kGold = 0;
  const uint32_t lakeside = s->GetMapWaypointID(u"Lakeside", 8);
  uint32_t hero = kNone;
  s->UnitCreate(kKnight, 0, &hero, lakeside, true, false);
  if (hero == kNone) return s->Print("DemoMission: cinematic scene: no hero");
  const uint32_t start = s->GetGameTime();
  s->CameraEnable();
  s->CinematicBegin(1.0f, true);
  Print(s, "DemoMission: cinematic scene began at %u ms, waited %u ms", s->GetGameTime(), s->GetGameTime() - start);
  s->CameraMoveToCamWaypoint(u"FordView", 8, 0.0f, true, false);
  s->CameraMoveToCamWaypoint(u"FordView", 8, 1.0f, false, true);
  s->WaitGameTime(1.0f);
  s->CameraLockUnit(hero, 1.0f);
  s->CameraFollowPath(u"Ridge", 5);
  float master = 0, effects = 0, dialogue = 0, music = 0;
  s->CinematicPrepareSound(&master, &effects, &dialogue, &music, 1.0f, 1.0f, 0.2f, 0.3f, 1.0f, 1.0f, 1.0f);
  s->CinematicTitleAddLine(u"The Ford at Dawn", 16, 5000);
  s->CinematicTextAddLine(u"The river rises with the sun.", 29, 5000);
  s->CinematicTextAddLine(u"The knight rides for the bridge.", 32, 5000);
  s->DialogueLoadActor(kGold);
  s->DialoguePlayLine(kGold, 2, true, 500, hero, -1, 0, true);
  Print(s, "DemoMission: cinematic scene: mid-flight at %u ms", s->GetGameTime(), 0);
  s->WaitGameTime(2.0f);
  s->CinematicRestoreSound(master, effects, dialogue, music, 1.0f);
  s->CinematicEnd(1.0f);
  s->CinematicFadeInAfterCinematic(1.0f);
  uint32_t riverbank = kNone;
  s->GetCameraBoundaryID(u"Riverbank", 9, riverbank);
  s->SetActiveCameraBoundary(riverbank);
  s->GameCameraScrollToCamWayPoint(u"BankView", 8, 1.0f);
  Print(s, "DemoMission: cinematic scene done at %u ms, boundary %u", s->GetGameTime(), riverbank);
  UnitSceneEnd(s, hero);
}

// Demo types: the thralls (3) of player 1, the computer player; focus type
// 2 aims at buildings, order type 3 is the attack with a focus.
void AIScene(BattleScriptInterface* s) {
  constexpr int32_t kComputer = 1, kFocusBuildings = 2;
  constexpr uint32_t kAttackWithFocus = 3;
  const uint32_t muster = s->GetMapWaypointID(u"Muster", 6);
  s->EnableAIBuilding(kComputer, false);
  s->AIUseCustomProfile(kComputer);
  s->AIProfileSetAggressivenessAlpha(kComputer, 0.9f);
  uint32_t party = kNone;
  s->CreateAssaultWarParty(kComputer, &party);
  if (party == kNone) return s->Print("DemoMission: AI scene: no war party");
  for (const char16_t* name : {u"Raider1", u"Raider2"}) {
    uint32_t raider = kNone;
    s->GetObjectID(name, 7, &raider);
    s->AddUnitToWarParty(kComputer, party, raider);
  }
  uint32_t members = 0;
  s->AIWarPartyGetNumUnits(kComputer, party, &members);
  s->ClearWarPartyAttackFocusList(kComputer, party);
  s->AddWarPartyAttackFocusType(kComputer, party, kFocusBuildings, 0, -1, -1);
  s->DeployWarPartyToWayPoint(kComputer, party, muster);
  // Past the fighting by the river (flag A: no engaging on the way), then
  // attack what stands around the point and hold it.
  s->AIWarPartyMoveToWaypoint(kComputer, party, muster, true, false, false);
  s->AIWarPartyAttackWithFocus(kComputer, party, muster, 6.0f, false, false, true);
  s->AIWarPartyGuardWaypoint(kComputer, party, muster, false, false, true);
  s->RegisterAIWarPartyDisbanded(kComputer, party);
  s->RegisterAIWarPartyHasCompletedOrder(kComputer, party, kAttackWithFocus);
  Print(s, "DemoMission: AI scene: party %u of %u units deployed to the Muster", party, members);
  Print(s, "DemoMission: AI scene: building %u", s->IsAIBuildingEnabled(kComputer) ? 1u : 0u, 0);
  g_muster = muster;
  s->RegisterCountdownGameTimer(kAICheckTimer, 29.0f);
}

// 30 s in: how many of player 1's units hold the Muster.
void AICheck(BattleScriptInterface* s) {
  uint32_t near = 0;
  s->UnitGetNumUnitsNearWaypoint(1, g_muster, 6.0f, &near);
  Print(s, "DemoMission: AI scene: %u units of player 1 at the Muster at %u ms", near, s->GetGameTime());
}

}  // namespace

MISSION_ENTRY void Setup(BattleScriptInterface* s) {
  g_deliveries = 0;
  g_group = g_groupLosses = 0;
  g_speaker = kNone;
  g_worldEffect = kNone;
  g_muster = 0;
  s->ScriptGroupInitialize();
  s->RegisterCountdownGameTimer(kTimer, 2.0f);
  s->RegisterCountdownGameTimer(kSceneTimer, 5.0f);
  s->RegisterCountdownGameTimer(kUnitSceneTimer, 3.0f);
  s->RegisterCountdownGameTimer(kOrderSceneTimer, 8.0f);
  s->RegisterCountdownGameTimer(kDialogueSceneTimer, 10.0f);
  s->RegisterCountdownGameTimer(kWorldSceneTimer, 12.0f);
  s->RegisterCountdownGameTimer(kCinematicSceneTimer, 20.0f);
  s->RegisterCountdownGameTimer(kAISceneTimer, 1.0f);
  s->RegisterPopulationReached(0, 1, kGreaterOrEqual);
  s->RegisterTotalFoodStored(0, 1);
  s->RegisterNumUnitsLost(0, 0, kGreater, -1);
  s->RegisterTechniqueLearned(0, 0);
  Print(s, "DemoMission: Setup at %u ms (%u deliveries)", s->GetGameTime(), g_deliveries);
}

MISSION_ENTRY void Event(BattleScriptInterface* s, uint32_t type, uint32_t a, uint32_t b) {
  switch (type) {
    case kTimerEvent:
      if (a == kSceneTimer) return ControlScene(s);
      if (a == kUnitSceneTimer) return UnitScene(s);
      if (a == kOrderSceneTimer) return OrderScene(s);
      if (a == kPlayerSceneTimer) return PlayerScene(s);
      if (a == kDialogueSceneTimer) return DialogueScene(s);
      if (a == kWorldSceneTimer) return WorldScene(s);
      if (a == kCinematicSceneTimer) return CinematicScene(s);
      if (a == kAISceneTimer) return AIScene(s);
      if (a == kAICheckTimer) return AICheck(s);
      if (a == kWorldEffectTimer) {
        s->EffectKillEffect(g_worldEffect);
        g_worldEffect = kNone;
        return;
      }
      if (a != kTimer) return;
      ++g_deliveries;
      Print(s, "DemoMission: delivery %u, timer due at %u ms", g_deliveries, b);
      s->RegisterCountdownGameTimer(kTimer, 2.0f);
      return;
    case kUnitKilled:
      if (g_group == 0) return;
      s->ScriptGroupUnitKilled(a);
      ++g_groupLosses;
      if (s->ScriptGroupIsGroupKilled(g_group)) {
        Print(s, "DemoMission: group %u removed after %u losses", g_group, g_groupLosses);
        g_group = 0;
      }
      return;
    case kPartyDisbanded: Print(s, "DemoMission: AI party %u of player %u disbanded", b, a); return;
    case kPartyCompletedOrder: Print(s, "DemoMission: AI party %u completed order %u", a, b); return;
    case kUnitNearWaypoint: Print(s, "DemoMission: group soldier %u near Lakeside", a, 0); return;
    case kPopulation: Print(s, "DemoMission: population reached (%u, %u)", a, b); return;
    case kFoodStored: Print(s, "DemoMission: food stored (%u, %u)", a, b); return;
    case kUnitsLost: Print(s, "DemoMission: units lost (%u, %u)", a, b); return;
    case kTechnique: Print(s, "DemoMission: technique learned (%u, %u)", a, b); return;
    default: return;
  }
}

MISSION_ENTRY void Abort(BattleScriptInterface* s) {
  Print(s, "DemoMission: Abort after %u deliveries", g_deliveries, 0);
}

MISSION_ENTRY bool Save(const BattleScriptInterface*, ScriptStream stream) {
  return stream.StreamWriteU32(g_deliveries) && stream.StreamWriteU32(g_group) && stream.StreamWriteU32(g_groupLosses);
}

MISSION_ENTRY bool Load(BattleScriptInterface*, ScriptStream stream) {
  uint32_t count = 0, group = 0, losses = 0;
  if (!stream.StreamReadU32(&count) || !stream.StreamReadU32(&group) || !stream.StreamReadU32(&losses)) return false;
  g_deliveries = count;
  g_group = group;
  g_groupLosses = losses;
  return true;
}
