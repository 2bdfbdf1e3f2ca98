// War parties: the manager's pool and walk, gathering and deploying, heroes,
// splitting and merging, the history, the order and action queues and the
// orders' steps that give the members unit orders.
#include <gtest/gtest.h>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "ai/AIProfileList.h"
#include "ai/AIServices.h"
#include "ai/WarPartyManager.h"
#include "ai/warparty/AIActivity.h"
#include "ai/warparty/WarParty.h"
#include "ai/warparty/WarPartyActionPool.h"
#include "ai/warparty/WarPartyOrderPool.h"
#include "scene/HandleLookups.h"
#include "tests/ai/AIQueryFixture.h"
#include "units/UnitOrder2.h"

namespace {

using namespace aifix;

uint32_t g_now = 0;
// Points with this x cannot be reached (or left).
float g_blockedX = -1.0f;

class Parties : public World {
 protected:
  void AdjustDatabase(kit::KitDatabase& db) override { db.At<24>(kSoldier).populationCost = 1; }
  void SetUp() override {
    World::SetUp();
    ASSERT_TRUE(WarPartyOrderPool::CreatePools());
    AIProfileList::Instance().Build();
    for (int32_t p : {0, 1, 2, 3}) PlayerManager::players[p].active = 1;
    PlayerManager::players[2].computer = 1;
    PlayerManager::players[2].startPosition = Z_Vector{100.0f, 100.0f, 0.0f, 1.0f};
    PlayerManager::players[2].populationUsed = 20;
    ASSERT_TRUE(AIManager::Create());
    ASSERT_TRUE(AIManager::AddAI(2));
    ai = AIManager::GetAIPlayer(2);
    g_now = 1000;
    g_blockedX = -1.0f;
    AIServices& s = AIServices::Get();
    s.gameTime = [] { return g_now; };
    s.isPointReachable = [](const Z_Vector& from, const Z_Vector& to) {
      return from.x != g_blockedX && to.x != g_blockedX;
    };
    // The spot next to a point is the point itself.
    s.freeSpotNear = [](const Unit&, const Z_Vector& centre, Z_Vector& out) {
      out = centre;
      return true;
    };
    s.makePassable = [](Z_Vector&) { return true; };
  }
  void TearDown() override {
    AIManager::Destroy();
    WarPartyOrderPool::FreePools();
    AIProfileList::Instance().Build();
    World::TearDown();
  }

  WarPartyManager& Manager() { return ai->warParties; }
  // A gathering party of the type.
  WarParty* Party(int32_t type = 0) {
    WarParty* p = Manager().Create();
    if (p) p->spec.type = type;
    return p;
  }
  Unit* Soldier(float x, float y = 100.0f, int32_t type = kSoldier) { return MakeUnit(type, 2, x, y); }
  // A deployed party of n soldiers at (200 + 2i, 100), with a known enemy
  // region so that the deploy runs no nested update.
  WarParty* Deployed(uint32_t n, int32_t type = 0) {
    ai->latestEnemyRegion = &enemyRegion;
    WarParty* p = Party(type);
    for (uint32_t i = 0; i < n; ++i) p->AddUnit(*Soldier(200.0f + 2.0f * float(i)));
    p->Deploy(true, g_now);
    return p;
  }
  static std::vector<int32_t> OrderTypes(const WarParty& p) {
    std::vector<int32_t> out;
    for (auto* n = p.queue.orders.Head(); n; n = n->next) out.push_back(n->value->type);
    return out;
  }
  static std::vector<int32_t> ActionTypes(const WarParty& p) {
    std::vector<int32_t> out;
    for (auto* n = p.queue.actions.Head(); n; n = n->next) out.push_back(n->value->type);
    return out;
  }
  static Z_Vector P(float x, float y) { return Z_Vector{x, y, 0.0f, 1.0f}; }
  // The unit's front order is a move to the point.
  static bool MovesTo(const Unit& u, const Z_Vector& p) {
    const UnitOrder* o = u.orderController.GetFrontOrder();
    return o && o->type == 4 && o->GetDataX() == p.x && o->GetDataY() == p.y;
  }

  AIPlayer* ai = nullptr;
  AIRegionRecord enemyRegion;
};

// ---------------------------------------------------------------- manager ---

TEST_F(Parties, SixteenInUseRefuseAnotherAndADoubleReleaseFreesNothingTwice) {
  std::vector<WarParty*> all;
  for (int32_t i = 0; i < 16; ++i) {
    WarParty* p = Party();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->id, i);
    EXPECT_EQ(p->deadline, g_now + 120000u);
    all.push_back(p);
  }
  EXPECT_EQ(Manager().Create(), nullptr);
  EXPECT_EQ(Manager().ActiveCount(), 16u);
  EXPECT_FALSE(Manager().CanCreate());
  EXPECT_EQ(Manager().FindWarParty(5), all[5]);
  // A party released twice goes back once: one create succeeds, not two.
  Manager().Release(*all[3]);
  Manager().Release(*all[3]);
  EXPECT_EQ(Manager().FindWarParty(3), nullptr);
  EXPECT_NE(Manager().Create(), nullptr);
  EXPECT_EQ(Manager().Create(), nullptr);
  // Saved games restore by index: out of range or in use gives nothing.
  EXPECT_EQ(Manager().TakeForLoad(16, g_now), nullptr);
  EXPECT_EQ(Manager().TakeForLoad(-1, g_now), nullptr);
  EXPECT_EQ(Manager().TakeForLoad(4, g_now), nullptr);
  Manager().Release(*all[4]);
  EXPECT_EQ(Manager().TakeForLoad(4, g_now), all[4]);
  EXPECT_EQ(Manager().FindWarParty(4), all[4]);
}

TEST_F(Parties, TheRestoredParentLinksMustFormAForest) {
  const int32_t none[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int32_t links[16];
  std::copy(none, none + 16, links);
  links[1] = 0;
  links[2] = 1;
  EXPECT_TRUE(WarPartyManager::IsForest(links));
  links[0] = 2;  // 0 -> 2 -> 1 -> 0
  EXPECT_FALSE(WarPartyManager::IsForest(links));
  std::copy(none, none + 16, links);
  links[5] = 5;
  EXPECT_FALSE(WarPartyManager::IsForest(links));
  links[5] = 16;
  EXPECT_FALSE(WarPartyManager::IsForest(links));
  EXPECT_TRUE(WarPartyOrder::IsValidType(false, 11));
  EXPECT_FALSE(WarPartyOrder::IsValidType(false, 12));
  EXPECT_TRUE(WarPartyOrder::IsValidType(true, 9));
  EXPECT_FALSE(WarPartyOrder::IsValidType(true, 10));
  EXPECT_FALSE(WarPartyOrder::IsValidType(true, -1));
}

TEST_F(Parties, TheHistoryKeepsTheNewestTen) {
  for (int32_t i = 0; i < 12; ++i) {
    WarPartyStats s;
    s.damageDealt = float(i);
    Manager().AddToHistory(s);
  }
  ASSERT_EQ(Manager().History().Count(), 10u);
  EXPECT_EQ(Manager().History().Head()->value.damageDealt, 11.0f);
  EXPECT_EQ(Manager().History().Tail()->value.damageDealt, 2.0f);
}

TEST_F(Parties, AnEmptyTopLevelPartyEndsIntoTheHistoryAndIsReleased) {
  WarParty* p = Deployed(2);
  p->stats.damageDealt = 7.0f;
  for (auto* m = p->members.Head(); m; m = m->next) GetUnitByHandle(m->value.unit)->SetDeadOrDying(true);
  Manager().Update(g_now);
  EXPECT_EQ(Manager().ActiveCount(), 0u);
  ASSERT_EQ(Manager().History().Count(), 1u);
  EXPECT_EQ(Manager().History().Head()->value.damageDealt, 7.0f);
  // A gathering party without a typed slot disbands at its first update.
  Party();
  Manager().Update(g_now);
  EXPECT_EQ(Manager().ActiveCount(), 0u);
}

// A deploy with no enemy region known runs one nested update of its computer
// player; that update may end parties the outer walk has not reached yet.
TEST_F(Parties, ANestedUpdateDuringTheWalkLeavesThePoolWhole) {
  WarParty* gathering = Party();
  gathering->AddUnit(*Soldier(200.0f));
  gathering->ready = 1;
  gathering->readyTime = g_now - 10;
  WarParty* empty = Party();
  empty->deployed = 1;
  ai->latestEnemyRegion = nullptr;
  Manager().Update(g_now);
  EXPECT_EQ(gathering->deployed, 1);
  EXPECT_EQ(empty->free, 1);
  EXPECT_EQ(Manager().ActiveCount(), 1u);
  // Fifteen more fit, not sixteen: the ended party is on the free list once.
  for (int i = 0; i < 15; ++i) EXPECT_NE(Manager().Create(), nullptr);
  EXPECT_EQ(Manager().Create(), nullptr);
}

TEST_F(Parties, ADeployWhoseNestedUpdateEndsItsPartyStopsThere) {
  // No members: the nested update purges the deployed party and releases it.
  WarParty* p = Party();
  p->focusList.RemoveAll();
  ai->latestEnemyRegion = nullptr;
  p->Deploy(true, g_now);
  EXPECT_EQ(p->free, 1);
  EXPECT_EQ(Manager().ActiveCount(), 0u);
  EXPECT_EQ(Manager().DeployCount(), 1u);
  // It went no further: the reset party kept the default focus list.
  EXPECT_EQ(p->focusList.Count(), 1u);
}

// ------------------------------------------------------------ gathering -----

TEST_F(Parties, PastTheDeadlineTwoThirdsThenOneThirdOfEachRoleGroupSuffice) {
  struct Case {
    uint32_t late;
    uint32_t filled;
    bool ready;
  };
  for (const Case c : {Case{59000, 2, false}, Case{61000, 2, true}, Case{179000, 1, false}, Case{181000, 1, true}}) {
    WarParty* p = Party();
    for (uint32_t i = 0; i < 3; ++i) {
      if (i < c.filled) p->AddUnit(*Soldier(300.0f + float(i)));
      else p->AddSlot(kSoldier, 0);
    }
    g_now = p->deadline + c.late;
    p->Update(g_now);
    EXPECT_EQ(p->ready, c.ready ? 1 : 0) << c.late;
    // Ready with no delay: the next update deploys.
    g_now += 1;
    p->Update(g_now);
    EXPECT_EQ(p->deployed, c.ready ? 1 : 0) << c.late;
    Manager().Reset();
  }
  EXPECT_EQ(WarParty::RequiredFraction(1000, 1000), 1.0f);
  EXPECT_EQ(WarParty::RequiredFraction(61000, 1000), 1.0f);
  EXPECT_EQ(WarParty::RequiredFraction(61001, 1000), 0.66f);
  EXPECT_EQ(WarParty::RequiredFraction(181000, 1000), 0.66f);
  EXPECT_EQ(WarParty::RequiredFraction(181001, 1000), 0.33f);
}

TEST_F(Parties, IdleUnitsThatReachTheBaseFillTheEmptySlots) {
  // The first idle unit cannot reach the base; five others can, for three slots.
  g_blockedX = 50.0f;
  Soldier(50.0f);
  for (int i = 0; i < 5; ++i) Soldier(300.0f + float(i));
  WarParty* p = Party();
  // Slots of a type no idle unit has: the slot filling finds none, and
  // the gathering takes idle fighters instead.
  for (int i = 0; i < 3; ++i) p->AddSlot(kArcher, 0);
  ai->RefillIdleUnits();
  ASSERT_EQ(ai->IdleCount(), 6u);
  p->Update(g_now);
  EXPECT_EQ(p->GetNumUnits(), 3);
  EXPECT_EQ(p->ready, 1);
  EXPECT_EQ(p->readyTime, g_now);
  EXPECT_EQ(ai->IdleCount(), 3u);
  for (auto* m = p->members.Head(); m; m = m->next)
    if (const Unit* u = WarParty::LiveMember(m->value)) {
      EXPECT_EQ(u->warPartyId, p->id);
      EXPECT_NE(u->position.x, 50.0f);
    }
  // Too few idle units (fewer than the empty slots and two) and under twenty
  // with the filled ones: the party keeps waiting.
  WarParty* q = Party();
  for (int i = 0; i < 3; ++i) q->AddSlot(kArcher, 0);
  q->Update(g_now);
  EXPECT_EQ(q->ready, 0);
  EXPECT_EQ(q->GetNumUnits(), 0);
}

TEST_F(Parties, TheReadyDelayFollowsDifficultyAndAggressiveness) {
  EXPECT_EQ(WarParty::ReadyDelay(0, 0.25f), 92500u);
  EXPECT_EQ(WarParty::ReadyDelay(0, 0.0f), 180000u);
  EXPECT_EQ(WarParty::ReadyDelay(0, 0.5f), 0u);
  EXPECT_EQ(WarParty::ReadyDelay(1, 0.25f), 0u);
  // A ready party of such a profile waits out the delay, then deploys.
  const uint32_t i =
      AIProfileList::Instance().AddProfile(Z_String("Slow"), 0, 0.25f, 0.5f, 0.5f, 0.5f, true, true);
  ASSERT_TRUE(ai->SetProfileIndex(int32_t(i)));
  ai->latestEnemyRegion = &enemyRegion;
  WarParty* p = Party();
  p->AddUnit(*Soldier(300.0f));
  p->Update(g_now);
  ASSERT_EQ(p->ready, 1);
  p->Update(g_now + 92500);
  EXPECT_EQ(p->deployed, 0);
  p->Update(g_now + 92501);
  EXPECT_EQ(p->deployed, 1);
}

TEST_F(Parties, AnArmageddonDeployWaitsWhileAProductionQueueRuns) {
  ai->armageddonStarted = 1;
  ai->latestEnemyRegion = &enemyRegion;
  PlayerManager::players[2].populationCapEffective = 100;
  Building* barracks = MakeBuilding(kBarracks, 2, 150.0f, 150.0f);
  ASSERT_NE(barracks, nullptr);
  barracks->Queue().Enqueue(1, kSoldier, 0, 0, 0);
  barracks->Queue().StartNext(2);
  ASSERT_TRUE(barracks->Queue().IsRunning());
  Unit* loose = Soldier(300.0f);
  WarParty* p = Party();
  p->AddUnit(*Soldier(310.0f));
  p->Update(g_now);
  EXPECT_EQ(p->deployed, 0);
  EXPECT_EQ(loose->warPartyId, -1);
  barracks->Queue().Reset();
  ASSERT_FALSE(barracks->Queue().IsRunning());
  p->Update(g_now);
  EXPECT_EQ(p->deployed, 1);
  EXPECT_EQ(loose->warPartyId, p->id);
}

// ------------------------------------------------------ deployed parties ----

TEST_F(Parties, ADeployJoinsTheHeroesAndTheLeaderAndLeavesOneWaitOrder) {
  Unit* hero = Soldier(150.0f, 100.0f, kHero);
  Unit* weak = Soldier(160.0f, 100.0f, kGearHero);
  weak->health = 0.5f * float(weak->GetMaxHealthBase());
  WarParty* p = Deployed(3);
  EXPECT_EQ(hero->warPartyId, p->id);
  EXPECT_EQ(weak->warPartyId, -1);
  EXPECT_EQ(p->GetNumUnits(), 4);
  EXPECT_NE(p->Leader(), nullptr);
  EXPECT_EQ(Manager().DeployCount(), 1u);
  EXPECT_EQ(OrderTypes(*p), (std::vector<int32_t>{WarPartyOrder::kWait}));
  EXPECT_EQ(p->queue.CurrentOrderType(), 0);
  EXPECT_GT(p->stats.healthAtDeploy, 0.0f);
  p->Update(g_now);
  EXPECT_EQ(ActionTypes(*p), (std::vector<int32_t>{WarPartyOrder::kHold}));
  // Stats count only amounts above 0.
  p->OnMemberDamaged(3.0f, object_handle::kNone);
  p->OnMemberDamaged(-3.0f, object_handle::kNone);
  EXPECT_EQ(p->stats.damageTaken, 3.0f);
}

TEST_F(Parties, AHeroAtAQuarterHealthLeavesAndWalksHome) {
  for (const float fraction : {0.25f, 0.26f}) {
    Unit* hero = Soldier(150.0f, 100.0f, kHero);
    WarParty* p = Deployed(2);
    ASSERT_EQ(hero->warPartyId, p->id);
    hero->health = fraction * float(hero->GetMaxHealthBase());
    p->Update(g_now);
    const bool leaves = fraction <= 0.25f;
    EXPECT_EQ(hero->warPartyId, leaves ? -1 : p->id) << fraction;
    EXPECT_EQ(p->GetNumUnits(), leaves ? 2 : 3) << fraction;
    EXPECT_EQ(MovesTo(*hero, ai->basePosition), leaves) << fraction;
    if (leaves) {
      EXPECT_EQ(hero->orderController.GetFrontOrder()->scriptOrder, 1);
    }
    Manager().Reset();
    UnitManager::DestroyUnit(hero);
  }
}

TEST_F(Parties, AFlankSplitHalvesTheFlankSlotsBetweenTwoChildren) {
  const Z_Vector points[2] = {P(250.0f, 50.0f), P(250.0f, 150.0f)};
  for (const uint32_t flank : {5u, 1u}) {
    WarParty* p = Deployed(2, 5);  // assault with two flanks
    p->spec.targetRegion = &enemyRegion;
    std::vector<Unit*> units;
    for (uint32_t i = 0; i < flank; ++i) {
      units.push_back(Soldier(260.0f + float(i)));
      p->members.AddTail(WarPartyMember{units.back()->handle, object_handle::kNone, kSoldier, 8});
      units.back()->warPartyId = p->id;
    }
    p->SplitAt(8, 7, points, 2);
    ASSERT_EQ(p->children.Count(), 2u) << flank;
    WarParty* a = p->children.Head()->value;
    WarParty* b = p->children.Tail()->value;
    EXPECT_EQ(a->members.Count(), flank == 5 ? 2u : 1u);
    EXPECT_EQ(b->members.Count(), flank == 5 ? 3u : 0u);
    EXPECT_EQ(p->members.Count(), 2u);
    EXPECT_EQ(a->spec.type, 7);
    EXPECT_EQ(a->parent, p);
    EXPECT_EQ(units[0]->warPartyId, a->id);
    EXPECT_EQ(units.back()->warPartyId, flank == 5 ? b->id : a->id);
    // The slotless child disbands at its first update; the others gather.
    Manager().Update(g_now);
    EXPECT_EQ(b->free, flank == 5 ? 0 : 1) << flank;
    EXPECT_EQ(p->children.Count(), flank == 5 ? 2u : 1u);
    // Merging brings every live slot back with the child's behaviour.
    p->MergeChildren();
    EXPECT_EQ(p->children.Count(), 0u);
    EXPECT_EQ(p->members.Count(), 2u + flank);
    EXPECT_EQ(p->members.Tail()->value.role, 8);
    for (Unit* u : units) EXPECT_EQ(u->warPartyId, p->id);
    Manager().Update(g_now);
    EXPECT_EQ(Manager().ActiveCount(), 1u);
    Manager().Reset();
  }
  // A strike split needs the type's strike behaviour (7) and gives children of type 8.
  WarParty* raid = Deployed(1, 10);
  raid->spec.targetRegion = &enemyRegion;
  raid->members.AddTail(WarPartyMember{Soldier(270.0f)->handle, object_handle::kNone, kSoldier, 7});
  raid->StrikeSplit();
  ASSERT_EQ(raid->children.Count(), 2u);
  EXPECT_EQ(raid->children.Head()->value->spec.type, 8);
  EXPECT_EQ(raid->children.Head()->value->spec.secondRegion, &enemyRegion);
}

TEST_F(Parties, DeleteDestroysTheMembersAndGivesTheirPopulationBack) {
  WarParty* p = Deployed(3);
  const uint32_t before = PlayerManager::players[2].populationUsed;
  std::vector<ObjectHandle> handles;
  for (auto* m = p->members.Head(); m; m = m->next) handles.push_back(m->value.unit);
  p->Delete();
  EXPECT_EQ(p->free, 1);
  EXPECT_EQ(p->members.Count(), 0u);
  for (ObjectHandle h : handles) EXPECT_EQ(GetUnitByHandle(h), nullptr);
  EXPECT_EQ(PlayerManager::players[2].populationUsed, before - 3u);
}

TEST_F(Parties, MembersAreHandlesSoAReusedSlotIsNoMember) {
  WarParty* p = Deployed(2);
  Unit* first = GetUnitByHandle(p->members.Head()->value.unit);
  const ObjectHandle old = first->handle;
  UnitManager::DestroyUnit(first);
  // The freed slot's next unit is not the member, and the average counts
  // only live members; n of 0 or less answers 0.
  Unit* other = Soldier(400.0f);
  EXPECT_NE(other->handle, old);
  EXPECT_EQ(p->GetNumUnits(), 1);
  EXPECT_EQ(p->GetAverageHealth(1), 1.0f);
  EXPECT_EQ(p->GetAverageHealth(2), 0.5f);
  EXPECT_EQ(p->GetAverageHealth(0), 0.0f);
  EXPECT_EQ(p->GetAverageHealth(-1), 0.0f);
}

// ----------------------------------------------------------------- queues ---

TEST_F(Parties, AppendKeepsSevenOrdersAndRefusalsReturnTheirRecords) {
  WarParty* p = Deployed(1);
  WarPartyOrderPool& pool = WarPartyOrderPool::Orders();
  uint32_t freeAfterSeven = 0;
  for (int i = 0; i < 9; ++i) {
    WarPartyOrderPool::IssueMove(*p, P(300.0f + float(i), 100.0f), 0, 0, 0, 0);
    if (i == 6) freeAfterSeven = pool.FreeCount();
  }
  EXPECT_EQ(pool.FreeCount(), freeAfterSeven);
  const std::vector<int32_t> types = OrderTypes(*p);
  ASSERT_EQ(types.size(), 8u);
  EXPECT_EQ(types.back(), WarPartyOrder::kWait);
  EXPECT_EQ(p->queue.orders.Head()->value->GetPosition().x, 300.0f);
  EXPECT_EQ(p->queue.orders.Head()->next->value->GetPosition().x, 301.0f);
}

TEST_F(Parties, AReplaceLeavesTheNewOrderAndTheWaitAndAClearOnlyItself) {
  WarParty* p = Deployed(1);
  for (int i = 0; i < 3; ++i) WarPartyOrderPool::IssueMove(*p, P(300.0f, 100.0f), 0, 0, 0, 0);
  WarPartyOrderPool::IssueGuardPosition(*p, P(320.0f, 100.0f), 0, 0, 1, 0);
  EXPECT_EQ(OrderTypes(*p), (std::vector<int32_t>{WarPartyOrder::kGuardPosition, WarPartyOrder::kWait}));
  const WarPartyOrder* oldWait = p->queue.orders.Tail()->value;
  WarPartyOrderPool::IssueClear(*p);
  ASSERT_EQ(OrderTypes(*p), (std::vector<int32_t>{WarPartyOrder::kWait}));
  EXPECT_NE(p->queue.orders.Head()->value, oldWait);
  // Every record but the wait order is back in the pool.
  EXPECT_EQ(WarPartyOrderPool::Orders().FreeCount(), WarPartyOrderPool::kRecords - 1);
}

TEST_F(Parties, AnActionEndingMidRunLetsAnotherTypeRunButTheSameTypeWaits) {
  WarParty* p = Deployed(1);
  Unit* member = p->Leader();
  // A converge order in front waits while actions are queued, so holds end.
  WarPartyOrderPool::IssueConverge(*p, P(500.0f, 100.0f), 0, 0, 0, 0);
  auto queueAction = [&](int32_t type) {
    WarPartyAction* a = WarPartyOrderPool::Actions().Take();
    a->type = type;
    a->SetPosition(P(210.0f, 120.0f));
    a->Set(*p, 0, 0, 0, g_now);
    p->queue.actions.Add(a);
    return a;
  };
  p->queue.ClearActions();
  queueAction(WarPartyOrder::kHold);
  WarPartyAction* hold2 = queueAction(WarPartyOrder::kHold);
  p->queue.Run(g_now);
  EXPECT_EQ(p->queue.FrontAction(), hold2);
  EXPECT_EQ(hold2->started, 0);
  p->queue.Run(g_now);
  EXPECT_TRUE(p->queue.actions.IsEmpty());
  queueAction(WarPartyOrder::kHold);
  queueAction(WarPartyOrder::kActionGuardPosition);
  p->queue.Run(g_now);
  EXPECT_EQ(ActionTypes(*p), (std::vector<int32_t>{WarPartyOrder::kActionGuardPosition}));
  EXPECT_EQ(p->queue.FrontAction()->started, 1);
  EXPECT_EQ(member->orderController.GetFrontOrderType(), 3);
}

TEST_F(Parties, AnOrderCompletedInItsStepIsNotMarkedStartedInThePool) {
  WarParty* p = Deployed(1);
  // Nobody is 5 away: the converge order completes in its first step.
  WarPartyOrderPool::IssueConverge(*p, P(201.0f, 100.0f), 0, 0, 1, 0);
  WarPartyOrder* converge = p->queue.FrontOrder();
  ASSERT_EQ(converge->type, WarPartyOrder::kConverge);
  p->queue.Run(g_now);
  EXPECT_EQ(p->queue.CurrentOrderType(), WarPartyOrder::kWait);
  EXPECT_EQ(converge->type, -1);
  EXPECT_EQ(converge->started, 0);
}

// ----------------------------------------------------------------- orders ---

TEST_F(Parties, ConvergeMovesAMemberFiveAwayButNotFourPointNine) {
  for (const float d : {4.9f, 5.0f}) {
    WarParty* p = Deployed(1);
    Unit* u = p->Leader();
    const Z_Vector at = P(u->position.x + d, u->position.y);
    WarPartyOrderPool::IssueConverge(*p, at, 1, 1, 1, 0);
    p->Update(g_now);
    if (d < 5.0f) {
      EXPECT_EQ(p->queue.CurrentOrderType(), WarPartyOrder::kWait) << d;
      EXPECT_FALSE(MovesTo(*u, at)) << d;
    } else {
      EXPECT_EQ(p->queue.CurrentOrderType(), WarPartyOrder::kConverge) << d;
      EXPECT_EQ(ActionTypes(*p), (std::vector<int32_t>{WarPartyOrder::kMoveSpread})) << d;
      EXPECT_TRUE(MovesTo(*u, at)) << d;
      // Arrived: the spread move ends and the converge order completes.
      u->orderController.Init(u);  // stops: an idle order only
      u->position = at;
      p->Update(g_now);
      p->Update(g_now);
      EXPECT_EQ(p->queue.CurrentOrderType(), WarPartyOrder::kWait) << d;
    }
    Manager().Reset();
  }
}

TEST_F(Parties, AReplacePatrolWalksBackAndForthAndEndsWhenAPointIsOutOfReach) {
  WarParty* p = Deployed(1);
  Unit* u = p->Leader();
  const Z_Vector home = u->position;
  const Z_Vector far = P(260.0f, 100.0f);
  WarPartyOrderPool::IssuePatrol(*p, far, 0, 1, 1, 1);
  ASSERT_EQ(p->queue.patrolPoints.Count(), 2u);
  EXPECT_EQ(p->queue.CurrentPatrolPoint()->position.x, far.x);
  // Out, back, out again: each leg is a group move that ends on arrival.
  for (const Z_Vector goal : {far, home, far}) {
    p->Update(g_now);
    EXPECT_EQ(ActionTypes(*p), (std::vector<int32_t>{WarPartyOrder::kGroupMove}));
    EXPECT_TRUE(MovesTo(*u, goal));
    u->orderController.Init(u);  // stops: an idle order only
    u->position = goal;
    p->Update(g_now);
    EXPECT_TRUE(p->queue.actions.IsEmpty());
  }
  // Adding points in mode 0 keeps the current point's index.
  WarPartyOrderPool::IssuePatrol(*p, P(230.0f, 100.0f), 0, 1, 0, 1);
  EXPECT_EQ(p->queue.patrolPoints.Count(), 3u);
  EXPECT_EQ(p->queue.CurrentPatrolPoint()->position.x, home.x);
  g_blockedX = home.x;
  p->Update(g_now);
  EXPECT_EQ(p->queue.CurrentOrderType(), WarPartyOrder::kWait);
  EXPECT_EQ(p->queue.patrolPoints.Count(), 0u);
  EXPECT_EQ(p->queue.CurrentPatrolPoint(), nullptr);
}

TEST_F(Parties, ABuildingDestroyedOnTheWayCompletesItsAttackAndTheNextOrderStarts) {
  WarParty* p = Deployed(2);
  Building* target = MakeBuilding(kHut, 3, 300.0f, 100.0f);
  ASSERT_NE(target, nullptr);
  WarPartyOrderPool::IssueAttackBuilding(*p, *target, 0, 1, 1, 1);
  WarPartyOrderPool::IssueMove(*p, P(250.0f, 120.0f), 0, 1, 0, 1);
  p->Update(g_now);
  EXPECT_EQ(ActionTypes(*p), (std::vector<int32_t>{WarPartyOrder::kActionAttackBuilding}));
  EXPECT_EQ(p->Leader()->orderController.GetFrontOrderType(), 7);
  // A mission script drives the party: its members count as scripted.
  EXPECT_TRUE(AIActivity::IsUnitScripted(*p->Leader()));
  target->Kill();
  ASSERT_TRUE(target->IsDestroyed());
  p->Update(g_now);
  EXPECT_EQ(p->queue.CurrentOrderType(), WarPartyOrder::kMove);
  EXPECT_TRUE(p->queue.actions.IsEmpty());
  p->Update(g_now);
  EXPECT_EQ(ActionTypes(*p), (std::vector<int32_t>{WarPartyOrder::kGroupMove}));
}

TEST_F(Parties, WaitForOrdersEndsTheActionsAndTheMembersKeepTheirOrders) {
  WarParty* p = Deployed(1);
  WarPartyOrderPool::IssueGuardPosition(*p, P(230.0f, 100.0f), 0, 0, 1, 0);
  p->Update(g_now);
  ASSERT_EQ(p->Leader()->orderController.GetFrontOrderType(), 3);
  WarPartyOrderPool::IssueWaitForOrders(*p, 1, 1);
  p->Update(g_now);
  EXPECT_EQ(p->queue.CurrentOrderType(), WarPartyOrder::kWaitForOrders);
  EXPECT_TRUE(p->queue.actions.IsEmpty());
  EXPECT_EQ(p->Leader()->orderController.GetFrontOrderType(), 3);
}

TEST_F(Parties, AttackWithFocusEndsWhenNoMemberFightsOrFindsATarget) {
  WarParty* p = Deployed(1);
  Unit* u = p->Leader();
  Unit* enemy = MakeUnit(kSoldier, 3, 215.0f, 100.0f);
  ASSERT_NE(enemy, nullptr);
  WarPartyOrderPool::IssueAttackWithFocus(*p, P(210.0f, 100.0f), 20.0f, 0, 1, 1, 0);
  p->Update(g_now);
  EXPECT_EQ(u->orderController.GetFrontOrderType(), 9);
  EXPECT_EQ(ActionTypes(*p), (std::vector<int32_t>{WarPartyOrder::kActionAttackWithFocus}));
  // The enemy falls and the member stands idle: the action ends, then the order.
  enemy->SetDeadOrDying(true);
  u->orderController.Init(u);  // stops: an idle order only
  p->Update(g_now);
  EXPECT_TRUE(p->queue.actions.IsEmpty());
  p->Update(g_now);
  EXPECT_EQ(p->queue.CurrentOrderType(), WarPartyOrder::kWait);
}

}  // namespace

namespace {

// The deploy exports' work, the workers' redistribution party and absorbing.
TEST_F(Parties, DeployExportsNeedARegionAndAnUndeployedParty) {
  // No region holds the position (this world has none): the party disbands.
  WarParty* p = Party();
  p->AddUnit(*Soldier(300.0f));
  p->DeployToPosition(P(400.0f, 400.0f), g_now);
  EXPECT_EQ(p->free, 1);
  EXPECT_EQ(p->deployed, 0);
  // No passable point near it: the same.
  AIServices::Get().makePassable = [](Z_Vector&) { return false; };
  WarParty* q = Party();
  q->AddUnit(*Soldier(310.0f));
  ai->latestEnemyRegion = &enemyRegion;
  q->DeployToPosition(P(400.0f, 400.0f), g_now);
  EXPECT_EQ(q->free, 1);
  // The latest enemy region: deployed against it; a second deploy does nothing.
  Manager().Update(g_now);
  WarParty* r = Party();
  r->AddUnit(*Soldier(320.0f));
  r->DeployToLargestThreat(g_now);
  EXPECT_EQ(r->deployed, 1);
  EXPECT_EQ(r->spec.targetRegion, &enemyRegion);
  EXPECT_EQ(Manager().CountDeployedTargeting(&enemyRegion), 1);
  EXPECT_EQ(Manager().CountDeployedTargeting(nullptr), 0);
  r->DeployToLargestThreat(g_now);
  EXPECT_EQ(Manager().DeployCount(), 1u);
  ai->latestEnemyRegion = nullptr;
  WarParty* s = Party();
  s->DeployToLargestThreat(g_now);
  EXPECT_EQ(s->free, 1);
}

TEST_F(Parties, ARedistributionIsADeployedExpansionAndAbsorbingTakesMembersAndChildren) {
  Unit* a = Soldier(300.0f);
  Unit* b = Soldier(302.0f);
  ai->latestEnemyRegion = &enemyRegion;
  ASSERT_TRUE(Manager().CreateRedistribution(-1, {a->handle, b->handle}));
  WarParty* moving = Manager().FindWarParty(a->warPartyId);
  ASSERT_NE(moving, nullptr);
  EXPECT_EQ(moving->spec.type, WarParty::kExpansionType);
  EXPECT_EQ(moving->deployed, 1);
  EXPECT_EQ(moving->strategySnapshot[0], 3);
  EXPECT_EQ(moving->strategySnapshot[4], -1);
  EXPECT_EQ(moving->GetNumUnits(), 2);
  Manager().DisbandExpansionsTo(-1);
  EXPECT_EQ(moving->free, 1);
  EXPECT_EQ(a->warPartyId, -1);
  // Absorbing: the other party's live slots take this party's behaviour and
  // its children come along; the other party ends.
  WarParty* keeper = Deployed(1, 12);
  WarParty* other = Deployed(2, 0);
  WarParty* child = Party(7);
  child->parent = other;
  other->children.Add(child);
  keeper->Absorb(*other);
  EXPECT_EQ(keeper->GetNumUnits(), 3);
  EXPECT_EQ(keeper->members.Tail()->value.role, 16);
  EXPECT_EQ(child->parent, keeper);
  EXPECT_EQ(keeper->children.Count(), 1u);
  EXPECT_EQ(other->free, 1);
  EXPECT_EQ(other->members.Count(), 0u);
}

}  // namespace
