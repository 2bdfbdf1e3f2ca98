#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "ai/warparty/AITypeClasses.h"
#include "ai/warparty/AIUnitEvaluation.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/GameParameters.h"
#include "foundation/Z_String.h"
#include "platform/BaseFolder.h"
#include "powers/BattleGearDefinitions.h"
#include "tools/kit/KitDatabase.h"

namespace {

// The demo content's types as the computer player rates them.
class DemoDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/vorns-ai-demo-XXXXXX";
    folder_ = mkdtemp(name);
    std::string error;
    ASSERT_TRUE(kit::WriteDemoDatabase(folder_, error)) << error;
    platform::SetBaseFolder(folder_ + "/");
    ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    for (int32_t p = 0; p < 2; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);
    ASSERT_TRUE(PlaceOfPowerManager::Init());
    ASSERT_TRUE(BattleGearDefinitions::Build());
  }
  void TearDown() override {
    BattleGearDefinitions::Reset();
    PlaceOfPowerManager::Shutdown();
    PlayerManager::DestroyPlayers();
    PlayerManager::parameters = nullptr;
    GameParameters::current = nullptr;
    ClearDatabase();
    platform::SetBaseFolder("");
    std::filesystem::remove_all(folder_);
  }
  std::string folder_;
};

// Demo roles: units 6 acolyte (healer), 11 slinger, 12 warden (a hero whose
// horn lends the staff's bolt, kind 0), 18 archer; weapons 2 bow, 3 staff;
// techniques 6 long bows (the bow for the slinger and the warden), 7 keen
// eyes (the archers detect); building 5 a tower with a gun.
TEST_F(DemoDatabase, TheDemoTypesExerciseEachEvaluation) {
  using E = AIUnitEvaluation;
  EXPECT_EQ(E::GetMissileWeapon(11, 1), 3);
  EXPECT_EQ(E::GetMissileWeapon(12, 1), 3);
  PlayerManager::players[1].researchedTechniques.Set(6, true);
  PlayerManager::players[1].researchedTechniques.Set(7, true);
  // The technique's bow replaces the slinger's bolt; the warden's horn gives
  // the bolt back, and gear outranks techniques.
  EXPECT_EQ(E::GetMissileWeapon(11, 1), 2);
  EXPECT_EQ(E::GetMissileWeapon(12, 1), 3);
  // The horn's damage factor (1.5) and the technique's multiplier (1.2).
  const WeaponTypeRecord* staff = GetWeaponTypeRecord(3);
  ASSERT_NE(staff, nullptr);
  EXPECT_FLOAT_EQ(E::GetDamage(12, 1), staff->damage * 1.5f * 1.2f);
  EXPECT_FLOAT_EQ(E::GetDamage(12, 0), staff->damage * 1.5f);
  // Keen eyes: the archers' armour bonus.
  EXPECT_FLOAT_EQ(E::GetArmour(18, 1), E::GetArmour(18, 0) + 1.0f);
  // The healer and the tower; the warden is the first hero with the horn.
  const UnitTypeRecord* acolyte = GetUnitTypeRecord(6);
  ASSERT_TRUE(acolyte && acolyte->healerFlag);
  const TechniqueTypeRecord* eyes = GetTechniqueTypeRecord(7);
  ASSERT_TRUE(eyes && eyes->detectorFlag);
  bool armedType = false;
  for (int32_t b = 0; b < 41; ++b) armedType = armedType || AITypeClasses::IsArmedType(b);
  EXPECT_TRUE(armedType);
  EXPECT_EQ(AITypeClasses::FindHeroWithGear(2), 12);
  // Ranks of leaders: the warden over the archer over the gatherer.
  EXPECT_GT(GetUnitTypeRecord(12)->leaderRank, GetUnitTypeRecord(18)->leaderRank);
  EXPECT_GT(GetUnitTypeRecord(18)->leaderRank, GetUnitTypeRecord(16)->leaderRank);
}

}  // namespace
