// The building command table: what Build places where, the slot operations
// the scripts use, technique levels, the unit variant and the upgrade commands.
#include <gtest/gtest.h>

#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingCommandTable.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "tests/buildings/BuildingFixture.h"
#include "tools/kit/KitDatabase.h"

namespace {

using Command = BuildingCommandTable::Command;
constexpr int32_t kCtArmoury = 0, kCtTower = 1, kCtRuin = 2, kCtHidden = 3, kCtVariantType = 13;

// Type 0 trains six units (10..15), garrisons and is armed; type 1 only
// upgrades to type 2; type 3 is not available; type 13 trains units 11 and
// 72; every other type is plain. Techniques: 0 (next level 1) at slot 7 of
// type 0, 9 an earlier level of 0; 2 and 3 link to each other; 4 links
// outside the table; 5 to 8 are broken (slot 12, building 41, no panel flag,
// no id); 39 and 10 are the two upgrades with commands.
class CommandTable : public testing::Test {
 protected:
  void SetUp() override {
    kit::KitDatabase db;
    for (int32_t t = 0; t < 41; ++t) {
      auto& b = db.Add<25>();
      b.baseMaxHitPoints = 100;
      b.availableFlag = t != kCtHidden;
      b.upgradesTo = b.upgradedFrom = -1;
      buildfix::ClearEffectIds(b);
      for (int32_t* u : {&b.trainable0, &b.trainable1, &b.trainable2, &b.trainable3, &b.trainable4, &b.trainable5})
        *u = -1;
    }
    auto& armoury = db.At<25>(kCtArmoury);
    armoury.trainsUnits = armoury.garrisonFlag = 1;
    armoury.weapon1 = 3;
    int32_t unit = 10;
    for (int32_t* u : {&armoury.trainable0, &armoury.trainable1, &armoury.trainable2, &armoury.trainable3,
                       &armoury.trainable4, &armoury.trainable5})
      *u = unit++;
    db.At<25>(kCtTower).upgradeFlag = 1;
    db.At<25>(kCtTower).upgradesTo = kCtRuin;
    db.At<25>(kCtRuin).upgradedFrom = kCtTower;
    db.At<25>(kCtVariantType).trainsUnits = 1;
    db.At<25>(kCtVariantType).trainable0 = 11;
    db.At<25>(kCtVariantType).trainable1 = 72;
    db.At<25>(kCtHidden).trainsUnits = 1;
    db.At<25>(kCtHidden).trainable0 = 10;
    for (int32_t i = 0; i < 41; ++i) {
      auto& t = db.Add<28>();
      t.ownId = i;
      t.nextLevel = t.supersededTechnique = -1;
      t.researchBuilding = kCtArmoury;
      t.sightFactor = t.hitPointFactor = 1.0f;
      t.meleeWeapon = t.missileWeapon = -1;
    }
    auto place = [&](int32_t i, int32_t slot, int32_t next) {
      auto& t = db.At<28>(i);
      t.commandPanelFlag = 1;
      t.commandSlot = slot;
      t.nextLevel = next;
    };
    place(0, 7, 1);
    db.At<28>(2).nextLevel = 3;
    db.At<28>(3).nextLevel = 2;
    db.At<28>(4).nextLevel = 99;
    db.At<28>(9).nextLevel = 0;
    place(5, 12, -1);
    place(6, 6, -1);
    db.At<28>(6).researchBuilding = 41;
    db.At<28>(7).commandSlot = 6;  // no panel flag
    place(8, 6, -1);
    db.At<28>(8).ownId = -1;
    for (int table : {25, 28}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    PlayerManager::SetLocalPlayerIndex(0);
    PlayerManager::networkMode = PlayerManager::gameMode = 0;
    BuildingCommandTable::Global().Build();
  }
  void TearDown() override {
    BuildingCommandTable::Global().Clear();
    for (int32_t p = 0; p < PlayerManager::kPlayerCount; ++p) BuildingCommandTable::SetUnitVariantFlag(p, false);
    Database::Instance().Clear();
  }

  static BuildingCommandTable& T() { return BuildingCommandTable::Global(); }
  static void ExpectSlot(int32_t type, int32_t slot, int32_t kind, int32_t id) {
    const Command c = T().GetCommand(type, slot);
    EXPECT_EQ(c.kind, kind) << "type " << type << " slot " << slot;
    EXPECT_EQ(c.id, id) << "type " << type << " slot " << slot;
  }
};

TEST_F(CommandTable, BuildPlacesUnitsTechniquesUpgradesAndTheFixedCommands) {
  for (int32_t s = 0; s < 6; ++s) ExpectSlot(kCtArmoury, s, 1, 10 + s);
  ExpectSlot(kCtArmoury, 6, -1, -1);
  ExpectSlot(kCtArmoury, 7, 2, 0);
  ExpectSlot(kCtArmoury, 8, 9, -1);
  ExpectSlot(kCtArmoury, 9, 7, 0);
  ExpectSlot(kCtArmoury, 10, 5, 0);
  ExpectSlot(kCtArmoury, 11, 6, 0);
  // The upgrade takes the last free slot; only the common command is fixed.
  ExpectSlot(kCtTower, 11, 6, 0);
  ExpectSlot(kCtTower, 10, 4, kCtRuin);
  for (int32_t s = 0; s < 12; ++s) ExpectSlot(kCtHidden, s, -1, -1);
  for (int32_t t : {39, 40}) {
    ExpectSlot(t, 0, 8, -1);
    ExpectSlot(t, 10, -1, -1);
    ExpectSlot(t, 11, -1, -1);
  }
  // Broken technique records place nothing: the armoury's other slots hold
  // only what is above.
  ExpectSlot(kCtArmoury, 6, -1, -1);
  EXPECT_EQ(T().GetCommand(41, 2).kind, -1);
}

TEST_F(CommandTable, RemovedSlotsAreSkippedByAddToFirstFreeAndReusedBySetIfFree) {
  // The armoury has one free slot left: the first of two additions fits.
  T().AddToFirstFree(kCtArmoury, 1, 20);
  T().AddToFirstFree(kCtArmoury, 1, 21);
  ExpectSlot(kCtArmoury, 6, 1, 20);
  for (int32_t s = 0; s < 12; ++s) EXPECT_NE(T().GetCommand(kCtArmoury, s).id, 21) << s;

  T().RemoveCommand(kCtArmoury, 1, 12);
  ExpectSlot(kCtArmoury, 2, 0, -1);
  T().AddToFirstFree(kCtTower, 1, 30);
  T().AddToFirstFree(kCtArmoury, 1, 30);
  ExpectSlot(kCtArmoury, 2, 0, -1);
  T().PutIfEmpty(kCtArmoury, 2, 1, 31);
  ExpectSlot(kCtArmoury, 2, 0, -1);
  T().SetIfFree(kCtArmoury, 2, 1, 32);
  ExpectSlot(kCtArmoury, 2, 1, 32);
  T().SetIfFree(kCtArmoury, 2, 1, 33);
  ExpectSlot(kCtArmoury, 2, 1, 32);  // taken
  T().ClearCommand(kCtArmoury, 1, 32);
  ExpectSlot(kCtArmoury, 2, -1, -1);
  // A slot whose kind is -1 reads as empty whatever its id.
  T().PutIfEmpty(kCtTower, 3, -1, 5);
  ExpectSlot(kCtTower, 3, -1, -1);

  // Types and slots from scripts outside the table change nothing.
  for (int32_t type : {-1, 41, 1000})
    for (int32_t slot : {-1, 0, 12}) {
      T().SetIfFree(type, slot, 1, 40);
      T().PutIfEmpty(type, slot, 1, 40);
      ExpectSlot(type, slot, -1, -1);
    }
  T().SetIfFree(kCtTower, 12, 1, 40);
  T().SetIfFree(kCtTower, -1, 1, 40);
  T().AddToFirstFree(-1, 1, 40);
  T().AddToLastFree(41, 1, 40);
  T().RemoveCommand(-1, 1, 10);
  for (int32_t s = 0; s < 12; ++s) EXPECT_NE(T().GetCommand(kCtTower, s).id, 40) << s;
}

TEST_F(CommandTable, TechniquesAreOfferedAtTheirLevelsAndBrokenChainsEnd) {
  EXPECT_TRUE(T().OffersTechnique(kCtArmoury, 2, 0));
  EXPECT_TRUE(T().OffersTechniqueAtItsBuilding(0));
  EXPECT_FALSE(T().OffersTechnique(kCtTower, 2, 0));
  EXPECT_FALSE(T().OffersTechnique(kCtArmoury, 1, 0)) << "the kind counts";
  EXPECT_TRUE(T().OffersTechnique(kCtArmoury, 2, 9)) << "its later level is offered";
  EXPECT_FALSE(T().OffersTechnique(kCtArmoury, 2, 1)) << "an earlier level does not count";
  // A walk round a loop or out of the table ends.
  EXPECT_FALSE(T().OffersTechnique(kCtArmoury, 2, 2));
  EXPECT_FALSE(T().OffersTechnique(kCtArmoury, 2, 4));
  T().RemoveCommand(kCtArmoury, 2, 0);
  EXPECT_FALSE(T().OffersTechnique(kCtArmoury, 2, 9));
  EXPECT_FALSE(T().OffersTechnique(-1, 2, 0));
  EXPECT_FALSE(T().OffersTechniqueAtItsBuilding(70));
}

TEST_F(CommandTable, TheLocalPlayersUnitVariantSwapsTheUnitOffered) {
  ExpectSlot(kCtVariantType, 0, 1, 11);
  ExpectSlot(kCtVariantType, 1, 1, 72);
  BuildingCommandTable::SetUnitVariantFlag(3, true);
  ExpectSlot(kCtVariantType, 0, 1, 11);  // another player's flag
  BuildingCommandTable::SetUnitVariantFlag(0, true);
  ExpectSlot(kCtVariantType, 0, 0, -1);
  ExpectSlot(kCtVariantType, 1, 0, -1);
  ExpectSlot(kCtVariantType, 5, 1, 72);
  // A networked game's battle start applies it again to the fresh table.
  PlayerManager::networkMode = 1;
  T().Build();
  ExpectSlot(kCtVariantType, 5, 1, 72);
  PlayerManager::networkMode = 0;
  BuildingCommandTable::SetUnitVariantFlag(0, false);
  T().Build();
  ExpectSlot(kCtVariantType, 0, 1, 11);
}

TEST_F(CommandTable, UpgradesThirtyNineAndTenOfferTheirCommandsAndFollowAMorph) {
  PlayerManager::SetupPlayer(0, Z_String(u"P"), 1);
  ASSERT_TRUE(BuildingManager::Create());
  Building* b = BuildingManager::CreateBuilding(kCtTower, 0, Z_Vector{10, 10, 0, 1}, Z_Quaternion(), true);
  ASSERT_NE(b, nullptr);
  b->ApplyUpgrade(39);
  ExpectSlot(kCtTower, 3, 10, 39);
  Building* c = BuildingManager::CreateBuilding(kCtRuin, 0, Z_Vector{30, 10, 0, 1}, Z_Quaternion(), true);
  T().RemoveCommand(kCtRuin, 6, 0);  // slot 11 emptied: the command goes to slot 3 all the same
  c->ApplyUpgrade(10);
  ExpectSlot(kCtRuin, 3, 11, 10);
  T().Build();
  ExpectSlot(kCtRuin, 3, -1, -1);
  ASSERT_EQ(BuildingManager::MorphBuilding(b, kCtRuin, 0, true), b);
  ExpectSlot(kCtRuin, 3, 10, 39);
  BuildingManager::Destroy();
  PlayerManager::DestroyPlayers();
}

}  // namespace
