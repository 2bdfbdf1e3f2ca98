// Map objects burning, regrowing and collapsing through a quick save, loaded
// by two programs: in the demo battle the first child game sets trees on
// fire, mines every ore deposit down to half and starts the collapse of the
// tower that can collapse, quick-saves while all three go on and loads the
// file at once; the second starts a demo battle of its own and loads the same
// file. Right after the load both hold the objects as they were saved (their
// state hash, and the block written again alike); the two battles trace the
// same state digest for 200 ticks (1,000 under the CTest entry
// saved_game_two_child_games_1000, label long), in which the fires burn on,
// the deposits grow back and the tower comes down.
//
// SavedObjectsTwoPrograms.* runs SavedObjectsTwoProgramsRun.* in two child
// test programs, one after the other.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Z_ByteWriter.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "tests/game/SavedTwoProgramsChildTest.h"

namespace saved_objects_two_programs {

constexpr const char* kRunFlag = "VORNS_SAVED_OBJECTS_TWO_RUN";
constexpr const char* kShared = "VORNS_SAVED_OBJECTS_TWO_SHARED";
// The demo's object types: trees burn, ore deposits grow back, the tower
// collapses.
constexpr int32_t kTree = 0, kOreDeposit = 2, kTower = 3;

TEST(SavedObjectsTwoPrograms, BurningRegrowingAndCollapsingObjectsLoadAlikeInTwoPrograms) {
  // The objects' hash and block right after the load, then each tick's digest.
  childgame::ExpectTwoProgramsLoadAlike(kRunFlag, kShared, "SavedObjectsTwoProgramsRun.SavesAndLoads",
                                        "SavedObjectsTwoProgramsRun.LoadsTheFirstProgramsFile",
                                        2 + childgame::TwoProgramTicks());
}

std::vector<Object*> OfType(int32_t type) {
  std::vector<Object*> out;
  for (auto* n = ObjectManager::Instance().ActiveList().Head(); n; n = n->next)
    if (n->value->GetTypeId() == type && !n->value->IsDead()) out.push_back(n->value);
  return out;
}

class SavedObjectsTwoProgramsRun : public childgame::SavedTwoProgramsChildTest {
 protected:
  void SetUp() override {
    if (!PrepareSharedFolder(kRunFlag, "VORNS_SAVED_OBJECTS_TWO_DIR", kShared))
      GTEST_SKIP() << "runs in a process of its own (SavedObjectsTwoPrograms.*)";
  }
  // The objects' block as the saved game writes it.
  static uint64_t ObjectsBlock() {
    Z_ByteWriter out;
    ObjectManager::Instance().Save(out);
    return childgame::BytesHash(out.Bytes());
  }
  void TraceLoadedBattle(const std::string& file) {
    ASSERT_TRUE(SaveGame::HoldsLoadedBytes()) << "no tick ran after the load yet";
    const uint64_t hash = ObjectManager::Instance().StateHash(), block = ObjectsBlock();
    EXPECT_EQ(hash, Noted("objects")) << "every object comes back as it was saved";
    EXPECT_EQ(block, Noted("block"));
    WriteTrace(file, {std::to_string(hash), std::to_string(block)}, childgame::TwoProgramTicks());
  }
};

TEST_F(SavedObjectsTwoProgramsRun, SavesAndLoads) {
  ASSERT_TRUE(StartDemoBattle());
  ASSERT_TRUE(TickFor(500));
  const std::vector<Object*> trees = OfType(kTree), deposits = OfType(kOreDeposit), towers = OfType(kTower);
  ASSERT_FALSE(trees.empty()) << "the demo map has a tree";
  ASSERT_FALSE(deposits.empty()) << "the demo map has ore deposits";
  ASSERT_FALSE(towers.empty()) << "the demo map has a tower that collapses";
  for (Object* t : trees) t->AddFire(-1, 12.0f, 1000, false);
  std::vector<float> mined;
  for (Object* d : deposits) {
    d->RemoveResource(d->GetContainedResource() / 2.0f);
    mined.push_back(d->GetContainedResource());
  }
  ASSERT_TRUE(TickFor(300));
  ASSERT_GT(trees[0]->GetFireValue(), 0.0f) << "the trees burn at the save";
  // The tower's collapse starts just before the save and ends after it.
  Object* tower = towers[0];
  const ObjectHandle towerHandle = tower->GetHandle();
  tower->StartCollapse();
  ASSERT_TRUE(tower->IsCollapsePending());
  Note("objects", ObjectManager::Instance().StateHash());
  Note("block", ObjectsBlock());
  ASSERT_TRUE(SaveShareAndReload());
  TraceLoadedBattle("first");
  // The loaded battle went on with all three.
  float regrown = 0.0f, atSave = 0.0f;
  for (size_t i = 0; i < deposits.size(); ++i) atSave += mined[i];
  for (Object* d : OfType(kOreDeposit)) regrown += d->GetContainedResource();
  EXPECT_GT(regrown, atSave) << "the deposits grow back";
  const Object* back = ObjectManager::Instance().GetSlot(object_handle::SlotOf(towerHandle));
  EXPECT_TRUE(!back || back->GetHandle() != towerHandle || back->IsDead() || !back->IsCollapsePending())
      << "the tower came down";
}

TEST_F(SavedObjectsTwoProgramsRun, LoadsTheFirstProgramsFile) {
  ASSERT_TRUE(StartDemoBattle());
  ASSERT_TRUE(TickFor(300));
  ASSERT_TRUE(LoadShared());
  TraceLoadedBattle("second");
}

}  // namespace saved_objects_two_programs
