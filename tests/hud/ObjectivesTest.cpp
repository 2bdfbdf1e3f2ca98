// The HUD's objective tree as the scripts drive it (markers, completion one
// level up, the first of two equal ids, unknown parents), its clearing with
// the highlighted objective, and the six hero slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hud/HudAlerts.h"
#include "hud/MainHud.h"

namespace {

int32_t MarkerCount(int32_t kind) {
  int32_t n = 0;
  for (const HudAlerts::Marker& m : HudAlerts::Global().scriptMarkers) n += m.kind == kind ? 1 : 0;
  return n;
}

std::vector<bool> gNarrations;

class ObjectivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HudAlerts::Global().Reset();
    gNarrations.clear();
    MainHud::objectiveServices = {};
    MainHud::objectiveServices.narrate = [](bool completed) { gNarrations.push_back(completed); };
  }
  void TearDown() override {
    MainHud::objectiveServices = {};
    HudAlerts::Global().Reset();
  }
  MainHud hud_;
};

TEST_F(ObjectivesTest, TheLastOpenChildCompletesItsParentOneLevelUp) {
  hud_.AddNewMainObjective(10, false);
  hud_.AddNewMainObjective(20, false);
  hud_.AddNewChildObjective(10, 11, false);
  hud_.AddNewChildObjective(10, 12, false);
  for (int32_t id : {10, 11, 12}) {
    hud_.SetObjectiveType(id, 3);
    hud_.SetObjectiveLocation(id, float(id), 5.0f, 0.0f);
  }
  EXPECT_EQ(MarkerCount(3), 3);
  hud_.MarkObjectiveAsComplete(11);
  Objective* main = hud_.FindObjective(10);
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(main->complete) << "a child is still open";
  EXPECT_EQ(MarkerCount(3), 2);
  hud_.MarkObjectiveAsComplete(12);
  EXPECT_TRUE(main->complete);
  EXPECT_EQ(MarkerCount(3), 0) << "the child's marker and the parent's";
  EXPECT_FALSE(hud_.ObjectiveRoot()->complete) << "one level up only";
  hud_.MarkObjectiveAsComplete(20);
  EXPECT_TRUE(hud_.ObjectiveRoot()->complete) << "the last main objective completes the root";
  EXPECT_EQ(gNarrations, (std::vector<bool>{true, true, true}));
}

TEST_F(ObjectivesTest, LocationsEqualIdsUnknownParentsAndTheWalk) {
  // Until a type is set the marker kind is -1: a location places nothing.
  hud_.AddNewMainObjective(10, true);
  EXPECT_EQ(hud_.FindObjective(10)->markerKind, -1);
  hud_.SetObjectiveLocation(10, 1.0f, 2.0f, 3.0f);
  EXPECT_EQ(MarkerCount(-1), HudAlerts::kMarkers);
  // A completed objective keeps a new position without a marker.
  hud_.SetObjectiveType(10, 4);
  hud_.MarkObjectiveAsComplete(10);
  hud_.SetObjectiveLocation(10, 7.0f, 8.0f, 9.0f);
  EXPECT_EQ(MarkerCount(4), 0);
  EXPECT_EQ(hud_.FindObjective(10)->position[0], 7.0f);
  // Two objectives of one id: the first added is the one acted on.
  hud_.AddNewMainObjective(30, false);
  hud_.AddNewMainObjective(30, false);
  hud_.SetObjectiveDescriptionID(30, 99);
  const std::vector<Objective*>& mains = hud_.ObjectiveRoot()->children;
  ASSERT_EQ(mains.size(), 3u);
  EXPECT_EQ(mains[1]->descriptionId, 99);
  EXPECT_EQ(mains[2]->descriptionId, -1);
  // An unknown parent creates nothing.
  hud_.AddNewChildObjective(77, 31, true);
  EXPECT_EQ(hud_.FindObjective(31), nullptr);
  hud_.AddNewChildObjective(30, 32, false);
  // The walk: tree order with depths, which the saved game stores.
  std::vector<std::pair<int32_t, int32_t>> seen;
  hud_.WalkObjectives([](const Objective& o, int32_t depth, void* data) {
    static_cast<std::vector<std::pair<int32_t, int32_t>>*>(data)->push_back({o.textId, depth});
  }, &seen);
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{-1, 0}, {10, 1}, {30, 1}, {32, 2}, {30, 1}}));
  EXPECT_EQ(gNarrations, (std::vector<bool>{false, true})) << "only notified objectives narrate";
}

TEST_F(ObjectivesTest, ClearingTheTreeDropsTheHighlightedObjective) {
  hud_.AddNewMainObjective(10, false);
  hud_.SetCurrentHighlightedObjective(10);
  EXPECT_EQ(hud_.HighlightedObjective(), hud_.FindObjective(10));
  hud_.ClearEntireObjectiveList();
  EXPECT_EQ(hud_.HighlightedObjective(), nullptr);
  ASSERT_NE(hud_.ObjectiveRoot(), nullptr);
  EXPECT_TRUE(hud_.ObjectiveRoot()->children.empty());
  hud_.AddNewMainObjective(10, false);
  hud_.SetCurrentHighlightedObjective(10);
  hud_.ResetState();
  EXPECT_EQ(hud_.HighlightedObjective(), nullptr);
  hud_.SetCurrentHighlightedObjective(10);
  EXPECT_EQ(hud_.HighlightedObjective(), nullptr) << "an id not in the tree highlights nothing";
}

// A chain as deep as a damaged saved game could make: found, walked with
// its depths and cleared.
TEST_F(ObjectivesTest, ADeepChainIsFoundWalkedAndCleared) {
  hud_.AddNewMainObjective(1, false);
  Objective* node = hud_.FindObjective(1);
  for (int32_t i = 0; i < 200000; ++i) node = hud_.NewObjectiveNode(node);
  node->textId = 2;
  EXPECT_EQ(hud_.FindObjective(2), node);
  int32_t deepest = 0;
  hud_.WalkObjectives([](const Objective&, int32_t depth, void* data) {
    *static_cast<int32_t*>(data) = std::max(*static_cast<int32_t*>(data), depth);
  }, &deepest);
  EXPECT_EQ(deepest, 200001);
  hud_.ClearEntireObjectiveList();
  EXPECT_EQ(hud_.FindObjective(2), nullptr);
}

TEST_F(ObjectivesTest, HeroSlots) {
  EXPECT_EQ(hud_.AddHeroSlot(31), 0);
  EXPECT_EQ(hud_.AddHeroSlot(31), 0);
  EXPECT_EQ(hud_.AddHeroSlot(78), 0) << "the other spell carrier takes slot 0 over";
  EXPECT_EQ(hud_.FindHeroSlot(31), -1);
  const int32_t expected[6] = {1, 2, 3, 4, 5, 6};
  for (int32_t type = 5; type <= 10; ++type) EXPECT_EQ(hud_.AddHeroSlot(type), expected[type - 5]) << type;
  EXPECT_EQ(hud_.AddHeroSlot(7), 3) << "a type already there keeps its slot";
  EXPECT_EQ(hud_.CountHeroSlots(), 6);
  hud_.SetHeroSlot(4, 5);
  hud_.RemoveHeroSlot(5);
  EXPECT_EQ(hud_.HeroSlot(1), -1);
  EXPECT_EQ(hud_.HeroSlot(4), -1) << "every slot of the type is freed";
  EXPECT_EQ(hud_.FindHeroSlot(-1), -1);
  EXPECT_EQ(hud_.HeroSlot(6), -1);
  EXPECT_EQ(hud_.HeroSlot(-1), -1);
  hud_.SetHeroSlot(6, 9);
  EXPECT_EQ(hud_.CountHeroSlots(), 4);
}

}  // namespace
