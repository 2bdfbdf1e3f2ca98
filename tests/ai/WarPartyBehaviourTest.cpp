// Deployed war parties acting on their own: the assault's march and attack,
// scripts taking over, leaderless parties, flank children, scouts, settlers
// and place-of-power parties, and the choice of places of power.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "ai/AIProfileList.h"
#include "ai/AIServices.h"
#include "ai/WarPartyManager.h"
#include "ai/warparty/WarParty.h"
#include "ai/warparty/WarPartyOrderPool.h"
#include "pathing/Formation.h"
#include "pathing/UnitGroup.h"
#include "scene/HandleLookups.h"
#include "tests/ai/AIQueryFixture.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderPool.h"

namespace {

using namespace aifix;

uint32_t g_behaviourNow = 0;
int32_t g_behaviourGameType = 0;

class Behaviours : public World {
 protected:
  void AdjustDatabase(kit::KitDatabase& db) override {
    // Archers rank below 0: a party of archers has no leader.
    db.At<24>(kArcher).leaderRank = -1;
    db.At<24>(kSoldier).leaderRank = 1;
    db.At<31>(0).placeOfPowerHoldSeconds = 60;
  }
  void SetUp() override {
    World::SetUp();
    ASSERT_TRUE(WarPartyOrderPool::CreatePools());
    AIProfileList::Instance().Build();
    for (int32_t p : {0, 1, 2, 3}) PlayerManager::players[p].active = 1;
    PlayerManager::players[2].computer = 1;
    PlayerManager::players[2].startPosition = Z_Vector{100.0f, 100.0f, 0.0f, 1.0f};
    ASSERT_TRUE(AIManager::Create());
    ASSERT_TRUE(AIManager::AddAI(2));
    ai = AIManager::GetAIPlayer(2);
    g_behaviourNow = 1000;
    g_behaviourGameType = 0;
    AIServices& s = AIServices::Get();
    s.gameTime = [] { return g_behaviourNow; };
    s.gameType = [] { return g_behaviourGameType; };
    s.isPointReachable = [](const Z_Vector&, const Z_Vector&) { return true; };
    s.freeSpotNear = [](const Unit&, const Z_Vector& centre, Z_Vector& out) {
      out = centre;
      return true;
    };
    s.makePassable = [](Z_Vector&) { return true; };
    enemyRegion.position = P(300.0f, 100.0f);
  }
  void TearDown() override {
    AIManager::Destroy();
    WarPartyOrderPool::FreePools();
    AIProfileList::Instance().Build();
    World::TearDown();
  }
  WarPartyManager& Manager() { return ai->warParties; }
  static Z_Vector P(float x, float y) { return Z_Vector{x, y, 0.0f, 1.0f}; }
  // A deployed party of n units of the type at (200 + 2i, 100) aimed at
  // the enemy region.
  WarParty* Deployed(uint32_t n, int32_t partyType, int32_t unitType = kSoldier) {
    ai->latestEnemyRegion = &enemyRegion;
    WarParty* p = Manager().Create();
    p->spec.type = partyType;
    for (uint32_t i = 0; i < n; ++i) p->AddUnit(*MakeUnit(unitType, 2, 200.0f + 2.0f * float(i), 100.0f));
    p->Deploy(true, g_behaviourNow);
    p->spec.targetRegion = &enemyRegion;
    return p;
  }
  static std::vector<int32_t> OrderTypes(const WarParty& p) {
    std::vector<int32_t> out;
    for (auto* n = p.queue.orders.Head(); n; n = n->next) out.push_back(n->value->type);
    return out;
  }
  // A place of power on a hall at the point, held by the player (-1 none).
  AIPlaceOfPowerEntry& Place(float x, float y, int32_t holder) {
    Building* b = MakeBuilding(kHall, holder < 0 ? 9 : holder, x, y);
    EXPECT_NE(b, nullptr);
    AIPlaceOfPowerEntry e;
    e.building = b->handle;
    e.controller = holder;
    ai->mapAnalysis.PlacesOfPower().push_back(e);
    return ai->mapAnalysis.PlacesOfPower().back();
  }
  // The points of a unit's move orders, in queue order.
  static std::vector<float> MoveXs(const Unit& u) {
    std::vector<float> out;
    for (auto* n = u.orderController.Orders().Head(); n; n = n->next)
      if (n->value->type == 4) out.push_back(n->value->GetDataX());
    return out;
  }
  std::vector<Unit*> Members(const WarParty& p) {
    std::vector<Unit*> out;
    for (auto* m = p.members.Head(); m; m = m->next) out.push_back(GetUnitByHandle(m->value.unit));
    return out;
  }

  AIPlayer* ai = nullptr;
  AIRegionRecord enemyRegion;
};

TEST_F(Behaviours, AMarchingAssaultMarchesInStepsAndAttacksAtOnceWhenShotAt) {
  WarParty* p = Deployed(3, 0);
  p->spec.behaviourState = 3;
  for (int i = 0; i < 7; ++i) {
    WarPartyRouteWaypoint w;
    w.position = P(210.0f + 10.0f * float(i), 100.0f);
    p->route.AddTail(w);
  }
  // Not fighting: five moves (the first replacing), then a gather.
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(OrderTypes(*p), (std::vector<int32_t>{2, 2, 2, 2, 2, 8, 0}));
  EXPECT_EQ(p->route.Count(), 2u);
  EXPECT_EQ(p->spec.behaviourState, 3);
  // Shot at: the attack replaces the march, and the state becomes 5.
  Unit* enemy = MakeUnit(kSoldier, 3, 206.0f, 100.0f);
  UnitOrderPool::IssueAttackUnit(p->Leader(), enemy->handle, 0, 1, 1, 0);
  ASSERT_TRUE(p->IsFighting());
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->spec.behaviourState, 5);
  EXPECT_EQ(OrderTypes(*p), (std::vector<int32_t>{WarPartyOrder::kAttackWithFocus, 0}));
  EXPECT_EQ(p->queue.orders.Head()->value->scripted, 0);
  EXPECT_EQ(p->route.Count(), 2u);
}

TEST_F(Behaviours, AScriptedFrontOrderStopsTheBehaviour) {
  WarParty* p = Deployed(2, 0);
  WarPartyOrderPool::IssueMove(*p, P(250.0f, 100.0f), 0, 1, 1, 1);
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->spec.behaviourState, -1);
  EXPECT_EQ(OrderTypes(*p), (std::vector<int32_t>{WarPartyOrder::kMove, 0}));
  // The same order from the party itself leaves the behaviour free to run.
  WarPartyOrderPool::IssueMove(*p, P(250.0f, 100.0f), 0, 1, 1, 0);
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->spec.behaviourState, 0);
}

TEST_F(Behaviours, AnIdleAssaultConvergesSetsOffAndPlansItsApproach) {
  WarParty* p = Deployed(2, 0);
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->spec.behaviourState, 1);
  EXPECT_EQ(OrderTypes(*p), (std::vector<int32_t>{WarPartyOrder::kConverge, 0}));
  // Busy converging: nothing moves on.
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->spec.behaviourState, 1);
  p->queue.Activate(*p, g_behaviourNow);
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->spec.behaviourState, 2);
}

// A raid (the demo's war-party type 3) runs its own states once its members
// stand idle: it converges and sets off, marches its route in steps and
// splits at its end, attacks its target region, merges and looks for the
// next target; shot at on the march it attacks at once.
TEST_F(Behaviours, ARaidOfIdleMembersGoesThroughItsStatesToItsAttack) {
  WarParty* p = Deployed(2, 3);
  ASSERT_EQ(p->GetPrimaryBehaviour(), 10);
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->spec.behaviourState, 7);
  EXPECT_EQ(OrderTypes(*p), (std::vector<int32_t>{WarPartyOrder::kConverge, 0}));
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->spec.behaviourState, 7) << "busy converging";
  p->queue.CompleteFront(false);
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->spec.behaviourState, 8);
  // Marching: five moves and a gather, then the rest, then the split.
  p->spec.behaviourState = 9;
  for (int i = 0; i < 7; ++i) {
    WarPartyRouteWaypoint w;
    w.position = P(210.0f + 10.0f * float(i), 100.0f);
    p->route.AddTail(w);
  }
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(OrderTypes(*p), (std::vector<int32_t>{2, 2, 2, 2, 2, 8, 0}));
  EXPECT_EQ(p->spec.behaviourState, 9);
  while (p->IsBusy()) p->queue.CompleteFront(false);
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->route.Count(), 0u);
  EXPECT_EQ(p->spec.behaviourState, 9);
  while (p->IsBusy()) p->queue.CompleteFront(false);
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->spec.behaviourState, 10) << "the route's end splits the party";
  // Its own attack: at the target region's centre, then the merge.
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->spec.behaviourState, 11);
  ASSERT_EQ(OrderTypes(*p), (std::vector<int32_t>{WarPartyOrder::kAttackWithFocus, 0}));
  EXPECT_EQ(p->queue.orders.Head()->value->scripted, 0);
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->spec.behaviourState, 11) << "busy attacking";
  p->queue.CompleteFront(false);
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->spec.behaviourState, 6);
  EXPECT_EQ(p->spec.targetRegion, nullptr);
  // Shot at while marching: the attack replaces the march.
  p->spec.targetRegion = &enemyRegion;
  p->spec.behaviourState = 9;
  WarPartyRouteWaypoint w;
  w.position = P(260.0f, 100.0f);
  p->route.AddTail(w);
  Unit* enemy = MakeUnit(kSoldier, 3, 206.0f, 100.0f);
  UnitOrderPool::IssueAttackUnit(p->Leader(), enemy->handle, 0, 1, 1, 0);
  ASSERT_TRUE(p->IsFighting());
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->spec.behaviourState, 11);
  EXPECT_EQ(OrderTypes(*p), (std::vector<int32_t>{WarPartyOrder::kAttackWithFocus, 0}));
}

TEST_F(Behaviours, ALeaderlessPartyStaysWhereItIs) {
  WarParty* p = Deployed(3, 0, kArcher);
  ASSERT_EQ(p->Leader(), nullptr);
  for (int32_t state : {0, 2}) {
    p->spec.behaviourState = state;
    p->RunBehaviour(g_behaviourNow);
    EXPECT_EQ(p->spec.behaviourState, state);
    EXPECT_EQ(OrderTypes(*p), (std::vector<int32_t>{WarPartyOrder::kWait}));
  }
  // Without a target region the search for one reads no leader either.
  p->spec.targetRegion = nullptr;
  p->spec.behaviourState = 0;
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->spec.behaviourState, 0);
  EXPECT_EQ(p->spec.targetRegion, nullptr);
}

TEST_F(Behaviours, FlankChildrenAttackWhenTheParentIsEngagedAndMergeBack) {
  WarParty* p = Deployed(2, 1);  // assault with a flank
  for (int i = 0; i < 2; ++i) {
    Unit* u = MakeUnit(kSoldier, 2, 220.0f + float(i), 100.0f);
    p->members.AddTail(WarPartyMember{u->handle, object_handle::kNone, kSoldier, 8});
    u->warPartyId = p->id;
  }
  const Z_Vector point = P(260.0f, 150.0f);
  p->SplitAt(8, 7, &point, 1);
  ASSERT_EQ(p->children.Count(), 1u);
  WarParty* child = p->children.Head()->value;
  child->Deploy(true, g_behaviourNow);
  child->spec.behaviourState = 20;
  // The parent still marches: the child waits at its flank point.
  p->spec.behaviourState = 3;
  child->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(child->spec.behaviourState, 20);
  // The parent at the target: both attack.
  p->spec.behaviourState = 4;
  EXPECT_TRUE(p->IsEngaged());
  child->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(child->spec.behaviourState, 21);
  EXPECT_EQ(OrderTypes(*child), (std::vector<int32_t>{WarPartyOrder::kAttackWithFocus, 0}));
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->spec.behaviourState, 5);
  // While the attacks run the parent waits; then the child merges back.
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->children.Count(), 1u);
  p->queue.Activate(*p, g_behaviourNow);
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->children.Count(), 1u);  // the child still attacks
  child->queue.Activate(*child, g_behaviourNow);
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->children.Count(), 0u);
  EXPECT_TRUE(child->free);
  EXPECT_EQ(p->members.Count(), 4u);
  EXPECT_EQ(p->spec.behaviourState, 0);
  EXPECT_EQ(p->spec.targetRegion, nullptr);
}

TEST_F(Behaviours, ScoutsShareThePointsOrThePointsShareTheScouts) {
  Place(400.0f, 100.0f, -1);
  Place(100.0f, 400.0f, -1);
  // How scouts and points are shared: 5 on 2 points go as groups of 2 and
  // 3; 2 on 5 points take 2 and 3 points; one each when they match.
  std::vector<uint32_t> shares;
  WarParty::ShareScouting(5, 2, shares);
  EXPECT_EQ(shares, (std::vector<uint32_t>{2, 3}));
  WarParty::ShareScouting(2, 5, shares);
  EXPECT_EQ(shares, (std::vector<uint32_t>{2, 3}));
  WarParty::ShareScouting(3, 3, shares);
  EXPECT_EQ(shares, (std::vector<uint32_t>{1, 1, 1}));
  WarParty::ShareScouting(7, 3, shares);
  EXPECT_EQ(shares, (std::vector<uint32_t>{2, 2, 3}));
  WarParty::ShareScouting(0, 3, shares);
  EXPECT_TRUE(shares.empty());
  // Five scouts set off as two groups, of 2 and 3, each to its own point.
  ASSERT_TRUE(UnitGroup::Init());
  WarParty* five = Deployed(5, 11);
  five->spec.behaviourState = 31;
  five->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(five->spec.behaviourState, 32);
  // Each formation's members walk to one point, the two formations to two.
  std::map<const Formation*, std::set<float>> goals;
  for (Unit* u : Members(*five)) {
    const Formation* f = UnitGroup::GetEntryObject(u->groupEntry);
    ASSERT_NE(f, nullptr);
    const UnitOrder* first = u->orderController.Orders().Head() ? u->orderController.Orders().Head()->value : nullptr;
    ASSERT_NE(first, nullptr);
    goals[f].insert(first->GetDataX());
  }
  std::vector<uint32_t> sizes;
  std::set<float> points;
  for (const auto& [f, xs] : goals) {
    sizes.push_back(f->members.Count());
    EXPECT_EQ(xs.size(), 1u);
    points.insert(*xs.begin());
  }
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(points, (std::set<float>{100.0f, 400.0f}));
  UnitGroup::Shutdown();
  Manager().Reset();
  // Two scouts on five points: 2 and 3 moves, the later ones queued.
  Place(300.0f, 300.0f, -1);
  Place(50.0f, 50.0f, -1);
  Place(450.0f, 450.0f, -1);
  WarParty* two = Deployed(2, 11);
  two->spec.behaviourState = 31;
  two->RunBehaviour(g_behaviourNow);
  std::vector<Unit*> units = Members(*two);
  EXPECT_EQ(MoveXs(*units[0]).size(), 2u);
  EXPECT_EQ(MoveXs(*units[1]).size(), 3u);
  // Once every scout stands idle the party ends.
  for (Unit* u : units) u->orderController.Init(u);
  two->RunBehaviour(g_behaviourNow);
  EXPECT_TRUE(two->free);
}

TEST_F(Behaviours, AScoutPartyWithoutLiveMembersDisbands) {
  Place(400.0f, 100.0f, -1);
  WarParty* p = Deployed(2, 11);
  p->spec.behaviourState = 31;
  for (Unit* u : Members(*p)) UnitManager::DestroyUnit(u);
  p->RunBehaviour(g_behaviourNow);
  EXPECT_TRUE(p->free);
}

TEST_F(Behaviours, ACaptureInGameTypeThreeHoldsUntilTheHoldTime) {
  g_behaviourGameType = 3;
  Place(300.0f, 100.0f, 2);
  WarParty* p = Deployed(2, 12);
  p->spec.secondRegion = &enemyRegion;
  p->spec.behaviourState = 37;
  p->siteTimer = 0;
  g_behaviourNow = 59999;
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->spec.behaviourState, 37);
  g_behaviourNow = 60000;
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->spec.behaviourState, 33);
  // Elsewhere a held place sends the party on at once.
  g_behaviourGameType = 0;
  g_behaviourNow = 2000;
  p->spec.behaviourState = 37;
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->spec.behaviourState, 33);
}

TEST_F(Behaviours, ACaptureOfAnOpenPlaceCallsTheFarMembersIn) {
  AIPlaceOfPowerEntry& e = Place(300.0f, 100.0f, -1);
  (void)e;
  WarParty* p = Deployed(2, 12);
  p->spec.secondRegion = &enemyRegion;
  p->spec.behaviourState = 37;
  p->siteTimer = 77;
  p->RunBehaviour(g_behaviourNow);
  EXPECT_EQ(p->spec.behaviourState, 37);
  EXPECT_EQ(p->siteTimer, 0u);
  for (Unit* u : Members(*p)) EXPECT_EQ(MoveXs(*u), (std::vector<float>{300.0f}));
}

TEST_F(Behaviours, SettlingAddsTheBaseAndReBasesTheMembers) {
  AIMapAnalysisStored stored;
  stored.playerIndex = 2;
  AIMapAnalysisStored::Site site;
  site.site.index = 0;
  site.site.position = P(350.0f, 350.0f);
  stored.sites.push_back(site);
  ASSERT_TRUE(ai->mapAnalysis.Restore(*ai, stored, 1));
  WarParty* p = Deployed(2, 13);
  p->strategySnapshot[4] = 0;
  p->spec.behaviourState = 17;
  const std::vector<Unit*> units = Members(*p);
  const uint32_t bases = ai->BaseCount();
  p->RunBehaviour(g_behaviourNow);
  EXPECT_TRUE(p->free);
  EXPECT_EQ(ai->BaseCount(), bases + 1);
  EXPECT_NE(ai->FindBase(0), nullptr);
  for (Unit* u : units) EXPECT_EQ(u->baseId, 0);
  // An expansion target naming no site leaves the units to the home base.
  WarParty* q = Deployed(2, 13);
  q->strategySnapshot[4] = 7;
  q->spec.behaviourState = 17;
  for (Unit* u : Members(*q)) u->baseId = 3;
  const std::vector<Unit*> others = Members(*q);
  q->RunBehaviour(g_behaviourNow);
  EXPECT_TRUE(q->free);
  EXPECT_EQ(ai->BaseCount(), bases + 1);
  for (Unit* u : others) EXPECT_EQ(u->baseId, -1);
}

TEST_F(Behaviours, SiteChoiceWithEveryCandidateAtTheBase) {
  ai->basePosition = P(150.0f, 150.0f);
  Place(150.0f, 150.0f, -1);
  Place(150.0f, 150.0f, 3);
  Z_Vector at;
  AIPlaceOfPowerEntry* site = WarParty::ChooseSite(*ai, false, nullptr, &at);
  ASSERT_NE(site, nullptr);
  // The unowned one weighs 2 against the owned one's 2 (nobody near): the
  // first in order wins the tie.
  EXPECT_EQ(site->controller, -1);
  EXPECT_EQ(at.x, 150.0f);
  // Held by the player itself: only the choice of held sites sees it.
  ai->mapAnalysis.PlacesOfPower().clear();
  Place(150.0f, 150.0f, 2);
  EXPECT_EQ(WarParty::ChooseSite(*ai, false, nullptr, nullptr), nullptr);
  EXPECT_NE(WarParty::ChooseSite(*ai, true, nullptr, nullptr), nullptr);
  EXPECT_NE(WarParty::ChooseHeldSite(*ai, nullptr), nullptr);
}

}  // namespace
