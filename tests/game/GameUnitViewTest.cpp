// The game's side of unit picking and overlays: a box over the local
// player's units selects them in the selection manager, queues the select
// commands into the turn, and the interface receives their overhead bars
// with rising highlight levels frame by frame.
#include <gtest/gtest.h>

#include <vector>

#include "buildings/PlayerManager.h"
#include "control/SelectionManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Matrix.h"
#include "game/GameUnitView.h"
#include "hud/InGameInterface.h"
#include "net/TurnBuffer.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitManagerServices.h"
#include "units/UnitServices.h"
#include "units/UnitViewServices.h"

namespace {

class GameUnitViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::KitDatabase kdb;
    for (int32_t t = 0; t < 2; ++t) {
      auto& r = kdb.Add<24>();
      r.maxHealth = 100;
      r.sightRange = 20.0f;
      r.turnRate = 10;
      r.innateGear = -1;
      r.meleeWeapon = r.missileWeapon = r.baseValue = -1;
      r.revealBitA1 = r.revealBitA2 = r.revealBitB1 = r.revealBitB2 = -1;
      r.battleGear0 = r.battleGear1 = r.battleGear2 = r.battleGear3 = -1;
    }
    const std::vector<uint8_t> bytes = kdb.TableBytes(24);
    ASSERT_TRUE(Database::Instance().ReadTable(24, bytes.data(), bytes.size()));
    UnitServices::Reset();
    UnitManagerServices::Reset();
    SynchronisedRandoms::Seed(3);
    ASSERT_TRUE(UnitManager::Init());
    UnitManager::LevelInit();
    SelectionManager::Reset();
    TurnBuffer::Instance().Empty();
    GameUnitView::Install();
  }
  void TearDown() override {
    SelectionManager::SetCommandSink({});
    SelectionManager::Reset();
    UnitViewServices::Reset();
    UnitManager::Shutdown();
    UnitManagerServices::Reset();
    UnitServices::Reset();
    TurnBuffer::Instance().Empty();
    Database::Instance().Clear();
  }
  static Unit* Place(int32_t owner, float x) {
    Z_Matrix m;
    m.Identity();
    m.m[3][0] = x;
    m.m[3][1] = 50.0f;
    Unit* u = UnitManager::CreateUnit(m, owner, 0, 1.0f, UnitManager::kAnySlot, false, false);
    if (u) u->isInLineOfSight = 1;
    return u;
  }
};

TEST_F(GameUnitViewTest, ABoxOverOwnUnitsSelectsThemAndRaisesTheirBars) {
  std::vector<Unit*> own = {Place(0, 40.0f), Place(0, 44.0f), Place(0, 48.0f)};
  Unit* enemy = Place(1, 52.0f);
  ASSERT_NE(enemy, nullptr);
  // A box as large as any screen takes every unit the player may pick; the
  // first one found (own) sets the class.
  UnitManager::UpdateVisuals(1000);
  const UnitScreenRect everything{-1e9f, -1e9f, 1e9f, 1e9f};
  UnitManager::BoxSelect(everything, false);
  ASSERT_EQ(SelectionManager::SelectionCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(SelectionManager::SelectedUnit(i), own[i]->handle);
  EXPECT_FALSE(SelectionManager::IsSelected(enemy->handle));
  // The deselect-all record (its opcode word), then three select records of
  // 6 bytes (opcode word, handle) in the turn.
  EXPECT_EQ(TurnBuffer::Instance().used, 20u);
  EXPECT_EQ(TurnBuffer::Instance().data[0], 3u);
  EXPECT_EQ(TurnBuffer::Instance().data[2], 0u);

  InGameInterface::inputEnabled = 1;
  std::vector<float> levels;
  for (uint32_t frame = 1; frame <= 4; ++frame) {
    UnitManager::UpdateVisuals(1000 + 50 * frame);
    GameUnitView::DrawOverlays();
    ASSERT_EQ(InGameInterface::FrameBars().size(), 3u) << frame;
    levels.push_back(InGameInterface::FrameBars()[0].highlight);
  }
  InGameInterface::inputEnabled = 0;
  // A third a frame of 50 ms, up to a selected soldier's 0.75.
  EXPECT_NEAR(levels[0], 0.3333f, 1e-3f);
  EXPECT_NEAR(levels[1], 0.6667f, 1e-3f);
  EXPECT_FLOAT_EQ(levels[2], 0.75f);
  EXPECT_FLOAT_EQ(levels[3], 0.75f);
  for (const auto& bar : InGameInterface::FrameBars()) EXPECT_FLOAT_EQ(bar.health, 1.0f);
}

// Changing a selected unit's type keeps it selected: it leaves the owner's
// selection and the local one, and the local player's unit comes back
// through a queued select command. A unit given to another player stays
// out of both and queues nothing.
TEST_F(GameUnitViewTest, ARetypedSelectedUnitIsSelectedAgainThroughACommand) {
  PlayerManager::localPlayer = 0;
  Unit* kept = Place(0, 40.0f);
  Unit* given = Place(0, 44.0f);
  ASSERT_TRUE(kept && given);
  for (Unit* u : {kept, given}) {
    SelectionManager::SelectUnit(u->handle, false);
    ASSERT_TRUE(SelectionManager::AddToPlayerSelection(0, u->handle));
  }
  ASSERT_EQ(UnitManager::ChangeUnitTypeOrOwner(kept, 1, 0, -1, false), kept);
  EXPECT_TRUE(SelectionManager::IsSelected(kept->handle));
  EXPECT_FALSE(SelectionManager::IsInPlayerSelection(0, kept->handle)) << "until the command runs";
  EXPECT_EQ(TurnBuffer::Instance().used, 6u) << "one select record";
  ASSERT_EQ(UnitManager::ChangeUnitTypeOrOwner(given, 0, 1, -1, false), given);
  EXPECT_FALSE(SelectionManager::IsSelected(given->handle));
  EXPECT_FALSE(SelectionManager::IsInPlayerSelection(0, given->handle));
  EXPECT_FALSE(SelectionManager::IsInPlayerSelection(1, given->handle));
  EXPECT_EQ(TurnBuffer::Instance().used, 6u);
}

}  // namespace
