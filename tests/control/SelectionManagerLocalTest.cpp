#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/SelectionManager.h"

namespace {

std::vector<std::string> g_sent;

class SelectionManagerLocalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SelectionManager::Reset();
    g_sent.clear();
    SelectionManager::CommandSink sink;
    sink.selectUnit = [](ObjectHandle h) { g_sent.push_back("select " + std::to_string(h)); };
    sink.deselectUnit = [](ObjectHandle h) { g_sent.push_back("deselect " + std::to_string(h)); };
    sink.deselectAllUnits = [] { g_sent.push_back("deselect all"); };
    SelectionManager::SetCommandSink(sink);
  }
  void TearDown() override {
    SelectionManager::SetCommandSink({});
    SelectionManager::Reset();
  }
};

TEST_F(SelectionManagerLocalTest, LocalSelectionKeepsOrderAndQueuesOnlyWhenAsked) {
  SelectionManager::SelectUnit(5, false);
  SelectionManager::SelectUnit(3, true);
  SelectionManager::SelectUnit(5, true);  // already there: stays first, command still sent
  SelectionManager::SelectUnit(9, false);
  ASSERT_EQ(SelectionManager::SelectionCount(), 3u);
  EXPECT_EQ(SelectionManager::SelectedUnit(0), 5u);
  EXPECT_EQ(SelectionManager::SelectedUnit(1), 3u);
  EXPECT_EQ(SelectionManager::SelectedUnit(3), object_handle::kNone);
  SelectionManager::DeselectUnit(3, true);
  SelectionManager::DeselectUnit(42, true);  // not selected: no command
  EXPECT_EQ(SelectionManager::SelectedUnit(1), 9u);
  SelectionManager::DeselectAllUnits();
  SelectionManager::DeselectAllUnits();  // nothing left to drop: no second command
  EXPECT_EQ(SelectionManager::SelectionCount(), 0u);
  EXPECT_EQ(g_sent, (std::vector<std::string>{"select 3", "select 5", "deselect 3", "deselect all"}));
  // The game's per-player lists change only through the commands.
  EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(0), 0u);
}

TEST_F(SelectionManagerLocalTest, HighlightListRefusesDuplicatesAndHoldsAtMostOneHundred) {
  EXPECT_TRUE(SelectionManager::AddHighlight(1));
  EXPECT_FALSE(SelectionManager::AddHighlight(1));
  for (ObjectHandle h = 2; h <= 100; ++h) EXPECT_TRUE(SelectionManager::AddHighlight(h));
  EXPECT_FALSE(SelectionManager::AddHighlight(101));
  EXPECT_EQ(SelectionManager::HighlightCount(), 100u);
  SelectionManager::RemoveHighlight(50);
  EXPECT_FALSE(SelectionManager::IsHighlighted(50));
  EXPECT_TRUE(SelectionManager::AddHighlight(101));
  SelectionManager::ClearHighlights();
  EXPECT_EQ(SelectionManager::HighlightCount(), 0u);
}

}  // namespace
