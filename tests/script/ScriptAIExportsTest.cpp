// The computer-player exports: the checks every one makes, the profiles a
// script edits, the war parties it raises, deploys and orders, the switches a
// cinematic's neutrality hands back, the war-party events, and one table of
// the arguments they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "ai/AIProfileList.h"
#include "ai/AIServices.h"
#include "ai/WarPartyManager.h"
#include "ai/warparty/WarParty.h"
#include "ai/warparty/WarPartyOrder.h"
#include "ai/warparty/WarPartyOrderPool.h"
#include "buildings/BuildingManager.h"
#include "foundation/Z_String.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/ObjectServices.h"
#include "scene/HandleLookups.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptDiagnostics.h"
#include "script/ScriptHostTable.h"
#include "script/ScriptManager.h"
#include "script/ScriptScheduler.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptExports.h"
#include "tests/ai/AIQueryFixture.h"

namespace ai_exports_test {


// The table of functions through which a script calls the game; the tests go through it so that
// the argument checks run as they would for a mission.
const ScriptHostTable& Host() { return ScriptExports::Table(); }

// The id a refused Create call leaves, -1 when read as signed. Party returns it too when no party
// was made.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Slot 2 is a computer player with an AI player; 0 a human, 3 a computer
// player without one, 4 an inactive computer slot.
constexpr int32_t kAI = 2, kHuman = 0, kNoAI = 3, kInactive = 4;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// Both the AI services and the script world services read their time from here, so the two sides
// agree on it. SetUp puts it back to 1000.
uint32_t g_now = 1000;

// Extends the AI world with an object type, order pools, one AI player and a script interface.
// Host calls need the handle of a script, so tests make them through Run, which lends them that of
// iface; Party uses Run to raise a war party and then fills it directly.
class ScriptAIExportsTest : public aifix::World {
 protected:
  void SetUp() override {
    aifix::World::SetUp();
    kit::KitDatabase objects;
    // The single object record of the world, read into the database before ObjectManager is
    // initialised. OrderTable creates an object of type 0 from it to guard and attack.
    auto& rock = objects.Add<33>();
    kit::SetObjectTypeIdsToNone(rock);
    rock.maxHealth = 90;
    rock.destroyableByAnyone = 1;
    rock.radius = rock.selectionRadius = 1.0f;
    const std::vector<uint8_t> bytes = objects.TableBytes(33);
    ASSERT_TRUE(Database::Instance().ReadTable(33, bytes.data(), bytes.size()));
    ObjectServices::Clear();
    ASSERT_TRUE(ObjectManager::Instance().Init());
    ASSERT_TRUE(WarPartyOrderPool::CreatePools());
    AIProfileList::Instance().Build();
    // Slot 4 is marked as a computer on the next line but is missing here, which makes it the
    // inactive computer slot that the checks must refuse.
    for (int32_t p : {0, 1, 2, 3}) PlayerManager::players[p].active = 1;
    for (int32_t p : {kAI, kNoAI, kInactive}) PlayerManager::players[p].computer = 1;
    PlayerManager::players[kAI].startPosition = Z_Vector{100.0f, 100.0f, 0.0f, 1.0f};
    ASSERT_TRUE(AIManager::Create());
    ASSERT_TRUE(AIManager::AddAI(kAI));
    ai = AIManager::GetAIPlayer(kAI);
    g_now = 1000;
    AIServices& s = AIServices::Get();
    s.gameTime = [] { return g_now; };
    // By default any point is reachable and passable, so a deployment does not fail because of the
    // map. DeployIntoDeepWater replaces makePassable to get the other answer.
    s.isPointReachable = [](const Z_Vector&, const Z_Vector&) { return true; };
    s.makePassable = [](Z_Vector&) { return true; };

    ScriptWorldServices services;
    services.gameTime = [] { return g_now; };
    ScriptWorldServices::Install(services);
    ScriptExports::Install();
    ASSERT_TRUE(ScriptManager::Init());
    ASSERT_TRUE(ScriptScheduler::Init());
    // Last of the resets before the interface is set up, so that Total() counts the reports of the
    // test itself.
    ScriptDiagnostics::Reset();
    iface.Init(5);
    // Scripts name waypoints by index: 0 is (150, 150) and 1 is (30, 40). The positions expected
    // of waypoint 1 in later tests come from here.
    iface.Waypoints().push_back({150, 150, 0});
    iface.Waypoints().push_back({30, 40, 0});
  }
  void TearDown() override {
    iface.Init(0);
    ScriptManager::Shutdown();
    ScriptScheduler::Shutdown();
    ScriptWorldServices::Uninstall();
    AIManager::Destroy();
    // The pools go after AIManager::Destroy, when the AI players and the war parties that queue
    // orders are gone.
    WarPartyOrderPool::FreePools();
    // The profile list is global and tests add custom profiles to it, so it is built anew for
    // whoever comes next.
    AIProfileList::Instance().Build();
    ObjectManager::Instance().Shutdown();
    ObjectServices::Clear();
    aifix::World::TearDown();
  }
  // Runs body as a call of the test's script.
  void Run(std::function<void(uint32_t)> body) {
    // The setup function is a lambda without captures, so the body reaches it through the static
    // body_. The body has finished when Run returns; tests read what it wrote on the following
    // line. Bodies in this file capture nothing either, which is why the tests keep shared values
    // in static locals.
    body_ = std::move(body);
    iface.SetSetupFunction([](ScriptInterfaceRef* ref) { body_(ref->handle); });
    // A failed ASSERT leaves only Run, not the test that called it, which goes on with whatever
    // its statics held before.
    ASSERT_TRUE(iface.CallSetup());
  }
  // A script party of the AI player with n soldiers; deployed against the
  // latest enemy region when asked.
  uint32_t Party(uint32_t n, bool deploy) {
    static uint32_t id;
    // The static keeps the id of the previous call, so it is reset; otherwise a Create that wrote
    // nothing would seem to return the older party.
    id = kNone;
    Run([](uint32_t h) { Host().CreateAssaultWarParty(h, kAI, &id); });
    WarParty* party = ai->warParties.FindWarParty(int32_t(id));
    if (!party) return kNone;
    // Members are added directly, not through the export. They stand 2 apart in a row: three
    // soldiers are at x = 200, 202 and 204, with y = 100.
    for (uint32_t i = 0; i < n; ++i) party->AddUnit(*MakeUnit(aifix::kSoldier, kAI, 200.0f + 2.0f * float(i), 100.0f));
    if (deploy) {
      // The region that deploying to the largest threat picks as its target. It stays set for the
      // rest of the test, so later deployments of the same kind find it too.
      ai->latestEnemyRegion = &enemyRegion;
      party->DeployToLargestThreat(g_now);
    }
    return id;
  }
  // A party in use (a disbanded one waits for the pool on the active list).
  WarParty* Find(uint32_t id) {
    WarParty* p = ai->warParties.FindWarParty(int32_t(id));
    return p && !p->free ? p : nullptr;
  }
  // Lists the queue from its head, the order due first. The pointers lead into the live queue:
  // take a new list after any call that may change it.
  static std::vector<const WarPartyOrder*> Orders(const WarParty& p) {
    std::vector<const WarPartyOrder*> out;
    for (auto* n = p.queue.orders.Head(); n; n = n->next) out.push_back(n->value);
    return out;
  }

  static inline std::function<void(uint32_t)> body_;
  BattleScriptInterface iface;
  AIPlayer* ai = nullptr;
  // Deployed parties point at this record through spec.targetRegion. As a member of the fixture it
  // outlives TearDown, where the AI players are destroyed.
  AIRegionRecord enemyRegion;
};

// Every failed check leaves the game as it was and a Create id at -1; only
// a slot no player can have is reported.
TEST_F(ScriptAIExportsTest, FailedChecksChangeNothing) {
  // The party the cases try to change: valid, with two members and not deployed. Each case pairs
  // it with a wrong player or names another party id.
  const uint32_t party = Party(2, false);
  ASSERT_NE(party, kNone);
  // Gives the list at least one entry, so that a clearing that got past the checks would lower the
  // count.
  Find(party)->AddAttackFocusType(AttackFocusEntry{});
  const uint32_t focus = Find(party)->focusList.Count();
  // Off here because the cases try to switch it on; building is the reverse, on before each case
  // while the calls try to switch it off.
  ai->SetSwitch(AIPlayer::kFreeTraining, false);
  const uint32_t profiles = AIProfileList::Instance().Count();
  // Slot 10 is reported by each of the ten calls.
  struct Case {
    int32_t player;
    uint32_t party;
    // Reports expected after Reset. Slot 9 is refused silently and expects 0; slot 10 is past the
    // slots and expects one report from each call, five for the player and five for the party.
    uint32_t reported;
  } cases[] = {{kHuman, party, 0}, {kInactive, party, 0}, {9, party, 0},  {10, party, 10},
               {kNoAI, party, 0},  {kAI, 7, 0},          {kAI, kNone, 0}};
  for (const Case& c : cases) {
    // The body captures nothing, so the case is passed in a static. It is assigned on a line of
    // its own because a static's initialiser runs just once, which would keep the first case for
    // the whole loop.
    static Case current;
    current = c;
    ScriptDiagnostics::Reset();
    // With Armageddon on for the real AI player, the false expected below has to come from the
    // refused slot and not from that player's switch.
    for (const AIPlayer::Switch s : {AIPlayer::kBuilding, AIPlayer::kArmageddon}) ai->SetSwitch(s, true);
    Run([](uint32_t h) {
      uint32_t id = 5, count = 77;
      // The party checks come after the player's: a good slot reaches them.
      if (current.player != kAI) {
        // The id starts at 5, so finding kNone proves that the refused call wrote it.
        Host().CreateScoutWarParty(h, current.player, &id);
        EXPECT_EQ(id, kNone);
        Host().EnableAIBuilding(h, current.player, false);
        Host().EnableAIFreeTraining(h, current.player, true);
        EXPECT_FALSE(Host().IsAIArmageddonEnabled(h, current.player));
        Host().AIUseCustomProfile(h, current.player);
      }
      // This call leaves its output alone on refusal, unlike Create, which sets the id to -1. A
      // caller must therefore give the count a value beforehand.
      Host().AIWarPartyGetNumUnits(h, current.player, current.party, &count);
      EXPECT_EQ(count, 77u) << "unchanged";
      // The soldier is alive and belongs to the computer player, so only the player or the party
      // id can be the reason for refusing.
      Host().AddUnitToWarParty(h, current.player, current.party, MakeUnit(aifix::kSoldier, kAI, 50, 50)->GetHandle());
      Host().ClearWarPartyAttackFocusList(h, current.player, current.party);
      Host().DeployWarPartyToWayPoint(h, current.player, current.party, 0);
      Host().AIWarPartyDeleteWarParty(h, current.player, current.party);
    });
    EXPECT_TRUE(ai->IsSwitchOn(AIPlayer::kBuilding)) << c.player;
    EXPECT_FALSE(ai->IsSwitchOn(AIPlayer::kFreeTraining)) << c.player;
    WarParty* p = Find(party);
    ASSERT_NE(p, nullptr) << c.player << " " << c.party;
    EXPECT_EQ(p->GetNumUnits(), 2) << c.player;
    EXPECT_FALSE(p->deployed);
    EXPECT_EQ(p->focusList.Count(), focus) << "the focus list stays";
    EXPECT_EQ(AIProfileList::Instance().Count(), profiles);
    EXPECT_EQ(ScriptDiagnostics::Total(), c.reported) << c.player;
  }
  // A scout party of the computer player itself; the distracting raid never.
  Run([](uint32_t h) {
    // The raid's id starts at 3 and must become kNone: this export makes no party even for a
    // player that passes the checks.
    uint32_t scout = kNone, raid = 3;
    Host().CreateScoutWarParty(h, kAI, &scout);
    Host().CreateRaidDistractWarParty(h, kAI, &raid);
    EXPECT_NE(scout, kNone);
    EXPECT_EQ(raid, kNone);
  });
}

// Parties made by the script: its source and type; members, the focus list,
// deploying once, and orders only to a deployed party.
TEST_F(ScriptAIExportsTest, PartiesAreCreatedFilledAndDeployedOnce) {
  // Each checked as it is made: the computer player's next update lets an
  // empty party go.
  static uint32_t ids[8];
  using Create = void (*)(uint32_t, int32_t, uint32_t*);
  // Kept in step with types below: creates[i] must give a party of types[i].
  const Create creates[8] = {Host().CreateAssaultWarParty,    Host().CreateAssaultFlankWarParty,
                             Host().CreateChargeWarParty,     Host().CreateRaidingWarParty,
                             Host().CreateRaidFlankWarParty,  Host().CreateAssaultDoubleFlankWarParty,
                             Host().CreateRaidFixWarParty,    Host().CreateScoutWarParty};
  // Not simply the index: CreateRaidFixWarParty at 6 gives type 10 and CreateScoutWarParty at 7
  // gives type 11.
  const int32_t types[8] = {0, 1, 2, 3, 4, 5, 10, 11};
  for (int i = 0; i < 8; ++i) {
    static Create create;
    static uint32_t* out;
    // Assigned in each round, not initialised, since both are statics that the body reads.
    create = creates[i];
    out = &ids[i];
    Run([](uint32_t h) { create(h, kAI, out); });
    const WarParty* p = Find(ids[i]);
    ASSERT_NE(p, nullptr) << i;
    // Source 2 is expected whatever the type, and no target region is set until the party is
    // deployed.
    EXPECT_EQ(p->spec.source, 2);
    EXPECT_EQ(p->spec.type, types[i]);
    EXPECT_EQ(p->spec.targetRegion, nullptr);
  }
  // Replaces ids[0] with a new assault party, and the rest of the test works on that one.
  Run([](uint32_t h) { Host().CreateAssaultWarParty(h, kAI, &ids[0]); });
  static Unit* soldier;
  soldier = MakeUnit(aifix::kSoldier, kAI, 210, 100);
  Unit* dead = MakeUnit(aifix::kSoldier, kAI, 212, 100);
  dead->Kill(false);
  static uint32_t deadHandle;
  // Taken after Kill, so the export gets the handle of a dying unit and not a number that never
  // named one.
  deadHandle = dead->GetHandle();
  Run([](uint32_t h) {
    Host().AddUnitToWarParty(h, kAI, ids[0], soldier->GetHandle());
    Host().AddUnitToWarParty(h, kAI, ids[0], deadHandle);
    uint32_t count = 0;
    Host().AIWarPartyGetNumUnits(h, kAI, ids[0], &count);
    EXPECT_EQ(count, 1u) << "the dying soldier stays out";
    // Cleared first so that the one entry counted below is certain to be the one added on the next
    // line.
    Host().ClearWarPartyAttackFocusList(h, kAI, ids[0]);
    Host().AddWarPartyAttackFocusType(h, kAI, ids[0], AI_FOCUS_BUILDING_TYPE, 1, -1, aifix::kBarracks);
    // Not deployed: an order does nothing.
    Host().AIWarPartyMoveToWaypoint(h, kAI, ids[0], 1, false, false, false);
  });
  // The -1 passed for the unit type must arrive in the entry as it is, next to the building type.
  WarParty* p = Find(ids[0]);
  ASSERT_EQ(p->focusList.Count(), 1u);
  EXPECT_EQ(p->focusList.Head()->value.type, AI_FOCUS_BUILDING_TYPE);
  EXPECT_EQ(p->focusList.Head()->value.player, 1);
  EXPECT_EQ(p->focusList.Head()->value.unitType, -1);
  EXPECT_EQ(p->focusList.Head()->value.buildingType, aifix::kBarracks);
  EXPECT_FALSE(p->queue.HasOrderOfType(WarPartyOrder::kMove));
  EXPECT_EQ(soldier->warPartyId, p->id);
  ai->latestEnemyRegion = &enemyRegion;
  Run([](uint32_t h) { Host().DeployWarPartyToLargestThreat(h, kAI, ids[0]); });
  EXPECT_TRUE(p->deployed);
  EXPECT_EQ(p->spec.targetRegion, &enemyRegion);
  // The target region alone could not show a second deployment to the largest threat, as it would
  // be the same region again; the count would rise.
  const uint32_t deploys = ai->warParties.DeployCount();
  Run([](uint32_t h) {
    Host().DeployWarPartyToLargestThreat(h, kAI, ids[0]);
    Host().DeployWarPartyToPosition(h, kAI, ids[0], 30, 40, 0);
  });
  EXPECT_EQ(ai->warParties.DeployCount(), deploys) << "a second deploy is ignored";
  EXPECT_EQ(p->spec.targetRegion, &enemyRegion);
  // Deleting goes further than disbanding: the members leave the game with the party, so the
  // soldier's handle finds nothing afterwards.
  Run([](uint32_t h) { Host().AIWarPartyDeleteWarParty(h, kAI, ids[0]); });
  EXPECT_EQ(Find(ids[0]), nullptr);
  EXPECT_EQ(GetUnitByHandle(soldier->GetHandle()), nullptr) << "deleting takes the members away";
  EXPECT_EQ(ScriptDiagnostics::Total(), 1u) << "only the dying unit, reported as gone";
}

// A point no unit can stand on, with no free passable point within reach:
// the party disbands and its id finds nothing. The passable point found is
// where the party's region is looked up.
TEST_F(ScriptAIExportsTest, DeployIntoDeepWater) {
  static Z_Vector asked;
  static bool passable;
  // Notes the point it was asked about and answers with the flag, so one service plays both the
  // hopeless point and the good one.
  AIServices::Get().makePassable = [](Z_Vector& point) {
    asked = point;
    return passable;
  };
  passable = false;
  static uint32_t id;
  id = Party(2, false);
  Run([](uint32_t h) { Host().DeployWarPartyToPosition(h, kAI, id, 60, 70, 0); });
  EXPECT_FLOAT_EQ(asked.x, 60.0f);
  EXPECT_FLOAT_EQ(asked.y, 70.0f);
  // The party was disbanded because no passable point was found. Its id now fails like an unknown
  // one, and the count below stays at 9.
  EXPECT_EQ(Find(id), nullptr);
  Run([](uint32_t h) {
    uint32_t count = 9;
    Host().AIWarPartyGetNumUnits(h, kAI, id, &count);
    EXPECT_EQ(count, 9u);
  });
  // At a waypoint, with w = 1.
  passable = true;
  id = Party(1, false);
  // Wiped so that the values checked next must come from the second deployment. The waypoint holds
  // three numbers; w = 1 has to be added on the way.
  asked = Z_Vector{};
  Run([](uint32_t h) { Host().DeployWarPartyToWayPoint(h, kAI, id, 1); });
  EXPECT_FLOAT_EQ(asked.x, 30.0f);
  EXPECT_FLOAT_EQ(asked.y, 40.0f);
  EXPECT_FLOAT_EQ(asked.w, 1.0f);
  // Neither the disbanding nor the query with the old id counts as a script error, so nothing is
  // reported.
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// Profile 0 is never changed; a custom profile is a named copy of it and
// the only one the setters reach.
TEST_F(ScriptAIExportsTest, OnlyACustomProfileIsEdited) {
  AIProfileList& list = AIProfileList::Instance();
  // A copy by value, as the entry in the list is the very thing the setters might change.
  const AIProfile builtIn = *list.GetProfile(0u);
  // The setters run while profile 0 is in use. They are ignored without a report, as the total of
  // 1 at the end of the test shows.
  Run([](uint32_t h) {
    Host().AIUseDefaultProfile(h, kAI);
    Host().AIProfileSetAggressivenessAlpha(h, kAI, 0.9f);
    Host().AIProfileSetDifficulty(h, kAI, 3);
    Host().AIProfileSetUsesHeroes(h, kAI, false);
  });
  EXPECT_EQ(ai->profileIndex, 0);
  EXPECT_EQ(list.GetProfile(0u)->aggressiveness, builtIn.aggressiveness);
  EXPECT_EQ(list.GetProfile(0u)->difficulty, builtIn.difficulty);
  EXPECT_EQ(list.GetProfile(0u)->usesHeroes, builtIn.usesHeroes);
  const uint32_t count = list.Count();
  Run([](uint32_t h) {
    Host().AIUseCustomProfile(h, kAI);
    Host().AIProfileSetAggressivenessAlpha(h, kAI, 0.9f);
    Host().AIProfileSetTacticsAlpha(h, kAI, 1.5f);
    Host().AIProfileSetScoutingAlpha(h, kAI, -2.0f);
    Host().AIProfileSetHarassmentAlpha(h, kAI, kNaN);
    Host().AIProfileSetDifficulty(h, kAI, 2);
    Host().AIProfileSetUsesBattleGear(h, kAI, false);
  });
  ASSERT_EQ(list.Count(), count + 1);
  // The copy is appended, so its index equals the old count, and that index is also in its name:
  // with 3 profiles before, it is number 3 and called UnNamed(3).
  EXPECT_EQ(ai->profileIndex, int32_t(count));
  const AIProfile& custom = *list.GetProfile(count);
  EXPECT_TRUE(custom.name.Equals(Z_String(("UnNamed(" + std::to_string(count) + ")").c_str())));
  EXPECT_FLOAT_EQ(custom.aggressiveness, 0.9f);
  EXPECT_FLOAT_EQ(custom.tactics, 1.0f) << "clamped";
  EXPECT_FLOAT_EQ(custom.scouting, 0.0f) << "clamped";
  EXPECT_FLOAT_EQ(custom.harassment, builtIn.harassment) << "not finite: refused";
  EXPECT_EQ(custom.difficulty, 2);
  EXPECT_EQ(custom.usesBattleGear, 0);
  EXPECT_EQ(custom.usesHeroes, builtIn.usesHeroes);
  EXPECT_EQ(list.GetProfile(0u)->aggressiveness, builtIn.aggressiveness);
  // The one report is for the NaN. Values out of range, such as 1.5 and -2, are pulled to 1 and 0
  // silently.
  EXPECT_EQ(ScriptDiagnostics::Total(), 1u);
}

// Each order export and each combination of its bools: the order queued,
// its flags, its mode (joined or replacing) and the scripted flag.
TEST_F(ScriptAIExportsTest, OrderTable) {
  // Static because the row functions are plain function pointers and cannot capture; they read the
  // party and its targets from here.
  static uint32_t id, enemy, building, object;
  id = Party(3, true);
  ASSERT_NE(Find(id), nullptr);
  ASSERT_TRUE(Find(id)->deployed);
  enemy = MakeUnit(aifix::kSoldier, 0, 120, 120)->GetHandle();
  building = MakeBuilding(aifix::kBarracks, 0, 140, 140)->GetHandle();
  Run([](uint32_t h) { object = Host().ObjectCreateObject(h, 0, 9, 160, 160, 0); });
  ASSERT_NE(object, kNone);
  using Export = void (*)(uint32_t, bool, bool, bool);
  struct Row {
    const char* name;
    Export call;
    int32_t type;
  };
  // The wrappers give the exports one signature: two flags, then whether the order joins the
  // queue. Several exports share an order type: guarding a unit or a building gives kGuardTarget,
  // guarding an object or a waypoint gives kGuardPosition.
  const Row rows[] = {
      {"Converge", [](uint32_t h, bool a, bool b, bool q) { Host().AIWarPartyConvergeWaypoint(h, kAI, id, 1, a, b, q); },
       WarPartyOrder::kConverge},
      {"Move", [](uint32_t h, bool a, bool b, bool q) { Host().AIWarPartyMoveToWaypoint(h, kAI, id, 1, a, b, q); },
       WarPartyOrder::kMove},
      {"AttackWithFocus",
       [](uint32_t h, bool a, bool b, bool q) { Host().AIWarPartyAttackWithFocus(h, kAI, id, 1, 12.0f, a, b, q); },
       WarPartyOrder::kAttackWithFocus},
      {"Patrol", [](uint32_t h, bool a, bool b, bool q) { Host().AIWarPartyPatrol(h, kAI, id, 1, a, b, q); },
       WarPartyOrder::kPatrol},
      {"GuardUnit", [](uint32_t h, bool a, bool b, bool q) { Host().AIWarPartyGuardUnit(h, kAI, id, enemy, a, b, q); },
       WarPartyOrder::kGuardTarget},
      {"GuardBuilding",
       [](uint32_t h, bool a, bool b, bool q) { Host().AIWarPartyGuardBuilding(h, kAI, id, building, a, b, q); },
       WarPartyOrder::kGuardTarget},
      {"GuardObject",
       [](uint32_t h, bool a, bool b, bool q) { Host().AIWarPartyGuardObject(h, kAI, id, object, a, b, q); },
       WarPartyOrder::kGuardPosition},
      {"GuardWaypoint",
       [](uint32_t h, bool a, bool b, bool q) { Host().AIWarPartyGuardWaypoint(h, kAI, id, 1, a, b, q); },
       WarPartyOrder::kGuardPosition},
      {"AttackUnit", [](uint32_t h, bool a, bool b, bool q) { Host().AIWarPartyAttackUnit(h, kAI, id, enemy, a, b, q); },
       WarPartyOrder::kAttackUnit},
      {"AttackBuilding",
       [](uint32_t h, bool a, bool b, bool q) { Host().AIWarPartyAttackBuilding(h, kAI, id, building, a, b, q); },
       WarPartyOrder::kAttackBuilding},
      {"AttackObject",
       [](uint32_t h, bool a, bool b, bool q) { Host().AIWarPartyAttackObject(h, kAI, id, object, a, b, q); },
       WarPartyOrder::kAttackObject},
      {"WaitForOrders", [](uint32_t h, bool, bool, bool q) { Host().AIWarPartyWaitForOrders(h, kAI, id, q); },
       WarPartyOrder::kWaitForOrders},
  };
  for (const Row& row : rows) {
    // The bits of the counter are the three bools, so 5 (binary 101) means the first flag and
    // queue. Eight rounds cover the combinations.
    for (int bits = 0; bits < 8; ++bits) {
      const bool a = bits & 1, b = bits & 2, queue = bits & 4;
      const bool flagged = row.type != WarPartyOrder::kWaitForOrders;
      // WaitForOrders takes only the queue bool, so it runs for 0 and 4 and the rounds that would
      // repeat them are skipped.
      if (!flagged && (a || b)) continue;
      static Export call;
      static bool args[3];
      call = row.call;
      args[0] = a, args[1] = b, args[2] = queue;
      // A known queue first: a script's order before the trailing wait. A
      // replacing order takes its place, a joining one comes after it.
      Run([](uint32_t h) {
        // Clearing leaves one plain wait, and the script's wait then goes in front of it. From
        // these two orders a replacing call gives new order and wait, size 2; a joining one gives
        // script's wait, new order and wait, size 3.
        Host().AIWarPartyClearOrders(h, kAI, id);
        Host().AIWarPartyWaitForOrders(h, kAI, id, false);
      });
      Run([](uint32_t h) { call(h, args[0], args[1], args[2]); });
      const std::vector<const WarPartyOrder*> orders = Orders(*Find(id));
      ASSERT_EQ(orders.size(), queue ? 3u : 2u) << row.name << " " << bits;
      EXPECT_EQ(orders.back()->type, WarPartyOrder::kWait);
      // Second from the end in both modes, because the plain wait stays last: index 0 of 2 when
      // replacing, index 1 of 3 when joining.
      const WarPartyOrder& o = *orders[orders.size() - 2];
      EXPECT_EQ(o.type, row.type) << row.name;
      EXPECT_EQ(o.flagA, flagged && a ? 1 : 0) << row.name << " " << bits;
      EXPECT_EQ(o.flagB, flagged && b ? 1 : 0) << row.name << " " << bits;
      EXPECT_EQ(o.scripted, 1) << row.name;
    }
  }
  Run([](uint32_t h) { Host().AIWarPartyAttackWithFocus(h, kAI, id, 1, 12.0f, false, false, false); });
  // Called without queueing, so the order stands at the front. Its position is waypoint 1, (30,
  // 40) with w filled in as 1, and its radius is the 12 passed.
  const WarPartyOrder& focus = *Orders(*Find(id)).front();
  EXPECT_FLOAT_EQ(focus.GetPosition().x, 30.0f);
  EXPECT_FLOAT_EQ(focus.GetPosition().w, 1.0f);
  EXPECT_FLOAT_EQ(focus.GetRadius(), 12.0f);
  // Clearing: one plain wait replaces everything, not the script's.
  Run([](uint32_t h) { Host().AIWarPartyClearOrders(h, kAI, id); });
  const std::vector<const WarPartyOrder*> cleared = Orders(*Find(id));
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_EQ(cleared[0]->type, WarPartyOrder::kWait);
  EXPECT_EQ(cleared[0]->scripted, 0);
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// The five mirrored switches: what the script last set comes back after a
// cinematic's neutrality, also when set while everybody is neutral; the
// others go straight to the AI player.
TEST_F(ScriptAIExportsTest, NeutralityHandsTheScriptsSwitchesBack) {
  // All on at first, so a switch found off later was turned off by a call in this test.
  for (int32_t s = 0; s < AIPlayer::kSwitchCount; ++s) ai->SetSwitch(AIPlayer::Switch(s), true);
  Run([](uint32_t h) {
    // Training is among the mirrored switches and expansion is not; setting both before the
    // neutrality shows that either way the script's value survives it.
    Host().EnableAITraining(h, kAI, false);
    Host().EnableAIExpansion(h, kAI, false);
    Host().MakeEveryoneNeutral(h);
    EXPECT_FALSE(Host().IsAIBuildingEnabled(h, kAI));
    EXPECT_FALSE(Host().IsAIFightingEnabled(h, kAI));
    // Set while everyone is neutral: the values must be remembered and appear once
    // RestoreAlliances runs, rather than being overwritten by the older ones.
    Host().EnableAIHarvesting(h, kAI, false);
    Host().EnableAIWorkerFighting(h, kAI, true);
    Host().RestoreAlliances(h);
    EXPECT_TRUE(Host().IsAIBuildingEnabled(h, kAI));
    EXPECT_TRUE(Host().IsAIFightingEnabled(h, kAI));
    EXPECT_FALSE(Host().IsAITrainingEnabled(h, kAI));
    EXPECT_FALSE(Host().IsAIHarvestingEnabled(h, kAI));
    EXPECT_TRUE(Host().IsAIWorkerFightingEnabled(h, kAI));
    EXPECT_FALSE(Host().IsAIExpansionEnabled(h, kAI));
    EXPECT_TRUE(Host().IsAIArmageddonEnabled(h, kAI));
    // These three have no mirror, so the change must be visible in the AI player at once.
    Host().EnableAIFreeUnitDefense(h, kAI, false);
    Host().EnableAIBattleGearUsage(h, kAI, false);
    Host().EnableAIArmageddon(h, kAI, false);
    EXPECT_FALSE(Host().IsAIFreeUnitDefenseEnabled(h, kAI));
    EXPECT_FALSE(Host().IsAIBattleGearUsageEnabled(h, kAI));
    EXPECT_FALSE(Host().IsAIArmageddonEnabled(h, kAI));
  });
  // The first index picks the switch, the second the player. The mirror holds what the script last
  // asked for: training off, and building on although the neutrality had switched it off
  // meanwhile.
  EXPECT_EQ(iface.SavedAISwitches(2)[kAI], 0) << "training";
  EXPECT_EQ(iface.SavedAISwitches(0)[kAI], 1) << "building";
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// Training permissions for one computer player or every one; building limits
// and per-party maxima.
TEST_F(ScriptAIExportsTest, TrainingLimitsAndMaxima) {
  // A second AI player, in slot 8, tells a change for one player from a change for all. The slot
  // is made an active computer before AddAI is called.
  PlayerManager::players[8].active = 1;
  PlayerManager::players[8].computer = 1;
  ASSERT_TRUE(AIManager::AddAI(8));
  Run([](uint32_t h) {
    Host().EnableAIUnitTraining(h, kAI, aifix::kArcher, false);
    // Here -1 as the player means every computer player, so both lose the healer, while the archer
    // is barred for slot 2 alone.
    Host().EnableAIUnitTraining(h, -1, aifix::kHealer, false);
    Host().LimitAIBuildings(h, kAI, aifix::kTower, 2);
    Host().AISetMaxNumUnitsOfTypePerParty(h, kAI, aifix::kSoldier, 3);
  });
  EXPECT_FALSE(ai->MayTrainUnitType(aifix::kArcher));
  EXPECT_TRUE(AIManager::GetAIPlayer(8)->MayTrainUnitType(aifix::kArcher));
  EXPECT_FALSE(ai->MayTrainUnitType(aifix::kHealer));
  EXPECT_FALSE(AIManager::GetAIPlayer(8)->MayTrainUnitType(aifix::kHealer));
  EXPECT_EQ(BuildingManager::GetBuildingLimit(kAI, aifix::kTower), 2);
  EXPECT_EQ(ai->warParties.GetMaxUnitsPerParty(aifix::kSoldier), 3u);
  Run([](uint32_t h) {
    Host().ResetAIBuildingsDefault(h, kAI);
    Host().AIResetMaxNumUnitsOfTypePerParty(h, kAI);
  });
  EXPECT_EQ(BuildingManager::GetBuildingLimit(kAI, aifix::kTower), 4) << "the type's default";
  EXPECT_NE(ai->warParties.GetMaxUnitsPerParty(aifix::kSoldier), 3u);
  EXPECT_EQ(ScriptDiagnostics::Total(), 0u);
}

// The war-party events with real parties: a disbanded party, a completed
// order, and the average health (a divisor of 0 answers 0).
TEST_F(ScriptAIExportsTest, WarPartyEvents) {
  static std::vector<std::vector<uint32_t>> calls;
  // The list is static and would keep calls from an earlier run of the test.
  calls.clear();
  iface.SetEventFunction([](ScriptInterfaceRef*, uint32_t type, uint32_t a, uint32_t b) {
    calls.push_back({type, a, b});
  });
  static uint32_t gone, ordered, healthy;
  ordered = Party(2, true);
  healthy = Party(2, true);
  gone = Party(1, false);
  Run([](uint32_t h) {
    Host().RegisterAIWarPartyDisbanded(h, kAI, gone);
    Host().AIWarPartyMoveToWaypoint(h, kAI, ordered, 0, false, false, false);
    Host().RegisterAIWarPartyHasCompletedOrder(h, kAI, ordered, WarPartyOrder::kMove);
    // The arguments after the party are a divisor, a threshold and a comparison. With divisor 0
    // the average is taken as 0, which is below 0.5, so this fires at the first update; two
    // healthy soldiers over divisor 2 give 1 and do not.
    Host().RegisterAIWarPartyAverageHealthReached(h, kAI, healthy, 0, 0.5f, 1);  // 0 < 0.5
    Host().RegisterAIWarPartyAverageHealthReached(h, kAI, healthy, 2, 0.5f, 1);  // 1 < 0.5: not yet
    Host().RegisterAIWarPartyDisbanded(h, kHuman, 0);                             // dropped
  });
  iface.UpdateEvents();
  // The threshold reaches the script as a whole percentage: 0.5 becomes 50.
  EXPECT_EQ(calls, (std::vector<std::vector<uint32_t>>{{85, healthy, 50}}));
  // Five were registered; the human player's was never kept and the one that fired is gone, which
  // leaves three.
  EXPECT_EQ(iface.EventCount(), 3u);
  calls.clear();
  Find(gone)->Disband();
  // An order counts as completed once none of its type is left in the queue, so removing it is
  // enough and the party need not walk.
  Find(ordered)->queue.DropOrdersOfType(WarPartyOrder::kMove);
  iface.UpdateEvents();
  // The arguments differ by event: 77 gives the player and the party, 84 the party and the order
  // type. The calls come in the order of registration.
  EXPECT_EQ(calls, (std::vector<std::vector<uint32_t>>{{77, kAI, gone}, {84, ordered, WarPartyOrder::kMove}}));
  EXPECT_EQ(iface.EventCount(), 1u);
}

// Each refused argument is reported once and changes nothing.
TEST_F(ScriptAIExportsTest, BadArgumentsAreRefusedAndReported) {
  static uint32_t id;
  // Deployed, since an undeployed party ignores orders and the bad radius would then not be
  // reached as the reason for refusal.
  id = Party(2, true);
  ai->SetUnitTypeTraining(aifix::kSoldier, true);
  const uint32_t ordersBefore = Find(id)->queue.orders.Count();
  const uint32_t focusBefore = Find(id)->focusList.Count();
  const uint32_t profiles = AIProfileList::Instance().Count();
  using Call = void (*)(uint32_t);
  // Where a range has two ends both are tried: -1 and 4 for the difficulty, -1 and 41 for a
  // building type, -1 and 28 for a focus type. A player of -1 is fine for EnableAIUnitTraining,
  // whose second row fails on the unit type, but is refused by EnableAIBuilding.
  const Call calls[] = {
      [](uint32_t h) { Host().EnableAIUnitTraining(h, kAI, 85, false); },
      [](uint32_t h) { Host().EnableAIUnitTraining(h, -1, -1, false); },
      [](uint32_t h) { Host().AISetMaxNumUnitsOfTypePerParty(h, kAI, 85, 1); },
      [](uint32_t h) { Host().LimitAIBuildings(h, kAI, 41, 1); },
      [](uint32_t h) { Host().LimitAIBuildings(h, kAI, -1, 1); },
      [](uint32_t h) { Host().AddWarPartyAttackFocusType(h, kAI, id, 28, 0, -1, -1); },
      [](uint32_t h) { Host().AddWarPartyAttackFocusType(h, kAI, id, 12, 0, 85, -1); },
      [](uint32_t h) { Host().AddWarPartyAttackFocusType(h, kAI, id, 13, 0, -1, 41); },
      [](uint32_t h) { Host().AddWarPartyAttackFocusType(h, kAI, id, -1, 0, -1, -1); },
      [](uint32_t h) { Host().AIProfileSetDifficulty(h, kAI, 4); },
      [](uint32_t h) { Host().AIProfileSetDifficulty(h, kAI, -1); },
      [](uint32_t h) { Host().AIProfileSetTacticsAlpha(h, kAI, std::numeric_limits<float>::infinity()); },
      [](uint32_t h) { Host().DeployWarPartyToPosition(h, kAI, id, kNaN, 0, 0); },
      [](uint32_t h) { Host().AIWarPartyAttackWithFocus(h, kAI, id, 1, kNaN, false, false, false); },
      [](uint32_t h) { Host().AIWarPartyAttackWithFocus(h, kAI, id, 1, -1.0f, false, false, false); },
      [](uint32_t h) { Host().EnableAIBuilding(h, 10, false); },
      [](uint32_t h) { Host().EnableAIBuilding(h, -1, false); },
      [](uint32_t h) { Host().ForceAIUpdate(h, 11); },
      [](uint32_t h) { Host().AIUseCustomProfile(h, 12); },
  };
  uint32_t expected = 0;
  for (const Call call : calls) {
    static Call current;
    current = call;
    Run([](uint32_t h) { current(h); });
    // The total is never reset in the loop, so it must grow by exactly one per call; a silent or a
    // double report fails at its own row. By the time the message is built expected has been
    // raised, so expected - 1 is the row's index from 0.
    EXPECT_EQ(ScriptDiagnostics::Total(), ++expected) << expected - 1;
  }
  // Compared with the counts taken before the loop: the refused calls left no order, focus entry
  // or profile behind, and the party is still deployed.
  EXPECT_EQ(Find(id)->queue.orders.Count(), ordersBefore);
  EXPECT_EQ(Find(id)->focusList.Count(), focusBefore);
  EXPECT_TRUE(Find(id)->deployed);
  EXPECT_TRUE(ai->MayTrainUnitType(aifix::kSoldier));
  EXPECT_EQ(AIProfileList::Instance().Count(), profiles);
}

}  // namespace ai_exports_test
