// The script-group commands over real units: each member ordered in slot
// order, a moving group with waits setting off member by member, deleting a
// group whose unit sits in an earlier group, empty and unknown groups, and a
// group registered near a waypoint.
#include <gtest/gtest.h>

#include <vector>

#include "scene/HandleLookups.h"
#include "script/ScriptEventRecord.h"
#include "script/ScriptGroupTable.h"
#include "tests/script/ScriptOrderFixture.h"

namespace group_exports_test {

using script_order_test::Host;
using script_order_test::ScriptOrderTest;

constexpr int32_t kGuardLocation = 3, kMove = 4, kAttackUnit = 9;

class ScriptGroupExportsTest : public ScriptOrderTest {
 protected:
  void SetUp() override {
    ScriptOrderTest::SetUp();
    ScriptGroupTable::Instance().ResetToProgramStart();
  }
  void TearDown() override {
    ScriptGroupTable::Instance().ResetToProgramStart();
    ScriptOrderTest::TearDown();
  }
  // A group of the units, made by the script.
  static uint32_t Group(const std::vector<Unit*>& units) {
    members_.clear();
    for (Unit* u : units) members_.push_back(u->GetHandle());
    Run0([](uint32_t h) {
      Host().ScriptGroupCreateGroup(h, &group_);
      for (uint32_t m : members_) Host().ScriptGroupAddUnit(h, m, group_);
    });
    return group_;
  }
  static void Run0(void (*body)(uint32_t)) { self_->Run(body); }
  static int32_t Front(Unit* u) { return u->orderController.GetFrontOrderType(); }

  static inline std::vector<uint32_t> members_;
  static inline uint32_t group_ = 0;
  static inline ScriptGroupExportsTest* self_ = nullptr;
};

TEST_F(ScriptGroupExportsTest, CommandsOrderEachMember) {
  self_ = this;
  Unit* a = Placed(kSoldier, 0, 100, 100);
  Unit* b = Placed(kSoldier, 0, 102, 100);
  Placed(kSoldier, 1, 110, 100);
  const int32_t idle = Front(a);
  subject_ = Group({a, b});
  Run([](uint32_t h) {
    uint32_t empty = 0;
    Host().ScriptGroupCreateGroup(h, &empty);
    // An empty group and an unknown id do nothing.
    Host().ScriptGroupAttackPlayer(h, empty, 1);
    Host().ScriptGroupGuard(h, 4242);
  });
  EXPECT_EQ(Front(a), idle);
  EXPECT_EQ(Front(b), idle);
  Run([](uint32_t h) { Host().ScriptGroupAttackPlayer(h, subject_, 1); });
  EXPECT_EQ(Front(a), kAttackUnit);
  EXPECT_EQ(Front(b), kAttackUnit);
  Run([](uint32_t h) { Host().ScriptGroupGuard(h, subject_); });
  EXPECT_EQ(Front(a), kGuardLocation);
  EXPECT_EQ(Front(b), kGuardLocation);
  Run([](uint32_t h) { Host().ScriptGroupMoveToWaypoint(h, subject_, 1, false, false, false, false); });
  EXPECT_EQ(Front(a), kMove);
  EXPECT_EQ(Front(b), kMove);
  // One UnitNearWaypoint event per member, in slot order.
  const uint32_t before = iface.EventCount();
  Run([](uint32_t h) { Host().ScriptGroupRegisterGroupNearWaypoint(h, subject_, 2, 9); });
  ASSERT_EQ(iface.EventCount(), before + 2);
  for (uint32_t i = 0; i < 2; ++i) {
    const ScriptEventRecord* r = iface.EventAt(before + i);
    EXPECT_EQ(r->type, 38u);
    ASSERT_EQ(r->length, 12u);
    EXPECT_EQ(r->words[0], members_[i]);
    EXPECT_EQ(r->words[1], 2u);
    EXPECT_EQ(r->words[2], 9u);
  }
  Run([](uint32_t h) { Host().ScriptGroupHideUnits(h, subject_, true); });
  EXPECT_NE(a->limboReason, 0) << "hidden without fading";
  EXPECT_NE(b->limboReason, 0);
}

// With waits the members set off one after another: each move is ordered
// when the member before has arrived (here: died, which also ends a wait). A
// member reported killed meanwhile is still ordered: the command works on the
// members the group had when it began.
TEST_F(ScriptGroupExportsTest, AMovingGroupWithWaitsSetsOffMemberByMember) {
  self_ = this;
  std::vector<Unit*> units = {Placed(kSoldier, 0, 100, 100), Placed(kSoldier, 0, 102, 100),
                              Placed(kSoldier, 0, 104, 100)};
  subject_ = Group(units);
  resumed_ = false;
  Run([](uint32_t h) {
    Host().ScriptGroupMoveToWaypoint(h, subject_, 1, false, true, false, false);
    resumed_ = true;
  });
  std::vector<std::vector<int32_t>> fronts;
  auto trace = [&] {
    std::vector<int32_t> f;
    for (Unit* u : units) f.push_back(Front(u) == kMove ? 1 : 0);
    fronts.push_back(f);
  };
  trace();
  units[0]->SetDeadOrDying(true);
  ScriptGroupTable::Instance().UnitKilled(members_[0]);
  ScriptGroupTable::Instance().UnitKilled(members_[2]);
  TickScripts();
  trace();
  EXPECT_FALSE(resumed_);
  units[1]->SetDeadOrDying(true);
  TickScripts();
  trace();
  units[2]->SetDeadOrDying(true);
  TickScripts();
  EXPECT_TRUE(resumed_);
  EXPECT_EQ(fronts, (std::vector<std::vector<int32_t>>{{1, 0, 0}, {1, 1, 0}, {1, 1, 1}}));
}

// Deleting a group deletes exactly its own members, even when one of them
// sits in an earlier group (reporting that one empties and removes the earlier
// group, which moves the table under the loop).
TEST_F(ScriptGroupExportsTest, DeletingAGroupDeletesExactlyItsOwnMembers) {
  self_ = this;
  Unit* shared = Placed(kSoldier, 0, 100, 100);
  Unit* a = Placed(kSoldier, 0, 102, 100);
  Unit* b = Placed(kSoldier, 0, 104, 100);
  Unit* other = Placed(kSoldier, 0, 106, 100);
  const uint32_t sharedHandle = shared->GetHandle(), aHandle = a->GetHandle(), bHandle = b->GetHandle(),
                 otherHandle = other->GetHandle();
  Run0([](uint32_t h) { Host().ScriptGroupInitialize(h); });
  const uint32_t earlier = Group({shared});
  subject_ = Group({a, shared, b});
  const uint32_t later = Group({other, other});
  Run([](uint32_t h) { Host().ScriptGroupDeleteAllUnitsInGroup(h, subject_); });
  EXPECT_EQ(GetUnitByHandle(aHandle), nullptr);
  EXPECT_EQ(GetUnitByHandle(sharedHandle), nullptr);
  EXPECT_EQ(GetUnitByHandle(bHandle), nullptr);
  EXPECT_NE(GetUnitByHandle(otherHandle), nullptr) << "a later group's unit";
  const ScriptGroupTable& t = ScriptGroupTable::Instance();
  EXPECT_TRUE(t.IsGroupKilled(earlier));
  EXPECT_EQ(t.TotalUnits(later), 2u);
  // A group whose units are all its own ends removed.
  subject_ = later;
  Run([](uint32_t h) { Host().ScriptGroupDeleteAllUnitsInGroup(h, subject_); });
  EXPECT_EQ(GetUnitByHandle(otherHandle), nullptr);
  EXPECT_TRUE(t.IsGroupKilled(later));
}

}  // namespace group_exports_test
