// The lockstep harness: two or three processes play the demo map in one
// session, one slot each. Each runs the turn loop with sync checking on, a
// scenario of commands per turn and slot, and the simulation's ticks between
// turns, at its own frame pacing; each prints the sync words of every executed
// turn and a digest of every tick. The prints must be identical and no packet
// may count as bad.
//
// Pipe mode (the reference): two processes, each hosting a session core
// without a socket in its own slot; the other slot's packets come through a
// pipe and enter the core's receive path. UDP mode: one process hosts on a
// system-chosen 127.0.0.1 port and hands it to the others, which join; all
// start at the admitted start turn and exchange their turns through the
// session cores, optionally through a lossy, delaying network.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <sstream>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "audio/DialogueSpeech.h"
#include "audio/GameAudio.h"
#include "frontend/ApplyProfileSettings.h"
#include "save/ReplayFile.h"
#include "save/PlayerProfile.h"
#include "save/SavedSceneryBlock.h"
#include "ai/AIBaseDefense.h"
#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "ai/AIProfileList.h"
#include "ai/AIServices.h"
#include "ai/warparty/WarParty.h"
#include "ai/warparty/WarPartyOrderPool.h"
#include "ai/warparty/AIActivity.h"
#include "ai/warparty/AIBaseSearches.h"
#include "ai/warparty/AITypeClasses.h"
#include "ai/warparty/AIUnitEvaluation.h"
#include "ai/warparty/AIWorldQueries.h"
#include "ai/warparty/AttackFocusEntry.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/BuildingWeapon.h"
#include "buildings/BuildingWeaponPool.h"
#include "buildings/BuildingPlacementServices.h"
#include "buildings/ConstructionRules.h"
#include "buildings/CorruptionManager.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/PlayerManager.h"
#include "buildings/ProductionQueue.h"
#include "buildings/ProductionRules.h"
#include "buildings/TechniqueManager.h"
#include "control/CameraPath.h"
#include "control/GameCamera.h"
#include "control/ScriptCamera.h"
#include "control/SelectionManager.h"
#include "database/Database.h"
#include "foundation/Fnv1a.h"
#include "foundation/SineTable.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_TextTable.h"
#include "game/BuildingServiceHooks.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "effects/ToolScriptExecutor.h"
#include "game/CatapultGameServices.h"
#include "game/CombatEventHandlers.h"
#include "game/DeferredEventQueue.h"
#include "game/GameClock.h"
#include "game/GameCombatServices.h"
#include "game/GameCorruptionServices.h"
#include "game/GameEconomyServices.h"
#include "game/GameIdleServices.h"
#include "game/GameConstructionServices.h"
#include "game/BattlePathing.h"
#include "game/GameOrderCommands.h"
#include "game/GameBuildingCommands.h"
#include "game/GameLobby.h"
#include "game/GamePowerServices.h"
#include "game/GamePlacementServices.h"
#include "game/GameUnitServices.h"
#include "database/DatabaseCatalogue.h"
#include "game/StartUp.h"
#include "game/SkirmishStart.h"
#include "game/GameSetup.h"
#include "game/FogOfWar.h"
#include "game/GameStateDigest.h"
#include "game/GameTickSteps.h"
#include "game/ScriptGameHooks.h"
#include "script/ScriptManager.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptExports.h"
#include "game/GamePlayerServices.h"
#include "hud/InGameInterface.h"
#include "game/GrowingMagicRadiusServices.h"
#include "game/BattleGearServices.h"
#include "game/GameBuildingCommands.h"
#include "game/GlobalSpellServices.h"
#include "net/PowerCommandHandlers.h"
#include "powers/BattleGearDefinitions.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/BattleGearManager.h"
#include "powers/GlobalSpell.h"
#include "powers/GlobalSpellManager.h"
#include "powers/GrowingMagicRadius.h"
#include "powers/GrowingMagicRadiusManager.h"
#include "game/MapUnits.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/ObjectServices.h"
#include "game/World.h"
#include "net/GameCommands.h"
#include "buildings/PlayerStatistics.h"
#include "net/OrderCommandHandlers.h"
#include "net/GamePause.h"
#include "pathing/DynamicObstacleManager.h"
#include "pathing/Path.h"
#include "pathing/PathManager.h"
#include "pathing/PathWaypoint.h"
#include "pathing/UnitPathingHooks.h"
#include "pathing/UnitGroup.h"
#include "net/MultiplayerSession.h"
#include "net/TurnBuffer.h"
#include "net/BuildingCommandHandlers.h"
#include "net/GameCommandExecutor.h"
#include "net/Z_DataGramSocket.h"
#include "net/Z_Pumper.h"
#include "net/Z_Session.h"
#include "platform/UdpSocket.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"
#include "terrain/TerrainPool.h"
#include "terrain/TimeOfDay.h"
#include "terrain/Weather.h"
#include "terrain/Z_Terrain.h"
#include "platform/BaseFolder.h"
#include "scene/HandleLookups.h"
#include "scene/SpatialIndexes.h"
#include "scene/SyncCheckBuffer.h"
#include "scene/SynchronisedRandoms.h"
#include "units/CreatureAreaSet.h"
#include "units/UnitGeneratorPool.h"
#include "units/UnitOrderPool.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitDemoComputerPlayer.h"
#include "tools/kit/KitMap.h"
#include "tools/kit/KitModelDemo.h"
#include "tools/kit/KitProjectile.h"
#include "tools/kit/KitSavedScenery.h"
#include "tools/kit/QvxWriter.h"
#include "effects/ProjectileManager.h"
#include "effects/ProjectileWeapon.h"
#include "effects/ProjectileTypeTable.h"
#include "game/ProjectileGameRules.h"
#include "tests/render/KitArchiveFile.h"
#include "tools/kit/KitPathing.h"
#include "tools/kit/KitTerrain.h"
#include "units/Unit.h"
#include "units/UnitCombatServices.h"
#include "units/UnitManager.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitSuborder.h"
#include "scene/ObjectIntervalIndex.h"
#include "terrain/Z_Terrain.h"
#include "units/UnitConstructionServices.h"
#include "units/UnitTickServices.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"
#include "units/UnitSuborder.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"

namespace {

struct Pacing {
  int32_t slot;
  uint32_t framesPerTick;  // frames drawn between two ticks
  uint32_t frameMs;        // render time of each frame
  int32_t turns = 60;      // turns played
  bool gather = false;     // the workers' economy instead of the stock noise
  // A worker of each session slot builds a barracks and the slot's other
  // units go into it as its garrison.
  bool construction = false;
  // Each session slot owns an armed tower; a unit of the other slot steps
  // into its reach and is shot at.
  bool towers = false;
  // Both slots command their units through the order commands on the map's
  // own pathing: moves, patrols, attacks, gathering, construction,
  // garrisons, flags and cheers (gathering is set with it).
  bool orders = false;
  // With orders: at this turn the player applies the in-game options with
  // the in-progress option on (opcode 70 from each slot); the turn before,
  // the same apply as the front end makes it sends nothing. Set, the
  // records' runs are printed.
  int32_t applyOptionsAtTurn = -1;
  // From this turn on, this machine alone holds one unit's health one point
  // lower: the other machine must see the words differ and drop it.
  int32_t skewAtTurn = -1;
  // With construction: the worker is sent instead to build a store, then a
  // barracks on the store's spot, then an outpost outside its territory.
  bool placement = false;
  // With construction: at this tick the building each slot's worker raised
  // falls, and its garrison comes out.
  int32_t fallAtTick = -1;
  // With orders: both slots command their buildings through the game
  // commands too: training and cancels, rally points, control groups, a
  // sale and a cancelled foundation, the tower's forced target (with
  // towers), gear purchases, a kill, and a pause resumed by both machines.
  bool buildings = false;
  // Growing magic bands made by direct calls at fixed ticks: they throw,
  // hurt and kill a group of player 1's units, hurt player 0's barracks and
  // destroy a map object.
  bool bands = false;
  // Battle gear runs as in the game: the amulets' and the wellspring's
  // healing auras over a hurt soldier, the warden's lance used through the
  // gear command on an enemy, and a banner carrier, sent by the gear
  // command, that goes into an enemy tower and takes it.
  bool gear = false;
  // Player 0's catapult building fires at player 1's barracks once it has
  // loaded: real shots fall, their impact events bring the bands.
  bool catapult = false;
  // Each session slot casts every global spell type through the cast
  // command, in turn, at a point beside its first unit (the mark at its
  // first hero).
  bool spells = false;
  // Ordinary shots by direct calls at a fixed tick: an arrow from player 0's
  // first unit at player 1's, one into the lake and one at the first map
  // object.
  bool shots = false;
  // The key-building countdown: each session slot's player raises its key
  // building; player 0 loses it, counts down (a short countdown), runs out
  // and is revealed, then lays a new one out, which stops the countdown;
  // then its units all die. Each machine keeps its local player's notices.
  bool countdown = false;
  // The mission script runs in the tick with its prints in the print; slot 0
  // skips its waiting cinematic handler at kMissionSkipTurn.
  bool mission = false;
  // The mission script the mission runs, and whether slot 0 skips its
  // waiting handler.
  const char* missionScript = "HarnessMission";
  bool missionSkip = true;
  // The world a mission script steers: the weather set up and ticked on its
  // synchronised generator and the magic bands updated, the weather's slow
  // state printed each tick.
  bool world = false;
  // With the world: the weather comes from a saved game's scenery block (on
  // its way to all three forced targets, with a pending strike and two
  // blasts) in place of a level's set-up.
  bool savedWeather = false;
  // The dialogue a mission script speaks: the demo's text and dialogue
  // archives of the build; slot 1 without sound, as with -NoSound.
  bool dialogue = false;
  // With the mission: the script camera films on a screen of this machine's
  // size and updates in its frames (the cinematic bars animate by both).
  bool cinematic = false;
  int32_t screenWidth = 1024, screenHeight = 768;
  // Once a second of game time, every unit of the computer players (slots 2
  // and 3) asks every shared world query: its focus searches, counts, lists,
  // base searches, activity tests and its type's fighting figures.
  bool queries = false;
  // War parties of the computer players (with queries and orders): each
  // makes one of twenty knights by direct calls, deploys it on the other's
  // base, splits flanks off it, orders it and merges it at fixed ticks; the
  // print carries the parties and their trace lines.
  bool warParties = false;
  // With war parties: each computer player deploys a second party by direct
  // calls (so it plans its defences) and thinks its heroes over; player 2
  // gets a finished tower to man, player 3 an outpost of two peasants that
  // player 2's knight strikes (an alarm: the peasants fight); the print
  // carries the alarms, the purchase goal and the purchased gear. Battle
  // gear runs as in the game (the free types bought from the start): player
  // 3's hurt leech mends itself and player 2's reaver, struck, puts on its
  // cloak, each by its computer player's rule.
  bool defence = false;
  // The battle's fog of war computes two players' sight a tick; from this
  // tick on (>= 0) this machine alone holds one more vertex seen by player 0,
  // set after the tick's fog update (the next update of player 0 clears it).
  bool fog = false;
  int32_t fogSkewAtTick = -1;
  // Crafted records (with orders, buildings, towers and spells): each slot
  // sends, turn by turn, records that ask for what it has no right to and
  // the rightful ones beside them; every record prints whether it changed
  // anything and whether it was refused. Production runs at its own pace.
  bool crafted = false;
  // Pipe mode: the replay this machine records, or the replay it plays back
  // instead of meeting a peer (its own turns still go round its session).
  std::string recordTo{};
  std::string playFrom{};
};

// The cinematic's flight: three points over 1.5 s.
CameraPath SweepPath() {
  CameraPath path;
  for (float x : {10.0f, 30.0f, 50.0f}) {
    CameraPathPoint p;
    p.position = Z_Vector{x, 10.0f, 30.0f, 1.0f};
    path.controlPoints.AddTail(p);
  }
  path.name = Z_String(u"Sweep");
  path.duration = 1500;
  path.Build();
  return path;
}

// The query scenario's print for one computer player's unit: every shared
// world query it can ask, as handles, counts and the bits of the figures.
uint32_t HandleOf(const SceneObject* o) { return o ? uint32_t(o->GetHandle()) : 0xFFFFFFFFu; }

std::string QueryLines(int32_t player) {
  std::string text;
  char line[512];
  AttackFocusEntry focus[28];
  for (int32_t t = 0; t < 28; ++t) focus[t] = AttackFocusEntry{t, 1 - player % 2, 1, 1};
  std::vector<Unit*> units;
  std::vector<Building*> buildings;
  UnitManager::Cursor c = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(player, c); u; u = UnitManager::GetNextPlayerUnit(player, c)) {
    const Z_Vector& p = u->position;
    uint64_t targets = 0;
    for (int32_t t = 0; t < 28; ++t)
      targets = targets * 31u + HandleOf(AIWorldQueries::FindFocusTargetInRadius(&focus[t], 1, player, p, 40.0f, u));
    const SceneObject* anywhere = AIWorldQueries::FindFocusTarget(focus, 28, player, p, u);
    Z_Vector facing;
    u->GetForwardVector(facing, false);
    AIWorldQueries::ListEnemyUnitsInRadius(player, p, 30.0f, units, false);
    uint32_t listed = uint32_t(units.size());
    for (const Unit* v : units) listed = listed * 31u + uint32_t(v->GetHandle());
    AIWorldQueries::ListAlliedUnitsInRadius(player, p, 30.0f, units);
    for (const Unit* v : units) listed = listed * 31u + uint32_t(v->GetHandle());
    AIWorldQueries::ListEnemyBuildingsInRadius(player, p, 60.0f, buildings);
    for (const Building* b : buildings) listed = listed * 31u + uint32_t(b->GetHandle());
    AIWorldQueries::ListAlliedBuildingsInRadius(player, p, 60.0f, buildings);
    for (const Building* b : buildings) listed = listed * 31u + uint32_t(b->GetHandle());
    std::snprintf(line, sizeof line,
                  "  queries %08x targets %016llx any %08x counts %d %d %d %d %d lists %08x nearest %08x %08x %08x\n",
                  u->GetHandle(), static_cast<unsigned long long>(targets), HandleOf(anywhere),
                  AIWorldQueries::CountEnemyUnitsInRadius(player, p, 30.0f, false),
                  AIWorldQueries::CountEnemyUnitsInRadius(player, p, 30.0f, true),
                  AIWorldQueries::CountEnemyBuildingsInRadius(p, player, 60.0f),
                  AIWorldQueries::CountEnemyUnitsInCone(player, p, facing, 40.0f, 90.0f, true),
                  AIWorldQueries::CountAlliedUnitsInRadius(player, p, 30.0f), listed,
                  HandleOf(AIWorldQueries::FindNearestEnemyUnit(player, p, 60.0f, true)),
                  HandleOf(AIWorldQueries::FindNearestEnemyBuilding(player, p, 60.0f)),
                  HandleOf(AIWorldQueries::FindNearestEnemyObject(player, p, 60.0f, false)));
    text += line;
    const int32_t type = u->GetTypeId();
    std::snprintf(line, sizeof line,
                  "    base %d %d %d %d %08x %08x %08x %d %08x enemy %d activity %d%d%d figures %d %d %d %a %a %a %a "
                  "%d%d%d%d%d%d worker %d hero %d\n",
                  AIBaseSearches::CountUnitsOfBase(player, u->baseId), AIBaseSearches::CountWorkersOfBase(player, -1),
                  AIBaseSearches::CountType50OfBase(player, -1), AIBaseSearches::CountArmedBuildings(player),
                  HandleOf(AIBaseSearches::FindNearestBuildingOfBase(player, -1, p)),
                  HandleOf(AIBaseSearches::FindNearestDropOffOfBase(player, -1, p)),
                  HandleOf(AIBaseSearches::FindNearestArmedBuilding(player, p)),
                  AIBaseSearches::CountArmedBuildingsOfBase(player, -1, true),
                  HandleOf(AIBaseSearches::FindNearestEnemyArmedBuilding(player, p)),
                  AIBaseSearches::FindNearestEnemyPlayer(player, p), int(AIActivity::IsUnitFighting(*u)),
                  int(AIActivity::IsUnitBusyWithSpecial(*u)), int(AIActivity::IsUnitScripted(*u)),
                  AIUnitEvaluation::GetMeleeWeapon(type, player), AIUnitEvaluation::GetMissileWeapon(type, player),
                  AIUnitEvaluation::GetWeapon(type, player), double(AIUnitEvaluation::GetDamage(type, player)),
                  double(AIUnitEvaluation::GetArmour(type, player)), double(AIUnitEvaluation::GetHealth(type, player)),
                  double(AIUnitEvaluation::GetMissileRange(type, player)),
                  int(AIUnitEvaluation::GetWeaponValue1(type, player) > 0.0f),
                  int(AIUnitEvaluation::HasWeaponFlag1(type, player)), int(AIUnitEvaluation::HasWeaponFlag2(type, player)),
                  int(AIUnitEvaluation::TestUnitFlag(type, player)), int(AIUnitEvaluation::TestTechniqueFlag(type, player)),
                  int(AIUnitEvaluation::HasUnitTypeFlag2(type)), int(AITypeClasses::IsWorkerType(type)),
                  AITypeClasses::FindHeroWithGear(0));
    text += line;
  }
  const PlaceOfPower* places[3] = {AIBaseSearches::FindNearestPlaceOfPower(Z_Vector{0, 0, 0, 1}),
                                   AIBaseSearches::FindNearestUnheldPlaceOfPower(player, Z_Vector{0, 0, 0, 1}),
                                   AIBaseSearches::FindNearestHeldPlaceOfPower(player, Z_Vector{0, 0, 0, 1})};
  std::snprintf(line, sizeof line, "  queries of %d places %d %d %d site %08x\n", player,
                places[0] ? places[0]->index : -1, places[1] ? places[1]->index : -1,
                places[2] ? places[2]->index : -1, AIBaseSearches::FindNearestSiteObject(2, Z_Vector{0, 0, 0, 1}, true));
  return text + line;
}

// The war-party scenario's ticks, and the trace lines of the computer
// players since the last print.
constexpr uint32_t kPartyCreateTick = 12, kPartySplitTick = 30, kPartyOrderTick = 40, kPartyMergeTick = 90,
                   kPartyPatrolTick = 100;
std::string g_partyTrace;
constexpr int32_t kPartyKnight = 1;
// The id of the party each computer player made by direct calls.
int32_t g_partyId[4] = {-1, -1, -1, -1};
// The map's walker regions, which the computer players' map analysis reads.
const Regions* g_partyRegions = nullptr;

Z_Matrix UnitManagerAt(float x, float y);

// Every sixth tick (0.6 s of game time) each computer player plans one
// hidden route, 100 a game minute: across its own start, between opposite
// points of a circle of 12 turned by an eighth route by route (the river
// parts the two starts). The print names its waypoints' digest and the map
// analysis's state.
constexpr uint32_t kRouteEveryTicks = 6;

std::string PlanScenarioRoute(AIPlayer& ai, uint32_t tick, const Z_Vector& home) {
  const uint32_t k = tick / kRouteEveryTicks;
  const float a = float(k % 8) * 0.7853982f;
  const Z_Vector from{home.x + 12.0f * FastCos(a), home.y + 12.0f * FastSin(a), home.z, 1.0f};
  const Z_Vector to{home.x - 12.0f * FastCos(a), home.y - 12.0f * FastSin(a), home.z, 1.0f};
  Path* path = ai.routePlanner.PlanRoute(from, to, AIServices::WalkerPathingCategory());
  uint64_t h = 1469598103934665603ull;
  uint32_t count = 0;
  if (path) {
    for (auto* n = path->waypoints.Head(); n; n = n->next, ++count) {
      uint32_t x, y;
      std::memcpy(&x, &n->value->position.x, 4);
      std::memcpy(&y, &n->value->position.y, 4);
      Fnv1aMix64(h, (uint64_t(x) << 32) | y);
      Fnv1aMix64(h, uint64_t(uint32_t(n->value->kind)));
    }
    PathManager::FreePath(path);
  }
  char line[200];
  std::snprintf(line, sizeof line, "  route %d.%u %s waypoints %u digest %016llx analysis %016llx\n", ai.playerIndex,
                k, path ? "planned" : "none", count, static_cast<unsigned long long>(h),
                static_cast<unsigned long long>(ai.mapAnalysis.StateHash()));
  return line;
}

std::string WarPartyScenarioTick(uint32_t tick, uint32_t now) {
  std::string text;
  char line[256];
  for (int32_t p : {2, 3}) {
    AIPlayer* ai = AIManager::GetAIPlayer(p);
    if (!ai) continue;
    const Z_Vector home = PlayerManager::players[p].startPosition;
    const Z_Vector enemy = PlayerManager::players[5 - p].startPosition;
    if (tick % kRouteEveryTicks == 0) text += PlanScenarioRoute(*ai, tick, home);
    if (tick == kPartyCreateTick) {
      // As the create export does: a party of type 5 (two flanks) made by a script.
      WarParty* party = ai->warParties.Create();
      if (!party) return "no war party\n";
      WarPartySpec spec;
      spec.source = 2;
      spec.type = 5;
      party->SetSpec(spec);
      for (int32_t i = 0; i < 20; ++i) {
        Unit* u = UnitManager::CreateUnit(UnitManagerAt(home.x - 9.0f + 2.0f * float(i % 10), home.y + 5.0f + 2.0f * float(i / 10)),
                                          p, kPartyKnight, 1.0f, UnitManager::kAnySlot, false, false);
        if (u) party->AddUnit(*u);
      }
      // The last six serve the flanks.
      int32_t i = 0;
      for (auto* m = party->members.Head(); m; m = m->next, ++i)
        if (i >= 14) m->value.role = 8;
      g_partyId[p] = party->id;
      party->DeployToPosition(enemy, now);
    }
    WarParty* party = ai->warParties.FindWarParty(g_partyId[p]);
    if (!party) continue;
    if (tick == kPartySplitTick) {
      party->FlankSplit();
      if (party->children.IsEmpty() && party->Leader()) {
        // No hidden pincer points on this open map: two beside the leader.
        const Z_Vector at = party->Leader()->position;
        const Z_Vector points[2] = {Z_Vector{at.x, at.y - 8.0f, at.z, 1.0f}, Z_Vector{at.x, at.y + 8.0f, at.z, 1.0f}};
        party->SplitAt(8, 7, points, 2);
      }
    }
    if (tick == kPartyOrderTick) {
      WarPartyOrderPool::IssueMove(*party, enemy, 0, 1, 1, 1);
      WarPartyOrderPool::IssueAttackWithFocus(*party, enemy, 40.0f, 0, 1, 0, 1);
    }
    if (tick == kPartyMergeTick) party->MergeChildren();
    if (tick == kPartyPatrolTick) WarPartyOrderPool::IssuePatrol(*party, home, 0, 1, 1, 1);
  }
  if (tick % 5 == 0)
    for (int32_t p : {2, 3}) {
      const AIPlayer* ai = AIManager::GetAIPlayer(p);
      if (!ai) continue;
      for (auto* n = ai->warParties.ActiveList().Head(); n; n = n->next) {
        const WarParty& w = *n->value;
        const WarPartyAction* a = w.queue.FrontAction();
        const Unit* leader = w.Leader();
        std::snprintf(line, sizeof line,
                      "  war party %d.%d type %d deployed %d ready %d units %d slots %u leader %08x at %a %a order %d "
                      "action %d parent %d children %u\n",
                      p, w.id, w.spec.type, w.deployed, w.ready, w.GetNumUnits(), w.members.Count(),
                      leader ? leader->GetHandle() : 0xFFFFFFFFu, leader ? double(leader->position.x) : 0.0,
                      leader ? double(leader->position.y) : 0.0, w.queue.CurrentOrderType(), a ? a->type : -1,
                      w.parent ? w.parent->id : -1, w.children.Count());
        text += line;
      }
      std::snprintf(line, sizeof line, "  war parties of %d deploys %u hash %016llx\n", p, ai->warParties.DeployCount(),
                    static_cast<unsigned long long>(ai->warParties.StateHash()));
      text += line;
    }
  text += g_partyTrace;
  g_partyTrace.clear();
  return text;
}

// The defence scenario's ticks.
constexpr uint32_t kDefenceDeployTick = 14, kDefenceSetupTick = 16, kDefenceAttackTick = 30;
constexpr int32_t kDefencePeasant = 0, kDefenceOutpostBase = 5;
AIResourceSite g_defenceOutpost;

std::string DefenceScenarioTick(uint32_t tick, uint32_t now) {
  std::string text;
  char line[256];
  for (int32_t p : {2, 3}) {
    AIPlayer* ai = AIManager::GetAIPlayer(p);
    if (!ai) continue;
    const Z_Vector home = PlayerManager::players[p].startPosition;
    const Z_Vector enemy = PlayerManager::players[5 - p].startPosition;
    if (tick == kDefenceDeployTick) {
      WarParty* party = ai->warParties.Create();
      if (!party) return "no second war party\n";
      WarPartySpec spec;
      spec.source = 2;
      spec.type = 0;
      party->SetSpec(spec);
      for (int32_t i = 0; i < 2; ++i)
        if (Unit* u = UnitManager::CreateUnit(UnitManagerAt(home.x - 2.0f + 4.0f * float(i), home.y - 8.0f), p,
                                              kPartyKnight, 1.0f, UnitManager::kAnySlot, false, false))
          party->AddUnit(*u);
      party->DeployToPosition(enemy, now);
      // Power for the warden's standard (10), paid once on each machine.
      PlayerManager::players[p].SetPower(50);
      ai->PlanHeroes(-1);
    }
    if (tick == kDefenceSetupTick && p == 2) {
      const int32_t tower = AIBaseDefense::TowerType(PlayerManager::players[p].side);
      if (!BuildingManager::CreateBuilding(tower, p, Z_Vector{home.x + 6.0f, home.y - 6.0f, 0.0f, 1.0f},
                                           Z_Quaternion(), true))
        return "no tower\n";
      if (!UnitManager::CreateUnit(UnitManagerAt(home.x - 6.0f, home.y + 6.0f), p, kit::kDemoReaverType, 1.0f,
                                   UnitManager::kAnySlot, false, false))
        return "no reaver\n";
    }
    if (tick == kDefenceSetupTick && p == 3) {
      // Hurt below the mending gear's bar: its computer player's next update
      // aims the balm at it.
      Unit* leech = UnitManager::CreateUnit(UnitManagerAt(home.x + 12.0f, home.y + 12.0f), p, kit::kDemoLeechType,
                                            1.0f, UnitManager::kAnySlot, false, false);
      if (!leech) return "no leech\n";
      leech->SetHealth(0.6f * float(leech->GetMaxHealth()));
    }
    if (tick == kDefenceSetupTick && p == 3) {
      // The harness's map analysis knows no resource sites: the outpost's site is the scenario's own.
      AIResourceSite* site = &g_defenceOutpost;
      site->index = kDefenceOutpostBase;
      site->position = Z_Vector{enemy.x + 10.0f, enemy.y + 10.0f, 0.0f, 1.0f};
      AIPlayer::Base base;
      base.position = site->position;
      base.region = site->region;
      base.site = site;
      if (!ai->HasBase(site)) ai->AddBase(base);
      for (int32_t i = 0; i < 2; ++i)
        if (Unit* u = UnitManager::CreateUnit(UnitManagerAt(site->position.x + 2.0f * float(i), site->position.y), p,
                                              kDefencePeasant, 1.0f, UnitManager::kAnySlot, false, false))
          u->baseId = site->index;
      UnitManager::CreateUnit(UnitManagerAt(site->position.x + 1.0f, site->position.y + 3.0f), 2, kPartyKnight, 1.0f,
                              UnitManager::kAnySlot, false, false);
    }
    if (tick == kDefenceAttackTick && p == 3) {
      // The knight strikes the first peasant of the outpost, as the damage hook tells.
      const AIResourceSite* site = &g_defenceOutpost;
      Unit* peasant = nullptr;
      Unit* knight = nullptr;
      for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
        Unit* u = n->value;
        if (!peasant && site && u->owner == 3 && u->baseId == site->index) peasant = u;
        if (!knight && u->owner == 2 && u->typeId == kPartyKnight && u->warPartyId == -1) knight = u;
      }
      if (!peasant || !knight) return "no outpost to strike\n";
      AIManager::OnObjectAttacked(peasant->GetHandle(), knight->GetHandle());
      // The peasant strikes back at player 2's reaver, as the damage hook tells.
      for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next)
        if (n->value->owner == 2 && n->value->typeId == kit::kDemoReaverType)
          AIManager::OnObjectAttacked(n->value->GetHandle(), peasant->GetHandle());
    }
  }
  if (tick % 10 == 0)
    for (int32_t p : {2, 3}) {
      const AIPlayer* ai = AIManager::GetAIPlayer(p);
      if (!ai) continue;
      const AIPlayer::PurchaseGoal& g = ai->purchaseGoal;
      uint32_t bought = 0;
      const Z_BitArray& set = PlayerManager::players[p].purchasedBattleGear;
      for (uint32_t t = 0; t < 32 && t < set.BitCount(); ++t) bought |= set.Test(t) ? 1u << t : 0u;
      std::string bases;
      for (uint32_t i = 0; i < ai->BaseCount(); ++i) bases += std::to_string(ai->BaseAt(i).alarm);
      // The outpost's peasants' front orders (9: attacking).
      bases += " outpost";
      for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next)
        if (n->value->owner == p && n->value->baseId == kDefenceOutpostBase)
          bases += " " + std::to_string(n->value->orderController.GetFrontOrderType());
      std::snprintf(line, sizeof line,
                    "  defence of %d alarm %d bases [%s] goal %d %d %d %d %d cost %d bought %08x power %u garrisoned %d\n", p,
                    ai->baseDefense.homeAlarm, bases.c_str(), g.heroType, g.gear[0], g.gear[1], g.gear[2], g.gear[3],
                    g.cost, bought, PlayerManager::players[p].powerUnits, ai->baseDefense.CountGarrisoned(-1));
      text += line;
    }
  if (tick % 10 == 0) {
    // The gear in use: slots, instances and their whole state.
    std::snprintf(line, sizeof line, "  defence gear slots %u instances %u hash %016llx%016llx\n",
                  BattleGearManager::UsedCount(), BattleGearInstancePool::InUseCount(),
                  static_cast<unsigned long long>(BattleGearManager::StateHash()),
                  static_cast<unsigned long long>(BattleGearInstancePool::StateHash()));
    text += line;
  }
  return text;
}

// The tick the shots scenario fires, and the middle of the demo map's lake.
constexpr uint32_t kShotsTick = 10;
constexpr float kLakeX = 32.2f, kLakeY = 20.2f;
uint32_t g_lakeSplashes = 0;

constexpr int32_t kTurns = 60;
// The turn player 0 orders its catapult to fire (loaded by then).
constexpr int32_t kCatapultFireTurn = 32;
// Demo database roles: building types 1 barracks and 4 great barracks, unit
// types 1 knight and 2 paladin, technique 0 the drill.
constexpr int32_t kDemoBarracks = kit::kDemoBarracksType, kDemoGreatBarracks = 4, kDemoKnight = 1, kDemoPaladin = 2, kDemoDrill = 0;
constexpr uint32_t kTicksPerTurn = 2;
// The text tables the dialogue scenario caches (the game's count).
constexpr uint32_t kDialogueTextSlots = 57;
// The evil side's pit, which spreads corruption, and the grove tree (object
// type 15) that corruption turns.
constexpr int32_t kDemoPit = 3, kGroveTree = 15;
// The gathering scenario: each side's store, farm and gatherer (good 16 and
// 14 and 16, evil 17 and 22 and 17), the food deposit (object 2) and an ore
// vein (object 7).
constexpr int32_t kGoodStore = 16, kEvilStore = 17, kGoodFarm = 14, kEvilFarm = 22, kGoodGatherer = 16,
                  kEvilGatherer = 17, kFoodDeposit = 2, kOreVein = 7;
// Each side's mine, standing on the ore vein: its miner works from inside.
constexpr int32_t kGoodMine = 20, kEvilMine = 21;
constexpr int32_t kGatherTurns = 1500;  // five minutes
// The placement scenario's types: the store, and the outpost that needs territory.
constexpr int32_t kDemoOutpost = 24;
constexpr uint32_t kLatency = 2;
// The construction scenario's garrisoned barracks fall at this tick.
constexpr int32_t kFallTick = 110;

// Packets on a pipe: u16 length, then the bytes. A session (lobby) message
// beside the turns has the length's top bit set.
constexpr uint16_t kLobbyPacket = 0x8000;
struct Pipe {
  int in = -1, out = -1;
  // The peer closed its end: it finished its run before this side, and the
  // turns this side still sends ahead are not needed there.
  bool peerGone = false;
  static void Send(int32_t, const uint8_t* packet, uint32_t length, void* self) {
    Pipe& pipe = *static_cast<Pipe*>(self);
    pipe.Write(packet, length, 0);
  }
  // A packet the length field cannot carry beside the tag counts as the
  // peer gone (turn packets and lobby messages are far shorter).
  void Write(const uint8_t* packet, uint32_t length, uint16_t tag) {
    if (peerGone) return;
    if (length >= kLobbyPacket) {
      peerGone = true;
      return;
    }
    const uint32_t field = length | tag;
    const uint8_t head[2] = {uint8_t(field), uint8_t(field >> 8)};
    if (write(out, head, 2) != 2 || write(out, packet, length) != ssize_t(length)) peerGone = true;
  }
  bool ReadFull(uint8_t* to, size_t n) const {
    size_t done = 0;
    while (done < n) {
      pollfd p{in, POLLIN, 0};
      if (poll(&p, 1, 60000) <= 0) return false;  // the peer is gone or stuck
      const ssize_t got = read(in, to + done, n - done);
      if (got <= 0) return false;
      done += size_t(got);
    }
    return true;
  }
  bool Receive(std::vector<uint8_t>& packet, bool* lobby = nullptr) const {
    uint8_t head[2];
    if (!ReadFull(head, 2)) return false;
    const uint16_t length = uint16_t(head[0] | head[1] << 8);
    if (lobby) *lobby = (length & kLobbyPacket) != 0;
    packet.resize(size_t(length & ~kLobbyPacket));
    return ReadFull(packet.data(), packet.size());
  }
};
// The pipe the session's lobby messages go out on (pipe mode).
Pipe* g_lobbyPipe = nullptr;

// UDP mode of one process.
struct Udp {
  bool host = false;
  uint32_t players = 2;       // processes in the session
  uint32_t port = 0;          // the host's port (joiners)
  int portOut = -1;           // where the host writes its port
  bool filtered = false;
  Z_DataGramFilterSettings filter;
  uint32_t lagThreshold = 0;  // the lag watch, from turn kWatchFrom on
  int32_t dieAtTurn = -1;     // the player with id 2 kills itself after this turn
};

constexpr int32_t kWatchFrom = 4;
constexpr uint32_t kDeadlineMs = 60000;

Z_Matrix UnitManagerAt(float x, float y) {
  Z_Matrix m;
  m.Identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  return m;
}

uint32_t NowMs() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Lines the session's events add to the print: the same turn on every machine.
std::string* gEventText = nullptr;

// The mission scenario: the turn slot 0 sends its skip at, and the ticks it plays.
constexpr int32_t kMissionSkipTurn = 40, kMissionTurns = 1000;
std::string* gMissionText = nullptr;
void MissionPrint(const char* kind, const char* what) {
  if (gMissionText && std::strcmp(kind, "script print") == 0) *gMissionText += std::string("  script ") + what + "\n";
}
void OnJoinRequest(const Z_SessionEvent* e, void*) { Z_Session::Instance().AcceptJoin(e->player); }
void OnRemoved(const Z_SessionEvent* e, void*) {
  char line[96];
  std::snprintf(line, sizeof line, "player %d dropped (reason %u) after turn %d\n", e->player, e->extra,
                Z_Session::Instance().GetExecutedTurn() - 1);
  if (gEventText) *gEventText += line;
}

// Hosts or joins the UDP session; the local player's id, or -1.
int32_t OpenUdpSession(const Udp& udp, std::string& error) {
  MultiplayerSession::SetMode(1, true);
  Z_Session& core = Z_Session::Instance();
  core.Stop();
  if (!core.Start(MultiplayerSession::CoreParams(2, 0))) return error = "no session", -1;
  // This core is the harness's own: the game session's handlers are taken off.
  for (uint32_t e = 0; e < Z_Session::kEventCount; ++e) core.SetEventHandler(e, nullptr, nullptr);
  core.SetInGame(false);
  core.SetEventHandler(16, &OnJoinRequest, nullptr);
  core.SetEventHandler(27, &OnRemoved, nullptr);
  const uint32_t start = NowMs();
  if (udp.host) {
    if (!core.Host(Z_SessionHostParams())) return error = "not hosted", -1;
    const uint32_t port = core.GetPumper()->Socket()->GetPort();
    if (write(udp.portOut, &port, sizeof port) != ssize_t(sizeof port)) return error = "port not passed", -1;
  } else {
    Z_SessionJoinParams j;
    Z_NetAddress::SetIPv4(j.host, Z_NetAddress::kTypeUdp, platform::kIPv4Loopback, uint16_t(udp.port));
    j.serial = 0;
    if (!core.Join(j)) return error = "not joined", -1;
  }
  // Everyone in and admitted before the first turn.
  for (;;) {
    core.Pump(true);
    if (core.GetState() == Z_Session::kInSession && core.GetPlayerCount() == udp.players && core.AllPlayersReady())
      break;
    if (NowMs() - start > kDeadlineMs || core.GetState() == Z_Session::kIdle) return error = "session not formed", -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The network turns bad once the session stands: the turns go through it.
  if (udp.filtered) core.GetPumper()->Socket()->InstallTestFilter(&udp.filter);
  return core.GetLocalPlayerId();
}

// Sends this machine's turns up to the latency; a send the transport cannot
// take yet is tried again after a pump, as the game's tick does.
bool SendTurns(int32_t latency, bool udp) {
  Z_Session& core = Z_Session::Instance();
  const uint32_t start = NowMs();
  while (core.SentTurn() < core.ExecutedTurn() + uint32_t(latency)) {
    if (MultiplayerSession::EndTurn()) continue;
    if (!udp || NowMs() - start > kDeadlineMs) return false;
    MultiplayerSession::Update();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Votes, as the user would when the game waits: every player whose packets
// stop before the turn being waited for.
void VoteOnLag() {
  Z_Session& core = Z_Session::Instance();
  if (!core.IsLagging()) return;
  const int32_t e = core.GetExecutedTurn();
  for (int32_t id = 0; id < 8; ++id) {
    const int32_t last = core.GetLastPacketNumber(id);
    if (id != core.GetLocalPlayerId() && last != -1 && last < e) core.FlagPlayer(id);
  }
}

// Orders of one task given by direct calls at one tick, the same on every
// machine: a slinger bombards the first barracks' yard, a peasant uses a map
// object, a warden uses its lance on the slinger, and a knight frees another
// from a web.
constexpr int32_t kDemoPeasant = 0, kDemoSlinger = 11, kDemoWarden = 12, kDemoLance = 1;
void IssueSpecialOrders(ObjectHandle object, bool lanceByOrder = true) {
  auto make = [](int32_t type, int32_t owner, float x, float y) {
    Z_Matrix m;
    m.Identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    return UnitManager::CreateUnit(m, owner, type, 1.0f, UnitManager::kAnySlot, false, false);
  };
  Unit* slinger = make(kDemoSlinger, 1, 30.0f, 38.0f);
  Unit* peasant = make(kDemoPeasant, 0, 26.0f, 34.0f);
  Unit* warden = make(kDemoWarden, 0, 32.0f, 30.0f);
  Unit* trapped = make(kDemoKnight, 0, 24.0f, 30.0f);
  Unit* rescuer = make(kDemoKnight, 0, 25.5f, 30.0f);
  if (slinger) UnitOrderPool::IssueBombard(slinger, 20.0f, 20.0f, 12.0f, 1, 0, 0, 1, 0);
  if (peasant) UnitOrderPool::IssueObjectTarget(peasant, object, 0, 0, 1, 0);
  if (warden && slinger && lanceByOrder) UnitOrderPool::IssueBattleGearTargetUnit(warden, slinger->handle, kDemoLance, 0, 0, 1, 0);
  if (trapped && rescuer) {
    trapped->orderController.EnterWeb();
    UnitOrderPool::IssueFreeFromWeb(rescuer, trapped->handle, 0, 0, 1, 0);
  }
}

// One slot's order commands of a turn, after its selection of all its units:
// a rotation over every order-giving command, aimed at the other slot's
// units and barracks, its own farm, barracks and ground, and a map object.
void AddOrderCommands(int32_t slot, int32_t turn, Building* const barracks[2], const std::vector<ObjectHandle>& objects) {
  const int32_t other = 1 - slot;
  UnitManager::Cursor cursor = nullptr;
  const Unit* enemy = UnitManager::GetFirstPlayerUnit(other, cursor);
  const ObjectHandle enemyUnit = enemy ? ObjectHandle(enemy->GetHandle()) : object_handle::kNone;
  const Building* own = barracks[slot];
  const Building* theirs = barracks[other];
  // Across the map and back, by the slot's side.
  const bool out = (turn / 48) % 2 == 0;
  const float x = (slot == 0) == out ? 44.0f : 16.0f, y = 24.0f + float((turn / 3) % 5) * 4.0f;
  const uint8_t queue = 0x0C, flagB = 0x30;
  switch ((turn / 3) % 16) {
    case 0: GameCommands::AddMoveToPositionCommand(0, x, y, 0.0f); break;
    case 1: GameCommands::AddPatrolCommand(0, x, y + 6.0f); break;
    case 2: if (enemyUnit != object_handle::kNone) GameCommands::AddAttackUnitCommand(flagB, enemyUnit); break;
    case 3:
      if (enemy) GameCommands::AddUnitTargetCommand(0, enemy->position.x, enemy->position.y, enemyUnit);
      break;
    case 4: GameCommands::AddBuildingTargetCommand(0, 0, theirs->position.x, theirs->position.y, 0.0f, theirs->GetHandle()); break;
    case 5: {
      // The slot's farm: its workers gather, the others walk there.
      BuildingManager::Cursor at = nullptr;
      for (Building* b = BuildingManager::FirstBuildingOfPlayer(slot, at); b;
           b = BuildingManager::NextBuildingOfPlayer(slot, at))
        if (b->GetLinkedObject() != object_handle::kNone)
          GameCommands::AddBuildingTargetCommand(0, 10, b->position.x, b->position.y, 0.0f, b->GetHandle());
      break;
    }
    case 6: {
      Z_Quaternion turned;
      Z_Quaternion::SetFromAxisAngle(turned, 0.0f, 0.0f, 1.0f, 1.5707964f);
      GameCommands::AddConstructBuildingCommand(0, false, uint16_t(PlayerManager::players[slot].side == 2 ? kEvilStore : kGoodStore),
                                                slot ? 40.0f : 24.0f, 56.0f, turned);
      break;
    }
    case 7: GameCommands::AddGarrisonCommand(0, own->GetHandle()); break;
    case 8: GameCommands::AddUngarrisonUnitCommand(true, own->GetHandle(), object_handle::kNone); break;
    case 9: GameCommands::AddGuardLocationCommand(0, x, y, 0.0f); break;
    case 10: GameCommands::AddAttackPositionCommand(queue, theirs->position.x, theirs->position.y + 8.0f, 0.0f); break;
    case 11:
      GameCommands::AddSetOrderFlagBCommand(queue, object_handle::kNone);
      GameCommands::ToggleFlagBPreference(slot);
      break;
    case 12: GameCommands::AddSetGroupMovementCommand(slot, (turn / 48) % 3 != 2); break;
    case 13: GameCommands::AddGroupShoutCommand(slot); break;
    case 14:
      GameCommands::AddDirectMoveCommand(0, Z_Vector{x, y + 2.0f, 0.0f, 1.0f});
      GameCommands::AddSelectionAnimationCommand();
      GameCommands::AddStandGroundCommand(queue);
      break;
    case 15: GameCommands::AddObjectTargetCommand(0, x, y, 0.0f, objects[size_t(turn) % objects.size()]); break;
  }
}

// One slot's building commands of a turn: every third turn a rotation over
// the commands on its barracks, its tower and its units; the sale of its
// store, the cancel of its foundation, a kill and slot 0's pause at fixed
// turns.
struct BuildingScene {
  Building* barracks[2] = {};
  Building* towers[2] = {};
  Building* sale[2] = {};
  Building* foundation[2] = {};
};
constexpr int32_t kSaleTurn = 90, kCancelTurn = 60, kPauseTurn = 120, kKillTurn = 150, kDemoGear = 1;
void AddBuildingCommands(int32_t slot, int32_t turn, bool rotation, const BuildingScene& scene) {
  const Building* own = scene.barracks[slot];
  UnitManager::Cursor cursor = nullptr;
  const Unit* enemy = UnitManager::GetFirstPlayerUnit(1 - slot, cursor);
  const ObjectHandle enemyUnit = enemy ? ObjectHandle(enemy->GetHandle()) : object_handle::kNone;
  if (turn == kSaleTurn) GameCommands::AddDestroyBuildingCommand(false, scene.sale[slot]->GetHandle());
  if (turn == kCancelTurn) GameCommands::AddDestroyBuildingCommand(true, scene.foundation[slot]->GetHandle());
  if (turn == kPauseTurn && slot == 0) GameCommands::AddPauseCommand(slot, true);
  if (turn == kKillTurn) {
    cursor = nullptr;
    if (const Unit* u = UnitManager::GetFirstPlayerUnit(slot, cursor)) GameCommands::AddKillUnitCommand(u->GetHandle());
  }
  if (!rotation) return;
  const float x = own->position.x, y = own->position.y;
  switch ((turn / 3) % 10) {
    case 0: GameCommands::AddProduceCommand(kDemoKnight, 1, own->GetHandle()); break;
    case 1:
      GameCommands::AddProduceCommand(kDemoPaladin, 1, own->GetHandle());
      GameCommands::AddCancelProductionCommand(1, own->GetHandle());
      break;
    case 2: GameCommands::AddRallyPointOnBuildingCommand(0x0C, x + 4.0f, y + 10.0f, 0.0f, own->GetHandle()); break;
    case 3:
      if (enemyUnit != object_handle::kNone) GameCommands::AddSetRallyPointCommand(0x0C, enemyUnit, own->GetHandle());
      break;
    case 4:
      GameCommands::AddSelectBuildingCommand(own->GetHandle());
      GameCommands::AddSetControlGroupCommand(1);
      GameCommands::AddDeselectBuildingCommand();
      GameCommands::AddSetControlGroupCommand(2);
      break;
    case 5:
      GameCommands::AddSelectControlGroupCommand(uint16_t((turn / 30) % 2 + 1));
      GameCommands::AddDeselectBuildingCommand();
      break;
    case 6:
      if (scene.towers[slot] && enemyUnit != object_handle::kNone) {
        GameCommands::AddSelectBuildingCommand(scene.towers[slot]->GetHandle());
        GameCommands::AddBuildingAttackUnitCommand(enemyUnit);
        GameCommands::AddDeselectBuildingCommand();
      }
      break;
    case 7: GameCommands::AddPurchaseBattleGearCommand(kDemoGear, 0x7FFF, slot); break;
    case 8: GameCommands::AddAddToControlGroupCommand(2); break;
    case 9: GameCommands::AddRallyPointOnBuildingCommand(0, x, y, 0.0f, own->GetHandle()); break;
  }
}

// The bands' scene, the same on every machine: at tick 6 a group of player
// 1's knights with a warlock (immune to throws) north of the middle; from
// tick 10 bands of player 0 throw them, hurt them and what stands near them,
// then kill the rest; player 1's band hurts player 0's barracks and the units
// about it; one destroys the first destructible map object.
constexpr int32_t kDemoWarlock = 5;
const Z_Vector kBandCentre{32.0f, 40.0f, 0.0f, 1.0f};
void MakeBandsAtTick(uint32_t tick, const Building* barracks0, const std::vector<ObjectHandle>& objects) {
  using Band = GrowingMagicRadius;
  Band* b = nullptr;
  switch (tick) {
    case 6:
      for (int i = 0; i < 5; ++i)
        UnitManager::CreateUnit(UnitManagerAt(kBandCentre.x - 4.0f + 2.0f * float(i), kBandCentre.y + float(i % 2)), 1,
                                i == 2 ? kDemoWarlock : kDemoKnight, 1.0f, UnitManager::kAnySlot, false, false);
      break;
    case 10:
      b = GrowingMagicRadiusManager::Create(Band::kKnockBack, 0, kBandCentre, 0.0f, 0.0f, 0.0f, 12.0f, 600);
      if (b) {
        b->knockBackAngle = 45.0f;
        b->knockBackAngleSpread = 15.0f;
        b->knockBackForce = 10.0f;
        b->knockBackForceSpread = 4.0f;
      }
      break;
    case 16:
      b = GrowingMagicRadiusManager::Create(Band::kDamage, 0, kBandCentre, 0.0f, 0.0f, 2.0f, 16.0f, 1000);
      if (b) {
        b->damageAmount = 40.0f;
        b->fade = 1;
        b->affectsNeutrals = 1;
        b->affectsObjects = 1;
      }
      break;
    case 20:
      b = GrowingMagicRadiusManager::Create(Band::kDamageFraction, 1, barracks0->position, 0.0f, 0.0f, 0.0f, 10.0f,
                                            400);
      if (b) {
        b->damageFraction = 0.1f;
        b->affectsBuildings = 1;
        b->oncePerTarget = 0;
      }
      break;
    case 24:
      for (ObjectHandle h : objects) {
        const Object* o = GetObjectByHandle(h);
        if (!o || !o->GetType() || !o->GetType()->destroyableByAnyone) continue;
        b = GrowingMagicRadiusManager::Create(Band::kKill, 0, o->position, 0.0f, 0.0f, 0.0f, 0.5f, 200);
        if (b) {
          b->affectsUnits = 0;
          b->affectsObjects = 1;
        }
        break;
      }
      break;
    case 34: GrowingMagicRadiusManager::Create(Band::kKillGib, 0, kBandCentre, 0.0f, 0.0f, 0.0f, 30.0f, 300); break;
    default: break;
  }
}

// The gear scene, the same on every machine: player 1's tower north-east of
// the middle; a knight of player 0 hurt by the wellspring (its healing aura);
// the banner carrier of player 0 at the tower's door. Slot 0 sends the gear
// commands: the warden's lance on the slinger, the banner on the tower.
constexpr int32_t kDemoBanner = 4, kGearTowerTurn = 6, kLanceTurn = 8, kBannerTurn = 10;
const Z_Vector kGearTowerAt{52.0f, 48.0f, 0.0f, 1.0f};
struct GearScene {
  ObjectHandle tower = object_handle::kNone;
  ObjectHandle hurt = object_handle::kNone;
  ObjectHandle carrier = object_handle::kNone;
};

Unit* FirstUnitOfType(int32_t player, int32_t type) {
  UnitManager::Cursor c = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(player, c); u; u = UnitManager::GetNextPlayerUnit(player, c))
    if (u->GetTypeId() == type && !u->IsDeadOrDying()) return u;
  return nullptr;
}

void MakeGearSceneAtTick(uint32_t tick, GearScene& scene) {
  if (tick == 10) {
    Building* tower = BuildingManager::CreateBuilding(kit::kDemoTowerType, 1, kGearTowerAt, Z_Quaternion(), true);
    if (tower) scene.tower = tower->GetHandle();
    // A knight beside the wellspring (18, 34), at a third of its health.
    Unit* hurt = UnitManager::CreateUnit(UnitManagerAt(20.0f, 35.0f), 0, kDemoKnight, 1.0f, UnitManager::kAnySlot,
                                         false, false);
    if (hurt) {
      hurt->SetHealth(hurt->GetMaxHealth() / 3.0f);
      scene.hurt = hurt->GetHandle();
    }
    Unit* carrier = UnitManager::CreateUnit(UnitManagerAt(kGearTowerAt.x - 6.0f, kGearTowerAt.y), 0, kDemoKnight,
                                            1.0f, UnitManager::kAnySlot, false, false);
    if (carrier && carrier->AddBattleGear(kDemoBanner, false)) scene.carrier = carrier->GetHandle();
  }
}

// Slot 0's gear commands of a turn: its whole set designated, the named
// unit leading.
void AddGearCommands(int32_t slot, int32_t turn, uint32_t listKey, const GearScene& scene) {
  if (slot != 0) return;
  Z_BitArray mask;
  UnitManager::BuildSelectionMask(slot, -1, mask);
  if (turn == kLanceTurn) {
    const Unit* warden = FirstUnitOfType(0, kDemoWarden);
    const Unit* slinger = FirstUnitOfType(1, kDemoSlinger);
    if (warden && slinger)
      GameCommands::AddBattleGearOnUnitCommand(slot, 0, kDemoLance, warden->GetHandle(), listKey, slinger->GetHandle(),
                                               mask);
  }
  if (turn == kBannerTurn && scene.carrier != object_handle::kNone && scene.tower != object_handle::kNone)
    GameCommands::AddBattleGearOnBuildingCommand(slot, listKey, scene.carrier, 0, kDemoBanner, scene.tower, mask);
}

// The slot's cast of its n-th spell: every type in a cycle, the exclusive
// blight (4) last, each at a point beside the slot's first unit; the mark
// (5) at the slot's first hero.
void AddSpellCommand(int32_t slot, int32_t n) {
  static constexpr uint16_t kOrder[10] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 4};
  const uint16_t type = kOrder[n % 10];
  UnitManager::Cursor cursor = nullptr;
  const Unit* first = UnitManager::GetFirstPlayerUnit(slot, cursor);
  ObjectHandle target = object_handle::kNone;
  Z_Vector at{slot ? 44.0f : 20.0f, 32.0f, 0.0f, 1.0f};
  for (const Unit* u = first; u; u = UnitManager::GetNextPlayerUnit(slot, cursor))
    if (type == 5 && u->IsHero() && !u->IsDeadOrDying()) {
      target = u->GetHandle();
      at = u->position;
      break;
    }
  if (type != 5 && first) at = Z_Vector{first->position.x + 3.0f, first->position.y, first->position.z, 1.0f};
  GameCommands::AddCastGlobalSpellCommand(slot, type, target, at);
}

// The countdown scenario's ticks and its countdown of 11 seconds: it starts
// when player 0's key building and its other buildings fall, reminds at 5 and 10 seconds in and runs out
// at 11; the key building's foundation comes well after that.
constexpr uint32_t kKeyBuiltTick = 4, kKeyLostTick = 20, kKeyRebuiltTick = 150, kUnitsKilledTick = 165;
constexpr int32_t kCountdownSeconds = 11, kCountdownTurns = 90;
// The marker between a print's shared part and the local player's notices,
// which differ from machine to machine.
constexpr const char* kLocalNotices = "local notices\n";
std::string* g_notices = nullptr;
// The game's own notice hooks, which the harness's call on.
void (*g_gameCountdownStarted)(int32_t) = nullptr;
void (*g_gameCountdownReminder)(int32_t) = nullptr;

// The demo's key building of a player's side: the keep (type 0) of side 1,
// the fortress (type 2) of side 2.
int32_t KeyBuildingType(int32_t player) { return PlayerManager::players[player].side == 1 ? 0 : 2; }

void MakeCountdownSceneAtTick(uint32_t tick, Building* keys[2]) {
  const Z_Vector at[2] = {Z_Vector{6, 6, 0, 1}, Z_Vector{58, 6, 0, 1}};
  if (tick == kKeyBuiltTick)
    for (int32_t p = 0; p < 2; ++p)
      keys[p] = BuildingManager::CreateBuilding(KeyBuildingType(p), p, at[p], Z_Quaternion(), true);
  // Player 0 loses its key building and every other one it owns: the
  // countdown starts only when nothing but warposts would be left.
  if (tick == kKeyLostTick) {
    std::vector<Building*> owned;
    BuildingManager::Cursor cursor = nullptr;
    for (Building* b = BuildingManager::FirstBuildingOfPlayer(0, cursor); b;
         b = BuildingManager::NextBuildingOfPlayer(0, cursor))
      owned.push_back(b);
    for (Building* b : owned) b->Kill();
  }
  // A foundation is enough: a key building under construction stops it.
  if (tick == kKeyRebuiltTick)
    keys[0] = BuildingManager::CreateBuilding(KeyBuildingType(0), 0, Z_Vector{6, 16, 0, 1}, Z_Quaternion(), false);
  if (tick == kUnitsKilledTick) UnitManager::KillAllUnitsOfPlayer(0);
}

// The interface's countdown notices, as this machine shows them.
void NoteCountdown(const char* what, int32_t value) {
  if (!g_notices) return;
  char line[80];
  std::snprintf(line, sizeof line, "tick %u %s %d\n", GameClock::Instance().gameTime / 100, what, value);
  *g_notices += line;
}

// ---- the crafted-records table ----

// Everything a command record may change, as one number: the state digest,
// and beside it what the digest leaves out (stocks, caps, pauses, settings,
// purchases, queues, rally points, control groups, orders, the pause).
uint64_t CommandableState() {
  uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](uint64_t v) {
    for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xFFu)) * 1099511628211ull;
  };
  mix(GameStateDigest::Compute());
  mix(GamePause::IsPaused() ? 1 : 0);
  mix(GlobalSpellManager::RunningCount());
  for (int32_t p = 0; p < 4; ++p) {
    Player& player = PlayerManager::players[p];
    mix(player.food);
    mix(player.ore);
    mix(player.powerUnits);
    mix(player.populationCapEffective);
    mix(player.pausesUsed);
    mix(player.groupMovementOption);
    for (uint32_t g = 0; g < player.purchasedBattleGear.BitCount(); ++g) mix(player.purchasedBattleGear.Test(g) ? g + 1 : 0);
    BuildingManager::Cursor c = nullptr;
    for (Building* b = BuildingManager::FirstBuildingOfPlayer(p, c); b; b = BuildingManager::NextBuildingOfPlayer(p, c)) {
      mix(b->GetHandle());
      mix(uint64_t(uint32_t(b->GetType())) << 32 | uint32_t(b->GetState()));
      mix(uint64_t(uint32_t(b->controlGroup)) << 32 | uint32_t(b->GetRallyPointCount()));
      ProductionQueue& q = b->Queue();
      mix(q.Count());
      for (uint32_t i = 0; i < q.Count(); ++i) mix(uint64_t(uint32_t(q.GetEntryKind(i))) << 32 | uint32_t(q.GetEntryId(i)));
      for (auto* n = b->Weapons().Head(); n; n = n->next) mix(n->value->GetForcedTarget());
    }
  }
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
    const Unit& u = *n->value;
    mix(u.GetHandle());
    mix(uint64_t(uint32_t(u.controlGroup)) << 32 | u.orderController.Orders().Count());
    for (auto* o = u.orderController.Orders().Head(); o; o = o->next)
      mix(uint64_t(uint32_t(o->value->type)) << 32 | (o->value->type >= 22 && o->value->type <= 27 ? o->value->GetDataBattleGear() : 0u));
    mix(u.IsDeadOrDying() ? 1 : 0);
  }
  return h;
}

std::string* g_recordText = nullptr;
GameCommandExecutor::Handler g_watchedHandlers[GameCommandExecutor::kOpcodeCount] = {};

// A watched record: the real handler runs between two looks at the state.
bool RunWatched(const uint8_t* record, uint32_t length, int32_t player) {
  const uint16_t op = uint16_t(record[0] | record[1] << 8) & 0x7FFF;
  const uint64_t before = CommandableState();
  const uint32_t refusals = GameCommandExecutor::RefusalCount();
  const bool ok = g_watchedHandlers[op](record, length, player);
  char line[96];
  std::snprintf(line, sizeof line, "  record %u from %d refused %u changed %d\n", op, player,
                GameCommandExecutor::RefusalCount() - refusals, int(CommandableState() != before));
  if (g_recordText) *g_recordText += line;
  return ok;
}

void WatchRecords() {
  const auto watch = [](uint16_t op, GameCommandExecutor::Handler real) {
    g_watchedHandlers[op] = real;
    GameCommandExecutor::SetHandler(op, &RunWatched);
  };
  for (uint16_t op : BuildingCommandHandlers::kOpcodes) watch(op, &BuildingCommandHandlers::Run);
  for (uint16_t op : PowerCommandHandlers::kOpcodes) watch(op, &PowerCommandHandlers::Run);
  watch(GamePause::kOpcode, &GamePause::Run);
  for (uint16_t op : {11, 40, 70, 71}) watch(op, &OrderCommandHandlers::Run);
}

// A record no part of the game makes, straight into the turn.
void AddRawRecord(std::initializer_list<uint8_t> bytes) {
  const std::vector<uint8_t> record(bytes);
  TurnBuffer::Instance().Append(record.data(), uint32_t(record.size()));
}

// The options applied as the in-game options' OK applies them: only the
// battle command reaches anything here.
class HarnessOptionsTarget : public ApplyProfileSettings::Target {
 public:
  int32_t slot = 0;
  bool inBattle = false;
  void MuteDialogue(bool) override {}
  void SetDialogueVolume(float) override {}
  void MuteMaster(bool) override {}
  void SetMasterVolume(float) override {}
  void MuteMusic(bool, float) override {}
  void SetMusicVolume(float, float) override {}
  void MuteEffects(bool, float) override {}
  void SetEffectsVolume(float, float) override {}
  bool Windowed() override { return true; }
  void SetGammaRamp(const uint16_t (&)[256]) override {}
  bool BattleSlot(int32_t& s) override {
    s = slot;
    return inBattle;
  }
  void SendFlagBPreference(int32_t s, bool on) override { GameCommands::AddSetFlagBPreferenceCommand(s, on); }
};

void ApplyOptionsOf(int32_t slot, bool inBattle) {
  HarnessOptionsTarget target;
  target.slot = slot;
  target.inBattle = inBattle;
  PlayerProfile profile;
  profile.SetDefaults();
  profile.info.options[PlayerProfile::kFlagBOption] = 1;
  ApplyProfileSettings::target = &target;
  ApplyProfileSettings::Apply(profile, false, false);
  ApplyProfileSettings::target = nullptr;
}

struct CraftScene {
  Building* barracks[2] = {};
  Building* towers[2] = {};
  Building* stores[2] = {};
  ObjectHandle upgrading = object_handle::kNone;
  ObjectHandle bait = object_handle::kNone;  // player 0's knight in reach of slot 1's tower
};

// The tick (the last of turn 36) at which both machines use up player 1's
// pauses and empty its stocks, for the last rows.
constexpr uint32_t kCraftDrainTick = 73;
// Player 3's barracks, with the demo's barracks housing, starts its upgrade
// to the great barracks (other housing) and falls before it ends.
constexpr uint32_t kUpgradeBuiltTick = 6, kUpgradeFallTick = 20;
constexpr int32_t kUpgradeOwner = 3;
// Player 0's knight is set down by slot 1's tower just before slot 1 aims it there.
constexpr uint32_t kBaitTick = 32;
constexpr uint32_t kDemoBarracksHousing = 10;
constexpr int32_t kCraftTurns = 40;
// The demo's gear a player must buy (100 food, 50 ore and 10 power).
constexpr uint16_t kDemoStandard = 3;

// The unit of the player nearest the point (none when it has none).
ObjectHandle NearestUnitOf(int32_t player, const Z_Vector& at) {
  ObjectHandle best = object_handle::kNone;
  float bestSq = 0.0f;
  UnitManager::Cursor c = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(player, c); u; u = UnitManager::GetNextPlayerUnit(player, c)) {
    const float dx = u->position.x - at.x, dy = u->position.y - at.y;
    if (!u->IsDeadOrDying() && (best == object_handle::kNone || dx * dx + dy * dy < bestSq)) {
      best = u->GetHandle();
      bestSq = dx * dx + dy * dy;
    }
  }
  return best;
}

// One slot's records of a turn: the table's rows, in turn order. Slot 1
// crafts records that act on slot 0's things or ask for what it may not
// have; beside them the rightful records of the same kind.
void AddCraftedCommands(int32_t slot, int32_t turn, uint32_t listKey, const CraftScene& s) {
  const Z_Vector middle{32.0f, 32.0f, 0.0f, 1.0f};
  const ObjectHandle theirUnit = NearestUnitOf(0, middle), myUnit = NearestUnitOf(1, middle);
  const ObjectHandle b0 = s.barracks[0]->GetHandle(), b1 = s.barracks[1]->GetHandle();
  Z_BitArray mask;
  UnitManager::BuildSelectionMask(1, -1, mask);
  if (slot == 0) {
    if (turn == 5) GameCommands::AddDestroyBuildingCommand(false, s.stores[0]->GetHandle());
    if (turn == 10) GameCommands::AddProduceCommand(kDemoKnight, 1, b0);
    if (turn == 12) GameCommands::AddCancelProductionCommand(uint16_t(s.barracks[0]->Queue().Count() - 1), b0);
    return;
  }
  switch (turn) {
    case 4: GameCommands::AddDestroyBuildingCommand(false, s.stores[0]->GetHandle()); break;
    case 6: GameCommands::AddProduceCommand(kDemoKnight, 1, b0); break;
    case 7: GameCommands::AddProduceCommand(kDemoPeasant, 1, b1); break;  // the barracks trains none
    case 8: GameCommands::AddProduceCommand(kDemoDrill, 2, s.stores[1]->GetHandle()); break;  // the store researches nothing
    case 9: GameCommands::AddProduceCommand(kDemoKnight, 1, b1); break;
    case 11: GameCommands::AddCancelProductionCommand(0, b0); break;
    case 13:
    case 14:
      // Its own barracks takes key 7 first: a key given to player 0's
      // barracks would take it from there.
      GameCommands::AddSelectBuildingCommand(turn == 13 ? b1 : b0);
      GameCommands::AddSetControlGroupCommand(7);
      GameCommands::AddDeselectBuildingCommand();
      break;
    case 15:
      GameCommands::AddRallyPointOnBuildingCommand(0x0C, 30.0f, 40.0f, 0.0f, b0);
      GameCommands::AddSetRallyPointCommand(0x0C, myUnit, b0);
      break;
    case 16: GameCommands::AddRallyPointOnBuildingCommand(0x0C, 40.0f, 40.0f, 0.0f, b1); break;
    case 17:
    case 18:
      GameCommands::AddSelectBuildingCommand(s.towers[turn == 17 ? 0 : 1]->GetHandle());
      GameCommands::AddBuildingAttackUnitCommand(s.bait);
      if (turn == 17) GameCommands::AddBuildingAttackBuildingCommand(b1);
      GameCommands::AddDeselectBuildingCommand();
      break;
    case 19: GameCommands::AddKillUnitCommand(theirUnit); break;
    case 20: GameCommands::AddKillUnitCommand(myUnit); break;
    case 21: AddRawRecord({29, 0, kDemoKnight, 0, 0, 0, 0xF0, 0x41, 0, 0, 0xF0, 0x41}); break;  // at (30, 30)
    case 22: GameCommands::AddPurchaseBattleGearCommand(kDemoStandard, 0x7FFF, 0); break;
    case 23: GameCommands::AddPurchaseBattleGearCommand(kDemoStandard, 0x7FFF, 1); break;
    case 24: AddRawRecord({32, 0, kDemoGear, 0, 0, 0, 0, 0}); break;  // player 0's use cost
    case 25: GameCommands::AddCastGlobalSpellCommand(0, 1, object_handle::kNone, Z_Vector{40, 32, 0, 1}); break;
    case 26: GameCommands::AddCastGlobalSpellCommand(1, 1, object_handle::kNone, Z_Vector{40, 32, 0, 1}); break;
    case 27:
      GameCommands::AddBattleGearOnUnitCommand(1, 0, kDemoLance, theirUnit, listKey, theirUnit, mask);
      GameCommands::AddBattleGearActivateCommand(1, listKey, 0, kDemoLance, theirUnit, mask);
      GameCommands::AddBattleGearOnBuildingCommand(1, listKey, theirUnit, 0, kDemoLance, b0, mask);
      GameCommands::AddBattleGearOnLocationCommand(1, listKey, theirUnit, 0, kDemoLance, 30.0f, 30.0f, 0.0f, mask);
      break;
    case 28: GameCommands::AddBattleGearActivateCommand(1, listKey, 0, kDemoLance, myUnit, mask); break;
    case 29:
      GameCommands::AddSelectBuildingCommand(s.towers[0]->GetHandle());
      GameCommands::AddCatapultFireCommand(false, 30.0f, 60.0f, 0.0f);
      GameCommands::AddDeselectBuildingCommand();
      break;
    case 30:
      GameCommands::AddUngarrisonUnitCommand(true, b0, object_handle::kNone);
      GameCommands::AddSetFlagBPreferenceCommand(0, true);
      GameCommands::AddSetGroupMovementCommand(0, false);
      GameCommands::AddGroupShoutCommand(0);
      break;
    case 31: GameCommands::AddSetGroupMovementCommand(1, PlayerManager::players[1].groupMovementOption == 0); break;
    case 32: AddRawRecord({67, 0, 0, 0}); break;
    case 33: GameCommands::AddPauseCommand(0, true); break;
    case 34: GameCommands::AddPauseCommand(1, true); break;
    case 37:
      GameCommands::AddPauseCommand(1, true);
      GameCommands::AddPurchaseBattleGearCommand(kDemoStandard, 0x7FFF, 1);
      GameCommands::AddCastGlobalSpellCommand(1, 1, object_handle::kNone, Z_Vector{40, 32, 0, 1});
      GameCommands::AddProduceCommand(kDemoKnight, 1, b1);
      break;
    default: break;
  }
}

// A saved battle's weather at game time now: on its way to all three forced
// targets, a strike pending at a position, two blasts under way.
kit::SceneryBlockDesc SavedWeatherOnItsWay(uint32_t now) {
  kit::SceneryBlockDesc d;
  kit::WeatherDesc& w = d.weather;
  w.humidity[0] = 20, w.humidity[1] = 90, w.humidity[2] = 40, w.humidity[3] = 90, w.humidity[4] = 47.5f;
  w.wind[0] = 5, w.wind[1] = 80, w.wind[2] = 30, w.wind[3] = 5, w.wind[4] = 33.25f;
  w.directions[1][0] = 0.8f, w.directions[1][1] = 0.6f;
  w.directions[2][0] = 0, w.directions[2][1] = 1;
  w.spread = 30;
  w.rainThreshold = 60, w.lightningThreshold = 80;
  w.lastTick = w.lastFrame = w.lastBlastUpdate = w.lastSwitch = now;
  w.nextSwitch = now + 1500;
  w.humidityForced = w.windForced = w.directionForced = 1;
  w.humidityTimer = 20000, w.humidityStep = 0.0021f, w.windTimer = 9000, w.windStep = -0.006f;
  w.directionTimer = 30000, w.directionStep = 0.0095f;
  w.strike[0] = w.strike[1] = w.strike[4] = 1;
  w.strikePosition[0] = 40, w.strikePosition[1] = 20, w.strikePosition[2] = 3;
  kit::WeatherBlastDesc a, b;
  a.position[0] = 10, a.position[1] = 12, a.radius = 1.5f, a.radiusSquared = 2.25f, a.outerSquared = 12.25f;
  b.position[0] = 30, b.strength = 0.4f, b.growth = 3, b.decay = 0.25f;
  w.blasts = {a, b};
  return d;
}

std::string Play(Pacing pacing, Pipe pipe, uint8_t teamStart, const Udp* udp = nullptr) {
  std::string text;
  gEventText = &text;
  if (udp) {
    std::string error;
    pacing.slot = OpenUdpSession(*udp, error);
    if (pacing.slot < 0) return error;
  }
  const uint32_t humans = udp ? udp->players : 2;
  const std::string folder = "/tmp/vorns-lockstep-" + std::to_string(getpid());
  std::string error;
  if (!kit::WriteDemoDatabase(folder, error)) return "no database";
  platform::SetBaseFolder(folder + "/");
  if (!LoadDatabase(Z_String(u"Database\\Vorns.qdb"))) return "database not loaded";
  std::filesystem::remove_all(folder);
  // The orders scenario walks on the map's terrain: a terrain pool over a
  // recording graphics device.
  static int window;
  if (pacing.orders) {
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings display;
    display.modeIndex = 0;
    display.depthStencilFormat = 75;
    if (!Z_Rasterizer::Init(display, &window) || !TerrainPool::Init(nullptr)) return "no terrain pool";
  }
  if (pacing.cinematic && !pacing.orders) {
    auto* screen = new platform::GfxRecordingSystem();
    screen->clientWidth = pacing.screenWidth;
    screen->clientHeight = pacing.screenHeight;
    Z_Rasterizer::SetSystem(screen);
    Z_DisplaySettings display;
    display.modeIndex = 0;
    if (!Z_Rasterizer::Init(display, &window)) return "no screen";
  }
  World world;
  kit::MapDesc mapDesc = kit::DemoMap();
  if (pacing.orders) {
    // The demo terrain and its pathing, without the lake (no water surfaces here).
    const kit::TerrainDesc ground = kit::DemoTerrain();
    mapDesc.pathingSection = kit::BuildDemoPathing(ground);
    mapDesc.terrainBlock = kit::BuildTerrainBlock(ground);
    mapDesc.list8 = {{1, 0, 0, 0, 2, 0, 0, 0}};
    mapDesc.cameraGrid.assign(uint64_t{ground.VertsX() / 2 + 1} * (ground.VertsY() / 2 + 1), 12.0f);
  }
  const std::vector<uint8_t> map = kit::BuildMap(mapDesc, 125);
  if (!world.LoadFromMemory(map.data(), map.size())) return std::string("map not loaded: ") + world.LoadFailure();

  // A networked battle of four: the two session slots and two computer
  // players, teams 1 and 2, on the demo map's four start locations.
  GameSetup& setup = GameSetup::Instance();
  setup.Reset();
  setup.options[1] = teamStart;
  // The lobby's game type 1 has no countdown: the countdown scenario plays
  // a plain battle (type 0).
  if (pacing.countdown) setup.gameType = 0;
  for (int p = 0; p < 4; ++p) {
    GameSetup::Slot& slot = setup.slots[p];
    slot.name = p == 0 ? u"Host" : p == 1 ? u"Guest" : p == 2 ? u"Third" : u"";
    slot.kind = uint32_t(p) < humans ? 3 : 1;
    slot.occupied = 1;
    slot.team = uint32_t(1 + p % 2);
    slot.colour = p;
    slot.randomSide = p == 3;
  }
  StartUpState::gameParameters = GetGameParametersRecord(0);
  static GameParametersRecord shortCountdown;
  if (pacing.countdown && StartUpState::gameParameters) {
    shortCountdown = *StartUpState::gameParameters;
    shortCountdown.countdownSeconds = kCountdownSeconds;
    StartUpState::gameParameters = &shortCountdown;
  }
  GameClock::Instance().gameTime = 0;
  SynchronisedRandoms::Seed(0x10C57E9);
  if (pacing.defence) {
    // Before the players: each is made with the free gear types bought, as
    // a battle's players are.
    if (!BattleGearDefinitions::Build() || !BattleGearInstancePool::Init()) return "no gear instances";
    BattleGearServices::Install();
    if (!BattleGearManager::Init()) return "no gear manager";
    BattleGearManager::InstallHooks();
    // No models: a gear use's animation has played to its end at once.
    UnitOrderServices::Get().animationEnded = [](const Unit&) { return true; };
  }
  PlayerCreation creation;
  SkirmishStart::FillPlayerCreation(setup, world, 3, false, creation);
  PlayerManager::CreatePlayers(creation);
  if (!SkirmishStart::AssignStartLocations(setup, world, 3, false)) return "no start locations";
  SkirmishStart::ResolveSlots(setup, SynchronisedRandoms::General());
  SkirmishStart::SetPlayerRelations(setup);
  PlayerManager::SetLocalPlayerIndex(pacing.slot);
  ObjectServices::Clear();
  const Z_Terrain* ground = world.GetTerrain();
  const float extent = ground ? float(ground->CellsX()) * ground->CellSize() : 64.0f;
  if (!SpatialIndexes::SizeForMap(extent, ground ? float(ground->CellsY()) * ground->CellSize() : 64.0f))
    return "no spatial index";
  if (pacing.gear) {
    // Before the map's objects: the wellspring's aura starts with it.
    if (!BattleGearDefinitions::Build() || !BattleGearInstancePool::Init()) return "no gear instances";
    BattleGearServices::Install();
    if (!BattleGearManager::Init()) return "no gear manager";
    BattleGearManager::InstallHooks();
    // The gear commands' handlers and costs; the garrison rules the banner's
    // carrier goes in by.
    GameBuildingCommands::Install();
    InstallGameConstructionServices();
    // The building spots the carrier walks to; nobody seeks a fight or a
    // patient on their own (the scene's hurts and heals are the gear's).
    InstallGameCombatServices();
    UnitCombatServices::Get().isReachable = nullptr;
    UnitCombatServices::Get().isPlacementFree = nullptr;
    UnitTickServices::Get().findTarget = nullptr;
    UnitTickServices::Get().findHealTarget = nullptr;
    // No models: a gear use's animation has played to its end at once.
    UnitOrderServices::Get().animationEnded = [](const Unit&) { return true; };
  }
  if (pacing.fog) {
    // A bare grid over the map, 2 units between vertices.
    FogOfWar& fog = FogOfWar::Instance();
    const uint32_t verts = uint32_t(extent / 2.0f) + 1;
    if (!fog.LevelInit(verts, verts, 2.0f, 0xFF000000u, 0.3f)) return "no fog";
    fog.SetEnabled(true);
    fog.InvalidateAll();
  }
  ObjectManager& objects = ObjectManager::Instance();
  if (!objects.Init()) return "no objects";
  objects.CreateMapObjects(world);
  std::vector<ObjectHandle> handles;
  for (auto* n = objects.ActiveList().Head(); n; n = n->next) handles.push_back(n->value->GetHandle());
  if (handles.empty()) return "the map has no objects";
  // Without the orders scenario the harness has no pathing: the movement
  // hooks a battle loaded earlier in this process installed would search the
  // old map's grids for open ground on every move. The unit services follow.
  if (!pacing.orders) UnitPathingHooks::Uninstall();
  InstallGameUnitServices();
  // The unit services read the shell's battle world; this battle's world is
  // the harness's own, so its units stand on its ground (a unit at height 0
  // under a hill saw every knock-back landing far above it).
  static const World* s_unitWorld;
  s_unitWorld = &world;
  // Nothing after this battle, however it ends, reads its world through them.
  struct ShellGround {
    UnitServices saved = UnitServices::Get();
    ~ShellGround() {
      UnitServices& now = UnitServices::Get();
      now.terrainHeight = saved.terrainHeight;
      now.mapWidth = saved.mapWidth;
      now.mapHeight = saved.mapHeight;
    }
  } shellGround;
  UnitServices& unitServices = UnitServices::Get();
  unitServices.terrainHeight = [](float x, float y) {
    const Z_Terrain* terrain = s_unitWorld->GetTerrain();
    return terrain ? terrain->GetHeight(x, y) : 0.0f;
  };
  unitServices.mapWidth = [] {
    const Z_Terrain* terrain = s_unitWorld->GetTerrain();
    return terrain ? terrain->Width() : 1024.0f;
  };
  unitServices.mapHeight = [] {
    const Z_Terrain* terrain = s_unitWorld->GetTerrain();
    return terrain ? terrain->Depth() : 1024.0f;
  };
  if (pacing.orders) {
    // The map's own pathing, paths and group moves; the commands' handlers.
    if (!PathManager::Init() || !DynamicObstacleManager::Init() || !UnitGroup::Init()) return "no path pools";
    UnitGroup::SetSelectionSource(SelectionManager::GetPlayerSelectedUnit);
    if (!BattlePathing::Build(world)) return "no pathing";
    GameOrderCommands::Install();
    if (pacing.buildings) GameBuildingCommands::Install();
    InstallGameConstructionServices();
    ConstructionRules::Reset();
  }
  if (!UnitManager::Init()) return "no unit manager";
  if (MapUnits::Create(world) < 2) return "the map has too few units";
  // The computer players' armies of the query scenario, at their start
  // locations: a peasant, a knight, an archer, an acolyte and the warden,
  // every other one of a base of its own.
  if (pacing.queries)
    for (int32_t p : {2, 3}) {
      const Z_Vector at = PlayerManager::players[p].startPosition;
      const int32_t types[] = {kDemoPeasant, kDemoKnight, 18, 6, kDemoWarden};
      for (int32_t i = 0; i < 5; ++i) {
        Unit* u = UnitManager::CreateUnit(UnitManagerAt(at.x - 4.0f + 2.0f * float(i), at.y + 2.0f), p, types[i],
                                          1.0f, UnitManager::kAnySlot, false, false);
        if (!u) return "no computer player's unit";
        u->baseId = i % 2 == 0 ? -1 : 0;
      }
    }
  // The query scenario's computer players run as in the game: slots 2 and 3
  // get theirs, updated in the computer players' tick step; the state digest
  // carries their state.
  if (pacing.warParties) {
    g_partyRegions = world.GetPathRegions(0);
    AIServices::Get().walkerRegions = [] { return g_partyRegions; };
  }
  // The defence scenario's computer players have the built-in profile (heroes and gear on).
  if (pacing.defence && !AIProfileList::Instance().Build()) return "no computer-player profiles";
  if (pacing.queries) {
    if (!AIManager::Create()) return "no computer players";
    for (int32_t p : {2, 3})
      if (!PlayerManager::IsComputerPlayer(p) || !AIManager::AddAI(p)) return "no computer player in a computer slot";
  }
  if (pacing.warParties) {
    if (!WarPartyOrderPool::CreatePools()) return "no war-party pools";
    AIServices::Get().gameTime = [] { return GameClock::Instance().gameTime; };
    AIServices::Get().trace = [](const char* text) { g_partyTrace += std::string("  trace ") + text + "\n"; };
  }
  // Nature's creatures of the map's three areas (the fish only where the
  // world has water), and a generator that keeps two or three of player 1's
  // knights walking a route from the east bank.
  if (LoadCreatureAreas(world) != 3 || PopulateCreatureAreas() < 2) return "the map has no creatures";
  UnitGeneratorPool::Init();
  const int32_t generator =
      int32_t(UnitGeneratorPool::Create(Z_Vector{48, 40, 0, 1}, 1, kDemoKnight, 0, 0.75f, 2, 3));
  UnitGeneratorPool::SetModeMoveWaypoint(generator, Z_Vector{40, 44, 0, 1}, 0, 1, false);
  UnitGeneratorPool::SetModeMoveWaypoint(generator, Z_Vector{48, 48, 0, 1}, 0, 0, true);
  UnitGeneratorPool::Start(generator);

  // Construction: the harness has no paths, so nobody walks; each slot's
  // worker is put down apart from the others, builds where it stands, beside
  // a work slot of its site, and then goes into what it built. The harness draws no models either, so a type's
  // footprint is the square of its bounding radius, as a building without its
  // footprint point stands on.
  if (pacing.construction) {
    InstallGameCombatServices();
    InstallGameConstructionServices();
    InstallGamePlacementServices();
    // The validator reads this battle's world, not the shell's.
    static const World* s_world;
    s_world = &world;
    BuildingPlacementServices& placement = BuildingPlacementServices::Installed();
    // The harness's map has no terrain: the extent the indexes were sized
    // for stands in, in cells of one unit.
    placement.terrain = [](float& w, float& h, float& inverse) {
      const ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kBuildings);
      w = index.Width();
      h = index.Height();
      inverse = 1.0f;
      return index.IsSetUp();
    };
    placement.terrainHeight = [](float, float) { return 0.0f; };
    placement.waterDepth = [](float x, float y) { return s_world->GetWaterDepthAt(x, y); };
    placement.passability = nullptr;  // the harness has no pathing
    // Without the map's pathing every spot counts as free and reachable.
    UnitCombatServices::Get().isReachable = nullptr;
    UnitCombatServices::Get().isPlacementFree = nullptr;
    // Nobody fights: the sides stand face to face by the workers.
    UnitTickServices::Get().findTarget = nullptr;
    UnitTickServices::Get().findHealTarget = nullptr;
    UnitConstructionServices::Get().typeSite = [](uint32_t type, UnitConstructionServices::TypeSite& out) {
      const BuildingTypeRecord* r = type < 41 ? GetBuildingTypeRecord(int32_t(type)) : nullptr;
      if (!r || !r->present) return false;
      out.constructible = r->constructible != 0;
      out.hasFootprint = true;
      out.halfExtents = Z_Vector{r->boundingRadius, r->boundingRadius, r->boundingRadius, 0.0f};
      return true;
    };
    ConstructionRules::Reset();
  }
  uint32_t built[2] = {object_handle::kNone, object_handle::kNone};

  // Production: a demo barracks for each session slot with a rally point,
  // stocked players, and fast production, so that units, the technique and
  // the upgrade all finish within the run.
  BuildingServices::Installed().now = [] { return GameClock::Instance().gameTime; };
  if (!BuildingManager::Create()) return "no building manager";
  ProductionQueue::fastProduction = 1;
  Building* barracks[2] = {};
  for (int32_t p = 0; p < 2; ++p) {
    Player& owner = PlayerManager::players[p];
    owner.SetFood(3000);
    owner.SetOre(3000);
    owner.SetPower(100);
    owner.AddPopulationCap(10);
    const float x = p ? 44.0f : 20.0f;
    barracks[p] = BuildingManager::CreateBuilding(kDemoBarracks, p, Z_Vector{x, 20.0f, 0, 1}, Z_Quaternion(), true);
    if (!barracks[p]) return "no barracks";
    barracks[p]->AddRallyPoint(Z_Vector{x, 28.0f, 0, 1}, object_handle::kNone, 0, 0, false);
  }

  // Buildings: a store of each slot to sell and a barracks foundation to cancel.
  BuildingScene scene;
  for (int32_t p = 0; p < 2 && pacing.buildings; ++p) {
    scene.barracks[p] = barracks[p];
    const float x = p ? 36.0f : 28.0f;
    scene.sale[p] = BuildingManager::CreateBuilding(PlayerManager::players[p].side == 2 ? kEvilStore : kGoodStore, p,
                                                    Z_Vector{x, 8.0f, 0, 1}, Z_Quaternion(), true);
    scene.foundation[p] = BuildingManager::CreateBuilding(kDemoBarracks, p, Z_Vector{x, 60.0f, 0, 1}, Z_Quaternion(), false);
    if (!scene.sale[p] || !scene.foundation[p]) return "no store to sell or foundation to cancel";
  }

  // Corruption, with the stock noise: player 1's pit by the east start grows
  // its corruption from tick 2 and is destroyed at tick 80, so the ground and
  // the grove tree beside it turn and return. The grid is the harness's own
  // (one vertex a unit). Each machine's local player sees a different half
  // of it: the shown look differs between them, the digest must not.
  const bool corrupting = !pacing.gather && !pacing.construction && !pacing.orders && !pacing.countdown;
  Building* pit = nullptr;
  // The countdown: each machine writes down its own notices.
  Building* keyBuildings[2] = {};
  std::string notices;
  if (pacing.countdown) {
    g_notices = &notices;
    // The game's notices to the interface, written down here too; the
    // harness keeps its own answers to the players' other questions.
    const PlayerServices kept = PlayerServices::Get();
    InstallGamePlayerServices();
    g_gameCountdownStarted = PlayerServices::Get().countdownStarted;
    g_gameCountdownReminder = PlayerServices::Get().countdownReminder;
    PlayerServices::Get() = kept;
    InGameInterface::countdownStartPlayer = InGameInterface::countdownReminderSeconds = -1;
    PlayerServices::Get().countdownStarted = [](int32_t player) {
      NoteCountdown("countdown started for player", player);
      if (g_gameCountdownStarted) g_gameCountdownStarted(player);
    };
    PlayerServices::Get().countdownReminder = [](int32_t seconds) {
      NoteCountdown("countdown seconds left", seconds);
      if (g_gameCountdownReminder) g_gameCountdownReminder(seconds);
    };
    // The game's own hooks of the units' passes: among them the players'
    // living-unit bytes.
    GameTickSteps::Install();
  }
  if (corrupting) {
    InstallGameCorruptionServices();
    CorruptionManager::Services().isVertexSeen = [](uint32_t column, uint32_t) {
      return (column < 52) == (PlayerManager::GetLocalPlayerIndex() == 0);
    };
    CorruptionGround grid;
    grid.columns = grid.rows = 65;
    grid.cellSize = 1.0f;
    if (!CorruptionManager::Create(grid)) return "no corruption grid";
    CorruptionManager::Seed(0x10C57E9);
    // Places of power as the game runs them, with its local presentation
    // (alerts and narrations, the carrier's tint, the old owner's deselect)
    // following each machine's own local player: the east start's standing
    // stone carries the shrine.
    if (!TechniqueManager::Init() || !PlaceOfPowerManager::Init()) return "no powers";
    GamePowerServices::Install();
    GamePowerServices::StartBattle();
    GamePowerServices::FinishBattleLoad();
    if (PlaceOfPowerManager::ActiveCount() == 0) return "no place of power";
  }

  // Towers: the demo's turret tower for each session slot in a corner away
  // from the other slot's units. The harness's world has no ground for the
  // demo's arcing arrow to land on: its shots fly straight and strike what
  // they meet.
  std::unique_ptr<KitArchiveFile> projectileFiles;
  Building* towers[2] = {};
  const Z_Vector towerAt[2] = {Z_Vector{60, 4, 0, 1}, Z_Vector{4, 4, 0, 1}};
  if (pacing.towers) {
    kit::QvxWriter files;
    for (const char16_t* name : {u"Arrow.proj", u"FireBolt.proj"}) {
      kit::ProjectileDesc d;
      d.lifetime = 4000;
      kit::ProjectileMotionDesc m;
      m.mode = 1;
      m.speed[0] = 20.0f;
      d.motion = {m};
      d.radius = 0.5f;
      d.defaultImpact.mode = 4;
      // Through units and buildings alike to the target it was launched at.
      d.hits[0] = 0;
      d.hits[4] = 1;
      files.Add(u"", name, kit::BuildProjectile(d), true);
    }
    projectileFiles = std::make_unique<KitArchiveFile>(files);
    ProjectileTypeTable::Init(ProjectileTypeTable::kTypeCount, projectileFiles->Get());
    if (!ProjectileManager::Init(nullptr, &SynchronisedRandoms::General())) return "no projectiles";
    ProjectileGameRules::Install();
    if (!BuildingWeaponPool::Create()) return "no building weapons";
    for (int32_t p = 0; p < 2; ++p) {
      towers[p] = BuildingManager::CreateBuilding(kit::kDemoTowerType, p, towerAt[p], Z_Quaternion(), true);
      if (!towers[p] || !towers[p]->IsArmed()) return "no armed tower";
      scene.towers[p] = towers[p];
    }
  }

  // The catapult: player 0's in the north-west corner, 54 units from the
  // point beside player 1's barracks it fires at. Its shots are the demo's
  // projectiles; their impact events run through the event table, the heavy
  // one's through the deferred world events.
  std::unique_ptr<KitArchiveFile> catapultShots;
  Building* catapult = nullptr;
  const Z_Vector catapultTarget{44.0f, 24.0f, 0.0f, 1.0f};
  if (pacing.catapult || pacing.shots) {
    kit::QvxWriter files;
    const std::vector<kit::ProjectileDesc> shots = kit::DemoProjectiles();
    for (size_t i = 0; i < shots.size(); ++i) {
      const std::u16string name = u"Shot" + std::u16string(1, char16_t(u'A' + i)) + u".proj";
      files.Add(u"", name.c_str(), kit::BuildProjectile(shots[i]), true);
    }
    catapultShots = std::make_unique<KitArchiveFile>(files);
    ProjectileTypeTable::Init(ProjectileTypeTable::kTypeCount, catapultShots->Get());
    if (!ProjectileManager::Init(nullptr, &SynchronisedRandoms::General())) return "no projectiles";
    ProjectileGameRules::Install();
    g_lakeSplashes = 0;
    ProjectileGameRules::SetWaterSplash([](float x, float y, float radius, float strength, bool forced) {
      ++g_lakeSplashes;
      World::Battle().SplashWater(x, y, radius, strength, forced);
    });
  }
  if (pacing.catapult) {
    using E = CombatEventHandlers;
    ToolScriptExecutor::RegisterHandler(E::kDelayedWorldEvent, E::DelayedWorldEvent);
    ToolScriptExecutor::RegisterHandler(E::kCatapultMediumImpact, E::CatapultMediumImpact);
    ToolScriptExecutor::RegisterHandler(E::kCatapultLightImpact, E::CatapultLightImpact);
    if (!ToolScriptExecutor::Init()) return "no event table";
    DeferredEventQueue::Instance().Init();
    if (!CatapultManager::Create()) return "no catapults";
    CatapultGameServices::Install();
    // The firing command reaches the catapult through the game's command services.
    if (!pacing.buildings) GameBuildingCommands::Install();
    catapult = BuildingManager::CreateBuilding(39, 0, Z_Vector{6.0f, 62.0f, 0, 1}, Z_Quaternion(), true);
    if (!catapult || !CatapultManager::ForBuilding(catapult->GetHandle())) return "no catapult";
  }

  // Gathering: per session slot a store, a farm on its food deposit and an
  // ore vein, with a harvester and a miner of its own.
  Building* stores[2] = {};
  Building* mines[2] = {};
  if (pacing.gather) {
    // The buildings' gathering services, without models (no render context).
    BuildingServiceHooks::Install();
    BuildingServices::Installed().renderContext = nullptr;
    BuildingServices::Installed().now = [] { return GameClock::Instance().gameTime; };
    InstallGameCombatServices();
    GameEconomyServices::Install();
    // The harness's world has no passability grids or regions for the
    // placement searches (unless the orders scenario built them): a work
    // slot itself is the spot to stand on.
    if (!pacing.orders) UnitCombatServices::Get().isReachable = [](const Unit&, const Z_Vector&) { return true; };
    if (!pacing.orders) UnitCombatServices::Get().findInCircles = [](const Z_Vector& centre, float, float, float, bool, const Unit&,
                                                 uint32_t, uint32_t, bool, bool (*)(const Z_Vector&),
                                                 const Z_Vector*, float, Z_Vector& out) {
      out = centre;
      return true;
    };
    // Nor models: every animation has played to its end.
    UnitOrderServices::Get().animationEnded = [](const Unit&) { return true; };
    // Nor paths: a walk asked for ends where it was going at once (the
    // walker is the unit standing where the path would start).
    if (!pacing.orders) UnitMovementServices::Get().createPath = [](const Z_Vector& from, const Z_Vector& to, const PathRequest&) {
      for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
        Unit& u = *n->value;
        const UnitSuborder* walk = u.orderController.GetFrontSuborder();
        if (!walk || (u.typeId != kGoodGatherer && u.typeId != kEvilGatherer)) continue;
        if (walk->type != 4 && walk->type != 19 && walk->type != 24 && walk->type != 28) continue;
        const float dx = u.position.x - from.x, dy = u.position.y - from.y;
        const float tx = walk->GetDataX() - to.x, ty = walk->GetDataY() - to.y;
        if (dx * dx + dy * dy < 0.25f && tx * tx + ty * ty < 0.25f) {
          u.TeleportTo(Z_Vector{to.x, to.y, 0.0f, 1.0f});
          break;
        }
      }
      return static_cast<Path*>(nullptr);
    };
    for (int32_t p = 0; p < 2; ++p) {
      Player& owner = PlayerManager::players[p];
      const bool evil = owner.side == 2;
      // A column of its own, clear of the barracks.
      const float x = p ? 52.0f : 12.0f;
      stores[p] = BuildingManager::CreateBuilding(evil ? kEvilStore : kGoodStore, p, Z_Vector{x, 8.0f, 0, 1},
                                                  Z_Quaternion(), true);
      Building* farm = BuildingManager::CreateBuilding(evil ? kEvilFarm : kGoodFarm, p, Z_Vector{x, 44.0f, 0, 1},
                                                       Z_Quaternion(), true);
      if (!stores[p] || !farm) return "no store or farm";
      Z_Matrix at;
      at.Identity();
      at.SetPositionRotation(farm->position, Z_Quaternion());
      Object* field = objects.CreateObject(kFoodDeposit, p, at);
      at.SetPositionRotation(Z_Vector{p ? 58.0f : 6.0f, 26.0f, 0, 1}, Z_Quaternion());
      Object* vein = objects.CreateObject(kOreVein, -1, at);
      if (!field || !vein) return "no deposits";
      field->SetContainedResource(5000.0f);
      field->owningBuilding = farm;
      farm->SetLinkedObject(field->GetHandle());
      vein->SetContainedResource(5000.0f);
      mines[p] = BuildingManager::CreateBuilding(evil ? kEvilMine : kGoodMine, p, vein->position, Z_Quaternion(), true);
      if (!mines[p]) return "no mine";
      vein->owningBuilding = mines[p];
      mines[p]->SetLinkedObject(vein->GetHandle());
      const int32_t type = evil ? kEvilGatherer : kGoodGatherer;
      Unit* harvester = UnitManager::CreateUnit(UnitManagerAt(x - 3.0f, 30.0f), p, type, 1.0f,
                                                UnitManager::kAnySlot, true, false);
      Unit* miner = UnitManager::CreateUnit(UnitManagerAt(x + 3.0f, 30.0f), p, type, 1.0f, UnitManager::kAnySlot,
                                            true, false);
      if (!harvester || !miner) return "no gatherers";
      UnitOrderPool::IssueHarvest(harvester, farm->GetHandle(), 0, 0, 1, 0);
      UnitOrderPool::IssueMineSupplies(miner, vein->GetHandle(), 0, 0, 1, 0);
    }
  }

  if (pacing.bands || pacing.catapult || pacing.world) {
    GrowingMagicRadiusManager::Init();
    GrowingMagicRadiusServices::Install();
  }
  Z_Archive::Handle dialogueText = 0, dialogueLines = 0;
  const uint8_t soundEnabled = GameAudio::enabled;
  if (pacing.dialogue) {
    const char* binary = std::getenv("VORNS_BINARY_DIR");
    const std::string archives = std::string(binary && *binary ? binary : ".") + "/demo/Archives/";
    dialogueText = Z_Archive::Open(Z_String((archives + "Text.QVX").c_str()), true);
    dialogueLines = Z_Archive::Open(Z_String((archives + "Dialogue.QVX").c_str()), true);
    if (!dialogueText || !dialogueLines) return "no dialogue archives in " + archives + "\n";
    Z_TextTable::PreparePool();
    Z_TextTable::InitCache(kDialogueTextSlots, dialogueText);
    // Slot 1 plays as a machine started with -NoSound, slot 0 on the
    // (dummy) device; the facade starts the dialogue over the archive.
    GameAudio::enabled = pacing.slot == 0 ? 1 : 0;
    GameAudio::Archives sounds;
    sounds.dialogue = Z_Archive::FromHandle(dialogueLines);
    if (!GameAudio::Init(sounds)) return "no audio\n";
  }
  if (pacing.world) {
    Weather& weather = Weather::Instance();
    weather.SetRandom(&SynchronisedRandoms::Purpose<SynchronisedRandoms::kWeather>());
    Weather::LevelSettings level;
    level.humidityStart = 20.0f;
    level.windStart = 10.0f;
    level.windDirection = Z_Vector{1.0f, 0.0f, 0.0f, 0.0f};
    weather.SetUp(4, level, GameClock::Instance().gameTime);
    if (pacing.savedWeather) {
      const std::vector<uint8_t> block = kit::SceneryBlock(SavedWeatherOnItsWay(GameClock::Instance().gameTime));
      Z_ByteReader in(block.data(), block.size());
      if (!SavedSceneryBlock::Parse(in) || !in.AtEnd() || !weather.Restore()) return "the weather did not load\n";
    }
  }
  GearScene gearScene;
  if (pacing.spells) {
    // The spells' gear runs in the instance pool, as in the game.
    if (!BattleGearDefinitions::Build() || !BattleGearInstancePool::Init()) return "no gear instances";
    BattleGearServices::Install();
    GlobalSpellManager::Init();
    GlobalSpellManager::Reset();
    GlobalSpellServices::Install();
    GameBuildingCommands::Install();
    for (int32_t p = 0; p < 2; ++p) PlayerManager::players[p].SetPower(400);
  }

  if (pacing.applyOptionsAtTurn >= 0) {
    g_recordText = &text;
    WatchRecords();
  }
  CraftScene craft;
  if (pacing.crafted) {
    ProductionQueue::fastProduction = 0;
    for (int32_t p = 0; p < 2; ++p) {
      craft.barracks[p] = barracks[p];
      craft.towers[p] = towers[p];
      craft.stores[p] = scene.sale[p];
    }
    g_recordText = &text;
    WatchRecords();
  }

  // Mode 1: a hosted game with sync checking; in pipe mode the other slot plays over the pipe.
  Z_Session& core = Z_Session::Instance();
  const int32_t other = 1 - pacing.slot;
  const bool playing = !udp && !pacing.playFrom.empty();
  if (!udp) {
    MultiplayerSession::SetLocalSlot(pacing.slot);
    MultiplayerSession::SetMode(1, true);
    if (!playing) {
      core.AddLoopbackPeer(other);
      core.SetTurnSendHook(&Pipe::Send, &pipe);
    }
  }
  ReplayFile& replay = ReplayFile::Instance();
  if (!udp && (playing || !pacing.recordTo.empty())) {
    // The replay holds the turns alone: no game record rides along.
    ReplayFile::services = {};
    if (playing && !replay.OpenForPlayback(Z_String(pacing.playFrom.c_str()))) return "replay not opened\n";
    if (!playing && !replay.StartRecording(Z_String(pacing.recordTo.c_str()))) return "recording not started\n";
  }
  core.SetInGame(true);
  SelectionManager::Reset();
  SyncCheckBuffer::ResetAll();
  GameCommands::BattleStart(pacing.slot);

  char line[256];
  for (auto* n = PlayerManager::activeList.Head(); n; n = n->next) {
    const Player& p = *n->value;
    std::snprintf(line, sizeof line, "player %d %s side %d team %d start %a %a food %u ore %u\n", p.index,
                  p.name.GetNarrow(), p.side, p.team, double(p.startPosition.x), double(p.startPosition.y), p.food,
                  p.ore);
    text += line;
  }
  if (pacing.mission) {
    // The game's own script host, its script from the harness's folder.
    ScriptExports::Install();
    if (!ScriptGameHooks::Init()) return text + "no script host\n";
    ScriptWorldServices::Installed().trace = &MissionPrint;
    gMissionText = &text;
    StartUpState::userSkip = 1;
    const char* binary = std::getenv("VORNS_BINARY_DIR");
    const std::string build = binary && *binary ? std::string(binary)
                                                 : std::filesystem::read_symlink("/proc/self/exe")
                                                       .parent_path().parent_path().parent_path().string();
    platform::SetBaseFolder(build + "/tests/game/home/");
    if (pacing.cinematic) {
      ScriptCamera::services.gameTime = [] { return GameClock::Instance().gameTime; };
      ScriptManager::FillCameraPaths({SweepPath()});
    }
    if (!ScriptManager::Load(pacing.missionScript, true)) return text + "no mission\n";
  }
  uint32_t tick = 0, frame = 0;
  if (!SendTurns(kLatency, udp)) return text + "turns not sent\n";
  for (int32_t turn = 0; turn < pacing.turns; ++turn) {
    const int32_t e = int32_t(core.ExecutedTurn());
    // The word this turn's packets carry, read before the turn releases its buffer.
    const uint32_t crc = SyncCheckBuffer::GetTurnCrc(e);
    const uint32_t waitStart = NowMs();
    if (playing) {
      // This machine's own turn comes round its session at the next pump.
      MultiplayerSession::Update();
      if (!MultiplayerSession::ExecuteReplayTurn()) return text + "the replay ended\n";
    }
    while (!playing && !MultiplayerSession::ExecuteTurn()) {
      if (udp) {
        VoteOnLag();
        if (NowMs() - waitStart > kDeadlineMs) return text + "the peers fell silent\n";
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      std::vector<uint8_t> packet;
      if (!pipe.Receive(packet)) return text + "the peer fell silent\n";
      core.DeliverTurnPacket(other, packet.data(), uint32_t(packet.size()));
    }
    std::snprintf(line, sizeof line, "turn %d crc %08x bad %u/%u/%u\n", e, crc,
                  PlayerManager::players[0].stallCount, PlayerManager::players[1].stallCount,
                  PlayerManager::players[2].stallCount);
    text += line;
    if (udp && turn == kWatchFrom) core.SetLagThreshold(udp->lagThreshold);
    // A paused game's turns stand still until the resume, a session message
    // outside the turns. On a pipe the pausing slot 0 takes the pause
    // message's resume at once; slot 1 waits for that message among the turn
    // packets, so both go on from the same turn.
    if (pacing.buildings && GamePause::IsPaused()) {
      std::snprintf(line, sizeof line, "paused by %u\n", PlayerManager::players[0].pausesUsed);
      text += line;
      if (udp) {
        GamePause::Resume();
      } else if (pacing.slot == 0) {
        g_lobbyPipe = &pipe;
        MultiplayerSession::lobbySendHook = [](const std::vector<uint8_t>& m, int32_t, int32_t) {
          g_lobbyPipe->Write(m.data(), uint32_t(m.size()), kLobbyPacket);
          return true;
        };
        GamePause::ResumeFromPauseMessage();
        MultiplayerSession::lobbySendHook = nullptr;
      } else {
        while (GamePause::IsPaused()) {
          std::vector<uint8_t> packet;
          bool lobby = false;
          if (!pipe.Receive(packet, &lobby)) return text + "no resume came\n";
          if (lobby) GameLobby::Receive(other, packet.data(), uint32_t(packet.size()));
          else core.DeliverTurnPacket(other, packet.data(), uint32_t(packet.size()));
        }
      }
      std::snprintf(line, sizeof line, "resumed at turn %d\n", e);
      text += line;
    }
    if (udp && pacing.slot == 2 && turn == udp->dieAtTurn) raise(SIGKILL);

    // This slot's commands of the turn: its units picked one by one, a box
    // selection of what it has selected, the selection cleared; a map object
    // selected and dropped; now and then an order record nobody handles yet.
    std::vector<ObjectHandle> own;
    UnitManager::Cursor cursor = nullptr;
    for (Unit* u = UnitManager::GetFirstPlayerUnit(pacing.slot, cursor); u;
         u = UnitManager::GetNextPlayerUnit(pacing.slot, cursor))
      own.push_back(u->GetHandle());
    const int32_t step = turn % 6;
    if (step <= 1 && !own.empty()) GameCommands::AddSelectUnitCommand(own[size_t(turn / 6 + step) % own.size()]);
    if (step == 2 || step == 5) {
      Z_BitArray mask;
      UnitManager::BuildSelectionMask(pacing.slot, -1, mask);
      GameCommands::AddSelectUnitsCommand(pacing.slot, tick + 1, mask);
    }
    if (step == 3) GameCommands::AddDeselectAllUnitsCommand();
    if (turn % 5 == 4) GameCommands::AddDeselectObjectCommand();
    else GameCommands::AddSelectObjectCommand(handles[size_t(turn * 3 + pacing.slot * 7) % handles.size()]);
    if (turn % 11 == 0) GameCommands::AddStandGroundCommand(0x0C);
    if (pacing.crafted) {
      AddCraftedCommands(pacing.slot, turn, tick + 1, craft);
    } else {
      if (pacing.orders && (step == 2 || step == 5)) AddOrderCommands(pacing.slot, turn, barracks, handles);
      if (pacing.buildings) AddBuildingCommands(pacing.slot, turn, step == 1 || step == 4, scene);
    }
    if (turn == pacing.applyOptionsAtTurn - 1) ApplyOptionsOf(pacing.slot, false);
    if (turn == pacing.applyOptionsAtTurn) ApplyOptionsOf(pacing.slot, true);
    if (pacing.gear) AddGearCommands(pacing.slot, turn, tick + 1, gearScene);
    // Player 0 selects its catapult and fires it at the point by the enemy
    // barracks, once it has loaded (the command's own checks: ready, seen,
    // 45 units away or more).
    if (pacing.catapult && pacing.slot == 0 && turn == kCatapultFireTurn) {
      GameCommands::AddSelectBuildingCommand(catapult->GetHandle());
      GameCommands::AddCatapultFireCommand(false, catapultTarget.x, catapultTarget.y, catapultTarget.z);
    }
    if (pacing.spells && !pacing.crafted && turn % 3 == 0 && turn > 0) AddSpellCommand(pacing.slot, turn / 3 - 1);
    if (pacing.mission && pacing.missionSkip && pacing.slot == 0 && turn == kMissionSkipTurn)
      GameCommands::AddSkipCinematicCommand();
    if (pacing.orders) {
      std::snprintf(line, sizeof line, "  active %d %d\n", int(PlayerManager::IsPlayerActive(0)),
                    int(PlayerManager::IsPlayerActive(1)));
      text += line;
    }
    if (turn == pacing.skewAtTurn) {
      Unit* u = UnitManager::LiveUnits().Head() ? UnitManager::LiveUnits().Head()->value : nullptr;
      if (u) u->SetHealth(u->GetHealth() - 1.0f);
    }
    if (!SendTurns(kLatency, udp)) return text + "turns not sent\n";

    for (uint32_t t = 0; t < kTicksPerTurn; ++t) {
      GameClock::Instance().gameTime += 100;
      // Each barracks trains a knight and a paladin, researches the drill
      // and upgrades, then trains two more knights; every machine queues
      // the same entries in the same tick, as the computer players do.
      for (Building* b : barracks) {
        if (tick == 4) {
          QueueProductionEntry(b, ProductionQueue::kUnit, kDemoKnight);
          QueueProductionEntry(b, ProductionQueue::kUnit, kDemoPaladin);
          QueueProductionEntry(b, ProductionQueue::kTechnique, kDemoDrill);
          QueueProductionEntry(b, ProductionQueue::kUpgrade, kDemoGreatBarracks);
        }
        if (tick == 70 || tick == 71) QueueProductionEntry(b, ProductionQueue::kUnit, kDemoKnight);
      }
      if (tick == 8) IssueSpecialOrders(handles[0], !pacing.gear);
      if (pacing.gear) MakeGearSceneAtTick(tick, gearScene);
      if (pacing.construction) {
        for (int32_t p = 0; p < 2; ++p) {
          UnitManager::Cursor c = nullptr;
          for (Unit* u = UnitManager::GetFirstPlayerUnit(p, c); u; u = UnitManager::GetNextPlayerUnit(p, c)) {
            // The worker places a barracks south of the start; the others
            // go into it once it stands.
            if (tick == 2 && u->CanConstructBuildings()) {
              // Fast construction (the manager's level start set it back to 1).
              Building::SetConstructionTimeMultiplier(0.05f);
              // The worker stands apart from the others, two units beyond the
              // footprint's edge (bounding radius 4): within reach of a work
              // slot.
              u->TeleportTo(Z_Vector{p ? 26.0f : 12.0f, 50.0f, 0.0f, 1.0f});
              Z_Matrix site;
              site.Identity();
              site.m[3][0] = u->position.x - 6.0f;
              site.m[3][1] = u->position.y;
              if (!pacing.placement) {
                UnitOrderPool::IssueConstructNewBuilding(u, kDemoBarracks, site, 1, 0, 1, 0);
              } else {
                UnitOrderPool::IssueConstructNewBuilding(u, kGoodStore, site, 1, 0, 1, 0);
                UnitOrderPool::IssueConstructNewBuilding(u, kDemoBarracks, site, 1, 0, 0, 0);
                site.m[3][1] = u->position.y - 8.0f;
                UnitOrderPool::IssueConstructNewBuilding(u, kDemoOutpost, site, 1, 0, 0, 0);
              }
            }
            // The building the slot's worker made, once it stands on the site.
            if (built[p] == object_handle::kNone && u->orderController.GetFrontOrderType() == 12 &&
                u->orderController.GetFrontOrder()->GetDataBuildingID() != UnitOrderPool::kNone)
              built[p] = u->orderController.GetFrontOrder()->GetDataBuildingID();
          }
          if (tick == 60 && built[p] != object_handle::kNone && !pacing.placement) {
            UnitManager::Cursor g = nullptr;
            for (Unit* u = UnitManager::GetFirstPlayerUnit(p, g); u; u = UnitManager::GetNextPlayerUnit(p, g))
              if (u->CanConstructBuildings()) UnitOrderPool::IssueGarrisonBuilding(u, built[p], 1, 0, 1, 0);
          }
          if (int64_t(tick) == pacing.fallAtTick)
            if (Building* b = GetBuildingByHandle(built[p])) b->Kill();
        }
      }
      if (corrupting && tick == 2) {
        pit = BuildingManager::CreateBuilding(kDemoPit, 1, Z_Vector{52.0f, 24.0f, 0, 1}, Z_Quaternion(), true);
        // Its housing, as the map's buildings get theirs (its fall takes it back).
        if (pit) PlayerManager::players[1].AddPopulationCap(uint32_t(GetBuildingTypeRecord(kDemoPit)->housing));
      }
      if (corrupting && tick == 80 && pit) pit->Kill();
      if (pacing.countdown) MakeCountdownSceneAtTick(tick, keyBuildings);
      BuildingManager::UpdateAll(GameClock::Instance().gameTime, tick);
      if (pacing.towers) {
        // A unit of each slot walks (is set down) into the other's tower's reach.
        if (tick == 10) {
          for (int32_t p = 0; p < 2; ++p) {
            UnitManager::Cursor c = nullptr;
            if (Unit* u = UnitManager::GetFirstPlayerUnit(p, c)) {
              const Z_Vector& t = towerAt[1 - p];
              u->TeleportTo(Z_Vector{t.x + (t.x < 32.0f ? 10.0f : -10.0f), t.y + 8.0f, 0.0f, 1.0f});
            }
          }
        }
        BuildingWeaponPool::UpdateAll(GameClock::Instance().gameTime);
      }
      UnitManager::UpdateDetection();
      UnitManager::UpdateUnits(GameClock::Instance().gameTime);
      if (pacing.orders) UnitGroup::Update();
      if (pacing.gear || pacing.defence) {
        BattleGearManager::Update(GameClock::Instance().gameTime);
        BattleGearInstancePool::Update(GameClock::Instance().gameTime);
      }
      objects.Update(GameClock::Instance().gameTime);
      if (pacing.shots && tick == kShotsTick) {
        int32_t bow = -1;
        ProjectileWeapon w;
        for (int32_t i = 0; i < 64 && bow < 0; ++i)
          if (ProjectileWeapon::Get(i, w) && w.projectile == 0) bow = i;
        const Unit* shooter = nullptr;
        const Unit* target = nullptr;
        for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
          if (!shooter && n->value->GetOwner() == 0) shooter = n->value;
          if (!target && n->value->GetOwner() == 1) target = n->value;
        }
        if (bow < 0 || !shooter || !target) return text + "no bow or no units to shoot\n";
        // From beside the target, as if the shooter stood in bow range.
        const Z_Vector from{target->position.x - 6.0f, target->position.y, target->position.z + 1.0f, 1.0f};
        ProjectileManager::LaunchAtObject(bow, target->handle, from, 0, shooter, 7.0f, 0.0f, 1000, false);
        const Z_Vector lake{kLakeX, kLakeY, 0.0f, 1.0f}, aboveShore{kLakeX, kLakeY - 6.0f, 4.0f, 1.0f};
        ProjectileManager::LaunchProjectile(nullptr, bow, lake, aboveShore, 0, 7.0f, 0.0f, 1000, false, false);
        if (const Object* o = GetObjectByHandle(handles.front())) {
          const Z_Vector near{o->position.x - 6.0f, o->position.y, o->position.z + 1.0f, 1.0f};
          ProjectileManager::LaunchAtObject(bow, o->GetHandle(), near, 0, nullptr, 7.0f, 0.0f, 1000, false);
        }
      }
      if (pacing.towers || pacing.catapult || pacing.shots) ProjectileManager::Tick(GameClock::Instance().gameTime);
      UnitGeneratorPool::Update(GameClock::Instance().gameTime);
      if (pacing.spells) {
        BattleGearInstancePool::Update(GameClock::Instance().gameTime);
        GlobalSpellManager::Update(GameClock::Instance().gameTime);
        // A cast needs its power: the casting scenario keeps both slots'
        // power full (a tick's step, alike on both machines).
        if (!pacing.crafted)
          for (int32_t p = 0; p < 2; ++p) PlayerManager::players[p].SetPower(PlayerManager::MaximumPowerUnits());
      }
      CreatureAreaSet::Update(GameClock::Instance().gameTime);
      // Stocks that move every tick, so the players' sync words differ from
      // tick to tick (the gatherers move them in their own scenario).
      if (!pacing.gather) {
        PlayerManager::players[tick % 4].AddFood(tick, true);
        PlayerManager::players[(tick + 1) % 4].SpendOre(tick % 3);
      }
      // The east start's standing stone: player 1's healer beside it takes
      // it; from tick 20 a unit of player 0 stands in its circle too, and
      // the two contest it for as long as both live. With the towers, player
      // 0's first unit stays in the reach of player 1's tower: its second goes.
      if (tick == 20 && !pacing.gather && !pacing.construction) {
        UnitManager::Cursor c = nullptr;
        Unit* u = UnitManager::GetFirstPlayerUnit(0, c);
        if (Unit* second = u && pacing.towers ? UnitManager::GetNextPlayerUnit(0, c) : nullptr) u = second;
        if (u) u->TeleportTo(Z_Vector{53.0f, 26.0f, 0.0f, 1.0f});
      }
      CorruptionManager::Update(GameClock::Instance().gameTime);
      PlaceOfPowerManager::Update(GameClock::Instance().gameTime);
      // The magic bands: after the techniques' step, before the computer players.
      if (pacing.bands) {
        MakeBandsAtTick(tick, barracks[0], handles);
        GrowingMagicRadiusManager::Update(GameClock::Instance().gameTime);
      }
      if (pacing.queries) AIManager::Update(GameClock::Instance().gameTime);
      if (pacing.warParties) text += WarPartyScenarioTick(tick, GameClock::Instance().gameTime);
      if (pacing.defence) text += DefenceScenarioTick(tick, GameClock::Instance().gameTime);
      // The catapult: player 1's group gathers at the barracks.
      if (pacing.catapult) {
        if (tick == 6)
          for (int i = 0; i < 5; ++i)
            UnitManager::CreateUnit(UnitManagerAt(catapultTarget.x - 4.0f + 2.0f * float(i), catapultTarget.y + 2.0f),
                                    1, kDemoKnight, 1.0f, UnitManager::kAnySlot, false, false);
        CatapultManager::Update(GameClock::Instance().gameTime);
        GrowingMagicRadiusManager::Update(GameClock::Instance().gameTime);
      }
      PlayerManager::UpdateAll(GameClock::Instance().gameTime, tick);
      if (pacing.catapult) DeferredEventQueue::Instance().Update(GameClock::Instance().gameTime);
      if (pacing.fog) {
        FogOfWar& fog = FogOfWar::Instance();
        fog.Update(2);
        if (int32_t(tick + 1) == pacing.fogSkewAtTick) {
          // The far corner, where nobody stands: the bitmap is the fog's own,
          // written behind its back to make the one difference.
          const uint32_t corner = fog.VertsX() * fog.VertsY() - 1;
          uint32_t* bits = const_cast<uint32_t*>(fog.GetBitmap(0, FogOfWar::kFinal));
          if (bits) bits[corner >> 5] ^= 1u << (corner & 31);
        }
      }
      if (pacing.crafted && tick == kUpgradeBuiltTick) {
        Player& owner = PlayerManager::players[kUpgradeOwner];
        owner.SetFood(3000);
        owner.SetOre(3000);
        Building* b = BuildingManager::CreateBuilding(kDemoBarracks, kUpgradeOwner, Z_Vector{56.0f, 56.0f, 0, 1},
                                                      Z_Quaternion(), true);
        if (!b) return text + "no barracks to upgrade\n";
        // Its housing, as the map's buildings get theirs.
        owner.AddPopulationCap(uint32_t(GetBuildingTypeRecord(kDemoBarracks)->housing));
        if (!QueueProductionEntry(b, ProductionQueue::kUpgrade, kDemoGreatBarracks)) return text + "no upgrade\n";
        craft.upgrading = b->GetHandle();
      }
      if (pacing.crafted && tick == kBaitTick) {
        const Z_Vector at = towers[1]->position;
        if (Unit* u = UnitManager::CreateUnit(UnitManagerAt(at.x + 6.0f, at.y + 6.0f), 0, kDemoKnight, 1.0f,
                                              UnitManager::kAnySlot, false, false))
          craft.bait = u->GetHandle();
      }
      if (pacing.crafted && tick == kUpgradeFallTick)
        if (Building* b = GetBuildingByHandle(craft.upgrading)) b->Kill();
      if (pacing.crafted && tick == kCraftDrainTick) {
        Player& drained = PlayerManager::players[1];
        drained.pausesUsed = PlayerManager::MaximumPauses();
        drained.SetFood(0);
        drained.SetOre(0);
        drained.SetPower(0);
      }
      if (pacing.world) {
        Weather::Instance().Tick(GameClock::Instance().gameTime);
        GrowingMagicRadiusManager::Update(GameClock::Instance().gameTime);
      }
      if (pacing.mission) ScriptManager::Tick();
      for (auto* n = objects.ActiveList().Head(); n; n = n->next) n->value->AddSyncCheck();
      ++tick;
      // The unit lists as the tick leaves them, under the key of the commands made next.
      UnitManager::RecordUnitListSnapshots(int32_t(tick + 1));
      std::snprintf(line, sizeof line, "tick %u state %016llx objects %u hash %08x sel %08x %08x/%u %u\n", tick,
                    static_cast<unsigned long long>(GameStateDigest::Compute()), objects.ActiveCount(),
                    objects.StateHash(), SelectionManager::GetPlayerSelectedObject(0),
                    SelectionManager::GetPlayerSelectedObject(1), SelectionManager::GetPlayerSelectionCount(0),
                    SelectionManager::GetPlayerSelectionCount(1));
      text += line;
      if (pacing.world) {
        const Weather& weather = Weather::Instance();
        std::snprintf(line, sizeof line, "  weather %016llx humidity %a wind %a bands %u\n",
                      static_cast<unsigned long long>(weather.SlowStateHash()), double(weather.GetHumidity()),
                      double(weather.GetWindSpeed()), GrowingMagicRadiusManager::ActiveCount());
        text += line;
      }
      for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
        const Unit& u = *n->value;
        Z_Vector at;
        u.GetPosition(at);
        SyncCheckBuffer::AddPosition(0, at.x, at.y, at.z);
        SyncCheckBuffer::AddUnsigned(1, uint32_t(u.GetTypeId()));
        SyncCheckBuffer::AddInt(2, u.GetOwner());
        SyncCheckBuffer::AddFloat(3, u.GetHealth());
        SyncCheckBuffer::AddMarker(483);
        SyncCheckBuffer::AddMarker(488);
        if (pacing.gather) {
          std::snprintf(line, sizeof line, "  carries %a %a step %u\n", double(u.carriedHarvest),
                        double(u.carriedSupplies), u.orderController.GetFrontOrder() ? u.orderController.GetFrontOrder()->step : 0u);
          text += line;
        }
        std::snprintf(line, sizeof line, "  unit %08x at %a %a %a turn %a %a %a %a health %a state %d order %d%s\n",
                      u.GetHandle(), double(at.x), double(at.y), double(at.z), double(u.rotation.w),
                      double(u.rotation.x), double(u.rotation.y), double(u.rotation.z), double(u.GetHealth()),
                      u.orderController.state, u.orderController.GetFrontOrderType(),
                      SelectionManager::IsInPlayerSelection(u.GetOwner(), u.GetHandle()) ? " selected" : "");
        text += line;
      }
      std::string generators = "  generators";
      for (int g = 0; g < SynchronisedRandoms::kPurposeCount; ++g) {
        const Z_Random& r = *SynchronisedRandoms::PurposeAt(g);
        std::snprintf(line, sizeof line, " %u:%08x", r.DrawCount(), r.State()[0]);
        generators += line;
      }
      text += generators + "\n";
      if (corrupting) {
        int32_t grove = -1;
        for (auto* n = objects.ActiveList().Head(); n; n = n->next)
          if (n->value->GetTypeId() == kGroveTree) grove = n->value->IsCorrupted() ? 1 : 0;
        std::snprintf(line, sizeof line, "  corruption %016llx epicentres %d held %d grove %d power %u\n",
                      static_cast<unsigned long long>(CorruptionManager::SimulationHash()),
                      CorruptionManager::ActiveEpicentreCount(), CorruptionManager::CountCorruptedCellsOfPlayer(1),
                      grove, PlayerManager::players[1].powerUnits);
        text += line;
        for (const PlaceOfPower* place = PlaceOfPowerManager::First(); place; place = PlaceOfPowerManager::Next(place)) {
          std::snprintf(line, sizeof line, "  place %d owner %d affected %u scores %d %d\n", place->index, place->owner,
                        place->affectedUnits.Count(), PlayerManager::players[0].placeOfPowerScore,
                        PlayerManager::players[1].placeOfPowerScore);
          text += line;
        }
      }
      // The unit generator as a saved game would keep it, and the areas' counts.
      Z_ByteWriter saved;
      UnitGeneratorPool::Save(saved);
      uint32_t fnv = 2166136261u;
      for (uint8_t b : saved.Bytes()) fnv = (fnv ^ b) * 16777619u;
      std::snprintf(line, sizeof line, "  unit generators %zu bytes %08x areas", saved.Bytes().size(), fnv);
      text += line;
      for (auto* n = CreatureAreaSet::Areas().Head(); n; n = n->next) {
        std::snprintf(line, sizeof line, " %d:%d@%u", n->value.index, n->value.liveCount, n->value.lastChangeTime);
        text += line;
      }
      text += "\n";
      for (int32_t p = 0; p < 2; ++p) {
        const Building& b = *barracks[p];
        const ProductionQueue& q = const_cast<Building&>(b).Queue();
        const Player& owner = PlayerManager::players[p];
        std::snprintf(line, sizeof line,
                      "  barracks of %d type %d queue %u running %d status %d front %d:%d progress %a last %d:%d"
                      " hp %a stocks %u %u %u pop %u/%u drill %d\n",
                      p, b.GetType(), q.Count(), int(q.IsRunning()), q.GetStatus(), q.GetEntryKind(0),
                      q.GetEntryId(0), double(q.GetProgress()), q.LastCompleted().kind, q.LastCompleted().id,
                      double(b.GetHitPoints()), owner.food, owner.ore, owner.powerUnits, owner.populationUsed,
                      owner.populationCapEffective, int(owner.HasTechnique(kDemoDrill)));
        text += line;
        if (mines[p]) {
          std::snprintf(line, sizeof line, "  mine of %d inside %u\n", p, mines[p]->InsideCount());
          text += line;
        }
      }
      if (pacing.countdown) {
        // Both session slots' countdowns, who has a living unit (players 0
        // to 3 and Nature), and to whom player 0's first unit is revealed.
        std::snprintf(line, sizeof line, "  countdown %d %d %d %d alive", PlayerManager::players[0].countdownState,
                      PlayerManager::players[0].countdownRemaining, PlayerManager::players[1].countdownState,
                      PlayerManager::players[1].countdownRemaining);
        text += line;
        for (int32_t p : {0, 1, 2, 3, 9}) text += PlayerManager::players[p].hasUnitNow ? " 1" : " 0";
        UnitManager::Cursor c = nullptr;
        const Unit* first = UnitManager::GetFirstPlayerUnit(0, c);
        std::snprintf(line, sizeof line, " revealed %04x\n", first ? unsigned(first->revealedTo) : 0u);
        text += line;
      }
      for (int32_t p = 0; p < 2 && pacing.towers; ++p) {
        const BuildingWeapon& w = *towers[p]->Weapons().Head()->value;
        const Unit* target = GetUnitByHandle(w.GetCurrentTarget());
        std::snprintf(line, sizeof line, "  tower of %d target %08x aim %a %a facing %a %a shot %u launches %u%s%a\n",
                      p, w.GetCurrentTarget(), double(w.GetAim().x), double(w.GetAim().y), double(w.GetFacing().x),
                      double(w.GetFacing().y), w.GetLastShotTime(), ProjectileManager::LiveCount(),
                      target ? " target health " : " no target unit ", double(target ? target->GetHealth() : 0.0f));
        text += line;
      }
      if (pacing.crafted) {
        const Building* b = GetBuildingByHandle(craft.upgrading);
        std::snprintf(line, sizeof line, "  housing of %d cap %u type %d upgrading %d\n", kUpgradeOwner,
                      PlayerManager::players[kUpgradeOwner].populationCapRaw, b && !b->IsDestroyed() ? b->GetType() : -1,
                      int(b && !b->IsDestroyed() && b->IsUpgrading()));
        text += line;
      }
      for (int32_t p = 0; p < 2 && pacing.buildings; ++p) {
        const Building& b = *barracks[p];
        const Player& owner = PlayerManager::players[p];
        const BuildingWeapon* w = towers[p] ? towers[p]->Weapons().Head()->value : nullptr;
        std::snprintf(line, sizeof line,
                      "  commanded by %d rally %d group %d sale %d foundation %d pauses %u paused %d gear %d forced %08x"
                      " selected %08x\n",
                      p, b.GetRallyPointCount(), b.controlGroup, scene.sale[p]->GetState(),
                      scene.foundation[p]->GetState(), owner.pausesUsed, int(GamePause::IsPaused()),
                      int(owner.purchasedBattleGear.BitCount() > kDemoGear &&
                          owner.purchasedBattleGear.Test(kDemoGear)),
                      w ? w->GetForcedTarget() : 0u, SelectionManager::GetPlayerSelectedBuilding(p));
        text += line;
      }
      if (pacing.queries && GameClock::Instance().gameTime % 1000 == 0) {
        for (int32_t player : {2, 3}) text += QueryLines(player);
        for (int32_t player : {2, 3})
          if (const AIPlayer* ai = AIManager::GetAIPlayer(player)) {
            std::snprintf(line, sizeof line,
                          "  computer player %d state %d target %d updated %d food %u wanted %u %u workers %d requests %u\n",
                          player, ai->strategyState, ai->targetPlayer, ai->updatedOnce, ai->snapshot.food,
                          ai->economy.oreMinersWanted, ai->economy.foodHarvestersWanted, ai->economy.CountWorkers(),
                          ai->RequestCount());
            text += line;
          }
      }
      if (pacing.shots) {
        const Object* o = GetObjectByHandle(handles.front());
        const Unit* target = nullptr;
        for (auto* n = UnitManager::LiveUnits().Head(); n && !target; n = n->next)
          if (n->value->GetOwner() == 1) target = n->value;
        std::snprintf(line, sizeof line,
                      "  shots live %u free %u launched %llu splashes %u object hp %a target hp %a\n",
                      ProjectileManager::LiveCount(), ProjectileManager::FreeCount(),
                      static_cast<unsigned long long>(ProjectileManager::LaunchCount()), g_lakeSplashes,
                      o ? double(o->GetHealth()) : -1.0, target ? double(target->GetHealth()) : -1.0);
        text += line;
      }
      if (const Catapult* c = pacing.catapult ? CatapultManager::ForBuilding(catapult->GetHandle()) : nullptr) {
        std::snprintf(line, sizeof line,
                      "  catapult %d readiness %d phase %d shots %d %d %d aims %08x projectiles %u pending %u\n",
                      c->index, c->readiness, c->phase, c->heavyFired, c->mediumFired, c->lightFired, c->aimHash,
                      ProjectileManager::LiveCount(), DeferredEventQueue::Instance().PendingCount());
        text += line;
      }
      for (auto* n = GrowingMagicRadiusManager::ActiveList().Head(); n && (pacing.bands || pacing.catapult);
           n = n->next) {
        const GrowingMagicRadius& b = *n->value;
        std::snprintf(line, sizeof line, "  band %d kind %d player %d radii %a %a hit %u %u %u\n", b.index, b.kind,
                      b.player, double(b.currentInner), double(b.currentOuter), b.affectedUnits.Count(),
                      b.affectedBuildings.Count(), b.affectedObjects.Count());
        text += line;
      }
      for (auto* n = GlobalSpellManager::RunningList().Head(); n && pacing.spells; n = n->next) {
        const GlobalSpell& s = *n->value;
        std::snprintf(line, sizeof line, "  spell %d type %d caster %d remaining %u running %d rocks %u created %08x\n",
                      s.index, s.type, s.caster, s.remaining, int(s.running), uint32_t(s.rocks.size()), s.created);
        text += line;
      }
      if (pacing.spells) {
        std::snprintf(line, sizeof line, "  spells %u hash %016llx power %u %u cast %u %u draws %u\n",
                      GlobalSpellManager::RunningCount(),
                      static_cast<unsigned long long>(GlobalSpellManager::StateHash()),
                      PlayerManager::players[0].powerUnits, PlayerManager::players[1].powerUnits,
                      PlayerManager::players[0].statistics.Get(PlayerStatistics::kSpellsCast),
                      PlayerManager::players[1].statistics.Get(PlayerStatistics::kSpellsCast),
                      SynchronisedRandoms::General().DrawCount());
        text += line;
      }
      if (pacing.bands || pacing.catapult) {
        const PlayerStatistics& hurt = PlayerManager::players[1].statistics;
        const PlayerStatistics& by = PlayerManager::players[0].statistics;
        std::snprintf(line, sizeof line, "  general draws %u losses %u %u\n",
                      SynchronisedRandoms::General().DrawCount(), hurt.GetUnitsLostTo(0), by.EnemyUnitsKilled());
        text += line;
      }
      if (pacing.gear) {
        const Unit* hurt = GetUnitByHandle(gearScene.hurt);
        const Unit* slinger = FirstUnitOfType(1, kDemoSlinger);
        const Unit* carrier = GetUnitByHandle(gearScene.carrier);
        const Building* tower = GetBuildingByHandle(gearScene.tower);
        std::snprintf(line, sizeof line,
                      "  gear slots %u instances %u hash %016llx%016llx healed %a slinger %a state %d"
                      " carrier %d tower owner %d garrison %u\n",
                      BattleGearManager::UsedCount(), BattleGearInstancePool::InUseCount(),
                      static_cast<unsigned long long>(BattleGearManager::StateHash()),
                      static_cast<unsigned long long>(BattleGearInstancePool::StateHash()),
                      double(hurt ? hurt->GetHealth() : -1.0f), double(slinger ? slinger->GetHealth() : -1.0f),
                      slinger ? slinger->orderController.state : -1,
                      carrier ? carrier->orderController.GetFrontOrderType() : -1, tower ? tower->GetOwner() : -1,
                      tower ? const_cast<Building*>(tower)->GarrisonCount() : 0u);
        text += line;
      }
      for (int32_t p = 0; p < 2 && pacing.placement; ++p) {
        const int32_t types[3] = {kGoodStore, kDemoBarracks, kDemoOutpost};
        uint32_t counts[3] = {};
        BuildingManager::Cursor c = nullptr;
        for (Building* b = BuildingManager::FirstBuildingOfPlayer(p, c); b; b = BuildingManager::NextBuildingOfPlayer(p, c))
          for (int k = 0; k < 3; ++k) counts[k] += b->GetType() == types[k] ? 1 : 0;
        uint32_t orders = 0;
        UnitManager::Cursor w = nullptr;
        for (Unit* u = UnitManager::GetFirstPlayerUnit(p, w); u; u = UnitManager::GetNextPlayerUnit(p, w))
          if (u->CanConstructBuildings()) orders += u->orderController.HasOrderOfType(12) ? 1 : 0;
        std::snprintf(line, sizeof line, "  placed by %d store %u barracks %u outpost %u construct orders %u\n", p,
                      counts[0], counts[1], counts[2], orders);
        text += line;
      }
      for (int32_t p = 0; p < 2 && pacing.construction; ++p) {
        const Building* b = GetBuildingByHandle(built[p]);
        if (!b) continue;
        int32_t sub = -1;
        UnitManager::Cursor c = nullptr;
        for (Unit* u = UnitManager::GetFirstPlayerUnit(p, c); u; u = UnitManager::GetNextPlayerUnit(p, c))
          if (u->CanConstructBuildings() && u->orderController.GetFrontSuborder())
            sub = u->orderController.GetFrontSuborder()->type;
        std::snprintf(line, sizeof line, "  built by %d type %d state %d hp %a builders %u garrison %u work %d\n", p,
                      b->GetType(), b->GetState(), double(b->GetHitPoints()),
                      const_cast<Building*>(b)->CountWorkers(), const_cast<Building*>(b)->GarrisonCount(), sub);
        text += line;
        if (pacing.fallAtTick >= 0) {
          uint32_t inLimbo = 0, total = 0;
          UnitManager::Cursor g = nullptr;
          for (Unit* u = UnitManager::GetFirstPlayerUnit(p, g); u; u = UnitManager::GetNextPlayerUnit(p, g)) {
            ++total;
            inLimbo += UnitManager::IsInLimbo(u) ? 1 : 0;
          }
          std::snprintf(line, sizeof line, "  units of %d %u in limbo %u\n", p, total, inLimbo);
          text += line;
        }
      }
      for (uint32_t f = 0; f < pacing.framesPerTick; ++f) {  // the view side: never read by the simulation
        objects.UpdateFrame(frame += pacing.frameMs);
        if (pacing.world) Weather::Instance().Update(GameClock::Instance().gameTime + f * pacing.frameMs);
        if (pacing.spells) GlobalSpellManager::UpdateFrame(GameClock::Instance().gameTime + f * pacing.frameMs);
        objects.EndFrameVisibility();
        if (pacing.cinematic) ScriptCamera::Instance().Update();
        if (pacing.towers) BuildingWeaponPool::FrameUpdate(frame);
        if (corrupting) CorruptionManager::UpdateAll(GameClock::Instance().gameTime + f * pacing.frameMs);
        // The units' render copies move by the render-time read-out alone.
        for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
          Unit& u = *n->value;
          u.MoveRenderBy(Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}, u.linearMotion.StepB(frame));
        }
      }
    }
  }
  // Over UDP the last turns may still be on their way: stay until every peer
  // has acknowledged them, or a while (a peer that has finished acknowledges
  // nothing more, and needs nothing more).
  for (const uint32_t start = NowMs(); udp && NowMs() - start < 3000;) {
    MultiplayerSession::Update();
    bool flushed = true;
    for (int32_t id = 0; id < 8; ++id) {
      const Z_SessionPlayer p = core.GetPlayer(id);
      if (id != pacing.slot && p.HasConnection() && core.GetPumper()->GetQueueLength(p.connection) > 0) flushed = false;
    }
    if (flushed) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  core.SetTurnSendHook(nullptr, nullptr);
  if (replay.IsRecording() && !replay.FinishRecording()) text += "recording not finished\n";
  if (playing) replay.SetPlaying(false);
  gEventText = nullptr;
  if (pacing.mission) {
    ScriptGameHooks::Shutdown();
    gMissionText = nullptr;
  }
  if (pacing.cinematic) {
    ScriptCamera::Instance().Reset();
    ScriptCamera::services = ScriptCameraServices{};
    GameCamera::Instance().Reset();
  }
  if (pacing.construction) {
    UnitConstructionServices::Reset();
    BuildingPlacementServices::Clear();
    Building::SetConstructionTimeMultiplier(1.0f);
  }
  if (pacing.bands || pacing.catapult || pacing.world) {
    GrowingMagicRadiusServices::Uninstall();
    GrowingMagicRadiusManager::Shutdown();
  }
  if (pacing.dialogue) {
    DialogueSpeech::UnloadAllActors();
    GameAudio::Shutdown();
    GameAudio::enabled = soundEnabled;
    Z_TextTable::FreeCache();
    Z_Archive::Close(dialogueLines);
    Z_Archive::Close(dialogueText);
  }
  if (pacing.world) {
    SavedSceneryBlock::Discard();
    Weather::Instance().Clear();
    Weather::Instance().SetRandom(nullptr);
    TimeOfDay::Reset();
  }
  if (pacing.spells) {
    PowerCommandHandlers::Uninstall();
    GlobalSpellServices::Uninstall();
    GlobalSpellManager::Shutdown();
    BattleGearServices::Uninstall();
    BattleGearInstancePool::Shutdown();
    BattleGearDefinitions::Reset();
  }
  BuildingManager::Destroy();
  if (pacing.catapult) {
    CatapultGameServices::Uninstall();
    CatapultManager::Shutdown();
    DeferredEventQueue::Instance().Free();
    ToolScriptExecutor::Shutdown();
    ToolScriptExecutor::ClearRegisteredHandlers();
    ProjectileGameRules::Uninstall();
    ProjectileManager::Shutdown();
    ProjectileTypeTable::Shutdown();
    catapultShots.reset();
  } else if (pacing.shots) {
    ProjectileGameRules::Uninstall();
    ProjectileManager::Shutdown();
    ProjectileTypeTable::Shutdown();
    catapultShots.reset();
  }
  if (pacing.shots) ProjectileGameRules::SetWaterSplash(nullptr);
  if (corrupting) {
    CorruptionManager::Clear();
    CorruptionManager::Services() = CorruptionServices();
    GamePowerServices::EndBattle();
    PlaceOfPowerManager::Shutdown();
    PlaceOfPowerServices::Reset();
  }
  if (pacing.towers) {
    BuildingWeaponPool::Destroy();
    ProjectileGameRules::Uninstall();
    ProjectileManager::Shutdown();
    ProjectileTypeTable::Shutdown();
    projectileFiles.reset();
  }
  if (pacing.countdown) {
    PlayerServices::Get().countdownStarted = nullptr;
    PlayerServices::Get().countdownReminder = nullptr;
    g_notices = nullptr;
    std::snprintf(line, sizeof line, "interface %d %d\n", InGameInterface::countdownStartPlayer,
                  InGameInterface::countdownReminderSeconds);
    text += kLocalNotices + notices + line;
  }
  UnitGeneratorPool::Clear();
  CreatureAreaSet::Clear();
  AIManager::Destroy();
  BuildingServices::Clear();
  ProductionQueue::fastProduction = 0;
  UnitManager::Shutdown();
  objects.Shutdown();
  if (pacing.gear || pacing.defence) {
    BattleGearManager::Reset();
    BattleGearManager::UninstallHooks();
    BattleGearInstancePool::Shutdown();
    BattleGearServices::Uninstall();
    BattleGearDefinitions::Reset();
  }
  return text;
}

// A child's print into its result pipe, then the child's end (status 2 when
// the pipe fails).
[[noreturn]] void WriteAllOrExit(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) _exit(2);
    done += size_t(n);
  }
  _exit(0);
}

// Everything a child writes until it closes its end.
std::string Drain(int fd) {
  std::string s;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) s.append(buffer, size_t(n));
  close(fd);
  return s;
}

// Both sides at once; each hands its print back through a pipe of its own.
std::pair<std::string, std::string> PlayPair(const Pacing& a, const Pacing& b, uint8_t teamStart) {
  int ab[2], ba[2], outA[2], outB[2];
  if (pipe(ab) || pipe(ba) || pipe(outA) || pipe(outB)) return {};
  // Each child keeps only its own ends, so a side that stops is seen as gone.
  auto spawn = [&](const Pacing& pacing, Pipe peer, int result) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // A write to a peer that has finished must fail, not end this run.
    signal(SIGPIPE, SIG_IGN);
    for (int fd : {ab[0], ab[1], ba[0], ba[1], outA[0], outA[1], outB[0], outB[1]})
      if (fd != peer.in && fd != peer.out && fd != result) close(fd);
    WriteAllOrExit(result, Play(pacing, peer, teamStart));
  };
  const pid_t pa = spawn(a, Pipe{ba[0], ab[1]}, outA[1]);
  const pid_t pb = spawn(b, Pipe{ab[0], ba[1]}, outB[1]);
  for (int fd : {ab[0], ab[1], ba[0], ba[1], outA[1], outB[1]}) close(fd);
  std::pair<std::string, std::string> out{Drain(outA[0]), Drain(outB[0])};
  int status = 0;
  waitpid(pa, &status, 0);
  waitpid(pb, &status, 0);
  return out;
}

// One process on its own (a replay's playback): its print.
std::string PlayAlone(const Pacing& pacing, uint8_t teamStart) {
  int out[2];
  if (pipe(out)) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(180);
    close(out[0]);
    WriteAllOrExit(out[1], Play(pacing, Pipe{}, teamStart));
  }
  close(out[1]);
  const std::string text = Drain(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

// One process per pacing over UDP: the first hosts, the others join the port
// it passes back. The prints in process order (empty for one that died).
std::vector<std::string> PlayUdp(const std::vector<Pacing>& pacings, Udp udp, uint8_t teamStart) {
  udp.players = uint32_t(pacings.size());
  int port[2];
  if (pipe(port)) return {};
  std::vector<int> outs;
  std::vector<pid_t> pids;
  auto spawn = [&](const Pacing& pacing, const Udp& u) {
    int out[2];
    if (pipe(out)) return;
    const pid_t pid = fork();
    if (pid == 0) {
      alarm(180);  // the run's deadline, whatever happens to its peers
      close(out[0]);
      close(port[0]);
      for (int fd : outs) close(fd);
      WriteAllOrExit(out[1], Play(pacing, Pipe{}, teamStart, &u));
    }
    close(out[1]);
    outs.push_back(out[0]);
    pids.push_back(pid);
  };
  Udp host = udp;
  host.host = true;
  host.portOut = port[1];
  spawn(pacings[0], host);
  close(port[1]);
  pollfd p{port[0], POLLIN, 0};
  uint32_t hostPort = 0;
  const bool told = poll(&p, 1, 60000) > 0 && read(port[0], &hostPort, sizeof hostPort) == ssize_t(sizeof hostPort);
  close(port[0]);
  if (told) {
    for (size_t i = 1; i < pacings.size(); ++i) {
      Udp joiner = udp;
      joiner.port = hostPort;
      spawn(pacings[i], joiner);
    }
  }
  std::vector<std::string> texts;
  for (int fd : outs) texts.push_back(Drain(fd));
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
  return texts;
}

// Each slot's tower turns to the enemy unit that steps into its reach and
// shoots it: both machines print the same targets, aims, shot times and hit
// points, at different frame rates.
// Magic bands made at fixed ticks throw, hurt and kill the demo units and
// hurt a barracks: both machines print the same bands, units and draws.
// Both slots cast every global spell type through the cast command: both
// machines print the same spells, rocks, objects, power and draws.
void ExpectGlobalSpellsAlike() {
  Pacing a{0, 1, 16}, b{1, 5, 11};
  a.spells = b.spells = true;
  const auto [x, y] = PlayPair(a, b, 0);
  ASSERT_FALSE(x.empty());
  EXPECT_TRUE(x == y) << "the two prints differ";
  EXPECT_EQ(x.find("bad 1"), std::string::npos);
  EXPECT_EQ(x.find("bad 0/1"), std::string::npos);
  for (int32_t type = 0; type < 10; ++type)
    EXPECT_NE(x.find(" type " + std::to_string(type) + " caster "), std::string::npos) << type;
  // A full circle of rocks, and casts counted and paid for on both sides.
  EXPECT_NE(x.find(" rocks 64 "), std::string::npos);
  const size_t last = x.rfind("  spells ");
  ASSERT_NE(last, std::string::npos);
  unsigned running = 0, power0 = 0, power1 = 0, cast0 = 0, cast1 = 0;
  ASSERT_EQ(std::sscanf(x.c_str() + last, "  spells %u hash %*x power %u %u cast %u %u", &running, &power0, &power1,
                        &cast0, &cast1),
            5);
  EXPECT_GE(cast0, 9u);
  EXPECT_GE(cast1, 9u);
  EXPECT_LT(power0, 400u);
  EXPECT_LT(power1, 400u);
}

void ExpectMagicBandsAlike() {
  Pacing a{0, 1, 16}, b{1, 7, 13};
  a.bands = b.bands = true;
  const auto [x, y] = PlayPair(a, b, 0);
  ASSERT_FALSE(x.empty());
  EXPECT_TRUE(x == y) << "the two prints differ";
  EXPECT_EQ(x.find("bad 1"), std::string::npos);
  EXPECT_EQ(x.find("bad 0/1"), std::string::npos);
  for (int kind = 0; kind <= 4; ++kind)
    EXPECT_NE(x.find(" kind " + std::to_string(kind) + " player "), std::string::npos) << kind;
  // A unit flew, and the bands' kills were counted for player 0.
  EXPECT_NE(x.find(" state 4 order"), std::string::npos);
  const size_t last = x.rfind("  general draws ");
  ASSERT_NE(last, std::string::npos);
  unsigned draws = 0, losses = 0, kills = 0;
  ASSERT_EQ(std::sscanf(x.c_str() + last, "  general draws %u losses %u %u", &draws, &losses, &kills), 3);
  EXPECT_GT(losses, 0u);
  EXPECT_GT(kills, 0u);
  // Player 1's band took hit points off player 0's barracks.
  const auto hp = [&](size_t at) {
    float value = 0.0f;
    std::sscanf(x.c_str() + x.find(" hp ", at), " hp %a", &value);
    return value;
  };
  EXPECT_LT(hp(x.rfind("barracks of 0 ")), hp(x.find("barracks of 0 ")));
}

// Battle gear in two processes: auras heal, the lance used through the gear
// command hurts and throws, and the banner carrier takes the enemy tower.
void ExpectGearAlike() {
  Pacing a{0, 1, 16}, b{1, 7, 13};
  a.gear = b.gear = true;
  const auto [x, y] = PlayPair(a, b, 0);
  ASSERT_FALSE(x.empty());
  EXPECT_TRUE(x == y) << "the two prints differ";
  EXPECT_EQ(x.find("bad 1"), std::string::npos);
  EXPECT_EQ(x.find("bad 0/1"), std::string::npos);
  const size_t first = x.find("  gear "), last = x.rfind("  gear ");
  ASSERT_NE(first, std::string::npos) << x;
  float healedFirst = -1, healedLast = 0, slingerFirst = -1, slingerLast = 0;
  int owner = -1;
  // The first print of each once it is there.
  for (size_t at = first; at != std::string::npos && (healedFirst < 0 || slingerFirst < 0); at = x.find("  gear ", at + 1)) {
    float healed = 0, slinger = 0;
    ASSERT_EQ(std::sscanf(x.c_str() + x.find(" healed ", at), " healed %a slinger %a", &healed, &slinger), 2);
    if (healedFirst < 0) healedFirst = healed;
    if (slingerFirst < 0) slingerFirst = slinger;
  }
  ASSERT_EQ(std::sscanf(x.c_str() + x.find(" healed ", last), " healed %a slinger %a", &healedLast, &slingerLast), 2);
  ASSERT_EQ(std::sscanf(x.c_str() + x.find(" tower owner ", last), " tower owner %d", &owner), 1);
  const std::string tail = x.substr(last, x.find('\n', last) - last);
  EXPECT_GT(healedLast, healedFirst) << tail;
  EXPECT_LT(slingerLast, slingerFirst) << tail;
  EXPECT_NE(x.find(" state 4 carrier"), std::string::npos) << "the lance threw the slinger";
  EXPECT_EQ(owner, 0) << "the banner took the tower: " << tail;
}

// Player 0's catapult loads, fires at player 1's barracks and bombards it:
// one heavy, five medium and twenty light shots fly and land, the heavy
// impact's bands (networked: buildings, throws and units) hurt the barracks
// and the group beside it, and both machines print the same ticks.
void ExpectCatapultBombardsAlike() {
  Pacing a{0, 1, 16, 100}, b{1, 7, 13, 100};
  a.catapult = b.catapult = true;
  const auto [x, y] = PlayPair(a, b, 0);
  ASSERT_FALSE(x.empty());
  EXPECT_TRUE(x == y) << "the two prints differ";
  EXPECT_EQ(x.find("bad 1"), std::string::npos);
  EXPECT_EQ(x.find("bad 0/1"), std::string::npos);
  ASSERT_NE(x.find("tick 200 "), std::string::npos) << x.substr(x.size() > 3000 ? x.size() - 3000 : 0);
  // Loaded, fired, every shot flew and the catapult reloads again.
  EXPECT_NE(x.find("  catapult 0 readiness 2 phase -1 "), std::string::npos);
  EXPECT_NE(x.find("  catapult 0 readiness 3 phase 2 shots 1 5 20 "), std::string::npos)
      << x.substr(x.size() > 4000 ? x.size() - 4000 : 0);
  const size_t last = x.rfind("  catapult 0 ");
  EXPECT_NE(x.find("readiness 0 phase -1 shots 0 0 0 aims ", last), std::string::npos)
      << x.substr(last, x.find('\n', last) - last);
  EXPECT_NE(x.find(" projectiles 0 pending 0", last), std::string::npos);
  // The heavy impact's bands: throws and damage to units, damage to buildings.
  EXPECT_NE(x.find(" kind 2 player 0 "), std::string::npos);
  EXPECT_NE(x.find(" kind 3 player 0 "), std::string::npos);
  const size_t drawsAt = x.rfind("  general draws ");
  unsigned draws = 0, losses = 0, kills = 0;
  ASSERT_EQ(std::sscanf(x.c_str() + drawsAt, "  general draws %u losses %u %u", &draws, &losses, &kills), 3);
  EXPECT_GT(losses, 0u);
  const auto hp = [&](size_t at) {
    float value = 0.0f;
    std::sscanf(x.c_str() + x.find(" hp ", at), " hp %a", &value);
    return value;
  };
  EXPECT_LT(hp(x.rfind("barracks of 1 ")), hp(x.find("barracks of 1 ")));
}

void ExpectTowersShootBothSidesAlike() {
  Pacing a{0, 1, 16}, b{1, 7, 13};
  a.towers = b.towers = true;
  const auto [x, y] = PlayPair(a, b, 0);
  ASSERT_FALSE(x.empty());
  EXPECT_TRUE(x == y) << "the two prints differ";
  EXPECT_EQ(x.find("bad 1"), std::string::npos);
  EXPECT_EQ(x.find("bad 0/1"), std::string::npos);
  for (const char* who : {"tower of 0 ", "tower of 1 "}) {
    const size_t last = x.rfind(who);
    ASSERT_NE(last, std::string::npos) << who << "\n" << x.substr(x.size() > 3000 ? x.size() - 3000 : 0);
    const std::string line = x.substr(last, x.find('\n', last) - last);
    unsigned shot = 0;
    ASSERT_EQ(std::sscanf(line.c_str() + line.find(" shot "), " shot %u", &shot), 1) << line;
    EXPECT_GT(shot, 1000u) << "fired after the unit came: " << line;
    // A target lost hit points to the arrows while it was shot at.
    bool hurt = false;
    unsigned firstTarget = 0;
    float firstHealth = 0.0f;
    for (size_t at = x.find(who); at != std::string::npos && !hurt; at = x.find(who, at + 1)) {
      const size_t h = x.find(" target health ", at), end = x.find('\n', at);
      unsigned target = 0;
      float health = 0.0f;
      if (h > end || std::sscanf(x.c_str() + at + std::strlen(who), "target %x", &target) != 1 ||
          std::sscanf(x.c_str() + h, " target health %a", &health) != 1)
        continue;
      if (firstTarget != target) {
        firstTarget = target;
        firstHealth = health;
      }
      hurt = health < firstHealth;
    }
    EXPECT_TRUE(hurt) << who;
  }
}

TEST(LockstepHarness, TwoProcessesInOneSessionPrintTheSameTurnsAndTicks) {
  const auto [a, b] = PlayPair({0, 1, 16}, {1, 7, 13}, 0);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_NE(a.find("tick " + std::to_string(kTurns * kTicksPerTurn) + " "), std::string::npos) << a;
  EXPECT_EQ(a.find("bad 1"), std::string::npos);
  EXPECT_EQ(a.find("bad 0/1"), std::string::npos);
  // The units were selected by the commands, singly and by their sets.
  EXPECT_NE(a.find(" selected\n"), std::string::npos) << a;
  // The orders given by direct calls ran: a bombardment and a rescue.
  EXPECT_NE(a.find(" order 17"), std::string::npos);
  EXPECT_NE(a.find(" order 20"), std::string::npos);
  // Both barracks trained, researched and upgraded, then trained again.
  for (const char* who : {"barracks of 0 type 4 ", "barracks of 1 type 4 "}) {
    const size_t at = a.rfind(who);
    ASSERT_NE(at, std::string::npos) << who;
    const std::string last = a.substr(at, a.find('\n', at) - at);
    EXPECT_NE(last.find("queue 0 running 0"), std::string::npos) << last;
    EXPECT_NE(last.find("last 1:1 "), std::string::npos) << last;
    EXPECT_NE(last.find(" drill 1"), std::string::npos) << last;
  }
  // The words really were compared: from the third turn on the buffers hold the ticks' records.
  EXPECT_EQ(a.find("crc 00000000", a.find("turn 3 ")), std::string::npos) << a;
  // The pit's corruption grew over the grove tree, and once the pit fell it
  // shrank and let the tree go, alike on both machines though each saw a
  // different half of it.
  size_t turned = a.find(" grove 1 ");
  ASSERT_NE(turned, std::string::npos) << a.substr(0, 3000);
  const size_t lineStart = a.rfind('\n', turned);
  int held = 0;
  ASSERT_EQ(std::sscanf(a.c_str() + a.find(" held ", lineStart), " held %d", &held), 1);
  EXPECT_GT(held, 100) << "cells held while the tree turned";
  const size_t last = a.rfind("  corruption ");
  const std::string end = a.substr(last, a.find('\n', last) - last);
  EXPECT_NE(end.find(" epicentres 0 held 0 grove 0 "), std::string::npos) << end;
  // Player 1's healer took the standing stone's shrine before player 0's
  // unit came to contest it; each machine told only its own local player.
  EXPECT_NE(a.find("  place 0 owner 1 "), std::string::npos) << a.substr(0, 3000);
  // The same pair with an armed tower on each side (here, keeping the game
  // tests' shards as they are).
  ExpectTowersShootBothSidesAlike();
  ExpectMagicBandsAlike();
  ExpectGearAlike();
  ExpectGlobalSpellsAlike();
}

// Each machine of the pair records the game; another process plays each
// recording back from the file alone, in that machine's slot and at other
// frame pacing: the same sync words and the same state tick for tick. The
// selections of the plain scenario, then the order and building commands
// (with a pause) over five minutes.
void ExpectRecordingsPlayBackAlike(Pacing a, Pacing b, const char* name) {
  SCOPED_TRACE(name);
  const std::string base = ::testing::TempDir() + "harness_" + std::to_string(getpid()) + "_" + name;
  a.recordTo = base + "_0.kvp";
  b.recordTo = base + "_1.kvp";
  const auto [recordedA, recordedB] = PlayPair(a, b, 0);
  ASSERT_FALSE(recordedA.empty());
  ASSERT_TRUE(recordedA == recordedB) << "the two prints differ";
  ASSERT_EQ(recordedA.find("recording not"), std::string::npos) << recordedA.substr(0, 2000);
  // A pause does nothing while a replay plays: the pause and its count are
  // the recording's alone.
  auto withoutPauses = [](const std::string& text) {
    static const std::regex pausedLine("(paused by|resumed at turn) [0-9]+\n"), count(" pauses [0-9]+ ");
    return std::regex_replace(std::regex_replace(text, pausedLine, ""), count, " pauses - ");
  };
  const std::string expected = withoutPauses(recordedA);
  for (const Pacing& recorder : {a, b}) {
    Pacing player = recorder;
    player.framesPerTick = 3;
    player.frameMs = 5;
    player.recordTo.clear();
    player.playFrom = recorder.recordTo;
    const std::string played = PlayAlone(player, 0);
    EXPECT_TRUE(withoutPauses(played) == expected) << "slot " << recorder.slot << " played back otherwise: "
                                     << played.substr(played.size() > 2000 ? played.size() - 2000 : 0);
    std::filesystem::remove(recorder.recordTo);
  }
}

TEST(LockstepHarness, EachMachinesRecordingPlaysBackAlikeInAnotherProcess) {
  ExpectRecordingsPlayBackAlike({0, 1, 16}, {1, 7, 13}, "selections");
  Pacing a{0, 1, 16, kGatherTurns, true}, b{1, 7, 13, kGatherTurns, true};
  a.orders = b.orders = a.buildings = b.buildings = a.towers = b.towers = true;
  ExpectRecordingsPlayBackAlike(a, b, "commands");
}

TEST(LockstepHarness, ACatapultBombardmentFallsAlikeOnBothMachines) { ExpectCatapultBombardsAlike(); }

// A mission's cinematic on two machines whose frames come at different paces
// on screens of different shapes (a 16:9 one has no room for the bars to
// narrow): the fades, the bars' wait and the flight's end resume the script
// on the same ticks, where the game clock says, with the same digests; each
// machine's recording plays back alike at a third pace.
TEST(LockstepHarness, ACinematicResumesItsScriptOnTheSameTicksWhateverTheFramesAndTheScreen) {
  Pacing a{0, 1, 16, 300}, b{1, 3, 33, 300};
  a.mission = b.mission = a.cinematic = b.cinematic = true;
  a.missionScript = b.missionScript = "HarnessCinematic";
  a.missionSkip = b.missionSkip = false;
  b.screenWidth = 1600;
  b.screenHeight = 900;
  const auto [x, y] = PlayPair(a, b, 0);
  ASSERT_FALSE(x.empty());
  EXPECT_TRUE(x == y) << "the two prints differ";
  EXPECT_EQ(x.find("bad 1"), std::string::npos);
  for (const char* step : {"  script cinematic start at 500\n", "  script cinematic begun at 1000\n",
                           "  script cinematic bars at 2000\n", "  script cinematic path completed at 3500\n",
                           "  script cinematic ended at 4000\n", "  script cinematic done at 4500\n"})
    EXPECT_NE(x.find(step), std::string::npos) << step << "\n" << x.substr(0, 3000);
  ExpectRecordingsPlayBackAlike(a, b, "cinematic");
}

// Ordinary shots fly and strike alike on two machines at different frame
// rates, and every record comes back.
TEST(LockstepHarness, OrdinaryShotsFlyAndStrikeAlikeOnBothMachines) {
  Pacing a{0, 1, 16, 40}, b{1, 7, 13, 40};
  a.shots = b.shots = true;
  const auto [x, y] = PlayPair(a, b, 0);
  ASSERT_FALSE(x.empty());
  EXPECT_TRUE(x == y) << "the two prints differ";
  EXPECT_EQ(x.find("bad 1"), std::string::npos);
  ASSERT_NE(x.find("  shots live 3 "), std::string::npos) << x.substr(x.size() > 3000 ? x.size() - 3000 : 0);
  const size_t last = x.rfind("  shots live ");
  EXPECT_EQ(x.compare(last, 36, "  shots live 0 free 1000 launched 3 "), 0) << x.substr(last, 80);
  // The arrow hurts its target. The harness's world has neither models nor
  // the battle's water, so the lake shot and the object shot fall and end
  // alike without a splash or a hit (both are held in-process elsewhere).
  float before = 0.0f, after = 0.0f;
  ASSERT_EQ(std::sscanf(x.c_str() + x.find(" target hp ") + 11, "%a", &before), 1);
  ASSERT_EQ(std::sscanf(x.c_str() + x.find(" target hp ", last) + 11, "%a", &after), 1);
  EXPECT_LT(after, before);
}

// Workers of both players gather for five minutes, one harvesting at its
// farm, one digging at an ore vein, each carrying to its side's store: both
// machines keep the same units, loads and stocks, and the stocks grow.
TEST(LockstepHarness, WorkersGatherForFiveMinutesAlikeOnBothMachines) {
  Pacing a{0, 1, 16, kGatherTurns, true}, b{1, 7, 13, kGatherTurns, true};
  // Named references, not a structured binding: the stock lambda below
  // captures the print, which not every compiler allows of a binding.
  const auto prints = PlayPair(a, b, 0);
  const std::string& x = prints.first;
  const std::string& y = prints.second;
  ASSERT_FALSE(x.empty());
  EXPECT_TRUE(x == y) << "the two prints differ";
  ASSERT_NE(x.find("tick " + std::to_string(kGatherTurns * kTicksPerTurn) + " "), std::string::npos)
      << x.substr(x.size() > 2000 ? x.size() - 2000 : 0);
  EXPECT_EQ(x.find("bad 1"), std::string::npos);
  EXPECT_EQ(x.find("bad 0/1"), std::string::npos);
  // Each player's stocks at the start and at the end: more food and more ore.
  for (const char* who : {"barracks of 0 ", "barracks of 1 "}) {
    auto stocks = [&](size_t at) {
      const size_t s = x.find(" stocks ", at);
      unsigned food = 0, ore = 0;
      std::sscanf(x.c_str() + s, " stocks %u %u", &food, &ore);
      return std::pair{food, ore};
    };
    const auto first = stocks(x.find(who)), last = stocks(x.rfind(who));
    EXPECT_GT(last.first, first.first + 50) << who;
    EXPECT_GT(last.second, first.second + 50) << who;
  }
  // The miners work the veins from inside the mines standing on them.
  EXPECT_NE(x.find("mine of 0 inside 1"), std::string::npos);
  EXPECT_NE(x.find("mine of 1 inside 1"), std::string::npos);
}

// A worker of each slot places, pays for and raises a barracks; the slot's
// other units then go into it. Both machines print the same ticks. Then the
// builders' refusals of taken and out-of-territory sites.
TEST(LockstepHarness, WorkersBuildBarracksAndUnitsGarrisonAlikeOnBothMachines) {
  Pacing a{0, 1, 16};
  Pacing b{1, 7, 13};
  a.construction = b.construction = true;
  const auto [x, y] = PlayPair(a, b, 0);
  ASSERT_FALSE(x.empty());
  EXPECT_EQ(x, y);
  EXPECT_EQ(x.find("bad 1"), std::string::npos);
  EXPECT_EQ(x.find("bad 0/1"), std::string::npos);
  for (const char* who : {"built by 0 ", "built by 1 "}) {
    const size_t at = x.rfind(who);
    ASSERT_NE(at, std::string::npos) << who << "\n" << x.substr(x.size() > 3000 ? x.size() - 3000 : 0);
    const std::string last = x.substr(at, x.find('\n', at) - at);
    EXPECT_NE(last.find("state 1 "), std::string::npos) << last;
    EXPECT_EQ(last.find("garrison 0"), std::string::npos) << last;
  }
  // Then a worker of each slot builds a store on free ground; its next
  // orders, a barracks on the store's spot and an outpost outside its
  // territory, are cancelled when it gets to them. Both machines accept and
  // refuse alike. (One test with the barracks, so the game tests' shards stay
  // as they were.)
  a.placement = b.placement = true;
  const auto [p, q] = PlayPair(a, b, 0);
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p, q);
  for (const char* who : {"placed by 0 ", "placed by 1 "}) {
    const size_t at = p.rfind(who);
    ASSERT_NE(at, std::string::npos) << who;
    const std::string last = p.substr(at, p.find('\n', at) - at);
    EXPECT_NE(last.find("store 1 barracks 0 outpost 0 construct orders 0"), std::string::npos) << last;
  }
  // Then the garrisoned barracks fall: their units come out alike on both
  // machines and none is left in limbo.
  a.placement = b.placement = false;
  a.fallAtTick = b.fallAtTick = kFallTick;
  a.turns = b.turns = kFallTick / int32_t(kTicksPerTurn) + 10;
  const auto [f, g] = PlayPair(a, b, 0);
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(f, g);
  const std::string beforeFall = f.substr(0, f.find("tick " + std::to_string(kFallTick) + " "));
  const std::string afterFall = f.substr(f.rfind("tick "));
  for (int32_t p = 0; p < 2; ++p) {
    const std::string built = "built by " + std::to_string(p) + " ";
    const size_t at = beforeFall.rfind(built);
    ASSERT_NE(at, std::string::npos) << built;
    const std::string standing = beforeFall.substr(at, beforeFall.find('\n', at) - at);
    EXPECT_EQ(standing.find("garrison 0"), std::string::npos) << standing;
    const std::string units = "units of " + std::to_string(p) + " ";
    const size_t end = afterFall.find(units);
    ASSERT_NE(end, std::string::npos) << afterFall;
    const std::string row = afterFall.substr(end, afterFall.find('\n', end) - end);
    EXPECT_NE(row.find(" in limbo 0"), std::string::npos) << row;
    EXPECT_NE(afterFall.find(built), std::string::npos);
    EXPECT_NE(afterFall.find("garrison 0 "), std::string::npos) << afterFall;
  }
}

// Random starts and team starts: every machine draws the same locations and
// keeps the same stocks, and the players' sync words agree turn after turn.
TEST(LockstepHarness, StartLocationsAndStocksAgreeOnBothMachines) {
  for (uint8_t teams : {0, 1}) {
    const auto [a, b] = PlayPair({0, 1, 16}, {1, 2, 40}, teams);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b) << int(teams);
    EXPECT_EQ(a.find("bad 1"), std::string::npos) << int(teams);
    EXPECT_EQ(a.find("bad 0/1"), std::string::npos) << int(teams);
    // Four players with four different start positions, and Nature.
    std::vector<std::string> starts;
    for (size_t at = a.find("player "); at != std::string::npos; at = a.find("player ", at + 1)) {
      const size_t s = a.find(" start ", at), f = a.find(" food", at);
      starts.push_back(a.substr(s, f - s));
    }
    ASSERT_EQ(starts.size(), 5u) << a.substr(0, 600);
    for (size_t i = 0; i < 4; ++i)
      for (size_t j = i + 1; j < 4; ++j) EXPECT_NE(starts[i], starts[j]) << int(teams) << " " << i << " " << j;
  }
}

}  // namespace

namespace {
// What every print of a run without deaths must show.
void ExpectCleanRun(const std::string& a) {
  EXPECT_NE(a.find("tick " + std::to_string(kTurns * kTicksPerTurn) + " "), std::string::npos) << a.substr(0, 400);
  EXPECT_EQ(a.find("bad 1"), std::string::npos);
  EXPECT_EQ(a.find("bad 0/1"), std::string::npos);
  EXPECT_EQ(a.find("dropped"), std::string::npos);
  EXPECT_EQ(a.find("silent"), std::string::npos);
}
}  // namespace

// Over UDP the pair prints exactly what the pipe reference prints.
TEST(LockstepHarness, AUdpPairPlaysAsThePipeReference) {
  const auto [reference, b] = PlayPair({0, 1, 16}, {1, 3, 33}, 0);
  ASSERT_FALSE(reference.empty());
  const std::vector<std::string> udp = PlayUdp({{0, 1, 16}, {1, 3, 33}}, Udp(), 0);
  ASSERT_EQ(udp.size(), 2u);
  EXPECT_EQ(udp[0], reference);
  EXPECT_EQ(udp[1], reference);
  ExpectCleanRun(udp[0]);
}

// Through 20% loss, 5% duplicates, 20% reordering and 0..100 ms of delay: the
// same prints, under two seeds (fewer turns: every lost datagram costs a
// retransmission time).
TEST(LockstepHarness, AUdpPairThroughALossyNetworkLosesNoTurn) {
  const Pacing a{0, 1, 16, 20}, b{1, 3, 33, 20};
  const std::string reference = PlayPair(a, b, 0).first;
  ASSERT_FALSE(reference.empty());
  for (uint32_t seed : {11u, 29u}) {
    SCOPED_TRACE(seed);
    Udp udp;
    udp.filtered = true;
    udp.filter.seed = seed;
    udp.filter.sendLoss = 20;
    udp.filter.duplicate = 5;
    udp.filter.reorder = 20;
    udp.filter.reorderDelay = 30;
    udp.filter.delayMin = 0;
    udp.filter.delayMax = 100;
    const std::vector<std::string> out = PlayUdp({a, b}, udp, 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], reference);
    EXPECT_EQ(out[1], reference);
  }
}

// Three processes; the third is killed at turn 20. The other two vote it out,
// drop it at the same turn, say so, and play on in step. Two runs print the same.
TEST(LockstepHarness, TwoOfThreeDropAKilledPlayerAtTheSameTurn) {
  Udp udp;
  // Long enough that a live process slowed by a loaded machine is not voted
  // out with the dead one (500 ms dropped a live player under a full CI run).
  udp.lagThreshold = 2000;
  udp.dieAtTurn = 20;
  std::vector<std::string> runs[2];
  for (std::vector<std::string>& run : runs) {
    // Ids go in the order the joiners come in: whichever process plays id 2 dies.
    const std::vector<std::string> all = PlayUdp({{0, 1, 16}, {1, 3, 33}, {2, 2, 20}}, udp, 0);
    ASSERT_EQ(all.size(), 3u);
    for (const std::string& text : all)
      if (!text.empty()) run.push_back(text);
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(run[0], run[1]);
    const size_t dropped = run[0].find("player 2 dropped (reason 11) after turn ");
    ASSERT_NE(dropped, std::string::npos) << run[0].substr(run[0].size() > 3000 ? run[0].size() - 3000 : 0);
    EXPECT_EQ(run[0].find("dropped", dropped + 10), std::string::npos);
    EXPECT_NE(run[0].find("tick " + std::to_string(kTurns * kTicksPerTurn) + " "), std::string::npos);
    EXPECT_EQ(run[0].find("bad 1"), std::string::npos);
  }
  // The turn the dead player is dropped after follows from how many turns it
  // had sent ahead when it was killed, which the machine's timing decides
  // (21 or 22 seen under a full test run): two runs play alike up to the
  // earlier drop.
  const size_t common =
      std::min(runs[0][0].find("player 2 dropped"), runs[1][0].find("player 2 dropped"));
  EXPECT_EQ(runs[0][0].substr(0, common), runs[1][0].substr(0, common));
}

namespace {

// Both slots command their units for five minutes through the order
// commands, on the map's own pathing and at different frame pacings: the two
// machines print the same turns and ticks, no packet is bad, and the units
// walked, fought and gathered.
// The computer players' units ask every shared world query once a second of
// a battle whose session slots command their units: both machines print the
// same answers.
TEST(LockstepHarness, TheComputerPlayersWorldQueriesAnswerAlikeOnBothMachines) {
  Pacing a{0, 1, 16}, b{1, 7, 13};
  a.queries = b.queries = true;
  a.orders = b.orders = true;
  const auto [x, y] = PlayPair(a, b, 0);
  ASSERT_FALSE(x.empty());
  EXPECT_TRUE(x == y) << "the two prints differ";
  EXPECT_EQ(x.find("bad 1"), std::string::npos);
  // Twelve rounds of both computer players, each with units that asked.
  size_t rounds = 0;
  for (size_t at = x.find("  queries of 2 "); at != std::string::npos; at = x.find("  queries of 2 ", at + 1)) ++rounds;
  EXPECT_GE(rounds, 10u);
  EXPECT_NE(x.find("  queries "), std::string::npos);
  EXPECT_NE(x.find("    base "), std::string::npos);
  // Both computer players ran and chose the nearest enemy, each other.
  EXPECT_NE(x.find("  computer player 2 state 2 target 3 updated 1"), std::string::npos);
  EXPECT_NE(x.find("  computer player 3 state 2 target 2 updated 1"), std::string::npos);
}

// Both computer players make a war party of twenty knights by direct calls,
// deploy it on the other's base, split two flanks off it, send it there,
// merge it and set it patrolling: both machines print the same parties.
TEST(LockstepHarness, TheComputerPlayersWarPartiesMarchAlikeOnBothMachines) {
  Pacing a{0, 1, 16}, b{1, 7, 13};
  a.queries = b.queries = true;
  a.orders = b.orders = true;
  a.warParties = b.warParties = true;
  const auto [x, y] = PlayPair(a, b, 0);
  ASSERT_FALSE(x.empty());
  EXPECT_TRUE(x == y) << "the two prints differ";
  EXPECT_EQ(x.find("bad 1"), std::string::npos);
  // Twenty knights and the warden, the hero that joins at deploy.
  for (const char* expected : {"deploys type 5 with 21 units", "splits child", "merges child", "  war party 2.",
                               "  war party 3.", " type 5 deployed 1 "})
    EXPECT_NE(x.find(expected), std::string::npos) << expected;
  // The script's orders ran: a move (2) with its group move, an attack with
  // focus (3) and a patrol (5).
  for (const char* expected : {" order 2\n", " action 2\n", " order 3\n", " order 5\n"})
    EXPECT_NE(x.find(expected), std::string::npos) << expected;
  // The flank children gathered and deployed on their own.
  EXPECT_NE(x.find(" type 7 deployed 1 "), std::string::npos);
  // Each computer player planned a route every 0.6 s, 100 a game minute,
  // alike on both machines (the prints above are equal).
  for (const char* slot : {"  route 2.", "  route 3."}) {
    size_t planned = 0, all = 0;
    for (size_t at = x.find(slot); at != std::string::npos; at = x.find(slot, at + 1)) {
      ++all;
      if (x.compare(x.find(' ', at + 8), 9, " planned ") == 0) ++planned;
    }
    EXPECT_EQ(all, size_t(kTurns) * kTicksPerTurn / kRouteEveryTicks) << slot;
    EXPECT_GE(planned, all / 2) << slot;
  }
}

// The computer players deploy twice, man a tower, raise an alarm at an
// outpost whose peasants fight, think their heroes over and use their gear:
// both machines print the same alarms, goals, purchases and gear uses.
TEST(LockstepHarness, TheComputerPlayersDefendAndArmAlikeOnBothMachines) {
  Pacing a{0, 1, 16}, b{1, 7, 13};
  a.queries = b.queries = true;
  a.orders = b.orders = true;
  a.warParties = b.warParties = true;
  a.defence = b.defence = true;
  const auto [x, y] = PlayPair(a, b, 0);
  ASSERT_FALSE(x.empty());
  EXPECT_TRUE(x == y) << "the two prints differ";
  EXPECT_EQ(x.find("bad 1"), std::string::npos);
  // Two deploys; player 2 mans its tower and asks for its upgrade; player 3's
  // outpost raises the alarm and its peasants attack (order 9); each buys the
  // warden's standard (gear 3) once: 10 of its 50 power, beside the free
  // types it had from the start. Player 3's hurt leech (53) aims its balm
  // (21) at itself; player 2's reaver (51) throws its javelin (18) at an
  // enemy in reach and, struck, puts on its cloak (7).
  for (const char* expected : {"deploys 2 ", "ai 2: garrison unit 18 into building 23", "ai 2: tower upgrade to 28",
                               "ai 3: alarm at base 5", "defence of 3 alarm 0 bases [1 outpost 9 9]",
                               "ai 2: bought gear 3 for hero 12", "ai 3: bought gear 3 for hero 12",
                               "bought c0260097 power 0", "bought c026009f power 40",
                               "3 gear use: unit 65613 (type 53) gear 21 on unit at moment U",
                               "2 gear use: unit 65612 (type 51) gear 18 on unit at moment U",
                               "2 gear use: unit 65612 (type 51) gear 7 activate at moment A", "defence gear slots "})
    EXPECT_NE(x.find(expected), std::string::npos) << expected << "\n" << x.substr(x.size() > 3000 ? x.size() - 3000 : 0);
  // Each machine's recording plays the same battle back: nothing the
  // computer players bought went into the turns to be bought again.
  ExpectRecordingsPlayBackAlike(a, b, "defence");
}

TEST(LockstepHarness, OrderCommandsOfBothSlotsPlayFiveMinutesAlike) {
  Pacing a{0, 1, 16, kGatherTurns, true}, b{1, 7, 13, kGatherTurns, true};
  a.orders = b.orders = true;
  const auto [x, y] = PlayPair(a, b, 0);
  ASSERT_FALSE(x.empty());
  EXPECT_TRUE(x == y) << "the two prints differ";
  ASSERT_NE(x.find("tick " + std::to_string(kGatherTurns * kTicksPerTurn) + " "), std::string::npos)
      << x.substr(x.size() > 2000 ? x.size() - 2000 : 0);
  EXPECT_EQ(x.find("bad 1"), std::string::npos);
  EXPECT_EQ(x.find("bad 0/1"), std::string::npos);
  EXPECT_EQ(x.find("active 1 0"), std::string::npos);
  // Moves (plain and in groups), attacks on units and buildings, stands,
  // attacks on positions and gathering were running orders.
  for (const char* order : {" order 4\n", " order 29\n", " order 9\n", " order 7\n", " order 1\n",
                            " order 10\n", " order 13\n"})
    EXPECT_NE(x.find(order), std::string::npos) << order;
}

// The in-game options applied in a battle send the in-progress option as
// opcode 70 from each slot; both machines run both records in the same turn
// and print the same words. The same apply outside a battle sends nothing.
TEST(LockstepHarness, AppliedOptionsReachBothMachinesInTheSameTurn) {
  const auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  };
  Pacing a{0, 1, 16, 90, true}, b{1, 7, 13, 90, true};
  a.orders = b.orders = true;
  // (A turn past the game's end: the records are watched, nothing applied.)
  a.applyOptionsAtTurn = b.applyOptionsAtTurn = 1000;
  const auto [plainX, plainY] = PlayPair(a, b, 0);
  a.applyOptionsAtTurn = b.applyOptionsAtTurn = 40;
  const auto [x, y] = PlayPair(a, b, 0);
  ASSERT_FALSE(x.empty());
  EXPECT_TRUE(x == y) << "the two prints differ";
  EXPECT_EQ(x.find("bad 1"), std::string::npos);
  EXPECT_EQ(x.find("bad 0/1"), std::string::npos);
  // The same game without the applies runs as many records but these two:
  // one from each slot for the battle's apply, none for the front end's.
  for (const char* record : {"record 70 from 0 refused 0", "record 70 from 1 refused 0"})
    EXPECT_EQ(count(x, record), count(plainX, record) + 1) << record;
  EXPECT_NE(x, plainX);
}

// Both slots command their buildings and powers through the game commands
// for five minutes beside their units' orders, at different frame pacings:
// the two machines print the same turns and ticks, no packet is bad, units
// were trained to the rally points, the store was sold, the foundation
// cancelled, the tower aimed, the gear bought, and the pause came and went
// (resumed from slot 0's pause message, on both machines at the same turn).
TEST(LockstepHarness, BuildingCommandsOfBothSlotsPlayFiveMinutesAlike) {
  Pacing a{0, 1, 16, kGatherTurns, true}, b{1, 7, 13, kGatherTurns, true};
  a.orders = b.orders = a.buildings = b.buildings = a.towers = b.towers = true;
  const auto [x, y] = PlayPair(a, b, 0);
  ASSERT_FALSE(x.empty());
  EXPECT_TRUE(x == y) << "the two prints differ";
  ASSERT_NE(x.find("tick " + std::to_string(kGatherTurns * kTicksPerTurn) + " "), std::string::npos)
      << x.substr(x.size() > 2000 ? x.size() - 2000 : 0);
  EXPECT_EQ(x.find("bad 1"), std::string::npos);
  EXPECT_EQ(x.find("bad 0/1"), std::string::npos);
  EXPECT_EQ(x.find("active 1 0"), std::string::npos);
  const std::string last = x.substr(x.rfind("tick "));
  for (int32_t p = 0; p < 2; ++p) {
    const std::string mine = "commanded by " + std::to_string(p) + " ";
    const size_t at = last.find(mine);
    ASSERT_NE(at, std::string::npos);
    const std::string row = last.substr(at, last.find('\n', at) - at);
    // The sold store and the cancelled foundation are gone from the pool.
    EXPECT_NE(row.find("sale -1 foundation -1"), std::string::npos) << row;
    EXPECT_NE(row.find("gear 1"), std::string::npos) << row;
    EXPECT_NE(row.find("paused 0"), std::string::npos) << row;
  }
  EXPECT_NE(x.find("paused by 1\n"), std::string::npos);
  // Slot 1 resumed at the turn slot 0's pause message did (the prints are equal).
  EXPECT_NE(x.find("resumed at turn "), std::string::npos);
  EXPECT_NE(x.find(" group 1 "), std::string::npos);
  // The tower held a unit (kind 0) as its forced target for a while.
  EXPECT_NE(x.find("forced 000"), std::string::npos);
  // Trained units came out: the barracks' last completed entry was a unit.
  EXPECT_NE(x.find("last 1:1"), std::string::npos);
}

// The crafted-records table: one row per handler that checks the sender's
// right. Slot 1 sends records that act on slot 0's buildings and units, buy
// or charge for slot 0, cast for it, pause past its own limit, or ask a
// building for what its type does not offer; each must change nothing on
// either machine and count as refused. The rightful records beside them
// act. Both machines print the same rows.
TEST(LockstepHarness, CraftedRecordsOfAPeerChangeNothingOnEitherMachine) {
  Pacing a{0, 1, 16, kCraftTurns}, b{1, 7, 13, kCraftTurns};
  for (Pacing* p : {&a, &b}) p->orders = p->buildings = p->towers = p->spells = p->crafted = true;
  const auto [x, y] = PlayPair(a, b, 0);
  ASSERT_FALSE(x.empty());
  EXPECT_TRUE(x == y) << "the two prints differ";
  EXPECT_EQ(x.find("bad 1"), std::string::npos);
  EXPECT_EQ(x.find("bad 0/1"), std::string::npos);
  struct Row {
    const char* what;
    int op, from, refused, changed;
  };
  const std::vector<Row> table = {
      // The battle's start: each machine's own flag-B preference.
      {"70 of player 0 at the start", 70, 0, 0, 0},
      {"70 of player 1 at the start", 70, 1, 0, 0},
      {"8 sells another player's store", 8, 1, 1, 0},
      {"8 sells its own store", 8, 0, 0, 1},
      {"12 trains at another player's barracks", 12, 1, 1, 0},
      {"12 trains a type its barracks does not train", 12, 1, 1, 0},
      {"12 researches at a store that researches nothing", 12, 1, 1, 0},
      {"12 trains a knight at its own barracks", 12, 1, 0, 1},
      {"12 of player 0 at its barracks", 12, 0, 0, 1},
      {"13 cancels another player's entry", 13, 1, 1, 0},
      {"13 cancels its own entry", 13, 0, 0, 1},
      {"25 keys its own building", 25, 1, 0, 1},
      {"25 keys another player's building", 25, 1, 1, 0},
      {"33 rallies another player's barracks", 33, 1, 1, 0},
      {"34 rallies another player's barracks on a unit", 34, 1, 1, 0},
      {"33 rallies its own barracks", 33, 1, 0, 1},
      {"62 aims another player's tower", 62, 1, 1, 0},
      {"63 aims another player's tower at a building", 63, 1, 1, 0},
      {"62 aims its own tower", 62, 1, 0, 1},
      {"66 kills another player's unit", 66, 1, 1, 0},
      {"66 kills its own unit", 66, 1, 0, 1},
      {"29 makes a free unit in a battle of two humans", 29, 1, 1, 0},
      {"31 buys for another player", 31, 1, 1, 0},
      {"31 buys for itself", 31, 1, 0, 1},
      {"32 charges another player", 32, 1, 1, 0},
      {"41 casts for another player", 41, 1, 1, 0},
      {"41 casts its own spell", 41, 1, 0, 1},
      {"50 leads with another player's unit", 50, 1, 1, 0},
      {"49 leads with another player's unit", 49, 1, 1, 0},
      {"51 leads with another player's unit", 51, 1, 1, 0},
      {"53 leads with another player's unit", 53, 1, 1, 0},
      {"49 leads with its own unit", 49, 1, 0, 1},
      {"61 fires another player's building", 61, 1, 1, 0},
      {"11 empties another player's building", 11, 1, 1, 0},
      {"70 sets another player's preference", 70, 1, 1, 0},
      {"71 sets another player's switch", 71, 1, 1, 0},
      {"40 shouts for another player", 40, 1, 1, 0},
      {"71 sets its own switch", 71, 1, 0, 1},
      {"67 inverts the diagnostic displays only", 67, 1, 0, 0},
      {"68 pauses for another player", 68, 1, 1, 0},
      {"68 pauses for itself", 68, 1, 0, 1},
      {"68 pauses with its pauses used up", 68, 1, 1, 0},
      {"31 buys what it cannot pay", 31, 1, 1, 0},
      {"41 casts without the power", 41, 1, 1, 0},
      {"12 trains what it cannot pay", 12, 1, 1, 0},
  };
  std::vector<std::string> rows;
  std::string all;
  for (size_t at = x.find("  record "); at != std::string::npos; at = x.find("  record ", at + 1)) {
    rows.push_back(x.substr(at + 2, x.find('\n', at) - at - 2));
    all += rows.back() + "\n";
  }
  ASSERT_EQ(rows.size(), table.size()) << all;
  // Player 3's barracks fell mid-upgrade: its owner's housing is what it was
  // before the barracks stood, though the great barracks houses more.
  std::vector<unsigned> caps;
  bool upgraded = false;
  for (size_t at = x.find("  housing of 3 "); at != std::string::npos; at = x.find("  housing of 3 ", at + 1)) {
    unsigned cap = 0;
    int type = 0, upgrading = 0;
    ASSERT_EQ(std::sscanf(x.c_str() + at, "  housing of 3 cap %u type %d upgrading %d", &cap, &type, &upgrading), 3);
    upgraded = upgraded || (type == kDemoGreatBarracks && upgrading == 1);
    if (caps.empty() || caps.back() != cap) caps.push_back(cap);
  }
  EXPECT_TRUE(upgraded);
  ASSERT_EQ(caps.size(), 3u);
  EXPECT_EQ(caps[2], caps[0]);
  EXPECT_EQ(caps[1], caps[0] + kDemoBarracksHousing);
  for (size_t i = 0; i < table.size(); ++i) {
    const Row& r = table[i];
    char want[96];
    std::snprintf(want, sizeof want, "record %d from %d refused %d changed %d", r.op, r.from, r.refused, r.changed);
    EXPECT_EQ(rows[i], want) << r.what;
  }
}

// One machine alone lowers one unit's health by a point: the other counts
// the sender's packets as bad and drops it ten turns after the fifth.
TEST(LockstepHarness, AHealthDifferenceOnOneMachineDropsItTenTurnsAfterTheFifthBadPacket) {
  Pacing a{0, 1, 16, 60, true}, b{1, 7, 13, 60, true};
  a.orders = b.orders = true;
  b.skewAtTurn = 10;
  const auto [x, y] = PlayPair(a, b, 0);
  ASSERT_FALSE(x.empty());
  const size_t fifth = x.find("bad 0/5/0");
  ASSERT_NE(fifth, std::string::npos) << x;
  int fifthTurn = -1;
  std::sscanf(x.c_str() + x.rfind("turn ", fifth), "turn %d", &fifthTurn);
  ASSERT_GT(fifthTurn, 10);
  auto activeAfter = [&](int turn) {
    const size_t at = x.find("turn " + std::to_string(turn) + " crc");
    if (at == std::string::npos) return std::string("missing");
    const size_t a = x.find("  active ", at);
    return x.substr(a + 9, 3);
  };
  EXPECT_EQ(activeAfter(fifthTurn + 9), "1 1");
  EXPECT_EQ(activeAfter(fifthTurn + 10), "1 0");
  EXPECT_EQ(x.find("bad 1"), std::string::npos);
}


// One vertex of player 0's sight differs on one machine at one tick: the
// state digests of the two prints agree up to that tick and differ at it.
TEST(LockstepHarness, AFogDifferenceIsNamedAtItsTickByTheStateDigest) {
  constexpr int32_t kSkewTick = 21;
  Pacing a{0, 1, 16, 20}, b{1, 7, 13, 20};
  a.fog = b.fog = true;
  b.fogSkewAtTick = kSkewTick;
  const auto [x, y] = PlayPair(a, b, 0);
  ASSERT_NE(x.find("tick 30 "), std::string::npos) << x.substr(0, 2000);
  ASSERT_NE(y.find("tick 30 "), std::string::npos) << y.substr(0, 2000);
  auto digests = [](const std::string& print) {
    std::map<int, std::string> out;
    std::istringstream lines(print);
    for (std::string line; std::getline(lines, line);) {
      unsigned tick = 0;
      char digest[17] = {};
      if (std::sscanf(line.c_str(), "tick %u state %16s", &tick, digest) == 2) out[int(tick)] = digest;
    }
    return out;
  };
  const std::map<int, std::string> dx = digests(x), dy = digests(y);
  int firstDifference = -1;
  for (const auto& [tick, digest] : dx)
    if (dy.count(tick) && dy.at(tick) != digest) {
      firstDifference = tick;
      break;
    }
  EXPECT_EQ(firstDifference, kSkewTick);
  EXPECT_GE(dx.size(), 30u);
}
}  // namespace

namespace {
// A print's countdown line by tick ("  countdown ..." after "tick N ").
std::map<int, std::string> CountdownLines(const std::string& print) {
  std::map<int, std::string> out;
  int tick = -1;
  std::istringstream in(print);
  for (std::string line; std::getline(in, line);) {
    unsigned t = 0;
    if (std::sscanf(line.c_str(), "tick %u state", &t) == 1) tick = int(t);
    else if (line.rfind("  countdown ", 0) == 0) out[tick] = line.substr(12);
  }
  return out;
}
}  // namespace

// The key-building countdown in a networked battle: player 0 loses its key
// building and counts down, is reminded every five seconds, runs out and is
// revealed to the others every tick, until a new key building's foundation
// stops it; player 1 keeps its own and never counts. Both machines print the
// same countdowns and living-unit bytes tick for tick (the bytes drop when
// player 0's units all die); only player 0's machine shows the notices.
TEST(LockstepHarness, TheKeyBuildingCountdownRunsAlikeAndOnlyItsPlayerSeesTheNotices) {
  Pacing a{0, 1, 16, kCountdownTurns}, b{1, 3, 33, kCountdownTurns};
  a.countdown = b.countdown = true;
  const auto prints = PlayPair(a, b, 0);
  const size_t at = prints.first.find(kLocalNotices), bt = prints.second.find(kLocalNotices);
  ASSERT_NE(at, std::string::npos) << prints.first.substr(0, 600);
  ASSERT_NE(bt, std::string::npos) << prints.second.substr(0, 600);
  const std::string x = prints.first.substr(0, at), y = prints.second.substr(0, bt);
  EXPECT_TRUE(x == y) << "the two prints differ";
  EXPECT_NE(x.find("tick " + std::to_string(kCountdownTurns * int(kTicksPerTurn)) + " "), std::string::npos);
  EXPECT_EQ(x.find("bad 1"), std::string::npos);
  EXPECT_EQ(x.find("bad 0/1"), std::string::npos);
  const std::map<int, std::string> lines = CountdownLines(x);
  ASSERT_GE(lines.size(), size_t(kCountdownTurns) * kTicksPerTurn);
  // state and remaining of players 0 and 1, the bytes of players 0 to 3
  // and 9, the reveal mask of player 0's first unit.
  struct Row {
    int tick;
    const char* prefix;
  };
  const int lost = int(kKeyLostTick) + 1, out = lost + kCountdownSeconds * 10;
  for (const Row& r : std::initializer_list<Row>{
           {lost - 1, "0 -1 0 -1 alive 1 1 "},   // a key building stands
           {lost, "1 11000 0 -1 alive 1 1 "},    // it fell: 11 s to go
           {lost + 50, "1 6000 0 -1 alive 1 1 "},
           {out - 1, "1 100 0 -1 alive 1 1 "},
           {out, "2 -1 0 -1 alive 1 1 "},        // run out
           {int(kKeyRebuiltTick), "2 -1 0 -1 alive 1 1 "},
           {int(kKeyRebuiltTick) + 1, "0 -1 0 -1 alive 1 1 "},  // a foundation stops it
           {int(kUnitsKilledTick) + 1, "0 -1 0 -1 alive 0 1 "},  // player 0 has no living unit
       }) {
    ASSERT_TRUE(lines.count(r.tick)) << r.tick;
    EXPECT_EQ(lines.at(r.tick).rfind(r.prefix, 0), 0u) << "tick " << r.tick << ": " << lines.at(r.tick);
  }
  // Nature's creatures live throughout; player 0's first unit is revealed to
  // player 1 once the countdown has run out (each tick after), not before.
  for (const auto& [tick, line] : lines) EXPECT_EQ(line.substr(line.find(" revealed ") - 1, 1), "1") << tick << ": " << line;
  const auto revealed = [&](int tick) {
    const std::string& line = lines.at(tick);
    return std::stoul(line.substr(line.find(" revealed ") + 10), nullptr, 16);
  };
  EXPECT_EQ(revealed(out) & 2u, 0u);
  EXPECT_EQ(revealed(out + 1) & 2u, 2u) << "revealed from the tick after it ran out: " << lines.at(out + 1);
  // The notices: the start and two reminders, on player 0's machine only,
  // and the interface's last start notice and reminder there.
  EXPECT_EQ(prints.first.substr(at + std::strlen(kLocalNotices)),
            "tick " + std::to_string(lost) + " countdown started for player 0\n" + "tick " +
                std::to_string(lost + 50) + " countdown seconds left 6\n" + "tick " + std::to_string(lost + 100) +
                " countdown seconds left 1\n" + "interface 0 1\n");
  EXPECT_EQ(prints.second.substr(bt + std::strlen(kLocalNotices)), "interface -1 -1\n");
}

// Both slots play a mission script's scene (the script from the harness's
// folder, and what else the scene needs set by more): the two prints must be
// the same, with no bad packet. Slot 0's print is given back (empty when the
// pair did not run).
std::string PlayMissionScenePair(const char* script, int32_t turns, void (*more)(Pacing&) = nullptr) {
  Pacing a{0, 1, 16, turns}, b{1, 3, 33, turns};
  for (Pacing* p : {&a, &b}) {
    p->mission = true;
    p->missionScript = script;
    p->missionSkip = false;
    if (more) more(*p);
  }
  const auto [x, y] = PlayPair(a, b, 0);
  EXPECT_TRUE(x == y) << "the two prints differ";
  EXPECT_EQ(x.find("bad 1"), std::string::npos);
  return x;
}

// The order scene of a mission script on both machines: its orders, waits,
// generator and group move print alike at the same ticks, and every tick's
// state digest (the generators' state in it) is the same on both.
TEST(LockstepHarness, TheOrderSceneOfAMissionPlaysAlikeOnBothMachines) {
  // On the map's own pathing, with the group mover set up.
  const std::string x = PlayMissionScenePair("HarnessOrders", 400, [](Pacing& p) { p.orders = true; });
  ASSERT_FALSE(x.empty());
  for (const char* step : {"  script order scene: arrived ", "  script order scene: faced ",
                           "  script order scene: attack over, foe alive ", "  script order scene: generator ",
                           "  script order scene: group arrived 4 ", "  script order scene done "})
    EXPECT_NE(x.find(step), std::string::npos) << step << "\n" << x.substr(0, 3000);
  // The waits held the script: the walker arrived after the scene began at
  // 1 s, and the group's wait ended after the generator started.
  unsigned arrived = 0, id = 0, started = 0, gathered = 0;
  const size_t a1 = x.find("  script order scene: arrived "), a2 = x.find("  script order scene: generator "),
               a3 = x.find("  script order scene: group arrived 4 ");
  ASSERT_TRUE(a1 != std::string::npos && a2 != std::string::npos && a3 != std::string::npos);
  ASSERT_EQ(std::sscanf(x.c_str() + a1, "  script order scene: arrived %u at %u", &id, &arrived), 2);
  ASSERT_EQ(std::sscanf(x.c_str() + a2, "  script order scene: generator %u at %u", &id, &started), 2);
  ASSERT_EQ(std::sscanf(x.c_str() + a3, "  script order scene: group arrived 4 at %u", &gathered), 1);
  EXPECT_GT(arrived, 1000u);
  EXPECT_GT(gathered, started);
}

// The player scene of a mission script on both machines: buildings made,
// hurt and fired, objects felled and made places of power, the alliances
// suspended and restored, stocks raised and a player converted print alike
// at the same ticks, and every tick's state digest is the same on both.
TEST(LockstepHarness, ThePlayerSceneOfAMissionPlaysAlikeOnBothMachines) {
  const std::string x = PlayMissionScenePair("HarnessPlayers", 400, [](Pacing& p) { p.catapult = true; });
  ASSERT_FALSE(x.empty());
  for (const char* step : {"  script player scene: barracks 2 1 ", "  script player scene: site 0 0 ",
                           "  script player scene: tree health 949 0 ", "  script player scene: stocks ",
                           "  script player scene done ", "  script player scene: converted, barracks 3 0 "})
    EXPECT_NE(x.find(step), std::string::npos) << step << "\n" << x.substr(0, 3000);
}

// The world scene of a mission script on both machines: the bands' victims
// (health and places), the humidity and wind the script steers, the
// weather's generator state and every tick's state digest print alike at the
// same ticks; the effect it plays and kills changes none of them.
TEST(LockstepHarness, TheWorldSceneOfAMissionPlaysAlikeOnBothMachines) {
  const std::string x = PlayMissionScenePair("HarnessWorld", 200, [](Pacing& p) { p.world = p.orders = true; });
  ASSERT_FALSE(x.empty());
  EXPECT_NE(x.find("  script world scene start: humidity 20 at 1000\n"), std::string::npos) << x.substr(0, 3000);
  // The bands struck and threw every soldier; the humidity came up to
  // its target over the 10 s the script gave it (truncated, 79 or 80).
  const size_t over = x.find("  script world scene bands over: soldier health ");
  const size_t done = x.find("  script world scene done: humidity ");
  ASSERT_NE(over, std::string::npos);
  ASSERT_NE(done, std::string::npos);
  unsigned health = 100, humidity = 0, at = 0;
  ASSERT_EQ(std::sscanf(x.c_str() + over, "  script world scene bands over: soldier health %u", &health), 1);
  EXPECT_LT(health, 100u);
  EXPECT_NE(x.find("  script world scene start: soldier health 100 at 40.0000 21.0000\n"), std::string::npos);
  // Each soldier stands on the slope down from the band's centre and is
  // thrown from its place, not merely made to jump in it.
  const auto places = [&x](const char* when) {
    std::vector<std::string> found;
    const std::string key = std::string("  script world scene ") + when + ": soldier health ";
    for (size_t at = x.find(key); at != std::string::npos; at = x.find(key, at + 1)) {
      const size_t from = x.find(" at ", at + key.size()), end = x.find('\n', at);
      if (from != std::string::npos && from < end) found.push_back(x.substr(from, end - from));
    }
    return found;
  };
  const std::vector<std::string> before = places("start"), after = places("bands over");
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(after.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_NE(before[i], after[i]) << "soldier " << i << " was not thrown";
  ASSERT_EQ(std::sscanf(x.c_str() + done, "  script world scene done: humidity %u at %u", &humidity, &at), 2);
  EXPECT_GE(humidity, 79u);
  EXPECT_EQ(at, 12000u);
  EXPECT_NE(x.find(" bands 2\n"), std::string::npos) << "both bands ran";
}

// A saved game's weather (forced targets, a pending strike, two blasts)
// loaded on two machines drawing their frames at different paces (1 and 3
// frames a tick; none and 5) goes on alike for 3,000 ticks: the weather's
// slow state prints the same each tick, whatever the pace.
TEST(LockstepHarness, ALoadedWeatherGoesOnAlikeOnBothMachinesForThreeThousandTicks) {
  std::string first;
  for (const auto& [slow, fast] : {std::pair{1u, 3u}, std::pair{0u, 5u}}) {
    Pacing a{0, slow, 16, 1500}, b{1, fast, 33, 1500};
    a.world = b.world = a.savedWeather = b.savedWeather = true;
    const auto [x, y] = PlayPair(a, b, 0);
    ASSERT_FALSE(x.empty()) << slow << " and " << fast << " frames a tick";
    EXPECT_TRUE(x == y) << "the two prints differ at " << slow << " and " << fast << " frames a tick";
    EXPECT_NE(x.find("tick 3000 "), std::string::npos) << x.substr(x.size() > 2000 ? x.size() - 2000 : 0);
    EXPECT_EQ(x.find("bad 1"), std::string::npos);
    // The saved state, not a level's start: the humidity left 47.5 for its target.
    EXPECT_NE(x.find(" humidity 0x1.7"), std::string::npos) << x.substr(0, 3000);
    if (first.empty()) first = x;
    EXPECT_TRUE(x == first) << "the paces' prints differ";
  }
}

// The unit scene of a mission script on both machines, each in its own slot:
// the units it creates, hurts, trains, morphs, hands over, hides, arms, puts
// into an egg sac, summons, moves and kills, and its counts print alike at the
// same ticks, and every tick's state digest is the same on both.
TEST(LockstepHarness, TheUnitSceneOfAMissionPlaysAlikeOnBothMachines) {
  const std::string x = PlayMissionScenePair("HarnessUnits", 400, [](Pacing& p) { p.orders = true; });
  ASSERT_FALSE(x.empty());
  // What the scene did shows in its prints: the paladin the second knight
  // became, the thrall handed to player 0 outliving player 1's end, the
  // spider in its egg sac until it died, the knight's gear.
  for (const char* step : {"  script unit scene start: unit 1 type 2 ", "  script unit scene start: unit 3 type 13 ",
                           " egg sac 1 gear 1 at 1000\n", "  script unit scene done: unit 2 type 3 health 100 ",
                           "  script unit scene done: unit 3 type -1 health 0 ", " egg sac 0 gear 1 at 6000\n"})
    EXPECT_NE(x.find(step), std::string::npos) << step << "\n" << x.substr(0, 3000);
  // The experience added to the first knight (no hero) reads 0; the paladin's reads back.
  for (const auto& [unit, experience] : {std::pair{"unit 0 type 1 ", " experience 0.000 "},
                                         std::pair{"unit 1 type 2 ", " experience 120.000 "}}) {
    const size_t at = x.find(std::string("  script unit scene start: ") + unit);
    ASSERT_NE(at, std::string::npos) << unit;
    EXPECT_NE(x.substr(at, x.find('\n', at) - at).find(experience), std::string::npos) << x.substr(at, 200);
  }
}

// The dialogue scene of a mission script on two machines, one as if started
// with -NoSound: the lines' lengths (the recordings'), the waits and the
// talking animation resume the script at the same ticks with the same digests.
TEST(LockstepHarness, TheDialogueSceneOfAMissionPlaysAlikeOnBothMachines) {
  const std::string x = PlayMissionScenePair("HarnessDialogue", 100, [](Pacing& p) { p.dialogue = true; });
  ASSERT_FALSE(x.empty());
  const size_t lines = x.find("  script dialogue scene: lines of ");
  ASSERT_NE(lines, std::string::npos) << x.substr(0, 3000);
  unsigned first = 0, second = 0, waited = 0;
  ASSERT_EQ(std::sscanf(x.c_str() + lines, "  script dialogue scene: lines of %u and %u ms, waited %u", &first,
                        &second, &waited),
            3);
  EXPECT_GT(first, 0u) << "the recordings are measured without sound";
  EXPECT_GT(second, 0u);
  EXPECT_GE(waited, first + second) << "each line waited for";
  EXPECT_NE(x.find("  script dialogue scene done at "), std::string::npos);
}

// The AI scene of a mission script on both machines: a computer player's
// switch, profile and a war party raised, deployed and ordered by the script
// print alike at the same ticks over 3,000 ticks, and every tick's state
// digest, the computer players' state in it, is the same on both.
TEST(LockstepHarness, TheAISceneOfAMissionPlaysAlikeOnBothMachines) {
  const std::string x =
      PlayMissionScenePair("HarnessAI", 1500, [](Pacing& p) { p.queries = p.orders = p.warParties = true; });
  ASSERT_FALSE(x.empty());
  EXPECT_NE(x.find("tick 3000 "), std::string::npos);
  // The three knights and the warden, the hero that joins at deploy; the
  // attack on the unit is order 9.
  for (const char* step : {"  script AI scene: party 0 3 at 1000", "  script AI scene: building 0 0 at 1000",
                           "  trace 2 war party 0 deploys type 0 with 4 units", "  trace 2 war party 0 order 9\n"})
    EXPECT_NE(x.find(step), std::string::npos) << step << "\n" << x.substr(0, 3000);
}

// The mission script on both machines: every print of the script (its event
// deliveries among them) the same at the same tick over 2000 ticks, and the skip that slot 0 sends ends the
// waiting cinematic handler, then runs Skip, at the same tick on both.
TEST(LockstepHarness, TheMissionScriptPrintsAlikeAndItsSkipEndsTheCinematicOnBothMachines) {
  Pacing a{0, 1, 16, kMissionTurns}, b{1, 3, 33, kMissionTurns};
  a.mission = b.mission = true;
  const auto [x, y] = PlayPair(a, b, 0);
  ASSERT_FALSE(x.empty());
  EXPECT_TRUE(x == y) << "the two prints differ";
  EXPECT_NE(x.find("tick " + std::to_string(kMissionTurns * int(kTicksPerTurn)) + " "), std::string::npos);
  EXPECT_EQ(x.find("bad 1"), std::string::npos);
  // The mission registers every condition that reads only the simulation:
  // the two machines deliver the same ones at the same ticks (compared above).
  EXPECT_NE(x.find("  script event 78 (0, 1) at 100\n"), std::string::npos) << x.substr(0, 2000);
  EXPECT_NE(x.find("  script event 33 (0, 1) at "), std::string::npos);
  // The control scene and the system-time countdown resume by game time, on
  // the same ticks on both machines (compared above) and where game time says.
  EXPECT_NE(x.find("  script control scene start 3 at 500\n"), std::string::npos) << x.substr(0, 2000);
  EXPECT_NE(x.find("  script control scene system wait over 3 at 1000\n"), std::string::npos);
  EXPECT_NE(x.find("  script control scene done 3 at 1500\n"), std::string::npos);
  EXPECT_NE(x.find("  script system timer 4 at 2300\n"), std::string::npos) << x.substr(0, 3000);
  const size_t start = x.find("  script cinematic start 2 at 5000\n");
  const size_t end = x.find("  script cinematic end 2 at ");
  ASSERT_NE(start, std::string::npos) << x.substr(0, 2000);
  ASSERT_NE(end, std::string::npos);
  unsigned endTime = 0, skipTime = 0;
  ASSERT_EQ(std::sscanf(x.c_str() + end, "  script cinematic end 2 at %u", &endTime), 1);
  const size_t skip = x.find("  script skip 0 at ", end);
  ASSERT_NE(skip, std::string::npos);
  ASSERT_EQ(std::sscanf(x.c_str() + skip, "  script skip 0 at %u", &skipTime), 1);
  // Skipped long before its 60 s, at the turn the record ran.
  EXPECT_EQ(skipTime, endTime);
  EXPECT_LT(endTime, 65000u);
  EXPECT_GE(endTime, 5000u + 100u);
  // A delivery raised while the handler waited came after it ended.
  const size_t delivered = x.find("  script delivery 3 at ");
  ASSERT_NE(delivered, std::string::npos);
  EXPECT_GT(delivered, end);
  EXPECT_NE(x.find("  script abort after deliveries 9"), std::string::npos) << x.substr(x.size() - 1500);
}
