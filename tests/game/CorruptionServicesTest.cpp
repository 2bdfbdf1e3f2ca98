// The corruption's game services over the demo content: the circle and
// sparkle effect (the demo database's effect type 393 and its archive entry)
// played through the effect manager, and the corruptible objects (the demo's
// grove tree) that a growing corruption turns and a finished one returns.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "buildings/CorruptionManager.h"
#include "database/Database.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectInstance.h"
#include "effects/EffectManager.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVisuals.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_String.h"
#include "game/GameCorruptionServices.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "platform/BaseFolder.h"
#include "scene/HandleLookups.h"
#include "scene/SpatialIndexes.h"
#include "tests/game/DemoEffectsTest.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/QvxWriter.h"


namespace {

// Demo object types: 0 a tree, which nothing corrupts; 15 the grove tree.
constexpr int32_t kTree = 0, kGroveTree = 15;
constexpr float kCentre = 32.0f;


class CorruptionServicesTest : public DemoEffectsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpDemoEffects("/tmp/vorns-corruption-XXXXXX"));
    ASSERT_TRUE(SpatialIndexes::SizeForMap(64.0f, 64.0f));
    ASSERT_TRUE(ObjectManager::Instance().Init());
    InstallGameCorruptionServices();
    CorruptionGround ground;
    ground.columns = ground.rows = 65;
    ground.cellSize = 1.0f;
    ASSERT_TRUE(CorruptionManager::Create(ground));
    CorruptionManager::Seed(11);
  }
  void TearDown() override {
    CorruptionManager::Clear();
    CorruptionManager::Services() = CorruptionServices();
    ObjectManager::Instance().Shutdown();
    SpatialIndexes::FreeAll();
    TearDownDemoEffects();
  }

  static Object* Place(int32_t type, float x, float y) {
    Z_Matrix m;
    m.Identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    return ObjectManager::Instance().CreateObject(type, -1, m);
  }
  // The active instances playing the corruption's effect type.
  static uint32_t CorruptionEffects() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < EffectManager::kInstanceCount; ++i) {
      const EffectInstance* e = EffectManager::GetInstance(i);
      if (e && e->IsActive()) n += e->GetEffectType() == int32_t(kit::kDemoCorruptionEffect) ? 1 : 0;
    }
    return n;
  }

};

TEST_F(CorruptionServicesTest, TheCircleAndTheSparklesPlayTheDemoCorruptionEffect) {
  Object* source = Place(kTree, kCentre, kCentre);
  ASSERT_NE(source, nullptr);
  CorruptionEpicentre* e = CorruptionManager::SetObjectCorruption(source->GetHandle(), kCentre, kCentre, false, 0);
  ASSERT_NE(e, nullptr);
  // Growing: one effect per point of the circle, following it outward.
  EXPECT_EQ(EffectManager::ActiveCount(), uint32_t(CorruptionEpicentre::kEffectSlots));
  EXPECT_EQ(CorruptionEffects(), uint32_t(CorruptionEpicentre::kEffectSlots));
  CorruptionManager::Update(5000);
  CorruptionManager::UpdateAll(5000);
  uint32_t live = 0;
  for (const CorruptionEffectSlot& slot : e->effects) live += GetEffectInstanceByHandle(slot.effect) ? 1 : 0;
  EXPECT_EQ(live, uint32_t(CorruptionEpicentre::kEffectSlots)) << "every point holds a live instance";
  // Full: the circle's effects are released, and sparkles stand on the
  // held ground instead.
  CorruptionManager::Update(10001);
  EXPECT_EQ(e->state, CorruptionEpicentre::kFull);
  EXPECT_EQ(EffectManager::ActiveCount(), 0u);
  CorruptionManager::UpdateAll(10100);
  const uint32_t sparkles = CorruptionEffects();
  EXPECT_GE(sparkles, 1u);
  EXPECT_LE(sparkles, 8u);
  EXPECT_EQ(EffectManager::ActiveCount(), sparkles);
  // Shrinking lets every effect go.
  CorruptionManager::ShrinkEpicentresOfObject(source->GetHandle(), 10200);
  EXPECT_EQ(EffectManager::ActiveCount(), 0u);
  CorruptionManager::Update(12300);
  EXPECT_EQ(CorruptionManager::ActiveEpicentreCount(), 0);
}

// 16 growing circles ask for 1024 effects of the manager's 1000: the last
// circle's points beyond the pool stay empty, and the circles grow on.
TEST_F(CorruptionServicesTest, AFullEffectPoolLeavesTheLastPointsEmpty) {
  CorruptionEpicentre* last = nullptr;
  for (int i = 0; i < 16; ++i) last = CorruptionManager::CreateEpicentre(float(4 * i), kCentre, false, 0);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(EffectManager::ActiveCount(), EffectManager::kInstanceCount);
  uint32_t empty = 0;
  for (const CorruptionEffectSlot& slot : last->effects) empty += slot.effect == 0 ? 1 : 0;
  EXPECT_EQ(empty, 16u * CorruptionEpicentre::kEffectSlots - EffectManager::kInstanceCount);
  CorruptionManager::Update(3000);
  CorruptionManager::UpdateAll(3000);
  EXPECT_EQ(CorruptionManager::ActiveEpicentreCount(), 16);
  EXPECT_EQ(EffectManager::ActiveCount(), EffectManager::kInstanceCount);
  EXPECT_GT(last->held, 0);
}

TEST_F(CorruptionServicesTest, GroveTreesWithinTheGrowingCircleTurnAndReturnOnceItHasShrunk) {
  Object* source = Place(kTree, kCentre, kCentre - 1.0f);
  Object* near = Place(kGroveTree, kCentre + 5.0f, kCentre);
  Object* far = Place(kGroveTree, kCentre + 20.0f, kCentre);
  Object* plain = Place(kTree, kCentre - 5.0f, kCentre);
  ASSERT_TRUE(source && near && far && plain);
  ASSERT_NE(CorruptionManager::SetObjectCorruption(source->GetHandle(), kCentre, kCentre, false, 0), nullptr);
  // Radius 3 after 1 s: the circle has not reached the grove tree 5 away.
  CorruptionManager::Update(1000);
  EXPECT_FALSE(near->IsCorrupted());
  // Radius 8 after 3 s: it has; a tree of a type that is not corruptible and
  // a grove tree beyond the 16 units stay as they are.
  CorruptionManager::Update(3000);
  EXPECT_TRUE(near->IsCorrupted());
  EXPECT_FALSE(far->IsCorrupted());
  EXPECT_FALSE(plain->IsCorrupted());
  // The source is shrunk: the ground lets go after 2 s, and the tree with it.
  CorruptionManager::ShrinkEpicentresOfObject(source->GetHandle(), 4000);
  CorruptionManager::Update(5000);
  EXPECT_TRUE(near->IsCorrupted()) << "kept while the look holds";
  CorruptionManager::Update(6100);
  EXPECT_FALSE(near->IsCorrupted());
  EXPECT_EQ(CorruptionManager::ActiveEpicentreCount(), 0);
}

}  // namespace
