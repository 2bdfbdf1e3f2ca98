// A worker of the demo battle as the game runs it, in a process of its own,
// headless on the GL device, its orders given as a player gives them: through
// the game commands, executed in their turn. Player 0's worker is sent to
// build a store where player 0 sees nothing: it scouts the site until it sees
// the site's four corners, lays the store out, works on it and the store
// rises (the shots of the rising and the finished store are kept). Then the
// worker is sent to gather at player 0's farm: it comes out with a load on
// its back, carries it to the new store, hands it in (player 0's food grows
// by the load) and goes back for the next; then it digs ore by hand at a
// vein laid beside the store and carries that in the same way.
//
// WorkerImages.* runs WorkerImagesRun.* in a child test program (a full
// start-up and shutdown would leave this process's engine state to the tests
// after it). The child keeps its screenshots in VORNS_WORKER_IMAGES_DIR when
// set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "buildings/Building.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/BuildingManager.h"
#include "buildings/VisualBuilding.h"
#include "buildings/VisualBuildingManager.h"
#include "control/GameCamera.h"
#include "tests/game/GameCameraView.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Quaternion.h"
#include "game/GameClock.h"
#include "game/GameUnitView.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "net/GameCommands.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_Rasterizer.h"
#include "scene/HandleLookups.h"
#include "tests/game/ChildGameRun.h"
#include "tools/kit/KitModelDemo.h"
#include "units/Unit.h"
#include "units/UnitConstructionServices.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"

namespace {

using childgame::Shot;

constexpr const char* kRunFlag = "VORNS_WORKER_IMAGES_RUN";
// The same fight every run (the battle's seed fixed as the order test fixes it).
constexpr const char* kBattleSeed = "20261215";
constexpr int32_t kPeasantType = 0, kStoreType = 16, kFarmType = 14;
constexpr int32_t kConstructOrder = 12, kScoutSiteSuborder = 17;
// A right click on a farm sends workers to gather there (the Harvest order);
// at the store the worker bows (food drop) while the load is handed in. A
// peasant carries 10 food.
constexpr uint16_t kGatherClick = 10;
constexpr int32_t kHarvestOrder = 13, kFoodDropAnimation = 80;
constexpr float kPeasantFoodLoad = 10.0f;
constexpr float kStoreFromFarm = 12.0f;
// Digging: a right click on an ore vein (object type 7, Nature's) gives the
// MineSupplies order; the ore drop is the bow too. A peasant carries 10 ore.
constexpr int32_t kMineOrder = 14, kOreDropAnimation = 85, kOreVeinObject = 7, kNature = 9;
constexpr float kPeasantOreLoad = 10.0f, kVeinX = 20.0f, kVeinY = 58.0f;
// A load walked farther than this without being handed in is never handed in.
constexpr uint32_t kCarryBoundMs = 60000;
// The bow is one round of a looping animation, well under a second or two:
// far past that the worker stands at the store for good.
constexpr uint32_t kDropBoundMs = 15000;


TEST(WorkerImages, AWorkerBuildsAStoreOnAnUnseenSiteAndCarriesFoodToIt) {
  childgame::RunInChildProgram(kRunFlag, "WorkerImagesRun.*", 600000);
}

// ---- the child: the game in this process ----

float Planar(const Z_Vector& a, float x, float y) { return std::hypot(a.x - x, a.y - y); }

Unit* Live(ObjectHandle handle) {
  Unit* u = GetUnitByHandle(handle);
  return u && !u->IsDeadOrDying() ? u : nullptr;
}

Building* OwnBuilding(int32_t type, float x, float y, float within) {
  BuildingManager::Cursor cursor;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(0, cursor); b;
       b = BuildingManager::NextBuildingOfPlayer(0, cursor))
    if (b->GetType() == type && !b->IsDeadOrRemoved() && Planar(b->position, x, y) < within) return b;
  return nullptr;
}

// Where the worker is and what it does, for a failure's message.
std::string State(ObjectHandle worker, const SceneObject& goal) {
  const Unit* u = GetUnitByHandle(worker);
  if (!u) return "gone";
  const UnitOrder* o = u->orderController.GetFrontOrder();
  const UnitSuborder* s = u->orderController.GetFrontSuborder();
  char text[200];
  std::snprintf(text, sizeof text, "at %.2f, %.2f (goal at %.2f, %.2f), order %d step %d, suborder %d%s",
                u->position.x, u->position.y, goal.position.x, goal.position.y, o ? o->type : -1, o ? int(o->step) : -1,
                s ? s->type : -1, u->IsDeadOrDying() ? ", dead" : "");
  return text;
}

// What a gathering worker did, looked at once a tick: the loads it took, the
// drop animation at the store and what each delivery added to the stock.
struct Gathering {
  Gathering(int32_t orderType, int32_t drop) : order(orderType), dropAnimation(drop) {}
  int32_t order, dropAnimation;
  bool harvesting = false, carrying = false, atStore = false;
  int loads = 0;
  float fullLoad = 0.0f;
  uint32_t stock = 0, loadedAt = 0, dropSince = 0, longestDrop = 0, longestCarry = 0;
  float loadedX = 0.0f, loadedY = 0.0f;  // where the first load was taken
  std::vector<uint32_t> delivered;  // what each delivery added
  bool started = false;

  static float Carried(const Unit& w, int32_t order) {
    return order == kHarvestOrder ? w.carriedHarvest : w.carriedSupplies;
  }
  // True when the run is over: a load handed in and the next one taken, a
  // drop or a carry far past its time, or the order gone.
  bool Observe(ObjectHandle worker, ObjectHandle store, uint32_t stockNow) {
    const Unit* w = Live(worker);
    if (!w) return true;
    if (!started) started = true, stock = stockNow;
    const uint32_t now = GameClock::Instance().gameTime;
    const UnitOrder* o = w->orderController.GetFrontOrder();
    const bool working = o && o->type == order;
    if (harvesting && !working) return true;
    harvesting = harvesting || working;
    const float carried = Carried(*w, order);
    if (carried > 0.0f && !carrying) {
      carrying = true;
      loadedAt = now;
      loadedX = w->position.x;
      loadedY = w->position.y;
      ++loads;
    }
    fullLoad = std::max(fullLoad, carried);  // ore is dug a little a tick
    if (carrying) longestCarry = std::max(longestCarry, now - loadedAt);
    if (working && o->step == 3 && w->currentAnimation == w->MapAnimationId(dropAnimation)) {
      if (dropSince == 0) dropSince = now;
      longestDrop = std::max(longestDrop, now - dropSince);
      atStore = atStore || o->GetDataBuildingID2() == store;
    } else {
      dropSince = 0;
    }
    if (carrying && !(carried > 0.0f)) {
      carrying = false;
      delivered.push_back(stockNow - stock);
      stock = stockNow;
    }
    return loads >= 2 || longestDrop > kDropBoundMs || longestCarry > kCarryBoundMs;
  }
  bool OnItsWay(ObjectHandle worker) const {
    const Unit* w = Live(worker);
    const UnitOrder* o = w ? w->orderController.GetFrontOrder() : nullptr;
    return loads > 0 && o && o->type == order && o->step == 2 && Planar(w->position, loadedX, loadedY) > 3.0f;
  }
  std::string Report(const std::string& state) const {
    char text[160];
    std::snprintf(text, sizeof text, ", loads %d, deliveries %zu, longest drop %u ms, longest carry %u ms", loads,
                  delivered.size(), longestDrop, longestCarry);
    return state + text;
  }
  void ExpectARound(float load) const {
    EXPECT_TRUE(harvesting) << "the command gives order " << order;
    EXPECT_LE(longestDrop, kDropBoundMs) << "the drop animation ends and the load is handed in";
    EXPECT_LE(longestCarry, kCarryBoundMs) << "the load reaches the store";
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(atStore) << "the load goes to the new store";
    EXPECT_EQ(loads, 2) << "the worker goes back for a second load";
    EXPECT_FLOAT_EQ(fullLoad, load);
    EXPECT_EQ(delivered[0], uint32_t(load)) << "the delivery adds the load";
  }
};

class WorkerImagesRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_WORKER_IMAGES_DIR"))
      GTEST_SKIP() << "runs in a process of its own (WorkerImages.*)";
    setenv("VORNS_BATTLE_SEED", kBattleSeed, 1);
  }
};

TEST_F(WorkerImagesRun, AWorkerBuildsAStoreOnAnUnseenSiteAndCarriesFoodToIt) {
  ASSERT_TRUE(StartDemoBattle(childgame::kShotWidth, childgame::kShotHeight));
  GameCamera& camera = GameCamera::Instance();
  SetSteepView(40.0f);
  const UnitOrderServices& orders = UnitOrderServices::Get();
  UnitConstructionServices::TypeSite store;
  ASSERT_TRUE(UnitConstructionServices::Get().typeSite(kStoreType, store));

  // ---- the worker, sent to build a store where player 0 sees nothing ----
  Unit* peasant = nullptr;
  UnitManager::Cursor cursor = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(0, cursor); u; u = UnitManager::GetNextPlayerUnit(0, cursor))
    if (u->typeId == kPeasantType && !u->IsDeadOrDying()) peasant = u;
  ASSERT_NE(peasant, nullptr);
  const ObjectHandle worker = peasant->GetHandle();
  // The corners the scouting looks for: the site's half size (the store's
  // footprint) and a margin of one.
  float ax = 0.0f, ay = 0.0f, sx = 1.0f, sy = 1.0f;
  ASSERT_TRUE(orders.buildingSitePoint(kStoreType, ax, ay, sx, sy));
  const float h = std::max(sx * ax, sy * ay) + 1.0f;
  const auto cornersSeen = [&](float x, float y) {
    return orders.playerSeesPoint(0, x - h, y - h) && orders.playerSeesPoint(0, x + h, y - h) &&
           orders.playerSeesPoint(0, x - h, y + h) && orders.playerSeesPoint(0, x + h, y + h);
  };
  // The nearest free site by player 0's farm, north of the fight, whose
  // corners player 0 does not all see, far enough from the farm that a load
  // is walked from one to the other.
  const Building* farm = OwnBuilding(kFarmType, 10.0f, 44.0f, 4.0f);
  ASSERT_NE(farm, nullptr) << "player 0's farm stands on the demo map";
  const Z_Vector box{h, h, std::fabs(store.halfExtents.z), 0.0f};
  float siteX = -1.0f, siteY = -1.0f;
  for (float y = 62.0f - h; y >= 36.0f; y -= 1.0f)
    for (float x = 2.0f + h; x <= 30.0f; x += 1.0f)
      if (!cornersSeen(x, y) && Planar(farm->position, x, y) >= kStoreFromFarm &&
          UnitConstructionServices::Get().placementValid(
              kStoreType, 0, Z_Vector{x, y, UnitServices::TerrainHeight(x, y), 1.0f}, 0.0f, box) &&
          (siteX < 0.0f || Planar(farm->position, x, y) < Planar(farm->position, siteX, siteY)))
        siteX = x, siteY = y;
  ASSERT_GE(siteX, 0.0f) << "a free site player 0 does not see";
  // The store goes up in a fifth of its time, as a script hastens it.
  Building::SetConstructionTimeMultiplier(0.2f);
  GameCommands::AddDeselectAllUnitsCommand();
  GameCommands::AddSelectUnitCommand(uint32_t(worker));
  GameCommands::AddConstructBuildingCommand(0, false, kStoreType, siteX, siteY, Z_Quaternion());
  const auto scouting = [&] {
    const Unit* w = Live(worker);
    const UnitSuborder* s = w ? w->orderController.GetFrontSuborder() : nullptr;
    return s && s->type == kScoutSiteSuborder;
  };
  ASSERT_TRUE(TickUntil([&] { return scouting() || !Live(worker); }, 60000));
  ASSERT_NE(Live(worker), nullptr);
  EXPECT_EQ(Live(worker)->orderController.GetFrontOrderType(), kConstructOrder);

  // ---- the scouting ends once the four corners are in sight, the worker
  // still short of the site ----
  uint32_t seenAt = 0, endedAt = 0;
  bool seen = false;
  ASSERT_TRUE(TickUntil([&] {
    const uint32_t now = GameClock::Instance().gameTime;
    if (!Live(worker) || !scouting()) {
      endedAt = now;
      return true;
    }
    if (!seen && cornersSeen(siteX, siteY)) seen = true, seenAt = now;
    return false;
  }, 120000));
  ASSERT_NE(Live(worker), nullptr);
  EXPECT_TRUE(cornersSeen(siteX, siteY)) << "the scouting ended with the corners in sight";
  EXPECT_TRUE(seen && endedAt - seenAt <= 2 * GameClock::kTickLengths[GameClock::kSpeedCount - 1])
      << "the scouting ends in the tick the corners come into sight: seen at " << seenAt << ", ended at " << endedAt;
  EXPECT_GT(Planar(Live(worker)->position, siteX, siteY), 2.0f) << "it ended on sight, not on arrival";
  EXPECT_EQ(Live(worker)->orderController.GetFrontOrderType(), kConstructOrder) << "the construction goes on";

  // ---- work starts and the store rises ----
  Building* built = nullptr;
  ASSERT_TRUE(TickUntil([&] {
    built = OwnBuilding(kStoreType, siteX, siteY, 0.5f);
    return (built && built->HasWorker(Live(worker))) || !Live(worker);
  }, 60000)) << "work starts on the store: " << State(worker, *farm);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->GetState(), int32_t(Building::kUnderConstruction));
  VisualBuilding* look = VisualBuildingManager::Get(built->visual);
  ASSERT_NE(look, nullptr);
  const float started = built->GetHitPointFraction();
  camera.SetTarget(siteX, siteY - 6.0f);
  ASSERT_TRUE(RunUntil([&] { return look->Model().GetAnimationSet() == built->GetAnimation(); }, 20000));
  const Shot rising = TakeShot("store-rising");
  ASSERT_TRUE(TickUntil([&] { return built->GetState() == Building::kComplete || !Live(worker); }, 120000))
      << State(worker, *built);
  EXPECT_EQ(built->GetState(), int32_t(Building::kComplete)) << "the store is finished, from " << started;
  ASSERT_TRUE(RunUntil([&] { return look->GetState() == int32_t(Building::kComplete); }, 20000));
  const Shot finished = TakeShot("store-finished");
  ASSERT_TRUE(rising.Valid() && finished.Valid());
  {
    // The far edge of the finished block's top: above the top of the block
    // as work started, so only the later shot shows the block there.
    Z_OrientedBox box;
    built->GetFootprintBox(box);
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(
        Z_Vector{box.centre.x, box.centre.y + 0.9f * box.halfExtents.y, box.centre.z + box.halfExtents.z - 0.2f, 1.0f},
        x, y);
    ASSERT_TRUE(finished.OnScreen(x, y));
    EXPECT_GT(childgame::DifferingAround(rising, finished, x, y, 4), 10) << "the store rose at " << x << "," << y;
  }
  Building::SetConstructionTimeMultiplier(1.0f);

  // ---- the worker gathers food from the farm's field, carries it to the
  // new store (player 0's only one) and goes back for more ----
  ASSERT_NE(farm->GetLinkedObject(), object_handle::kNone) << "the farm took its field";
  const ObjectHandle newStore = built->GetHandle();
  const Player& owner = *PlayerManager::GetPlayer(0);
  GameCommands::AddDeselectAllUnitsCommand();
  GameCommands::AddSelectUnitCommand(uint32_t(worker));
  GameCommands::AddBuildingTargetCommand(0, kGatherClick, farm->position.x, farm->position.y, 0.0f,
                                         farm->GetHandle());
  Gathering food{kHarvestOrder, kFoodDropAnimation};
  // The first load out of the farm, a few steps on its way to the store
  // (clear of the farm): the sack shows on the worker's back.
  ASSERT_TRUE(TickUntil([&] { return food.Observe(worker, newStore, owner.food) || food.OnItsWay(worker); }, 120000))
      << food.Report(State(worker, *farm));
  camera.SetTarget(Live(worker)->position.x, Live(worker)->position.y - 6.0f);
  const Shot loaded = TakeShot("worker-carrying");
  EXPECT_TRUE(loaded.Valid());
  EXPECT_TRUE(GameUnitView::SubModelShown(*Live(worker), kit::kDemoLoadShownFlag)) << "the load is drawn";
  EXPECT_FALSE(GameUnitView::SubModelShown(*Live(worker), kit::kDemoLoadSpareFlag));
  // To the store, the load handed in, back to the farm for the next.
  ASSERT_TRUE(TickUntil([&] { return food.Observe(worker, newStore, owner.food); }, 240000))
      << food.Report(State(worker, *farm));
  food.ExpectARound(kPeasantFoodLoad);
  ASSERT_FALSE(HasFailure());
  ASSERT_NE(Live(worker), nullptr);
  EXPECT_EQ(Live(worker)->orderController.GetFrontOrderType(), kHarvestOrder) << "it goes on gathering";

  // ---- then ore: a vein turns up by the store and the worker, sent to it,
  // digs by hand, carries the ore to the store and goes back for more ----
  Z_Matrix veinAt;
  veinAt.Identity();
  veinAt.m[3][0] = kVeinX;
  veinAt.m[3][1] = kVeinY;
  veinAt.m[3][2] = UnitServices::TerrainHeight(kVeinX, kVeinY);
  const Object* vein = ObjectManager::Instance().CreateObject(kOreVeinObject, kNature, veinAt);
  ASSERT_NE(vein, nullptr);
  GameCommands::AddObjectTargetCommand(0, vein->position.x, vein->position.y, vein->position.z, vein->GetHandle());
  Gathering ore{kMineOrder, kOreDropAnimation};
  ASSERT_TRUE(TickUntil([&] { return ore.Observe(worker, newStore, owner.ore); }, 240000))
      << ore.Report(State(worker, *vein));
  ore.ExpectARound(kPeasantOreLoad);
  ASSERT_NE(Live(worker), nullptr);
  EXPECT_EQ(Live(worker)->orderController.GetFrontOrderType(), kMineOrder) << "it goes on digging";
}

}  // namespace
