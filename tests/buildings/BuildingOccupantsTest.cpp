// Buildings and the units that work with them: work slots around the
// footprint.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "foundation/Z_Quaternion.h"
#include "scene/HandleLookups.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"

namespace {

constexpr int32_t kHall = 0, kShed = 1, kPit = 2, kFour = 3;

// Types without models, so the footprint is the square of the bounding
// radius (4): a hall asking for 20 work slots, a shed with none, a pit with a
// broken negative count and a type with four.
class Occupants : public testing::Test {
 protected:
  void SetUp() override {
    kit::KitDatabase db;
    db.Add<19>();
    db.Add<31>();
    for (int32_t slots : {20, 0, -3, 4}) {
      auto& b = db.Add<25>();
      b.side = 0;
      b.baseMaxHitPoints = 1000;
      b.sightRadius = 10.0f;
      b.boundingRadius = 4.0f;
      b.workSlotCount = slots;
      b.upgradesTo = b.upgradedFrom = -1;
      for (int32_t* none : {&b.weapon0, &b.weapon1, &b.weapon2, &b.destructionEffect, &b.destructionSound,
                            &b.damageLevel1Effect, &b.damageLevel1Sound, &b.damageLevel2Effect, &b.damageLevel2Sound})
        *none = -1;
    }
    for (int table : {19, 25, 31}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    for (int32_t p = 0; p < 2; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);
    BuildingServices::Installed().terrainHeight = [](float, float) { return 7.0f; };
    ASSERT_TRUE(BuildingManager::Init());
    ASSERT_TRUE(RegisterHandlePoolArray(object_handle::kUnit, units, kUnits));
    for (uint32_t i = 0; i < kUnits; ++i) units[i].InitHandle(i, object_handle::kUnit);
  }
  void TearDown() override {
    BuildingManager::Shutdown();
    UnregisterHandlePool(object_handle::kUnit);
    BuildingServices::Clear();
    PlayerManager::DestroyPlayers();
    PlayerManager::parameters = nullptr;
    GameParameters::current = nullptr;
    Database::Instance().Clear();
  }

  static Building* Make(int32_t type, const Z_Quaternion& turn = Z_Quaternion()) {
    return BuildingManager::CreateBuilding(type, 0, Z_Vector{10.0f, 20.0f, 0.0f, 1.0f}, turn, true);
  }
  Unit& Live(uint32_t i, int32_t owner = 0) {
    units[i].ActivateHandle();
    units[i].SetOwner(owner);
    return units[i];
  }
  // The unit in slot i dies and the slot is handed to another unit.
  void Reuse(uint32_t i) { units[i].ActivateHandle(); }

  static constexpr uint32_t kUnits = 20;
  Unit units[kUnits];
};

TEST_F(Occupants, TwentySlotsGiveSixteenOnTheFootprintEdgeFromTheLocalMinusY) {
  Building* b = Make(kHall);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetWorkSlotCount(), 16);
  // Slot i lies at 22.5 x i degrees, turned counter-clockwise from (0, -1).
  const struct {
    int32_t slot;
    float x, y;
  } cases[] = {{0, 0.0f, -4.0f}, {4, 4.0f, 0.0f}, {8, 0.0f, 4.0f}, {12, -4.0f, 0.0f}, {2, 4.0f, -4.0f}, {14, -4.0f, -4.0f}};
  for (const auto& c : cases) {
    Z_Vector at;
    ASSERT_TRUE(b->GetWorkSlotOffset(c.slot, at)) << c.slot;
    EXPECT_NEAR(at.x, c.x, 1e-3f) << c.slot;
    EXPECT_NEAR(at.y, c.y, 1e-3f) << c.slot;
  }
  // In the world: turned with the building, moved to it, on the terrain.
  Z_Quaternion quarter;
  Z_Quaternion::FromAxisAngleDegrees(0.0f, 0.0f, 1.0f, quarter, 90.0f);
  Building* turned = Make(kHall, quarter);
  Z_Vector world;
  ASSERT_TRUE(turned->GetWorkSlotPosition(0, world));
  Z_Vector expect{0.0f, -4.0f, 0.0f, 0.0f};
  Z_Quaternion::RotateVector(quarter, expect);
  EXPECT_NEAR(world.x, 10.0f + expect.x, 1e-3f);
  EXPECT_NEAR(world.y, 20.0f + expect.y, 1e-3f);
  EXPECT_EQ(world.z, 7.0f);
}

TEST_F(Occupants, NoCountOrABrokenOneLaysOutNoSlotsAndIndicesOutsideTheCountAnswerNothing) {
  for (int32_t type : {kShed, kPit}) {
    Building* b = Make(type);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWorkSlotCount(), 0) << type;
    EXPECT_TRUE(b->AreAllWorkSlotsOccupied()) << type;
    int32_t index = 0;
    float distance = 0.0f;
    EXPECT_FALSE(b->FindNearestWorkSlot(Z_Vector{0, 0, 0, 1}, false, index, distance));
    EXPECT_EQ(index, 16);
  }
  Building* four = Make(kFour);
  Z_Vector at;
  for (int32_t i : {-1, 4, 16}) {
    EXPECT_FALSE(four->GetWorkSlotPosition(i, at)) << i;
    EXPECT_FALSE(four->SetWorkSlotOccupant(i, &Live(0))) << i;
    EXPECT_EQ(four->GetWorkSlotOccupant(i), nullptr) << i;
  }
}

TEST_F(Occupants, TheNearestSlotSkipsOccupiedOnesWhenAskedAndFullSlotsGiveIndexSixteen) {
  Building* b = Make(kFour);  // slots at (10, 16), (14, 20), (10, 24), (6, 20)
  int32_t index = -1;
  float distance = 0.0f;
  ASSERT_TRUE(b->FindNearestWorkSlot(Z_Vector{13.0f, 21.0f, 50.0f, 1.0f}, true, index, distance));
  EXPECT_EQ(index, 1);
  EXPECT_NEAR(distance, 2.0f, 1e-4f);  // planar and squared: height ignored
  // From the centre all four are as near: the first wins.
  ASSERT_TRUE(b->FindNearestWorkSlot(Z_Vector{10.0f, 20.0f, 0.0f, 1.0f}, true, index, distance));
  EXPECT_EQ(index, 0);

  ASSERT_TRUE(b->SetWorkSlotOccupant(1, &Live(1)));
  ASSERT_TRUE(b->FindNearestWorkSlot(Z_Vector{13.0f, 21.0f, 0.0f, 1.0f}, true, index, distance));
  EXPECT_NE(index, 1);
  ASSERT_TRUE(b->FindNearestWorkSlot(Z_Vector{13.0f, 21.0f, 0.0f, 1.0f}, false, index, distance));
  EXPECT_EQ(index, 1);

  for (int32_t i : {0, 2, 3}) b->SetWorkSlotOccupant(i, &Live(2 + uint32_t(i)));
  EXPECT_TRUE(b->AreAllWorkSlotsOccupied());
  EXPECT_FALSE(b->FindNearestWorkSlot(Z_Vector{13.0f, 21.0f, 0.0f, 1.0f}, true, index, distance));
  EXPECT_EQ(index, 16);
}

TEST_F(Occupants, SlotOccupantsAreKeptByHandleSoADeadUnitsSlotIsFreeAndNeverItsSuccessors) {
  Building* b = Make(kFour);
  Unit& a = Live(0);
  Unit& c = Live(1);
  b->SetWorkSlotOccupant(2, &a);
  b->SetWorkSlotOccupant(3, &a);
  b->SetWorkSlotOccupant(0, &c);
  EXPECT_EQ(b->FindWorkSlotOfUnit(&a), 2);
  EXPECT_EQ(b->FindWorkSlotOfUnit(nullptr), -1);
  b->ReleaseWorkSlotOfUnit(&a);  // every slot it held
  EXPECT_FALSE(b->IsWorkSlotOccupied(2));
  EXPECT_FALSE(b->IsWorkSlotOccupied(3));
  EXPECT_EQ(b->FindWorkSlotOfUnit(&a), -1);

  Reuse(1);  // c died; its pool slot now holds a newcomer
  EXPECT_FALSE(b->IsWorkSlotOccupied(0));
  EXPECT_EQ(b->GetWorkSlotOccupant(0), nullptr);
  EXPECT_EQ(b->FindWorkSlotOfUnit(&units[1]), -1);
}

}  // namespace
