// A catapult in mid-bombardment through a quick save, loaded by the program
// that saved it and by a fresh one: on the catapult map the first child game
// fires a catapult at a point and quick-saves well into its bombardment
// (stones in flight, the impacts' ground marks, the towers armed), then
// loads the file at once; the second starts the catapult battle of its own
// and loads the same file. Right after the load both hold the buildings,
// the catapults, the ground decals and the projectiles as they were saved,
// written again byte for byte alike, and the two battles trace the same
// state digest for 200 ticks (1,000 under the CTest entry
// saved_game_two_child_games_1000, label long).
//
// SavedBuildingsTwoPrograms.* runs SavedBuildingsTwoProgramsRun.* in two child
// test programs, one after the other.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "effects/ProjectileManager.h"
#include "foundation/Z_ByteWriter.h"
#include "game/GroundDecalPool.h"
#include "save/SavedBuildingsBlock.h"
#include "tests/game/CatapultChildTest.h"
#include "tests/game/SavedTwoProgramsChildTest.h"

namespace saved_buildings_two_programs {

constexpr const char* kRunFlag = "VORNS_SAVED_BUILDINGS_TWO_RUN";
constexpr const char* kShared = "VORNS_SAVED_BUILDINGS_TWO_SHARED";

TEST(SavedBuildingsTwoPrograms, ABombardingCatapultLoadsAlikeInTheSavingProgramAndInAFreshOne) {
  // Buildings, catapults, decals and projectiles right after the load, then
  // each tick's digest.
  childgame::ExpectTwoProgramsLoadAlike(kRunFlag, kShared, "SavedBuildingsTwoProgramsRun.SavesAndLoads",
                                        "SavedBuildingsTwoProgramsRun.LoadsTheFirstProgramsFile",
                                        4 + childgame::TwoProgramTicks());
}

class SavedBuildingsTwoProgramsRun : public childgame::CatapultChildTest<childgame::SavedTwoProgramsChildTest> {
 protected:
  void SetUp() override {
    if (!PrepareSharedFolder(kRunFlag, "VORNS_SAVED_BUILDINGS_TWO_DIR", kShared))
      GTEST_SKIP() << "runs in a process of its own (SavedBuildingsTwoPrograms.*)";
  }
  // The ground decals' and the projectiles' saved forms.
  static uint64_t Decals() {
    Z_ByteWriter out;
    GroundDecalPool::Global().Save(out);
    return childgame::BytesHash(out.Bytes());
  }
  static uint64_t Projectiles() {
    Z_ByteWriter out;
    ProjectileManager::Save(out);
    ProjectileManager::SaveRest(out);
    return childgame::BytesHash(out.Bytes());
  }
  // What the load restored, compared with the save where the saving program
  // noted it, then the digests.
  void TraceLoadedBattle(const std::string& file) {
    ASSERT_TRUE(SaveGame::HoldsLoadedBytes()) << "no tick ran after the load yet";
    const uint64_t buildings = SavedBuildingsBlock::Digest(), catapults = CatapultManager::StateHash();
    const uint64_t decals = Decals(), projectiles = Projectiles();
    EXPECT_EQ(buildings, Noted("buildings"));
    EXPECT_EQ(catapults, Noted("catapults"));
    EXPECT_EQ(decals, Noted("decals"));
    EXPECT_EQ(projectiles, Noted("projectiles"));
    WriteTrace(file,
               {std::to_string(buildings), std::to_string(catapults), std::to_string(decals),
                std::to_string(projectiles)},
               childgame::TwoProgramTicks());
  }
};

TEST_F(SavedBuildingsTwoProgramsRun, SavesAndLoads) {
  ASSERT_TRUE(StartCatapultBattle());
  Catapult* c = nullptr;
  ASSERT_TRUE(FireFirstCatapult(c));
  // Well into the bombardment: stones in the air and their marks on the ground.
  ASSERT_TRUE(TickUntil(
      [&] { return ProjectileManager::LiveCount() > 0 && GroundDecalPool::Global().ActiveCount() > 0; }, 120000));
  ASSERT_EQ(c->phase, Catapult::kBombardment);
  std::cout << ProjectileManager::LiveCount() << " projectiles, " << GroundDecalPool::Global().ActiveCount()
            << " ground decals at the save\n";
  Note("buildings", SavedBuildingsBlock::Digest());
  Note("catapults", CatapultManager::StateHash());
  Note("decals", Decals());
  Note("projectiles", Projectiles());
  ASSERT_TRUE(SaveShareAndReload());
  TraceLoadedBattle("first");
}

TEST_F(SavedBuildingsTwoProgramsRun, LoadsTheFirstProgramsFile) {
  ASSERT_TRUE(StartCatapultBattle());
  ASSERT_TRUE(TickFor(300));
  ASSERT_TRUE(LoadShared());
  TraceLoadedBattle("second");
}

}  // namespace saved_buildings_two_programs
