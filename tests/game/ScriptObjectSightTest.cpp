// What the game tells the mission scripts about seeing a map object: the fog's
// answer, and for a knowledge-gated type of a player not allied with the
// viewer, whether the owner's slot knows the object.
#include <gtest/gtest.h>

#include "game/ScriptGameHooks.h"
#include "script/ScriptWorldServices.h"
#include "tests/game/ObjectWorldFixture.h"

namespace {

class ScriptObjectSight : public objfix::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_TRUE(ScriptGameHooks::Init());
  }
  void TearDown() override {
    ScriptGameHooks::Shutdown();
    ObjectWorld::TearDown();
  }
  // -1 when the handle finds no object, else whether the player sees it.
  static int Seen(uint32_t object, uint32_t player) {
    bool seen = false;
    if (!ScriptWorldServices::Installed().objectSeenBy(object, player, seen)) return -1;
    return seen ? 1 : 0;
  }
};

TEST_F(ScriptObjectSight, GatedObjectsNeedTheOwnersKnowledge) {
  Object* gated = Make(objfix::kGated, 100, 100, 1);
  Object* rock = Make(objfix::kRock, 120, 100, 1);
  ASSERT_NE(gated, nullptr);
  ASSERT_NE(rock, nullptr);
  const uint32_t g = uint32_t(gated->GetHandle()), r = uint32_t(rock->GetHandle());
  // The fog is off: every point is in sight.
  EXPECT_EQ(Seen(r, 0), 1);
  EXPECT_EQ(Seen(g, 0), 0) << "gated, not allied, unknown to its owner";
  EXPECT_EQ(Seen(g, 1), 1) << "the owner is its own ally";
  gated->SetKnownToPlayerAndAllies(1);
  EXPECT_EQ(Seen(g, 0), 1);
  manager().DeleteObject(rock);
  EXPECT_EQ(Seen(r, 0), -1);
}

}  // namespace
