// The game's side of the battle gear effects without models: a unit turned
// invisible leaves the local selection only when it heads it and is not
// allied with the local player; bones and attach points of model-less
// things answer none, so the kinds fall back to the thing's own position.
#include <gtest/gtest.h>

#include <vector>

#include "buildings/PlayerManager.h"
#include "control/SelectionManager.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "game/BattleGearEffectServices.h"
#include "powers/BattleGearEffectHooks.h"
#include "units/Unit.h"

namespace {

std::vector<ObjectHandle> g_deselected;

class GearEffectServices : public ::testing::Test {
 protected:
  void SetUp() override {
    PlayerManager::DestroyPlayers();
    for (int p = 0; p < 2; ++p) PlayerManager::SetupPlayer(p, Z_String(), 1)->active = 1;
    PlayerManager::SetLocalPlayerIndex(0);
    SelectionManager::Reset();
    SelectionManager::CommandSink sink;
    sink.deselectUnit = [](ObjectHandle u) { g_deselected.push_back(u); };
    SelectionManager::SetCommandSink(sink);
    g_deselected.clear();
    BattleGearEffectServices::Install();
    for (int i = 0; i < 2; ++i) {
      units_[i].InitHandle(uint32_t(i), object_handle::kUnit);
      units_[i].ActivateHandle();
      units_[i].SetOwner(i);  // 0 the local player's, 1 an enemy's
    }
  }
  void TearDown() override {
    BattleGearEffectServices::Uninstall();
    SelectionManager::SetCommandSink(SelectionManager::CommandSink{});
    SelectionManager::Reset();
    PlayerManager::DestroyPlayers();
  }
  static void Hide(Unit& u) { BattleGearEffectHooks::Current().hideFromLocalSelection(u); }
  Unit units_[2];
};

TEST_F(GearEffectServices, AHiddenEnemyLeavesTheLocalSelectionOnlyFromItsHead) {
  Unit& own = units_[0];
  Unit& enemy = units_[1];
  ASSERT_NE(BattleGearEffectHooks::Current().hideFromLocalSelection, nullptr);
  SelectionManager::SelectUnit(own.GetHandle(), false);
  SelectionManager::SelectUnit(enemy.GetHandle(), false);
  Hide(enemy);  // not at the head
  Hide(own);    // allied
  EXPECT_EQ(SelectionManager::SelectionCount(), 2u);
  EXPECT_TRUE(g_deselected.empty());

  SelectionManager::DeselectUnit(own.GetHandle(), true);
  Hide(enemy);
  EXPECT_FALSE(SelectionManager::IsSelected(enemy.GetHandle()));
  EXPECT_EQ(g_deselected, std::vector<ObjectHandle>{ObjectHandle(enemy.GetHandle())}) << "the game's list follows by a command";
}

TEST_F(GearEffectServices, ModelLessThingsHaveNoBonesOrAttachments) {
  const BattleGearEffectHooks& h = BattleGearEffectHooks::Current();
  Z_Vector offset{1.0f, 2.0f, 3.0f, 0.0f};
  Z_Quaternion turn;
  EXPECT_FALSE(h.unitBone(units_[0], 0, offset, turn));
  EXPECT_FALSE(h.unitBone(units_[0], -1, offset, turn));
  EXPECT_EQ(offset.x, 1.0f) << "left as it was";
  EXPECT_EQ(h.createAttachment(units_[0], 3, 2, 0.0f), 0u);
  h.releaseAttachment(units_[0], 0);
  h.releaseAttachment(units_[0], 9);
  h.showEffectAttachments(units_[0], 1u << 4, true);
}

}  // namespace
