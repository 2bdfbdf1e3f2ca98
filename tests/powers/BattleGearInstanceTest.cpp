/*
 * Drives battle gear instances through recharge, activation, aura scans, timers, parent links and
 * the limits of the pool. Each test describes its records in db_, calls Start to load them, then
 * creates instances and moves time on with TickTo. Results are read from the instance's fields and
 * from the list of entries whose chains ran. Definitions, entries and filters refer to each other
 * by the order in which they were added, counted from 0. Tests whose chains must act on the pool
 * install a hooked runner after Start, because Start puts the default runner back.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/powers/BattleGearFixture.h"

namespace {

using namespace gearfix;
using Ints = std::vector<int32_t>;

class GearInstances : public GearTest {
 protected:
  // The hook is static and would outlive the test, so it is cleared before the base class takes
  // the pool down.
  void TearDown() override {
    g_onChain = nullptr;
    GearTest::TearDown();
  }
  // A runner that records like the default one and then calls the test's hook.
  static void InstallHookedRunner() {
    // The call is recorded before the hook runs, because a hook may release g or change its
    // target.
    BattleGearInstancePool::SetChainRunner([](BattleGearInstance& g, int32_t entry) {
      g_calls.push_back({g.index, entry, g.GetTargetHandle()});
      if (g_onChain) g_onChain(g, entry);
    });
    g_calls.clear();
  }
  // Reading also clears the list, so each expectation sees only the calls made since the last one.
  static Ints Calls() {
    Ints out;
    for (const auto& c : g_calls) out.push_back(c.entry);
    g_calls.clear();
    return out;
  }
  // A plain function pointer, so the hooks cannot capture; a test that needs a result from one
  // keeps it in a static.
  static inline void (*g_onChain)(BattleGearInstance&, int32_t) = nullptr;
  static inline std::vector<BattleGearInstancePool::ChainCall> g_calls;
};

TEST_F(GearInstances, RechargeTimesAndRates) {
  AddDefinition(db_, -1, -1, 0.0f);     // 0
  AddDefinition(db_, -1, -1, 10.0f);    // 1
  AddDefinition(db_, -1, -1, -5.0f);    // 2: negative
  AddDefinition(db_, -1, -1, std::numeric_limits<float>::quiet_NaN());  // 3
  AddDefinition(db_, -1, -1, std::numeric_limits<float>::infinity());   // 4
  Start();
  // Zero, negative and NaN times all end as a recharge of 0 ms, so StartRecharge leaves the
  // instance free to activate at once.
  for (int32_t d : {0, 2, 3}) {
    BattleGearInstance* g = Create(d);
    g->StartRecharge();
    EXPECT_EQ(g->rechargeTime, 0u) << d;
    EXPECT_FALSE(g->recharging) << d << ": a zero recharge never recharges";
    EXPECT_TRUE(g->Activate()) << d;
  }
  BattleGearInstance* endless = Create(4);
  endless->StartRecharge();
  // An infinite time is held at the largest 32-bit value; converting it straight to an integer
  // would be undefined.
  EXPECT_EQ(endless->rechargeTime, 0xFFFFFFFFu);

  // Rate 2: a 10-second recharge ends after 5 seconds of 50 ms ticks.
  BattleGearInstance* g = Create(1);
  static uint32_t callbackTime = 0;
  g->rechargeCallback = [](uint32_t time, uint32_t, void*) { callbackTime = time; };
  g->rechargeRate = 2.0f;
  TickTo(1000);
  g->StartRecharge();
  // The callback is told the full 10 s in milliseconds, not the 5 s that rate 2 makes of it.
  EXPECT_EQ(callbackTime, 10000u);
  EXPECT_FALSE(g->Activate()) << "recharging";
  // The last tick of the loop is at 5950: 4950 ms at rate 2 make 9900 of the 10000 ms needed. The
  // tick at 6000 brings exactly 10000.
  for (uint32_t t = 1050; t < 6000; t += 50) TickTo(t);
  EXPECT_TRUE(g->recharging) << "4.95 s";
  TickTo(6000);
  EXPECT_FALSE(g->recharging) << "5 s";
  EXPECT_EQ(g->rechargeProgress, 1.0f);
  EXPECT_TRUE(g->Activate());
}

TEST_F(GearInstances, ActivationRefusalsAndTargets) {
  AddOpenFilter(db_);
  AddDefinition(db_, 0, 0);  // 0: category 0 then 1
  AddEntry(db_, 0, 1);
  AddEntry(db_, 1, -1);
  Start();
  Unit* owner = MakeUnit(kSoldier, 0, 100.0f, 100.0f);
  Unit* enemy = MakeUnit(kSoldier, 1, 105.0f, 100.0f);
  // Same owner and same spot as the enemy soldier, so neither relation nor distance can explain
  // why only this one is refused.
  Unit* creature = MakeUnit(kCreature, 1, 105.0f, 100.0f);
  BattleGearInstance* g = Create(0, owner);
  EXPECT_TRUE(owner->gearInstances.Contains(g->index));
  EXPECT_FALSE(g->ActivateOnUnit(H(creature))) << "a target the filter refuses";
  EXPECT_FALSE(g->active);
  // The clock moves without a pool update, so the times of 2000 expected below must be taken
  // during activation itself.
  g_now = 2000;
  EXPECT_TRUE(g->ActivateOnUnit(H(enemy)));
  EXPECT_EQ(g->targetUnit, H(enemy));
  EXPECT_EQ(g->activationTime, 2000u);
  EXPECT_EQ(g->lastTick, 2000u);
  // A copy, so clearing the record below does not empty it.
  const auto calls = BattleGearInstancePool::RecordedCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].entry, 0);
  EXPECT_EQ(calls[0].target, H(enemy)) << "category 0 runs after the target is set";
  BattleGearInstancePool::ClearRecordedCalls();
  EXPECT_FALSE(g->Activate()) << "already active";
  EXPECT_TRUE(g->Deactivate());
  EXPECT_EQ(BattleGearInstancePool::RecordedCalls().at(0).target, H(enemy)) << "category 1 runs before the clear";
  EXPECT_EQ(g->targetUnit, object_handle::kNone);
  EXPECT_FALSE(g->Deactivate()) << "not active";
  g->ready = 0;
  EXPECT_FALSE(g->Activate()) << "not ready";
  // The argument is not the new ready state: the instance can be activated after SetReady(false).
  g->SetReady(false);
  EXPECT_TRUE(g->Activate());
}

TEST_F(GearInstances, AuraEnterLeaveAndEmpty) {
  BattleGearTargetFilterRecord& reach = AddOpenFilter(db_);  // 0: enemies within 10
  reach.rangeKind = 4;
  reach.maxRange = 10.0f;
  reach.allowsAllies = reach.allowsNeutrals = 0;
  AddDefinition(db_, 0, 0);
  // Entry 0 runs on each tick for every unit in the aura, entry 1 for a unit that leaves, and
  // entry 2 when the aura becomes empty.
  AddEntry(db_, 13, 1, 0);
  AddEntry(db_, 14, 2, 0);
  AddEntry(db_, 17, -1);
  Start();
  Unit* owner = MakeUnit(kSoldier, 0, 100.0f, 100.0f);
  Unit* a = MakeUnit(kSoldier, 1, 105.0f, 100.0f);
  Unit* b = MakeUnit(kSoldier, 1, 100.0f, 103.0f);
  MakeUnit(kSoldier, 2, 102.0f, 100.0f);  // an ally: never in the aura
  BattleGearInstance* g = Create(0, owner);
  ASSERT_TRUE(g->Activate());
  BattleGearInstancePool::ClearRecordedCalls();
  TickTo(1100);
  EXPECT_EQ(g->aura.size(), 2u);
  EXPECT_EQ(Ran(), (Ints{0, 0}));
  // Now 50 away from the owner, well past the range of 10.
  MoveUnit(a, 150.0f, 100.0f);
  TickTo(1200);
  // The scan runs for both still listed; the leave entry runs once for a.
  auto calls = BattleGearInstancePool::RecordedCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].entry, 1);
  EXPECT_EQ(calls[2].target, H(a));
  BattleGearInstancePool::ClearRecordedCalls();
  TickTo(1300);
  EXPECT_EQ(Ran(), (Ints{0})) << "a left once";
  MoveUnit(b, 100.0f, 150.0f);
  TickTo(1400);
  // The order within one tick: the scan entry still runs for b, then its leave entry, then the
  // empty entry.
  EXPECT_EQ(Ran(), (Ints{0, 1, 2})) << "the last one leaves: category 17";
  EXPECT_TRUE(g->aura.empty());
  TickTo(1500);
  // Category 17 marks the change to empty, so an aura that stays empty runs nothing more.
  EXPECT_TRUE(Ran().empty());
}

TEST_F(GearInstances, ParentsChildrenAndTheReleaseFlag) {
  AddDefinition(db_, -1);
  Start();
  BattleGearInstance* parent = Create(0);
  BattleGearInstance* child = Create(0);
  BattleGearInstance* grandchild = Create(0);
  // A link has two sides, the child's parent index and the parent's list of children, and both
  // must be set by hand here.
  auto adopt = [](BattleGearInstance* p, BattleGearInstance* c) {
    c->parent = p->index;
    p->children.push_back(c->index);
  };
  adopt(parent, child);
  adopt(child, grandchild);
  child->HoldEffect(0, 0x00600005u);
  EXPECT_EQ(BattleGearInstancePool::InUseCount(), 3u);
  // Only the top instance is released; the count falling from 3 to 0 shows that the release goes
  // down through every generation.
  BattleGearInstancePool::ReleaseInstance(parent);
  EXPECT_EQ(BattleGearInstancePool::InUseCount(), 0u);
  EXPECT_FALSE(child->InUse());
  EXPECT_EQ(child->effects[0], object_handle::kNone) << "a released instance holds no effect";

  // Deactivating a parent releases its children; a child with the release
  // flag goes when it is deactivated itself.
  BattleGearInstance* p = Create(0);
  BattleGearInstance* c = Create(0);
  adopt(p, c);
  ASSERT_TRUE(p->Activate());
  ASSERT_TRUE(p->Deactivate());
  EXPECT_FALSE(c->InUse());
  EXPECT_TRUE(p->InUse());
  BattleGearInstance* spawned = Create(0);
  spawned->releaseOnDeactivation = 1;
  ASSERT_TRUE(spawned->Activate());
  EXPECT_TRUE(spawned->Deactivate());
  EXPECT_FALSE(spawned->InUse());
  // Only p is left: c went with p's deactivation, and spawned with its own.
  EXPECT_EQ(BattleGearInstancePool::InUseCount(), 1u);
}

TEST_F(GearInstances, AChainThatReleasesItsInstanceStopsTheWalk) {
  AddDefinition(db_, 0);
  AddEntry(db_, 15, 1);
  AddEntry(db_, 15, -1);
  Start();
  InstallHookedRunner();
  BattleGearInstance* first = Create(0);
  BattleGearInstance* second = Create(0);
  ASSERT_TRUE(first->Activate() && second->Activate());
  g_onChain = [](BattleGearInstance& g, int32_t) {
    // The first instance releases itself and the next one.
    BattleGearInstancePool::ReleaseInstance(BattleGearInstancePool::GetInstance(g.index + 1));
    BattleGearInstancePool::ReleaseInstance(&g);
  };
  TickTo(1100);
  // Two instances with two entries each would make four calls if the walks went on.
  EXPECT_EQ(g_calls.size(), 1u) << "neither the walk nor the released neighbour goes on";
  EXPECT_EQ(BattleGearInstancePool::InUseCount(), 0u);
  EXPECT_FALSE(first->InUse());
  EXPECT_FALSE(second->InUse());

  // Released and taken again at once (the pool's only free instance): the
  // walk still stops, though the slot is in use with all entries enabled.
  BattleGearInstance* again = Create(0);
  ASSERT_TRUE(again->Activate());
  // Takes every remaining slot, so the one released in the hook is the only one CreateInstance can
  // hand out. These instances are never activated and so add no calls.
  while (Create(0)) {
  }
  g_onChain = [](BattleGearInstance& g, int32_t) {
    BattleGearInstancePool::ReleaseInstance(&g);
    BattleGearInstance* retaken = BattleGearInstancePool::CreateInstance(0);
    if (retaken) retaken->Activate();
  };
  g_calls.clear();
  TickTo(1200);
  // Going on to entry 1 would run the hook again and make a second call.
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_TRUE(again->InUse() && again->active) << "the same slot, taken again";
}

TEST_F(GearInstances, InstancesCreatedDuringAnUpdateFirstTickInTheNext) {
  AddDefinition(db_, 0);
  AddEntry(db_, 15, -1);
  Start();
  InstallHookedRunner();
  ASSERT_TRUE(Create(0)->Activate());
  g_onChain = [](BattleGearInstance&, int32_t) {
    // The limit of two keeps the hook from adding another instance on every call. The first update
    // makes one call and creates the second instance; the next update makes one call for each.
    if (BattleGearInstancePool::InUseCount() < 2) BattleGearInstancePool::CreateInstance(0)->Activate();
  };
  TickTo(1100);
  EXPECT_EQ(g_calls.size(), 1u);
  g_calls.clear();
  TickTo(1200);
  EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(GearInstances, AuraWalkSkipsAUnitTakenOutUnderIt) {
  BattleGearTargetFilterRecord& reach = AddOpenFilter(db_);
  reach.rangeKind = 4;
  reach.maxRange = 10.0f;
  reach.allowsAllies = 0;
  AddDefinition(db_, 0, 0);
  AddEntry(db_, 13, -1, 0);
  Start();
  InstallHookedRunner();
  Unit* owner = MakeUnit(kSoldier, 0, 100.0f, 100.0f);
  MakeUnit(kSoldier, 1, 105.0f, 100.0f);
  MakeUnit(kSoldier, 1, 103.0f, 100.0f);
  ASSERT_TRUE(Create(0, owner)->Activate());
  // The first chain takes the other unit out of the aura.
  g_onChain = [](BattleGearInstance& g, int32_t) {
    // Loops over a copy, because RemoveFromAura changes the list. The target is the unit the chain
    // is running for, so only the other one is taken out.
    for (ObjectHandle h : std::vector<ObjectHandle>(g.aura))
      if (h != g.targetUnit) g.RemoveFromAura(h);
  };
  TickTo(1100);
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(GearInstances, ADeactivationChainThatDeactivatesIsRefused) {
  AddDefinition(db_, 0);
  AddEntry(db_, 1, -1);
  Start();
  InstallHookedRunner();
  BattleGearInstance* g = Create(0);
  ASSERT_TRUE(g->Activate());
  // Starts as true, so the check below passes only if the hook really ran and its nested
  // Deactivate was refused.
  static bool nested = true;
  g_onChain = [](BattleGearInstance& self, int32_t) { nested = self.Deactivate(); };
  EXPECT_TRUE(g->Deactivate());
  EXPECT_FALSE(nested);
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_FALSE(g->active);
}

TEST_F(GearInstances, TimersFireAtTheirDuration) {
  AddDefinition(db_, 0);
  AddEntry(db_, 0, 1);
  // Entries 1 and 2 share a category but listen to different timers. Only timer 1 is started, so
  // entry 2 must stay silent.
  AddEntry(db_, 9, 2).timer = 1;
  AddEntry(db_, 9, -1).timer = 0;
  Start();
  InstallHookedRunner();
  // Set before Activate, because the activation entry is what starts the timer, at time 1000.
  g_onChain = [](BattleGearInstance& g, int32_t entry) {
    if (entry == 0) g.StartTimer(1, 500);
  };
  BattleGearInstance* g = Create(0);
  ASSERT_TRUE(g->Activate());
  g_calls.clear();
  TickTo(1400);
  EXPECT_TRUE(Calls().empty());
  TickTo(1500);
  EXPECT_EQ(Calls(), (Ints{1}));
  TickTo(1900);
  EXPECT_TRUE(Calls().empty());
  // The timer repeats until it is stopped: due at 1500, it is due again 500 ms later at 2000, and
  // 1900 is still too early.
  TickTo(2000);
  EXPECT_EQ(Calls(), (Ints{1}));
  g->StopTimer(1);
  g->StartTimer(7, 1);  // no such timer: nothing
  TickTo(3000);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(GearInstances, CountsAndReleaseOldestWithATie) {
  AddDefinition(db_, -1);
  AddDefinition(db_, -1);
  Start();
  // Activation times by creation order. The last instance is the oldest of all but has the other
  // definition, so the two at 3000 tie for release.
  const uint32_t times[] = {5000, 3000, 3000, 1000};
  std::vector<BattleGearInstance*> gs;
  for (int32_t k = 0; k < 4; ++k) {
    g_now = times[k];
    BattleGearInstance* g = Create(k == 3 ? 1 : 0);
    // Set directly, so the counts by player need no owning unit.
    g->ownerPlayer = 2;
    ASSERT_TRUE(g->Activate());
    gs.push_back(g);
  }
  EXPECT_EQ(BattleGearInstancePool::CountInstances(0, 2), 3u);
  EXPECT_EQ(BattleGearInstancePool::CountInstances(0, 1), 0u);
  EXPECT_EQ(BattleGearInstancePool::CountInstances(-1, 2), 0u);
  BattleGearInstancePool::ReleaseOldest(0, 2);
  EXPECT_FALSE(gs[1]->InUse()) << "the first of the two oldest";
  EXPECT_TRUE(gs[2]->InUse());
  EXPECT_TRUE(gs[3]->InUse()) << "another definition";
}

TEST_F(GearInstances, BadIndicesAnswerNothing) {
  AddDefinition(db_, -1);
  Start();
  EXPECT_EQ(BattleGearInstancePool::CreateInstance(-1), nullptr);
  EXPECT_EQ(BattleGearInstancePool::CreateInstance(130), nullptr);
  // Big enough that multiplying it by a record size would overflow 32 bits.
  EXPECT_EQ(BattleGearInstancePool::CreateInstance(1 << 30), nullptr);
  EXPECT_EQ(BattleGearInstancePool::InUseCount(), 0u) << "nothing taken";
  EXPECT_EQ(BattleGearInstancePool::GetInstance(-1), nullptr);
  EXPECT_EQ(BattleGearInstancePool::GetInstance(500), nullptr);
  BattleGearInstance* g = Create(0);
  EXPECT_EQ(BattleGearInstancePool::TakeInstanceAtIndex(g->index), nullptr) << "in use";
  EXPECT_EQ(BattleGearInstancePool::TakeInstanceAtIndex(500), nullptr);
  // The last valid index, taken out of turn rather than from the front of the free list.
  EXPECT_NE(BattleGearInstancePool::TakeInstanceAtIndex(499), nullptr);
  EXPECT_EQ(BattleGearInstancePool::InUseCount(), 2u);
  BattleGearInstancePool::Clear();
  EXPECT_EQ(BattleGearInstancePool::InUseCount(), 0u);
  EXPECT_EQ(Create(0)->index, 0) << "the free list is in index order again";
  // Five hundred and no more.
  for (int32_t k = 1; k < BattleGearInstancePool::kInstanceCount; ++k) ASSERT_NE(Create(0), nullptr);
  EXPECT_EQ(Create(0), nullptr);
}

TEST_F(GearInstances, OwnerFacingAndPlayer) {
  AddDefinition(db_, -1);
  Start();
  BattleGearWorld w;
  w.object = [](ObjectHandle h, BattleGearObjectView& out) {
    // The world knows only this one handle; any other counts as gone.
    if (h != 0x00400001u) return false;
    // A quarter turn about x: its forward axis points straight up.
    out.rotation.w = out.rotation.x = 0.70710678f;
    out.player = 3;
    return true;
  };
  BattleGearWorld::Install(w);
  BattleGearInstance* g = Create(0);
  g->AttachToObject(0x00400001u);
  // With the forward axis straight up, its ground part has no length to normalise, so the facing
  // falls back to +y.
  const Z_Vector f = g->GetOwnerFacing();
  EXPECT_EQ(f.x, 0.0f);
  EXPECT_EQ(f.y, 1.0f) << "no ground direction: the default one";
  EXPECT_EQ(f.z, 0.0f);
  EXPECT_EQ(g->GetOwnerPlayer(), 3);
  BattleGearInstance* child = Create(0);
  child->parent = g->index;
  // The location is given player 1, yet while the child has a parent the answer comes from the
  // parent's owner, 3. Cutting the link brings the 1 back.
  child->AttachToLocation(Z_Vector{5.0f, 5.0f, 0.0f, 1.0f}, 1);
  EXPECT_EQ(child->GetOwnerPlayer(), 3) << "the top parent's owner";
  EXPECT_EQ(child->GetOwnerFacing().y, 1.0f);
  child->parent = -1;
  EXPECT_EQ(child->GetOwnerPlayer(), 1);
  g->AttachToObject(0x00400002u);  // gone
  EXPECT_EQ(g->GetOwnerPlayer(), -1);
}

}  // namespace
