// Rescues: allies free spiders from grown egg sacs and rangers from webs.
// The rescuer stands within reach of the trapped units (radii 0.5, no melee
// weapon: a reach of 1.0), so the work itself is what is watched; whether the
// work animation has played through is the test's.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "scene/SpatialIndexes.h"
#include "tests/units/UnitOrderFixture.h"
#include "units/UnitCombatServices.h"

namespace rescue_order_test {

// These ids must match the ones the order and suborder pools write. A check such as
// EXPECT_NE(FrontType(rescuer), kFreeFromWebOrder) says something only while the number is the one
// the running order reports.
constexpr int32_t kFreeFromEggSacOrder = 19, kFreeFromWebOrder = 20;
constexpr int32_t kApproachTrappedUnit = 27;
constexpr int32_t kAnimIdle = 35, kAnimWork = 2, kAnimEggSacRelease = 92, kAnimWebRelease = 34;

class RescueOrderTest : public UnitOrderTest {
 protected:
  void SetUp() override {
    UnitOrderTest::SetUp();
    // Every animation counts as present in the model, so no requested id is swapped for a
    // fallback.
    Unit::SetModelAnimationTest([](const Unit&, int32_t) { return true; });
    ASSERT_TRUE(SpatialIndexes::SizeForMap(1024.0f, 1024.0f));
    UnitCombatServices::Reset();
    UnitCombatServices::Get().findInCircles = [](const Z_Vector& centre, float, float, float maxR, bool,
                                                 const Unit&, uint32_t, uint32_t, bool, bool (*)(const Z_Vector&),
                                                 const Z_Vector*, float, Z_Vector& out) {
      out = Z_Vector{centre.x + maxR, centre.y, 0.0f, 1.0f};
      return true;
    };
  }
  // Undoes SetUp before the base fixture goes, because these services and indexes are static and
  // would otherwise carry over into the next test.
  void TearDown() override {
    UnitCombatServices::Reset();
    Unit::SetModelAnimationTest(nullptr);
    SpatialIndexes::FreeAll();
    UnitOrderTest::TearDown();
  }
  static Unit* Placed(float x, float y, int32_t type = kSoldier) {
    Unit* u = Create(type, 1, x, y);
    u->footprintRadius = 0.5f;
    return u;
  }
  // The unit enters the web first and is then set to 10 health, so the later check for full health
  // has a change to look for.
  static Unit* Webbed(float x, float y) {
    Unit* u = Placed(x, y);
    u->orderController.EnterWeb();
    u->health = 10.0f;
    return u;
  }
  static int32_t FrontType(const Unit* u) { return u->orderController.GetFrontOrderType(); }
};

TEST_F(RescueOrderTest, AGrownEggSacIsFreedOnlyAfterTheWorkAnimationPlayedThroughAndAGrowingOneNotAtAll) {
  Unit* rescuer = Placed(100, 100);
  // The two stand 0.8 apart, inside the reach of 1.0, so no approach comes before the work.
  Unit* spider = Placed(100.8f, 100);
  spider->health = 5.0f;
  spider->orderController.EnterEggSac();
  spider->orderController.subState = 1;  // still growing: nothing to free yet
  UnitOrderPool::IssueFreeFromEggSac(rescuer, spider->handle, 0, 0, 1, 0);
  Tick(rescuer);
  EXPECT_NE(FrontType(rescuer), kFreeFromEggSacOrder);
  EXPECT_EQ(rescuer->currentAnimation, kAnimIdle);

  spider->orderController.subState = 2;  // grown
  UnitOrderPool::IssueFreeFromEggSac(rescuer, spider->handle, 0, 0, 1, 0);
  Tick(rescuer, 3);
  EXPECT_EQ(rescuer->currentAnimation, kAnimWork);
  EXPECT_EQ(spider->orderController.state, UnitOrderController::kEggSac) << "the work has not played through";
  EXPECT_EQ(spider->health, 5.0f);

  g_world.animationEnded = true;
  // One tick after the animation's end frees the spider. The order itself goes one tick later,
  // once it has looked for another sac.
  Tick(rescuer);
  EXPECT_EQ(spider->health, static_cast<float>(spider->GetMaxHealth()));
  EXPECT_EQ(spider->orderController.state, UnitOrderController::kAnimationOnce);
  EXPECT_EQ(spider->currentAnimation, kAnimEggSacRelease);
  Tick(rescuer);
  EXPECT_NE(FrontType(rescuer), kFreeFromEggSacOrder) << "no other grown sac near";
}

TEST_F(RescueOrderTest, WebbedUnitsNearTheNamedOneAreFreedOneAfterAnotherNearestFirst) {
  Unit* rescuer = Placed(100, 100);
  // The distances from the rescuer are 1.0, 0.5 and 1.05, while the units are created in another
  // order and the command names the one at 1.0. Neither creation order nor being named can
  // therefore produce the expected sequence.
  Unit* second = Webbed(100, 101.0f);
  Unit* nearest = Webbed(100.5f, 100);
  Unit* third = Webbed(100, 98.95f);
  g_world.animationEnded = true;
  UnitOrderPool::IssueFreeFromWeb(rescuer, second->handle, 0, 0, 1, 0);
  Tick(rescuer);  // starts the work
  std::vector<const Unit*> freed;
  // The loop ends with the order; the cap of six ticks stops a rescue that never finishes from
  // hanging the test.
  for (int i = 0; i < 6 && FrontType(rescuer) == kFreeFromWebOrder; ++i) {
    Tick(rescuer);
    for (Unit* w : {nearest, second, third}) {
      if (w->orderController.state != UnitOrderController::kAnimationOnce) continue;
      // A freed unit may stay in its release animation for several ticks, so only its first
      // sighting is recorded.
      if (std::find(freed.begin(), freed.end(), w) == freed.end()) {
        freed.push_back(w);
        EXPECT_EQ(w->currentAnimation, kAnimWebRelease);
        EXPECT_EQ(w->health, static_cast<float>(w->GetMaxHealth()));
      }
    }
  }
  EXPECT_EQ(freed, (std::vector<const Unit*>{nearest, second, third}));
  EXPECT_NE(FrontType(rescuer), kFreeFromWebOrder);
}

TEST_F(RescueOrderTest, ASecondRescuerOfAClaimedWebEndsAndADyingNamedUnitKeepsItsClaim) {
  Unit* first = Placed(100, 100);
  Unit* second = Placed(99.2f, 100);
  Unit* ranger = Webbed(100.8f, 100);
  ranger->rescuer = first->handle;  // the first one's approach claimed it
  UnitOrderPool::IssueFreeFromWeb(second, ranger->handle, 0, 0, 1, 0);
  Tick(second);
  EXPECT_NE(FrontType(second), kFreeFromWebOrder);

  UnitOrderPool::IssueFreeFromWeb(first, ranger->handle, 0, 0, 1, 0);
  // The claim is written again after the order is issued, so the tick starts from a web claimed by
  // this same rescuer, which must not turn him away.
  ranger->rescuer = first->handle;
  Tick(first);
  ASSERT_EQ(FrontType(first), kFreeFromWebOrder);
  EXPECT_EQ(first->currentAnimation, kAnimWork);
  // The ranger dies after the work has begun: the order ends on the next tick, yet the claim
  // stays.
  ranger->SetDeadOrDying(true);
  Tick(first);
  EXPECT_NE(FrontType(first), kFreeFromWebOrder);
  EXPECT_EQ(ranger->rescuer, first->handle) << "the finish leaves a dead unit alone";
}

TEST_F(RescueOrderTest, ATrappedUnitOutOfReachIsApproachedFirst) {
  Unit* rescuer = Placed(90, 100);
  Unit* ranger = Webbed(100, 100);
  UnitOrderPool::IssueFreeFromWeb(rescuer, ranger->handle, 0, 0, 1, 0);
  // Only the order's own step runs, so the suborder it pushed can be examined. The gap of 10 is
  // far beyond reach.
  rescuer->orderController.GetFrontOrder()->Process();
  ASSERT_EQ(SuborderTypes(rescuer), std::vector<int32_t>{kApproachTrappedUnit});
  EXPECT_EQ(rescuer->orderController.GetFrontSuborder()->GetDataUnitID(), ranger->handle);
}

}  // namespace rescue_order_test
